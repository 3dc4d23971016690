// Internal routines of the runtime's threads.
#pragma once

#include <dovi.h>

// Forgets the calling thread's handle before the thread ends by a route
// other than its function returning (a fatal report ends it with no result).
void zu_thread_forget_current();

// The state of the calling runtime thread (not the start-up thread), or
// null; allocates nothing.
zu_state_t *zu_thread_current_state();
