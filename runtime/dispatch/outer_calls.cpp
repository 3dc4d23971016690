// Outer calls: those made while the call stack holds at most one call (the
// top level of a program or a host calling in, and a function called from
// there, such as a program's main function).
//
// The collector scans the machine stack conservatively. Frames of a call
// that returned leave their words below the caller; the next calls from
// the same level lay their frames over them, and whatever those frames
// never write (padding, slots of branches not taken, registers saved only
// on some paths) still holds the old words. A program that builds a large
// structure in one outer call and drops it after another (make a tree,
// walk it, make the next) then keeps the dropped structure alive through
// the whole next call: an argument list of the walk, spilled by a call
// step, turns up in a gap of the next build's frames. Zeroing the dead
// stack below an outer call before it starts removes those words
// wherever the frames fall. It is done only once enough calls ran since
// the last time (zu_enter_call), so that a loop of small calls at the top
// level does not pay for it on every call, and never below the stack's
// guarded floor.
#include "dispatch/dispatch.h"

#include <stdint.h>
#include <string.h>

__thread uint64_t zu_t_runs_at_wipe __attribute__((tls_model("initial-exec"))) = 0;

namespace {

// How much dead stack is zeroed: the deepest frames of a walk or build of
// a recursive structure lie within it.
constexpr uintptr_t kWipeBytes = 64 * 1024;

// Room kept between the zeroed area and the floor, for the frames of the
// zeroing itself.
constexpr uintptr_t kWipeMargin = 4096;

// Zeroes up to kWipeBytes of the stack below this frame, down to no less
// than kWipeMargin above [floor]. Out of line, so that the area is below
// the outer call's own frame.
__attribute__((noinline)) void wipe_dead_stack(uintptr_t floor) {
    char mark;
    uintptr_t here = reinterpret_cast<uintptr_t>(&mark);
    if (here <= floor + kWipeMargin) return;
    uintptr_t room = here - floor - kWipeMargin;
    size_t size = static_cast<size_t>(room < kWipeBytes ? room : kWipeBytes);
    void *area = __builtin_alloca(size);
    memset(area, 0, size);
    // The stores are the point: keep them though nothing reads the area.
    __asm__ volatile("" : : "r"(area) : "memory");
}

}  // namespace

extern "C" {

zu_value_t *zu_call_after_wipe(zu_state_t *state, zu_value_t *function, zu_list_t *args,
                               const char *site) {
    zu_t_runs_at_wipe = state->runs;
    uintptr_t floor = zu_t_stack_floor;
    // An unmeasured stack (the thread's first call) or one whose bounds
    // could not be read is left as it is.
    if (floor != UINTPTR_MAX && floor > 1) wipe_dead_stack(floor);
    return _zu_call(state, function, args, site);
}

}  // extern "C"
