// The guard of the machine stack in the call path.
//
// The recursion limit counts calls, but a program may raise it (set_rlimit)
// past what the thread's machine stack can hold, and every language-level
// call takes several native frames. Before the stack runs out (which would
// end the process with a fault, often inside the collector) a call throws
// a message the program can catch. The reserve left below the limit leaves
// room for the throw itself, for rendering an uncaught report and for the
// deferred actions that run while the error unwinds.
#include "dispatch/dispatch.h"

#include <pthread.h>
#include <stdint.h>

namespace {

// The lowest address a call may reach on this thread, 0 until measured,
// and the lowest address of the stack. Plain numbers, not runtime objects,
// so thread-local storage is fine.
thread_local uintptr_t t_stack_floor __attribute__((tls_model("initial-exec"))) = 0;
thread_local uintptr_t t_stack_low __attribute__((tls_model("initial-exec"))) = 0;
thread_local uintptr_t t_reserve __attribute__((tls_model("initial-exec"))) = 0;

// The reserve: a quarter of a small stack, 256 KiB of a larger one.
uintptr_t reserve_for(size_t size) {
    const size_t big = 256 * 1024;
    return size >= 4 * big ? big : size / 4;
}

// Reads the bounds of the running thread's stack once. When they cannot be
// read the floor stays 1 (no address is below it): no guard, as before.
void measure() {
    t_stack_floor = 1;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0 && low != nullptr && size > 0) {
        t_stack_low = reinterpret_cast<uintptr_t>(low);
        t_reserve = reserve_for(size);
        t_stack_floor = t_stack_low + t_reserve;
    }
    pthread_attr_destroy(&attr);
}

}  // namespace

extern "C" {

void zu_check_c_stack(zu_state_t *state) {
    if (t_stack_floor == 0) measure();
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < t_stack_floor)
        zu_throw_format(state, "stack overflow: recursion too deep for the thread's stack");
}

// An uncaught error closes the thread's scopes where it was thrown, perhaps
// at the floor: their deferred actions may use three quarters of the
// reserve, so that they can still call functions. The thread ends after.
void zu_c_stack_open_reserve(void) {
    if (t_stack_floor == 0) measure();
    if (t_stack_low != 0) t_stack_floor = t_stack_low + t_reserve / 4;
}

}  // extern "C"
