// Traps and throwing.
//
// A throw is a longjmp to the innermost trap's resumption point, saved by
// the code that set the trap in its own frame. The trap stays on the stack
// until the resumed code leaves it with zu_unset_trap, which unwinds the
// scopes and call records opened since the trap was set.
#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "memory/stress.h"
#include "operations/operations.h"
#include "scopes/scopes.h"

#include <stdarg.h>
#include <string.h>

namespace {

zu_trap_t *innermost_trap(zu_state_t *state) {
    zu_list_t *traps = state->traps;
    return traps->count == 0 ? nullptr : static_cast<zu_trap_t *>(traps->items[traps->count - 1]);
}

// The str form of an uncaught value. A user __str that throws again must
// not recurse into the uncaught path, so rendering runs under a trap of its
// own and falls back to the type's name in angle brackets.
const char *render_uncaught(zu_state_t *state, zu_value_t *value) {
    zu_trap_t *trap = zu_set_trap(state, nullptr);
    if (setjmp(trap->jump) == 0) {
        const char *text = zu_ops::str_of(state, value);
        zu_unset_trap(state, trap);
        return text;
    }
    zu_unset_trap(state, trap);
    uint32_t type = value->type < 12 ? value->type : 12;
    size_t n = strlen(zu_type_names[type]) + 3;
    auto *text = static_cast<char *>(zu_malloc_atomic(n));
    snprintf(text, n, "<%s>", zu_type_names[type]);
    return text;
}

// With no trap active, the scopes close under a trap of this frame: an
// action that throws on the way comes back here, so the stack does not
// grow with each throwing action (the throw may come from a nearly full
// stack), and its value becomes the one reported.
[[noreturn]] void throw_uncaught(zu_state_t *state, zu_value_t *value) {
    zu_c_stack_open_reserve();
    auto *trap = static_cast<zu_trap_t *>(zu_malloc(sizeof(zu_trap_t)));
    trap->thrown = value;
    zu_list_push(state->traps, trap);
    setjmp(trap->jump);
    const char *text = render_uncaught(state, trap->thrown);
    while (zu_old_scope(state)) {
    }
    zu_list_pop(state->traps);
    zu_fatal(state, "uncaught exception: %s", text);
}

}  // namespace

extern "C" {

ZU_API zu_trap_t *zu_set_trap(zu_state_t *state, zu_defer_fn handler) {
    auto *trap = static_cast<zu_trap_t *>(zu_malloc(sizeof(zu_trap_t)));
    trap->handler = handler;
    trap->scope = zu_scopes::innermost(state);
    trap->scope_depth = state->scopes->count;
    trap->call_depth = state->call_stack->count;
    zu_list_push(state->traps, trap);
    _zu_add_defer(state, 0, __zu_unset_trap, 1);
    return trap;
}

// Leaving a trap removes its bookkeeping action (only when it is still at
// the head of the scope's list: a user's own action is never taken) and,
// after a throw, unwinds to the depths recorded when the trap was set. The
// trap stays innermost while it unwinds: a throw from a deferred action or
// finally handler of the closing scopes comes back to it, the newer value
// replacing the older, and the resumed code calls this again, which goes
// on closing where the throw stopped it.
ZU_API void zu_unset_trap(zu_state_t *state, zu_trap_t *trap) {
    zu_scope_t *scope = trap->scope;
    if (scope != nullptr && !scope->barrier) {
        bool locked = zu_scopes::lock(scope);
        zu_list_t *defers = scope->defers;
        if (defers->count > 0 && defers->items[0] == reinterpret_cast<void *>(__zu_unset_trap))
            zu_list_delete(defers, 0);
        zu_scopes::unlock(scope, locked);
    }
    if (trap->thrown != nullptr) {
        while (state->scopes->count > trap->scope_depth) {
            if (!zu_old_scope(state)) break;
        }
        while (state->call_stack->count > trap->call_depth) zu_list_pop(state->call_stack);
    }
    if (innermost_trap(state) == trap) zu_list_pop(state->traps);
}

void __zu_unset_trap(zu_state_t *state) {
    auto *trap = static_cast<zu_trap_t *>(zu_list_pop(state->traps));
    if (trap != nullptr && trap->handler != nullptr) trap->handler(state);
}

ZU_API void zu_throw(zu_state_t *state, zu_value_t *value) {
    zu_stress_throw();
    if (zu_trap_t *trap = innermost_trap(state)) {
        trap->thrown = value;
        longjmp(trap->jump, 1);
    }
    throw_uncaught(state, value);
}

ZU_API void zu_throw_format(zu_state_t *state, const char *format, ...) {
    char message[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    zu_throw(state, zu_make_string_copy(state, message));
}

}  // extern "C"
