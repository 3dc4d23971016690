// Registration of the native built-ins and native pseudomethods.
#pragma once

#include <dovi.h>

// Declares the native built-ins as constants of the global scope and stores
// the native pseudomethods, in registration-table order. Called once by
// state set-up, after the constant globals.
void zu_register_builtins(zu_state_t *state);
