// Truth values and lengths, with the __bool and __len methods.
#include "operations_support.h"

#include <stdio.h>

using namespace zu_test;

namespace {

// Checks how values convert to truth and to a length, first for built-in types and then for
// objects that define __bool or __len. Small native functions with the runtime's call signature
// act as the methods, each returning one fixed result. The tests place them in objects and call
// _zu_truthy or _zu_length directly, so no script is run. Expected errors are compared as text
// obtained through thrown.
zu_value_t *body(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

TEST(Truthiness, BuiltInRules) {
    zu_state_t *s = state();
    zu_value_t *empty_object = zu_make_table(s, nullptr);
    // Replacing the table's metatable makes it count as an object; with neither methods nor fields
    // it is still false, like an empty table.
    empty_object->metatable = zu_make_table(s, nullptr);
    // The same shape with one method is true although it has no fields, so methods alone are
    // enough.
    zu_value_t *object_with_methods = object({{"greet", body}});
    struct {
        const char *label;
        zu_value_t *value;
        // Compared by equality, so a true value must give exactly 1, not just something nonzero.
        int truth;
    } cases[] = {
        {"nil", s->nil_value, 0},
        {"true", s->true_value, 1},
        {"false", s->false_value, 0},
        {"0", num(0), 0},
        {"-0", num(-0.0), 0},
        {"NAN", s->nan_value, 1},
        {"0.5", num(0.5), 1},
        {"empty string", s->empty_string, 0},
        {"string 0", str("0"), 1},
        {"empty bytes", s->empty_bytes, 0},
        {"bytes", bytes({0}), 1},
        {"empty list", list({}), 0},
        {"list [0]", list({num(0)}), 1},
        {"empty tuple", s->empty_tuple, 0},
        {"tuple", tuple({s->nil_value}), 1},
        {"empty table", table({}), 0},
        {"table", table({{"k", s->nil_value}}), 1},
        {"object without methods or fields", empty_object, 0},
        {"object with methods and no fields", object_with_methods, 1},
        {"function", zu_make_function(s, "f", 0, body, nullptr), 1},
        {"file", s->stdout_file, 1},
        {"data", zu_make_data(s, 0, 0), 1},
    };
    for (const auto &c : cases) EXPECT_EQ(_zu_truthy(s, c.value), c.truth) << c.label;
}

zu_value_t *length_two(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_number(s, 2); }
zu_value_t *length_zero(zu_state_t *s, uint64_t, zu_list_t *) { return s->zero_value; }

TEST(Truthiness, BoolMethodDecidesAndLenMethodCounts) {
    zu_state_t *s = state();
    // The extra method x would make this object true by the built-in rule, so a result of 0 shows
    // that __bool takes precedence.
    EXPECT_EQ(_zu_truthy(s, object({{"__bool", returns_false}, {"x", body}})), 0);
    EXPECT_EQ(_zu_truthy(s, object({{"__bool", returns_true}})), 1);
    // An object with methods is true before its length is asked.
    EXPECT_EQ(_zu_truthy(s, object({{"__len", length_zero}})), 1);
    EXPECT_STREQ(thrown([] { _zu_truthy(state(), object({{"__bool", returns_five}})); }),
                 "__bool returned non-boolean value (number)");
    // A __bool method is not asked with a declined flag: its nil passes through.
    EXPECT_STREQ(thrown([] { _zu_truthy(state(), object({{"__bool", declines}})); }), "nil");
}

zu_value_t *length_fraction(zu_state_t *s, uint64_t, zu_list_t *) {
    // The fraction is dropped, not rounded: 2.7 gives length 2, where rounding would give 3.
    return zu_make_number(s, 2.7);
}
zu_value_t *length_minus_one(zu_state_t *s, uint64_t, zu_list_t *) {
    // Converted to the unsigned 64-bit length, -1 becomes UINT64_MAX and raises no error.
    return zu_make_number(s, -1);
}
// The text looks like a number but is not converted: a string result raises an error naming its
// type.
zu_value_t *length_text(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_string_copy(s, "2"); }

TEST(Length, BuiltInLengths) {
    zu_state_t *s = state();
    struct {
        const char *label;
        zu_value_t *value;
        uint64_t length;
    } cases[] = {
        {"empty string", s->empty_string, 0},
        {"string", str("hello"), 5},
        {"bytes with zeros", bytes({0, 0, 0}), 3},
        {"empty bytes", s->empty_bytes, 0},
        {"tuple", tuple({num(1), num(2)}), 2},
        {"list", list({num(1), num(2), num(3)}), 3},
        {"table", table({{"a", num(1)}, {"b", num(2)}}), 2},
        {"method 2", object({{"__len", length_two}}), 2},
        {"method 2.7 truncates", object({{"__len", length_fraction}}), 2},
        {"method -1 wraps", object({{"__len", length_minus_one}}), UINT64_MAX},
    };
    for (const auto &c : cases) EXPECT_EQ(_zu_length(s, c.value), c.length) << c.label;
}

// A __len that declines leads to the ordinary "cannot get length of object" error, unlike a
// declining __bool, while an error thrown inside the method arrives unchanged as "boom".
TEST(Length, Failures) {
    zu_state_t *s = state();
    struct {
        const char *label;
        zu_value_t *value;
        const char *message;
    } cases[] = {
        {"nil", s->nil_value, "cannot get length of nil"},
        {"boolean", s->true_value, "cannot get length of boolean"},
        {"number", num(3), "cannot get length of number"},
        {"file", s->stdin_file, "cannot get length of file"},
        {"function", zu_make_function(s, "f", 0, body, nullptr), "cannot get length of function"},
        {"data", zu_make_data(s, 1, 1), "cannot get length of data"},
        {"declining method", object({{"__len", declines}}), "cannot get length of object"},
        {"text result", object({{"__len", length_text}}), "__len returned non-number value (string)"},
        {"throwing method", object({{"__len", throws_boom}}), "boom"},
    };
    // The lambda captures by reference because it needs the current row and s; the label
    // identifies the row that failed.
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { _zu_length(s, c.value); }), c.message) << c.label;
}

}  // namespace
