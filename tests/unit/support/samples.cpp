// A varied set of values for tests that apply operations to every pair.
#include "samples.h"

#include "fixture.h"

#include <math.h>

namespace zu_test {

namespace {

// Throwing nil is how a method declines an operation, unlike throws_boom, which raises a real
// error.
zu_value_t *declines(zu_state_t *s, uint64_t, zu_list_t *) { zu_throw(s, s->nil_value); }
zu_value_t *throws_boom(zu_state_t *s, uint64_t, zu_list_t *) { zu_throw_format(s, "boom"); }
zu_value_t *returns_five(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_number(s, 5); }
zu_value_t *returns_nil(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

const char *const kMethods[] = {
    "__add",   "__sub",   "__mul",   "__div",   "__idiv",  "__mod",        "__pow",   "__band",
    "__bor",   "__xor",   "__shl",   "__shr",   "__negate", "__unary_plus", "__bnot", "__equals",
    "__in",    "__lt",    "__gt",    "__bool",  "__len",   "__str",        "__repr",  "__num",
    "__bytes", "__list",  "__tuple", "__table", "__ref",   "__iter",       "__index", "__index_set",
    "__del",   "__call",  "__deref", "__set_ref", "__begin", "__next",     "__end",   "__type",
};

// Makes a table whose metatable answers every name in kMethods with the same body, so 5 or nil
// also comes back where a string, a list or an iterator is wanted.
zu_value_t *object_answering(zu_native_fn body) {
    zu_state_t *s = state();
    zu_value_t *meta = zu_make_table(s, nullptr);
    // The table stores the name pointers it is given; these literals live as long as the process.
    for (const char *name : kMethods)
        zu_table_set(meta->table, name, zu_make_function(s, name, 0, body, nullptr));
    zu_value_t *o = zu_make_table(s, nullptr);
    o->metatable = meta;
    return o;
}

// The length is passed as 3 because the first byte is zero: a strlen would stop at 0.
zu_value_t *byte_values() {
    auto *data = static_cast<char *>(zu_malloc_atomic(3));
    data[0] = 0;
    data[1] = static_cast<char>(255);
    data[2] = 65;
    return zu_make_bytes(state(), data, 3);
}

}  // namespace

zu_list_t *sample_values() {
    zu_state_t *s = state();
    zu_value_t *self_list = list({num(1)});
    // A list can hold itself only once it exists, so it is pushed afterwards, giving two elements:
    // 1 and the list.
    zu_list_push(self_list->list, self_list);
    zu_value_t *self_table = zu_make_table(s, nullptr);
    zu_table_set(self_table->table, "k", num(1));
    zu_table_set(self_table->table, "me", self_table);
    zu_value_t *own_meta = zu_make_table(s, nullptr);
    // Following metatables from this table never reaches an end.
    own_meta->metatable = own_meta;
    zu_value_t *entry = zu_make_table(s, nullptr);
    zu_table_set(entry->table, "a", num(1));
    // The numbers include edges for integer conversion: -0.5 truncates to zero, 1e19 is above the
    // signed 64-bit maximum (about 9.22e18) but fits unsigned, and 1e300 fits neither.
    zu_list_t *values = args({
        s->nil_value, s->true_value, s->false_value, num(0), num(-0.5), num(7), num(NAN),
        num(INFINITY), num(-INFINITY), num(1e300), num(1e19), num(-3), str(""), str("a"),
        str("abc"), str("\xff\x01\"\\"), s->empty_bytes, byte_values(), s->stdout_file,
        list({}), list({num(1), str("x")}), self_list, s->empty_tuple, tuple({num(1)}),
        tuple({str("a"), num(2)}), zu_make_table(s, nullptr), entry, self_table, own_meta,
        zu_make_builtin_function(s, "b", 0, returns_nil),
        zu_make_function(s, "f", 0, returns_five, nullptr), zu_make_data(s, 3, 4),
    });
    // Declared first, so that the name the reference is made with exists.
    zu_decl(s, "sample_var", num(3));
    zu_list_push(values, zu_make_ref(s, "sample_var"));
    // These four objects come last, at indices 33 to 36 of 37 values.
    for (zu_native_fn body : {declines, throws_boom, returns_five, returns_nil})
        zu_list_push(values, object_answering(body));
    return values;
}

}  // namespace zu_test
