// Registration glue of the standard library.
#include "stdlib.h"

void zu_init_std(zu_state_t *) {}
