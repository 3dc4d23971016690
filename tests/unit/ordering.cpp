// Ordering: < and > on numbers and on strings of one length.
#include "operations_support.h"

using namespace zu_test;

namespace {

TEST(Ordering, BuiltInRules) {
    zu_state_t *s = state();
    // Strings of one length are ordered by their first byte: "ab" against "ba" compares 'a' with
    // 'b' and gives 1 for <, while "ab" against "ac" meets 'a' twice and gives 0 both ways. The
    // byte e9 counts as a signed char, -23, and so comes before 'a', which is 97.
    struct {
        const char *label;
        zu_value_t *a;
        zu_value_t *b;
        // Both answers are listed because neither is the negation of the other: equal numbers or a
        // NaN on either side give 0 for < and for >.
        int lt;
        int gt;
    } cases[] = {
        {"1 2", num(1), num(2), 1, 0},
        {"2 1", num(2), num(1), 0, 1},
        {"equal numbers", num(2), num(2), 0, 0},
        {"NAN 1", s->nan_value, num(1), 0, 0},
        {"1 NAN", num(1), s->nan_value, 0, 0},
        {"-INFINITY 0", s->neg_inf_value, num(0), 1, 0},
        {"a b", str("a"), str("b"), 1, 0},
        {"b a", str("b"), str("a"), 0, 1},
        {"ab ba", str("ab"), str("ba"), 1, 0},
        {"first bytes only", str("ab"), str("ac"), 0, 0},
        {"first bytes only, mirrored", str("ac"), str("ab"), 0, 0},
        {"high byte orders first", str("\xe9"), str("a"), 1, 0},
        {"empty strings", s->empty_string, s->empty_string, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(_zu_lt(s, c.a, c.b), c.lt) << c.label;
        EXPECT_EQ(_zu_gt(s, c.a, c.b), c.gt) << c.label;
    }
}

TEST(Ordering, FailuresAndMethods) {
    zu_state_t *s = state();
    // The boolean a method returns becomes the int result, true as 1 and false as 0.
    EXPECT_EQ(_zu_lt(s, object({{"__lt", returns_true}}), num(1)), 1);
    EXPECT_EQ(_zu_gt(s, object({{"__gt", returns_false}}), num(1)), 0);
    struct {
        int (*compare)(zu_state_t *, zu_value_t *, zu_value_t *);
        zu_value_t *a;
        zu_value_t *b;
        const char *message;
    } cases[] = {
        {_zu_lt, str("abc"), str("b"), "unsupported operand types for <: string and string"},
        {_zu_gt, str("abc"), str("b"), "unsupported operand types for >: string and string"},
        {_zu_lt, num(1), str("1"), "unsupported operand types for <: number and string"},
        {_zu_gt, list({}), list({}), "unsupported operand types for >: list and list"},
        // Only the left operand is asked.
        {_zu_lt, num(1), object({{"__lt", returns_true}}),
         "unsupported operand types for <: number and object"},
        {_zu_lt, object({{"__lt", returns_five}}), num(1), "__lt returned non-boolean value (number)"},
        {_zu_gt, object({{"__gt", returns_nil}}), num(1), "__gt returned non-boolean value (nil)"},
        {_zu_lt, object({{"__lt", declines}}), num(1),
         "unsupported operand types for <: object and number"},
        {_zu_gt, object({{"__gt", throws_boom}}), num(1), "boom"},
    };
    // thrown gives null when nothing was thrown, and EXPECT_STREQ fails on null against a text, so
    // a comparison that returns normally fails its case. A method that throws nil ends in the
    // built-in message, while "boom" comes through unchanged.
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { c.compare(s, c.a, c.b); }), c.message) << c.message;
}

}  // namespace
