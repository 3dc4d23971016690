// Registration of the standard library, which is written in the language.
#pragma once

#include <dovi.h>

// Installs the standard library's functions, classes, constants and
// pseudomethods into a fresh state. Called once by state set-up, while the
// scope stack holds only the global scope.
void zu_init_std(zu_state_t *state);
