// Internal routines of the runtime's threads.
#pragma once

// Forgets the calling thread's handle before the thread ends by a route
// other than its function returning (a fatal report ends it with no result).
void zu_thread_forget_current();
