// Internal routines of the scope stack.
#pragma once

#include <dovi.h>

extern "C" {

// Closes the innermost record, running its deferred actions first; refuses
// a barrier record unless [force] is set. 1 when a record was closed.
int _zu_old_scope(zu_state_t *state, int force);

// Pushes a barrier record: no symbols, no actions, no lock.
void zu_set_barrier(zu_state_t *state);

// The common body of zu_decl, zu_decl_const and zu_decl_expr.
void _zu_decl(zu_state_t *state, const char *name, zu_value_t *value, int is_const);

// Runs a closing scope's deferred actions (the list is swapped out under
// the scope's lock and run without it).
void zu_scope_run_defers(zu_state_t *state, zu_scope_t *scope);
}

namespace zu_scopes {

// The innermost record of the stack, or null when the stack is empty.
zu_scope_t *innermost(zu_state_t *state);

// The innermost record that is not a barrier, or null.
zu_scope_t *innermost_open(zu_state_t *state);

// A new symbol cell holding [value].
zu_symbol_t *new_cell(zu_value_t *value, int is_const);

// The symbol cell of [name] in [scope]; the caller holds the scope's lock.
zu_symbol_t *cell_locked(zu_scope_t *scope, const char *name);

// The same with the name's hash computed beforehand (zu_table_hash), for
// walks that ask many scopes for one name.
zu_symbol_t *cell_hashed_locked(zu_scope_t *scope, const char *name, uint64_t hash);

}  // namespace zu_scopes
