// Method lookup, pseudomethods and type names.
#include "fixture.h"

#include <string.h>

namespace {

using zu_test::num;
using zu_test::state;
using zu_test::str;
using zu_test::thrown;

// Checks how a method name on a value is resolved: an entry in the value's metatable wins, and
// otherwise a pseudomethod stored under a key of type name, dot and method name is used. The
// native bodies return fixed values that the expectations can recognise. Tests store functions
// through zu_add_pseudomethod or zu_builtin_set_pseudomethod, then reach them with zu_get_method
// or through _zu_length. _zu_type is checked alongside, since a __type entry in a metatable
// changes the name a table reports.
zu_value_t *nil_body(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

zu_value_t *table_with_meta(zu_value_t *meta) {
    zu_value_t *t = zu_make_table(state(), nullptr);
    t->metatable = meta;
    return t;
}

TEST(Methods, MetatableEntriesComeBeforePseudomethods) {
    zu_state_t *s = state();
    // The stored argc is one more than the 1 passed here, so a native body registered with 0 ends
    // up with an argc of 1.
    zu_value_t *pm = zu_add_pseudomethod(s, "table.probe_method", 1, nil_body);
    EXPECT_EQ(pm->argc, 2u);
    EXPECT_STREQ(pm->name, "table.probe_method");
    EXPECT_EQ(pm->is_pseudomethod, 1);
    zu_value_t *plain = zu_make_table(s, nullptr);
    EXPECT_EQ(zu_get_method(s, plain, "probe_method"), pm);
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_value_t *own = zu_make_string_copy(s, "not even a function");
    // A string serves as the entry because lookup hands back whatever the metatable holds, without
    // checking that it can be called.
    zu_table_set(meta->table, "probe_method", own);
    zu_value_t *obj = table_with_meta(meta);
    EXPECT_EQ(zu_get_method(s, obj, "probe_method"), own);
    // Names the metatable lacks still reach the pseudomethods of tables.
    zu_add_pseudomethod(s, "table.other_method", 0, nil_body);
    EXPECT_NE(zu_get_method(s, obj, "other_method"), nullptr);
    EXPECT_EQ(zu_get_method(s, num(1), "probe_method"), nullptr);
}

// A table with a metatable reports "object" or the result of its __type, yet its pseudomethods are
// still found under "table.". Keying the lookup by the reported name would miss them.
TEST(Methods, PseudomethodKeysUseTheBuiltinTypeName) {
    zu_state_t *s = state();
    zu_value_t *pm = zu_add_pseudomethod(s, "table.kind_probe", 0, nil_body);
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_value_t *obj = table_with_meta(meta);
    EXPECT_EQ(zu_get_method(s, obj, "kind_probe"), pm);
    zu_value_t *npm = zu_add_pseudomethod(s, "number.kind_probe", 0, nil_body);
    EXPECT_EQ(zu_get_method(s, num(3), "kind_probe"), npm);
}

zu_value_t *type_point(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_string_copy(s, "point"); }
zu_value_t *type_list(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_string_copy(s, "list"); }
zu_value_t *type_object(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_string_copy(s, "object"); }
zu_value_t *type_seven(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_number(s, 7); }

// With a null body the metatable stays without __type and the table reports "object"; otherwise
// the body becomes a one-argument __type function.
zu_value_t *object_typed(zu_native_fn body) {
    zu_state_t *s = state();
    zu_value_t *meta = zu_make_table(s, nullptr);
    if (body != nullptr) zu_table_set(meta->table, "__type", zu_make_function(s, "__type", 1, body, nullptr));
    return table_with_meta(meta);
}

TEST(Methods, TypeNames) {
    zu_state_t *s = state();
    struct {
        zu_value_t *value;
        const char *name;
    } cases[] = {
        {s->nil_value, "nil"},       {s->true_value, "boolean"},  {num(2), "number"},
        {str("x"), "string"},        {s->empty_bytes, "bytes"},   {s->stdout_file, "file"},
        {zu_test::list({}), "list"}, {s->empty_tuple, "tuple"},   {zu_make_table(s, nullptr), "table"},
        {zu_make_data(s, 1, 2), "data"}, {object_typed(nullptr), "object"}, {object_typed(type_point), "point"},
    };
    for (auto &c : cases) EXPECT_STREQ(_zu_type(s, c.value), c.name);
    // A __type function cannot claim a builtin name, and "object" counts as one even though it is
    // what tables without __type report.
    EXPECT_STREQ(thrown([&] { _zu_type(s, object_typed(type_list)); }),
                 "__type returned type name should not match builtin type names (got 'list')");
    EXPECT_STREQ(thrown([&] { _zu_type(s, object_typed(type_object)); }),
                 "__type returned type name should not match builtin type names (got 'object')");
    EXPECT_STREQ(thrown([&] { _zu_type(s, object_typed(type_seven)); }),
                 "__type returned non-string value (number)");
}

// A table that is its own metatable: lookups take one lock at a time.
TEST(Methods, SelfMetatableDoesNotDeadlock) {
    zu_state_t *s = state();
    zu_value_t *t = zu_make_table(s, nullptr);
    // Object and metatable now share one lock, so a lookup that held it while reading the
    // metatable could hang here instead of failing an expectation.
    t->metatable = t;
    zu_table_set(t->table, "__type", zu_make_function(s, "__type", 1, type_point, nullptr));
    EXPECT_STREQ(_zu_type(s, t), "point");
    EXPECT_EQ(zu_get_method(s, t, "missing"), nullptr);
}

}  // namespace

namespace {

zu_value_t *length_nine(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_number(s, 9); }

// Operations skip the pseudomethod table for "__" methods of types that
// have none; a pseudomethod stored later, through either route, is seen.
TEST(Methods, DunderPseudomethodsStoredLaterAreSeen) {
    zu_state_t *s = zu_test::state();
    zu_value_t *d = zu_make_data(s, 1, 2);
    // This failing call has to come before the store: it takes the path where data has no "__"
    // methods, so a stale record of that absence would make the later length call fail.
    EXPECT_STREQ(zu_test::thrown([&] { _zu_length(s, d); }), "cannot get length of data");
    zu_value_t *fn = zu_make_function(s, "len9", 1, length_nine, nullptr);
    zu_builtin_set_pseudomethod(s, 2, zu_test::args({zu_test::str("data.__len"), fn}));
    EXPECT_EQ(_zu_length(s, d), 9u);
    zu_add_pseudomethod(s, "reference.__len", 0, length_nine);
    zu_decl(s, "some_var", s->one_value);
    EXPECT_EQ(_zu_length(s, zu_make_ref(s, "some_var")), 9u);
}

}  // namespace

namespace {

// Lookups skip the table for names never stored; any name stored later,
// through either route and of any length up to the cut at 63 characters
// of the key, is found.
TEST(Methods, PseudomethodNamesStoredLaterAreFound) {
    zu_state_t *s = zu_test::state();
    zu_value_t *t = zu_make_table(s, nullptr);
    zu_value_t *text = zu_test::str("some text");
    // The name has 57 characters, and "string." adds 7, giving a key of 64. The cut at 63 drops
    // the final "z", which is why the row below stores the key ending in "xy" and still expects
    // this full name to find it.
    const char *long_name = "a_method_name_long_enough_to_reach_the_cut_of_the_key_xyz";
    struct Case {
        zu_value_t *value;
        const char *key;
        const char *name;
        bool builtin_route;
    } cases[] = {
        {t, "table.late_method", "late_method", false},
        {text, "string.late_method", "late_method", true},
        {zu_test::num(4), "number.n", "n", false},
        {text, "string.a_method_name_long_enough_to_reach_the_cut_of_the_key_xy", long_name, false},
    };
    // Row order matters: "late_method" is stored for tables first, so the string row also shows
    // that a name known for one type is not reported for another.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Looking the name up before it is stored gives a remembered miss the chance to go wrong
        // in the second lookup.
        EXPECT_EQ(zu_get_method(s, c.value, c.name), nullptr);
        zu_value_t *stored;
        if (c.builtin_route) {
            zu_value_t *fn = zu_make_function(s, "f", 1, nil_body, nullptr);
            stored = zu_builtin_set_pseudomethod(s, 2, zu_test::args({zu_test::str(c.key), fn}));
        } else {
            stored = zu_add_pseudomethod(s, c.key, 0, nil_body);
        }
        EXPECT_EQ(zu_get_method(s, c.value, c.name), stored);
    }
    // Another type, or another name, still finds nothing.
    EXPECT_EQ(zu_get_method(s, zu_test::num(4), "late_method"), nullptr);
    EXPECT_EQ(zu_get_method(s, t, "late_methods"), nullptr);
}

}  // namespace
