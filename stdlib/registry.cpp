// Registration glue of the standard library.
#include "stdlib/registration.h"

void zu_init_std(zu_state_t *) {}
