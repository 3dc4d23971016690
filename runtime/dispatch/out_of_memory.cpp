// Exhausted memory as a thrown message (see memory/out_of_memory.h).
//
// The message is made beforehand (nothing can be allocated when it is
// needed) and kept in static data, which the collector scans. The state
// that receives it is found without allocating: the start-up thread's is
// the first state made, any other runtime thread's is in the table of
// running threads.
#include "memory/out_of_memory.h"

#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "threads/threads.h"
#include "values/state.h"

#include <stdlib.h>

namespace {

zu_value_t *g_message = nullptr;

zu_state_t *current_state() {
    if (pthread_equal(pthread_self(), __main_tid)) return zu_first_root_state();
    return zu_thread_current_state();
}

}  // namespace

void zu_prepare_out_of_memory(zu_state_t *state) {
    if (g_message == nullptr) g_message = zu_make_string_copy(state, "out of memory");
}

extern "C" {

// With no trap the report is written at once: closing the scopes would run
// deferred actions, which allocate.
void zu_out_of_memory(void) {
    if (g_message == nullptr || zu_locks_held() != 0 || zu_running_finalizers()) return;
    zu_state_t *state = current_state();
    if (state == nullptr) return;
    if (state->traps->count > 0) zu_throw(state, g_message);
    zu_dispatch::report(state, "uncaught exception: out of memory");
    if (!zu_thread_main(state)) {
        zu_thread_forget_current();
        GC_pthread_exit(nullptr);
    }
    exit(1);
}

}  // extern "C"
