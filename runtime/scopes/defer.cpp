// Deferred actions: native routines that run when a scope closes.
#include "memory/gc.h"
#include "scopes/scopes.h"

namespace {

// The scope that receives a `defer` of the running code: the nearest sticky
// scope (or the bottom record); when a barrier comes first, the outermost
// scope above it, so a thread's actions never land in its parent's scopes.
zu_scope_t *frame_scope(zu_state_t *state) {
    zu_list_t *scopes = state->scopes;
    zu_scope_t *passed = nullptr;
    for (uint64_t i = scopes->count; i > 0; i--) {
        auto *scope = static_cast<zu_scope_t *>(scopes->items[i - 1]);
        if (scope->barrier) return passed;
        if (scope->sticky || i == 1) return scope;
        passed = scope;
    }
    return nullptr;
}

}  // namespace

extern "C" {

// A barrier record has no action list; when one is the innermost record
// the action goes nowhere rather than through a null list.
ZU_API void _zu_add_defer(zu_state_t *state, int64_t position, zu_defer_fn action,
                          int into_innermost) {
    if (state->scopes->count == 0) return;
    zu_scope_t *target = into_innermost ? zu_scopes::innermost(state) : frame_scope(state);
    if (target == nullptr || target->barrier) return;
    zu_list_insert(target->defers, position, reinterpret_cast<void *>(action));
}

ZU_API zu_defer_fn zu_pop_defer(zu_state_t *state, int64_t position) {
    zu_scope_t *top = zu_scopes::innermost(state);
    if (top == nullptr || top->barrier) return nullptr;
    void *action = zu_list_index(top->defers, position);
    if (action == nullptr) return nullptr;
    zu_list_delete(top->defers, position);
    return reinterpret_cast<zu_defer_fn>(action);
}

// The list is swapped for a reversed copy under the lock, and the actions
// are taken from it one at a time and run without the lock, so an action
// may open and close scopes and register further actions (those land in
// the new list and never run, since the scope then closes). An action that
// throws has already left the list: when the unwinding closes this scope
// again, the rest run, and each action runs at most once.
void zu_scope_run_defers(zu_state_t *state, zu_scope_t *scope) {
    bool locked = zu_scopes::lock(scope);
    if (scope->closing == nullptr) {
        zu_list_t *taken = scope->defers;
        if (taken->count == 0) {
            zu_scopes::unlock(scope, locked);
            return;
        }
        zu_list_t *closing = zu_list_make();
        for (uint64_t i = taken->count; i > 0; i--) zu_list_push(closing, taken->items[i - 1]);
        scope->closing = closing;
        scope->defers = zu_list_make();
    }
    while (scope->closing->count > 0) {
        auto action = reinterpret_cast<zu_defer_fn>(zu_list_pop(scope->closing));
        zu_scopes::unlock(scope, locked);
        state->runs++;  // an action may be a host's: see _zu_set_bound_number
        action(state);
        locked = zu_scopes::lock(scope);
    }
    scope->closing = nullptr;
    zu_scopes::unlock(scope, locked);
}

}  // extern "C"
