// Internal routines of the runtime's threads.
#pragma once

#include <dovi.h>
#include <pthread.h>
#include <stddef.h>

// The text of a thread id: its bytes in memory order as hexadecimal digits,
// which reports show after "0x" and the running-thread table uses as key.
constexpr size_t kThreadIdDigits = sizeof(pthread_t) * 2;
void render_thread_id(pthread_t id, char out[kThreadIdDigits + 1]);

// Forgets the calling thread's handle before the thread ends by a route
// other than its function returning (a fatal report ends it with no result).
void zu_thread_forget_current();

// The state of the calling runtime thread (not the start-up thread), or
// null; allocates nothing.
zu_state_t *zu_thread_current_state();
