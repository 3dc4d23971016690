// Reuse of closed scope records and returned call records, per state.
#pragma once

#include <dovi.h>

namespace zu_scopes {

// Keeps a scope that was just taken off the state's stack for reuse, when
// nothing can see it any more: not a global scope, not shared with a
// thread clone, not named by a reference, and room in the state's pool.
void recycle_scope(zu_state_t *state, zu_scope_t *scope);

// Closes [scope], the innermost record, as _zu_old_scope would while one
// thread runs (finalisers aside), when it holds no name, has no deferred
// actions and can be kept for reuse; false (nothing done) otherwise.
bool close_empty_scope(zu_state_t *state, zu_scope_t *scope);

// Pushes a scope of the shape [sticky] selects onto the state's scope
// stack (a closed one when the state keeps one); never the global scope.
void push_new_scope(zu_state_t *state, int sticky);

// Pushes a call scope for add_call_names onto the state's scope stack, a
// closed one when the state keeps one (perhaps with the call names' slots
// still laid out, see keep_call_layout), and returns it. The stack must
// hold a global scope already.
zu_scope_t *push_call_scope(zu_state_t *state);

// Closes [scope], the call scope push_call_scope opened, as _zu_old_scope
// would while one thread runs (finalisers aside), when it is the innermost
// record, has no deferred actions and holds what a call of translated code
// leaves; false (nothing done) otherwise.
bool close_call_scope(zu_state_t *state, zu_scope_t *scope);

// A call of [function] that captures nothing, on a stack that holds a
// global scope: pushes its call record and its call scope holding `it` and
// [arguments] (push_call_record, push_call_scope, add_call_names), and
// returns the scope.
zu_scope_t *enter_call(zu_state_t *state, zu_value_t *function, const char *site, zu_value_t *arguments);

// Closes the call scope [scope] as close_call_scope does and then pops the
// call record; false, with nothing done, when close_call_scope would not.
bool leave_call(zu_state_t *state, zu_scope_t *scope);

// Pushes [scope] onto the state's scope stack, and drops its top record.
void push_scope_record(zu_state_t *state, zu_scope_t *scope);
void pop_scope_record(zu_state_t *state);

// Marks a scope named by a reference: it is never reused.
void pin_scope(zu_scope_t *scope);

// Pushes the call record of [function] called at [site] (null for none).
void push_call_record(zu_state_t *state, zu_value_t *function, const char *site);

// Pops the innermost call record after its call returned, keeping it for
// reuse unless a thread clone's copy of the call stack holds it too.
void pop_call_record(zu_state_t *state);

// Notes that a thread clone copied the state's call stack as it is now:
// those records are never reused.
void share_call_records(zu_state_t *state);

}  // namespace zu_scopes
