// Bitwise operators on 32-bit integers.
#include "operations_support.h"

#include <math.h>

using namespace zu_test;

namespace {

using binary_fn = zu_value_t *(*)(zu_state_t *, zu_value_t *, zu_value_t *);

// Every row compares exact doubles, which fixes how operands become 32-bit integers: fractions are
// cut toward zero (-5.7 gives -5), and NaN, infinity and 4294967296 become -2147483648. Shift
// counts act through their low five bits, so 1 << 32 gives 1, 1 << -1 shifts by 31, and 256 >> 33
// shifts by 1 to give 128.
TEST(Bitwise, ThirtyTwoBitRules) {
    struct {
        const char *label;
        binary_fn op;
        double a;
        double b;
        double expected;
    } cases[] = {
        {"6 & 3", zu_band, 6, 3, 2},
        {"6 | 3", zu_bor, 6, 3, 7},
        {"6 ^ 3", zu_xor, 6, 3, 5},
        {"-1 & 255", zu_band, -1, 255, 255},
        {"5.7 & 7", zu_band, 5.7, 7, 5},
        {"-5.7 | 0", zu_bor, -5.7, 0, -5},
        {"4294967296 | 0", zu_bor, 4294967296.0, 0, -2147483648.0},
        {"NAN | 0", zu_bor, NAN, 0, -2147483648.0},
        {"INFINITY | 0", zu_bor, INFINITY, 0, -2147483648.0},
        {"2147483647 | 0", zu_bor, 2147483647.0, 0, 2147483647.0},
        {"-2147483648.5 | 0", zu_bor, -2147483648.5, 0, -2147483648.0},
        {"1 << 31", zu_shl, 1, 31, -2147483648.0},
        {"1 << 32", zu_shl, 1, 32, 1},
        {"1 << -1", zu_shl, 1, -1, -2147483648.0},
        {"3 << 30", zu_shl, 3, 30, -1073741824.0},
        {"-8 >> 1", zu_shr, -8, 1, -4},
        {"-1 >> 31", zu_shr, -1, 31, -1},
        {"256 >> 33", zu_shr, 256, 33, 128},
    };
    for (const auto &c : cases) {
        zu_value_t *r = c.op(state(), num(c.a), num(c.b));
        ASSERT_EQ(r->type, static_cast<uint32_t>(ZU_NUMBER)) << c.label;
        EXPECT_EQ(r->number, c.expected) << c.label;
    }
}

TEST(Bitwise, Complement) {
    zu_state_t *s = state();
    EXPECT_EQ(zu_bnot(s, num(0))->number, -1);
    // 5.7 is cut to 5, whose complement is -6. NaN becomes -2147483648 as above, so its complement
    // is 2147483647.
    EXPECT_EQ(zu_bnot(s, num(5.7))->number, -6);
    EXPECT_EQ(zu_bnot(s, s->nan_value)->number, 2147483647);
    EXPECT_STREQ(thrown([] { zu_bnot(state(), str("1")); }), "unsupported operand type for unary ~: string");
}

// Returns a copy of the arguments it got, so a test can tell from items[0] which operand was
// passed first.
zu_value_t *echo(zu_state_t *s, uint64_t, zu_list_t *a) {
    return zu_make_list(s, zu_list_copy(a));
}

TEST(Bitwise, DispatchAndFailures) {
    zu_state_t *s = state();
    zu_value_t *t = object({{"__band", echo}, {"__bor", echo}, {"__xor", echo}, {"__shl", echo},
                            {"__bnot", echo}});
    binary_fn symmetric[] = {zu_band, zu_bor, zu_xor};
    // The object stands on the right here, yet its method runs and receives it as the first
    // argument.
    for (binary_fn op : symmetric) EXPECT_EQ(op(s, num(1), t)->list->items[0], t);
    // A shift takes the method from its left operand alone: the row 1 << t below must throw
    // although t has __shl.
    EXPECT_EQ(zu_shl(s, t, num(1))->list->items[0], t);
    EXPECT_EQ(zu_bnot(s, t)->list->items[0], t);
    struct {
        binary_fn op;
        zu_value_t *a;
        zu_value_t *b;
        const char *message;
    } cases[] = {
        {zu_band, str("a"), num(1), "unsupported operand types for &: string and number"},
        {zu_bor, num(1), s->nil_value, "unsupported operand types for |: number and nil"},
        {zu_xor, list({}), num(1), "unsupported operand types for ^: list and number"},
        {zu_shl, num(1), t, "unsupported operand types for <<: number and object"},
        {zu_shr, num(1), str("2"), "unsupported operand types for >>: number and string"},
        {zu_band, object({{"__band", declines}}), t, "unsupported operand types for &: object and object"},
    };
    // The last row must throw although its right operand t has a __band that would return a list.
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { c.op(s, c.a, c.b); }), c.message) << c.message;
}

}  // namespace
