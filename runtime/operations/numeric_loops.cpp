// The entries of translated numeric loops.
//
// Assignment of an arithmetic result into the number record a variable's
// cell already holds, when nothing but that cell can have seen the record:
// a loop that counts or accumulates then makes no new number per step.
//
// The translator passes only variables that its code hands to nothing but
// the slot entries and the comparisons (which never keep an operand) and
// assigns only in statements (whose replaced value nobody sees). The
// record can then reach other code only through the cell itself: by a
// function body run on this thread (any body can read the variable by name,
// since names resolve through the stack), by a finaliser (which reads
// globals), or by another thread or a reference reaching the scope. The
// checks below rule all of these out, so overwriting the record and
// assigning a new one cannot be told apart.
#include "library/guards.h"
#include "operations/number_rules.h"
#include "scopes/record.h"
#include "memory/gc.h"
#include "memory/locks.h"
#include "values/records.h"
#include "values/state.h"

namespace {

// Whether code other than this thread's own may reach [scope]. The global
// scope is reachable from every thread of the state, but while one thread
// runs, only through code that this thread calls.
bool scope_private(zu_scope_t *scope) {
    if (scope == nullptr) return false;
    if (zu_scopes::record_of(scope)->global) return !zu_locks::shared();
    return !zu_scopes::reachable_elsewhere(scope);
}

// A count that moves whenever user code may have run on this thread: a
// function body called on [state] or finalisers run at a safe point (a
// scope closing is one, and they may read globals by name). Both parts
// only grow, so the sum stays the same exactly while neither moves.
uint64_t runs_of(zu_state_t *state) { return state->runs + zu_finalizer_round(); }

// Whether [reuse]'s record may take the next result of [binding].
bool reusable(zu_state_t *state, zu_binding_t *binding, zu_reuse_t *reuse) {
    zu_value_t *record = reuse->record;
    return record != nullptr && reuse->runs == runs_of(state) && ZU_BOUND(*binding) &&
           ZU_CELL_LOAD(binding->cell) == record && scope_private(binding->scope);
}

// A new number record for [x] (not a shared value) that this loop is to
// write into again and again. With several threads running it gets a
// cache line of its own (zu_own_lines). A loop that makes a record at
// every step (it calls something each time) keeps to plain records after
// its first.
zu_value_t *record_for(zu_state_t *state, zu_reuse_t *reuse, double x) {
    if (reuse->record != nullptr || !zu_locks::shared()) return zu_make_number(state, x);
    auto *record = static_cast<zu_value_t *>(zu_malloc_atomic(zu_own_lines(kPayloadEnd)));
    record->type = ZU_NUMBER;
    record->lock = nullptr;
    record->number = x;
    return record;
}

}  // namespace

extern "C" {

// A slot result never holds a shared number (number_into), so the plain
// path would have made a new record for it: the record reused stands for
// that one. Any other result is assigned as it is, and forgets the record.
ZU_API void _zu_set_bound_number(zu_state_t *state, zu_binding_t *binding, zu_site_t *site,
                                 zu_reuse_t *reuse, zu_value_t *result) {
    if (!zu_ops::is_slot(result)) {
        reuse->record = nullptr;
        (void)zu_set_bound(state, binding, site, result);
        return;
    }
    if (reusable(state, binding, reuse)) {
        reuse->record->number = result->number;
        return;
    }
    zu_value_t *fresh = record_for(state, reuse, result->number);
    reuse->record = nullptr;
    (void)zu_set_bound(state, binding, site, fresh);
    // Remembered only when it went into the bound cell (not by a lookup),
    // and never with the fast paths switched off.
    if (ZU_BOUND(*binding) && ZU_CELL_LOAD(binding->cell) == fresh && zu_fast::enabled()) {
        reuse->record = fresh;
        reuse->runs = runs_of(state);
    }
}

// A step whose operands are all numbers (and stay so: its operators on
// numbers give numbers) asks no method and calls nothing; while one thread
// runs nothing else runs meanwhile, so the variables stay where the
// bindings say and no pseudomethod appears. Its only effect on the scope
// stack would have been an empty block scope.
ZU_API int _zu_plain_step(zu_state_t *state, zu_binding_t *const *bindings, int count) {
    (void)state;
    if (zu_locks::shared() || zu_type_may_have_dunder(ZU_NUMBER) || zu_type_may_have_dunder(ZU_BOOLEAN) ||
        !zu_fast::enabled())
        return 0;
    for (int i = 0; i < count; i++) {
        zu_binding_t *binding = bindings[i];
        if (!ZU_BOUND(*binding) || ZU_CELL_LOAD(binding->cell)->type != ZU_NUMBER || !scope_private(binding->scope))
            return 0;
    }
    return 1;
}

}  // extern "C"
