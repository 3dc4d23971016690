// The runtime's own iterator over strings, lists, tuples, bytes and tables.
//
// It stands in for the library's ListIterator class while the state has
// none, and behaves as that class does: an object (a table whose own
// metatable holds the methods) with the entries `l` (the walked list, from
// list conversion, so a list is walked live), `i` (the next position) and
// `z` (the length when the iterator was made). Its methods go through the
// ordinary operations (subscripts, assignment, comparison), so what a
// program sees is the class's behaviour, errors included.
#include "operations/internal.h"

#include "memory/gc.h"

namespace {

zu_value_t *key(zu_state_t *state, const char *name) {
    return zu_make_string(state, const_cast<char *>(name));
}

zu_value_t *self(zu_list_t *args) { return static_cast<zu_value_t *>(args->items[0]); }

// __begin(this): starts again at position 0 and returns the iterator.
zu_value_t *iterator_begin(zu_state_t *state, uint64_t, zu_list_t *args) {
    zu_index_set(state, 1, self(args), key(state, "i"), state->zero_value);
    return self(args);
}

// __next(this): the element at `i`, advancing `i`; nil at the end.
zu_value_t *iterator_next(zu_state_t *state, uint64_t, zu_list_t *args) {
    zu_value_t *it = self(args);
    zu_value_t *i = zu_index(state, it, key(state, "i"));
    zu_value_t *z = zu_index(state, it, key(state, "z"));
    if (!_zu_lt(state, i, z)) return state->nil_value;
    zu_value_t *old = zu_index_set(state, 0, it, key(state, "i"), zu_add(state, i, state->one_value));
    return zu_index(state, zu_index(state, it, key(state, "l")), old);
}

// __end(this): true once `i` has reached `z`.
zu_value_t *iterator_end(zu_state_t *state, uint64_t, zu_list_t *args) {
    zu_value_t *it = self(args);
    zu_value_t *i = zu_index(state, it, key(state, "i"));
    zu_value_t *z = zu_index(state, it, key(state, "z"));
    int done = _zu_equals(state, i, z) || _zu_gt(state, i, z);
    return done ? state->true_value : state->false_value;
}

zu_value_t *iterator_str(zu_state_t *state, uint64_t, zu_list_t *) {
    return zu_make_string_copy(state, "<ListIterator>");
}

struct method_row {
    const char *key;
    const char *name;
    zu_native_fn body;
};

const method_row kMethods[] = {
    {"__str", "ListIterator.__str", iterator_str},
    {"__begin", "ListIterator.__begin", iterator_begin},
    {"__next", "ListIterator.__next", iterator_next},
    {"__end", "ListIterator.__end", iterator_end},
};

}  // namespace

namespace zu_ops {

// Each iterator gets a metatable of its own, as every object of a class
// does, so replacing one iterator's method leaves the others alone.
zu_value_t *make_list_iterator(zu_state_t *state, zu_value_t *sequence) {
    zu_value_t *walked = zu_cast(state, ZU_LIST, sequence);
    zu_value_t *length = zu_make_number(state, static_cast<double>(_zu_length(state, walked)));
    zu_table_t *methods = zu_table_make();
    for (const method_row &row : kMethods)
        zu_table_set(methods, row.key, zu_make_function(state, row.name, 1, row.body, nullptr));
    zu_table_t *fields = zu_table_make();
    zu_table_set(fields, "l", walked);
    zu_table_set(fields, "i", state->zero_value);
    zu_table_set(fields, "z", length);
    zu_value_t *iterator = zu_make_table(state, fields);
    iterator->metatable = zu_make_table(state, methods);
    return iterator;
}

}  // namespace zu_ops
