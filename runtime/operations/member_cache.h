// What a member site remembers between executions, so that reading or
// assigning obj.name again finds its answer without the method lookup.
#pragma once

#include "dispatch/dispatch.h"

#include <dovi.h>

namespace zu_ops {

// The name of a member site, with the hash its symbol keeps.
zu_dispatch::Name member_name(zu_member_site_t *site);

// What a remembered read found.
enum class Remembered {
    none,    // nothing that can be trusted: the general path must run
    method,  // an entry of the table's metatable, still to be bound
    item,    // the table's own entry
};

// Reading [site]'s name on [value] as the general path would answer it,
// when the site's memory proves what that answer is: the metatable entry
// it found before (still there), or the table's own entry while nothing
// that could take precedence (a metatable entry, __index, a pseudomethod)
// has appeared. *[found] receives the entry.
Remembered remembered_read(zu_state_t *state, zu_value_t *value, zu_member_site_t *site,
                           zu_value_t **found);

// Assigning [item] to [site]'s name on [value] when the site's memory
// proves the general path would replace an existing entry: one of the
// metatable (a class entry) or, with no class entry and no __index_set,
// one of the table itself. True when it was replaced; *[previous] is the
// value it held.
bool remembered_write(zu_state_t *state, zu_value_t *value, zu_member_site_t *site, zu_value_t *item,
                      zu_value_t **previous);

// Called before the general path when the remembered answer was of no use:
// works out what the general path will find and remembers it for the next
// execution when it is one of the cases above. Runs no user code.
void learn_read(zu_state_t *state, zu_value_t *value, zu_member_site_t *site);
void learn_write(zu_state_t *state, zu_value_t *value, zu_member_site_t *site);

}  // namespace zu_ops
