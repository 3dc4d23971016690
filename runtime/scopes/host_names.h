// The short way of the lookups and assignments a host makes by name text
// (zu_get, _zu_set, zu_decl): see host_names.cpp.
#pragma once

#include "scopes/scopes.h"

namespace zu_scopes {

// The symbol of [name], through a cache keyed by the text's pointer that
// also holds where the name last sat in an innermost scope.
Symbol *host_symbol(const char *name);

// The cell a lookup of [name] resolves to, when it can be had without the
// walk: the cache holds the name's symbol, and the name sits in the
// innermost scope at the slot it took there last, or nothing shadows it
// and its global cell is remembered. Null when any of it fails.
Cell *host_cell(zu_state_t *state, const char *name);

// After a lookup of [name] took the general way: remembers the slot the
// name holds in the innermost scope, if it holds one there, for the next
// host_cell.
void host_learn(zu_state_t *state, const char *name, Symbol *symbol);

}  // namespace zu_scopes
