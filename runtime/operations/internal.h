// Shared pieces of the value operations: locked snapshots of containers,
// the identity set behind seen lists, operator dispatch and the runtime's
// own iterator.
#pragma once

#include "operations/operations.h"

namespace zu_ops {

// ---- Snapshots (snapshot.cpp) -------------------------------------------

// The live entries of a table, in slot order, and whether the table's
// metatable was a table when the snapshot was taken.
struct table_snapshot {
    zu_table_entry_t *entries;
    uint64_t count;
    bool object;
};

// A copy of a list value's element array, taken under the list's lock.
zu_list_t *snapshot_list(zu_value_t *list);

// The live entries of a table value, taken under the table's lock.
table_snapshot snapshot_table(zu_value_t *table);

// A copy of a table value's hash table, taken under its lock, for lookups
// by key without holding the lock.
zu_table_t *snapshot_table_lookup(zu_value_t *table);

// The metatable of [value] when it is a table with a metatable that is a
// table, else null; read under [value]'s lock.
zu_value_t *metatable_of(zu_value_t *value);

// ---- Seen sets (seen.cpp) -----------------------------------------------

// A seen list with an index by identity, so that the test for a container
// costs the same however many containers a rendering or comparison has
// entered. [list] receives every added value, in order.
struct seen_set {
    zu_list_t *list;
    void **slots;
    uint64_t capacity;
    uint64_t count;
};

// A set over [list], indexing what it already holds.
seen_set *seen_make(zu_list_t *list);
bool seen_has(const seen_set *seen, const void *value);
// Adds [value] to the set and appends it to its list.
void seen_add(seen_set *seen, void *value);

// ---- Numbers as text (repr.cpp) -----------------------------------------

// Room for any number's text, terminator included.
constexpr int kNumberTextSize = 32;

// Writes the text of a number as rendering shows it ("%.15g"; NAN,
// INFINITY, -INFINITY) into [text]; returns its length.
uint64_t format_number(char *text, double x);

// ---- Operator dispatch (operators.cpp) ----------------------------------

struct binary_operator {
    const char *symbol;  // as the failure message shows it: "+", "//", "%"
    const char *method;  // "__add", ...
    bool symmetric;      // the right operand's method is asked too
};

// Offers [a] op [b] to the user methods: the left operand's, then (for a
// symmetric operator) the right operand's with the operands swapped. The
// method's result, or null when neither operand has the method. A method
// that declines makes this throw the operator's failure message.
zu_value_t *offer_binary(zu_state_t *state, const binary_operator &op, zu_value_t *a,
                         zu_value_t *b);
// Throws "unsupported operand types for <symbol>: <a> and <b>".
[[noreturn]] void fail_binary(zu_state_t *state, const binary_operator &op, zu_value_t *a,
                              zu_value_t *b);

struct unary_operator {
    const char *symbol;  // "-", "+", "~"
    const char *method;
};

// Offers op [a] to its method; its result, or null when there is none.
zu_value_t *offer_unary(zu_state_t *state, const unary_operator &op, zu_value_t *a);
[[noreturn]] void fail_unary(zu_state_t *state, const unary_operator &op, zu_value_t *a);

}  // namespace zu_ops

// The worker of equality: compares [a] and [b] at nesting [depth], with
// [seen] holding the lists and tables entered so far (equality.cpp).
int _zu_guarded_equals(zu_state_t *state, uint64_t depth, zu_list_t *seen, zu_value_t *a,
                       zu_value_t *b);
