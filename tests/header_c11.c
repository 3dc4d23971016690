/* Compiles the public header as strict C11. */
#include <dovi.h>

int header_is_c11(void);
int header_is_c11(void) { return (int)sizeof(zu_state_t) + ZU_REFERENCE; }
