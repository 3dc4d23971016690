// The registration table of the native built-ins and native pseudomethods.
#include "builtins/builtins.h"

void zu_register_builtins(zu_state_t *) {}
