// Arithmetic operators: dispatch to user methods and the built-in rules.
#include "operations_support.h"

#include <math.h>

#include <string>

using namespace zu_test;

namespace {

using binary_fn = zu_value_t *(*)(zu_state_t *, zu_value_t *, zu_value_t *);

// One operation on two numbers. The operands are plain doubles, so the table can be written before
// any runtime value exists; the loop below turns them into values.
struct numeric_case {
    const char *label;
    binary_fn op;
    double a;
    double b;
    // The result as repr prints it. Comparing text lets a row expect NAN, which is not equal to
    // itself as a double, and fixes the printed precision: 0.1 + 0.2 is expected as 0.3.
    const char *expected;
};

// Pins the rules for numbers where they differ from plain C arithmetic on doubles. Dividing by
// zero gives INFINITY whatever the sign of either operand, even for NAN / 0, and 0 / 0 gives NAN;
// '//' and '%' follow the same rule for a zero divisor.
TEST(Arithmetic, NumericResults) {
    // '//' cuts towards zero, so -7 // 2 is -3 and not -4, and '%' takes the sign of its left
    // operand. A quotient that does not fit a signed 64-bit integer comes out as the lowest one,
    // about -9.22e18, even when it is positive. '**' yields single precision: 3 ** 20 is
    // 3486784401, but the nearest float is 3486784512, and 1e300 is beyond a float's range, hence
    // INFINITY.
    numeric_case cases[] = {
        {"1 + 2", zu_add, 1, 2, "3"},
        {"0.1 + 0.2", zu_add, 0.1, 0.2, "0.3"},
        {"5 - 7", zu_sub, 5, 7, "-2"},
        {"3 * 0.5", zu_mul, 3, 0.5, "1.5"},
        {"7 / 2", zu_div, 7, 2, "3.5"},
        {"1 / 0", zu_div, 1, 0, "INFINITY"},
        {"-1 / 0", zu_div, -1, 0, "INFINITY"},
        {"-1 / -0", zu_div, -1, -0.0, "INFINITY"},
        {"0 / 0", zu_div, 0, 0, "NAN"},
        {"NAN / 0", zu_div, NAN, 0, "INFINITY"},
        {"7 // 2", zu_idiv, 7, 2, "3"},
        {"-7 // 2", zu_idiv, -7, 2, "-3"},
        {"5 // 0", zu_idiv, 5, 0, "INFINITY"},
        {"0 // 0", zu_idiv, 0, 0, "NAN"},
        {"1e300 // 1e-10", zu_idiv, 1e300, 1e-10, "-9.22337203685478e+18"},
        {"INFINITY // 2", zu_idiv, INFINITY, 2, "-9.22337203685478e+18"},
        {"-7 % 3", zu_mod, -7, 3, "-1"},
        {"7 % -3", zu_mod, 7, -3, "1"},
        {"5.5 % 2", zu_mod, 5.5, 2, "1.5"},
        {"5 % 0", zu_mod, 5, 0, "INFINITY"},
        {"0 % 0", zu_mod, 0, 0, "NAN"},
        {"2 ** 0.5", zu_pow, 2, 0.5, "1.41421353816986"},
        {"3 ** 20", zu_pow, 3, 20, "3486784512"},
        {"0.1 ** 1", zu_pow, 0.1, 1, "0.100000001490116"},
        {"1e300 ** 1", zu_pow, 1e300, 1, "INFINITY"},
        {"-1e300 ** 1", zu_pow, -1e300, 1, "-INFINITY"},
        {"2 ** -1", zu_pow, 2, -1, "0.5"},
    };
    for (const auto &c : cases) EXPECT_STREQ(repr(c.op(state(), num(c.a), num(c.b))), c.expected) << c.label;
}

// Compares pointers, not contents: a result equal to one of the shared values has to be that very
// object, so code may test for it by identity.
TEST(Arithmetic, ResultsComeFromTheNumberConstructor) {
    zu_state_t *s = state();
    EXPECT_EQ(zu_sub(s, num(1), num(1)), s->zero_value);
    EXPECT_EQ(zu_mul(s, num(-1), num(0)), s->zero_value);  // -0 becomes the cached zero
    EXPECT_EQ(zu_negate(s, num(0)), s->zero_value);
    // 200 is among the shared numbers: the sum and a separately made num(200) are the same object.
    EXPECT_EQ(zu_add(s, num(100), num(100)), num(200));
    EXPECT_EQ(zu_div(s, num(0), num(0)), s->nan_value);
    zu_value_t *x = num(2.5);
    // Unary plus hands back its operand itself, also for a number such as 2.5.
    EXPECT_EQ(zu_unary_plus(s, x), x);
    EXPECT_STREQ(repr(zu_negate(s, x)), "-2.5");
}

TEST(Arithmetic, StringsBytesListsTuplesTables) {
    zu_state_t *s = state();
    zu_value_t *word = str("word");
    // Adding an empty string returns the other operand itself and makes no new value. The bytes
    // and tuples below keep the same rule, which is why these checks compare pointers.
    EXPECT_EQ(zu_add(s, s->empty_string, s->empty_string), s->empty_string);
    EXPECT_EQ(zu_add(s, s->empty_string, word), word);
    EXPECT_EQ(zu_add(s, word, s->empty_string), word);
    EXPECT_STREQ(repr(zu_add(s, str("ab"), str("cd"))), "\"abcd\"");
    zu_value_t *b = bytes({1});
    EXPECT_EQ(zu_add(s, s->empty_bytes, s->empty_bytes), s->empty_bytes);
    EXPECT_EQ(zu_add(s, b, s->empty_bytes), b);
    EXPECT_EQ(zu_add(s, s->empty_bytes, b), b);
    // Zero bytes inside the operands survive, so the lengths have to come from the values and not
    // from a search for a terminator.
    EXPECT_STREQ(repr(zu_add(s, bytes({1, 0}), bytes({0, 2}))), "bytes([1, 0, 0, 2])");
    zu_value_t *l = list({num(1)});
    zu_value_t *sum = zu_add(s, l, list({num(2)}));
    EXPECT_STREQ(repr(sum), "[1, 2]");
    // The sum is a list of its own with its own lock; sharing the operand's lock would tie two
    // unrelated lists together.
    EXPECT_NE(sum->lock, l->lock);
    zu_value_t *empty_sum = zu_add(s, list({}), list({}));
    EXPECT_STREQ(repr(empty_sum), "[]");
    zu_value_t *t = tuple({num(1)});
    EXPECT_EQ(zu_add(s, s->empty_tuple, s->empty_tuple), s->empty_tuple);
    EXPECT_EQ(zu_add(s, t, s->empty_tuple), t);
    EXPECT_EQ(zu_add(s, s->empty_tuple, t), t);
    EXPECT_STREQ(repr(zu_add(s, t, tuple({str("x")}))), "(1, \"x\")");
    zu_value_t *ta = table({{"k", num(1)}});
    zu_value_t *tb = table({{"k", num(2)}});
    // Just one operand gets a metatable, and the sum is then taken in both orders, to show that
    // neither the left nor the right operand passes its metatable on.
    ta->metatable = zu_make_table(s, nullptr);
    zu_value_t *ab = zu_add(s, ta, tb);
    zu_value_t *ba = zu_add(s, tb, ta);
    // For a key in both tables the right operand wins: ta + tb holds 2 and tb + ta holds 1.
    EXPECT_EQ(zu_table_get(ab->table, "k"), num(2));
    EXPECT_EQ(zu_table_get(ba->table, "k"), num(1));
    EXPECT_EQ(ab->metatable, s->nil_value);
    EXPECT_EQ(ba->metatable, s->nil_value);
}

TEST(Arithmetic, CharacterShift) {
    zu_state_t *s = state();
    // Adding a number to a one-character string shifts its byte. The number is cut to an integer,
    // so 0.9 changes nothing, and the sum wraps at 256: 97 + 256 gives "a" again, while 97 + 159
    // is 256, a zero byte, and so the empty string. INFINITY, NAN and 3e9 also give the empty
    // string; 3e9 is a multiple of 256, yet it does not wrap back to "a".
    struct {
        binary_fn op;
        const char *text;
        double n;
        const char *expected;
    } cases[] = {
        {zu_add, "a", 1, "\"b\""},     {zu_add, "b", -1, "\"a\""},     {zu_add, "a", 0.9, "\"a\""},
        {zu_add, "z", 1, "\"{\""},     {zu_sub, "b", 1, "\"a\""},      {zu_sub, "a", 97, "\"\""},
        {zu_add, "a", 159, "\"\""},    {zu_add, "\xe9", 0, "\"\\xe9\""}, {zu_add, "a", 256, "\"a\""},
        {zu_add, "a", INFINITY, "\"\""}, {zu_add, "a", NAN, "\"\""},   {zu_add, "a", 3e9, "\"\""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(repr(c.op(s, str(c.text), num(c.n))), c.expected) << c.text << " " << c.n;
    EXPECT_EQ(zu_sub(s, str("a"), num(97)), s->empty_string);
}

TEST(Arithmetic, StringRepetition) {
    zu_state_t *s = state();
    zu_value_t *ab = str("ab");
    EXPECT_EQ(zu_mul(s, ab, num(0)), s->empty_string);
    // The count is cut towards zero before use, so 0.9 repeats nothing and 2.9 repeats twice.
    EXPECT_EQ(zu_mul(s, ab, num(0.9)), s->empty_string);
    EXPECT_EQ(zu_mul(s, ab, num(1)), ab);
    // The sign of the count is ignored: -1 acts as 1 and returns the operand itself, and -3
    // repeats three times.
    EXPECT_EQ(zu_mul(s, ab, num(-1)), ab);
    EXPECT_STREQ(repr(zu_mul(s, ab, num(2))), "\"abab\"");
    EXPECT_STREQ(repr(zu_mul(s, ab, num(2.9))), "\"abab\"");
    EXPECT_STREQ(repr(zu_mul(s, ab, num(-3))), "\"ababab\"");
    // An empty string stays empty for a count that would be refused as too large for a longer one.
    EXPECT_EQ(zu_mul(s, s->empty_string, num(1e30)), s->empty_string);
    zu_value_t *many = zu_mul(s, str("xyz"), num(100001));
    // Stops the test on a wrong length, because the check of the tail below reads at a fixed
    // offset and would run past a shorter string.
    ASSERT_EQ(strlen(many->string), 300003u);
    EXPECT_EQ(std::string(many->string).find_first_not_of("xyz"), std::string::npos);
    // 299997 is a multiple of 3 and six short of the end, so the tail has to be two whole copies.
    EXPECT_EQ(std::string(many->string + 299997), "xyzxyz");
}

TEST(Arithmetic, RepetitionThatCannotCompleteFails) {
    // Counts that are not finite and results that are too large have separate messages, and both
    // quote the count as given, sign included. Fitting in 64 bits is not enough: 1e15 copies of
    // "ab" are 2e15 bytes and are still refused.
    struct {
        double n;
        const char *message;
    } cases[] = {
        {INFINITY, "cannot repeat string INFINITY times: count is not finite"},
        {-INFINITY, "cannot repeat string -INFINITY times: count is not finite"},
        {NAN, "cannot repeat string NAN times: count is not finite"},
        {1e300, "cannot repeat string 1e+300 times: result too large"},
        {9.3e18, "cannot repeat string 9.3e+18 times: result too large"},
        {-4e18, "cannot repeat string -4e+18 times: result too large"},
        {1e15, "cannot repeat string 1e+15 times: result too large"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { zu_mul(state(), str("ab"), num(c.n)); }), c.message) << c.n;
}

TEST(Arithmetic, UnsupportedOperands) {
    zu_state_t *s = state();
    // An object without operator methods, so '**' finds nothing to call and reports the plain
    // error.
    zu_value_t *obj = object({{"x", returns_nil}});
    // The message names the operator and both types in source order. Several rows sit next to a
    // supported form: "a" + 1 shifts, but "ab" + 1 and 1 + "a" are refused, and "ab" * 2 repeats,
    // but 2 * "ab" is refused.
    struct {
        binary_fn op;
        zu_value_t *a;
        zu_value_t *b;
        const char *message;
    } cases[] = {
        {zu_add, str("ab"), num(1), "unsupported operand types for +: string and number"},
        {zu_add, num(1), str("a"), "unsupported operand types for +: number and string"},
        {zu_add, list({}), tuple({num(1)}), "unsupported operand types for +: list and tuple"},
        {zu_add, s->nil_value, s->nil_value, "unsupported operand types for +: nil and nil"},
        {zu_sub, str("ab"), num(1), "unsupported operand types for -: string and number"},
        {zu_sub, list({}), list({}), "unsupported operand types for -: list and list"},
        {zu_mul, num(2), str("ab"), "unsupported operand types for *: number and string"},
        {zu_mul, list({}), num(2), "unsupported operand types for *: list and number"},
        {zu_div, str("a"), num(1), "unsupported operand types for /: string and number"},
        {zu_idiv, num(1), s->true_value, "unsupported operand types for //: number and boolean"},
        {zu_mod, num(1), str("s"), "unsupported operand types for %: number and string"},
        {zu_pow, obj, num(2), "unsupported operand types for **: object and number"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { c.op(s, c.a, c.b); }), c.message) << c.message;
    EXPECT_STREQ(thrown([] { zu_negate(state(), str("a")); }), "unsupported operand type for unary -: string");
    EXPECT_STREQ(thrown([] { zu_unary_plus(state(), list({})); }), "unsupported operand type for unary +: list");
}

// Answers a list of its arguments, so a test can see who was asked how.
zu_value_t *echo(zu_state_t *s, uint64_t, zu_list_t *a) {
    // Items keep the order in which the method received them, the receiver first; the copy keeps
    // the answer apart from the call's own argument list.
    return zu_make_list(s, zu_list_copy(a));
}

// For + and * an operand on the right is asked when the left one has no method, and it then
// receives itself as the first argument. Subtraction asks just the left operand, so 1 - t is an
// error although t has __sub.
TEST(ArithmeticDispatch, LeftThenRightForSymmetricOperators) {
    zu_state_t *s = state();
    zu_value_t *t = object({{"__add", echo}, {"__sub", echo}, {"__mul", echo}, {"__negate", echo}});
    zu_value_t *one = num(1);
    zu_value_t *r = zu_add(s, t, one);
    EXPECT_EQ(r->list->items[0], t);
    EXPECT_EQ(r->list->items[1], one);
    r = zu_add(s, one, t);  // the right operand first
    EXPECT_EQ(r->list->items[0], t);
    EXPECT_EQ(r->list->items[1], one);
    r = zu_mul(s, one, t);
    EXPECT_EQ(r->list->items[0], t);
    r = zu_sub(s, t, one);
    EXPECT_EQ(r->list->items[0], t);
    EXPECT_STREQ(thrown([&] { zu_sub(s, one, t); }), "unsupported operand types for -: number and object");
    r = zu_negate(s, t);
    // A unary method receives its operand and nothing else.
    EXPECT_EQ(r->list->count, 1u);
    // A method's nil result is the result.
    EXPECT_EQ(zu_div(s, object({{"__div", returns_nil}}), one), s->nil_value);
}

TEST(ArithmeticDispatch, DecliningStopsTheOperator) {
    zu_state_t *s = state();
    // A method that declines leads to the same error as a missing one. Unlike a missing one, a
    // declining left method also ends the search, so [answering] on the right gets no call.
    zu_value_t *declining = object({{"__add", declines}, {"__sub", declines}, {"__negate", declines}});
    zu_value_t *answering = object({{"__add", returns_five}});
    EXPECT_STREQ(thrown([&] { zu_sub(s, declining, num(1)); }),
                 "unsupported operand types for -: object and number");
    // The left method declines: the right operand is never asked.
    EXPECT_STREQ(thrown([&] { zu_add(s, declining, answering); }),
                 "unsupported operand types for +: object and object");
    EXPECT_STREQ(thrown([&] { zu_add(s, num(1), declining); }),
                 "unsupported operand types for +: number and object");
    EXPECT_STREQ(thrown([&] { zu_negate(s, declining); }), "unsupported operand type for unary -: object");
    // An exception raised inside a method reaches the caller unchanged and is not replaced by the
    // error about operand types.
    EXPECT_STREQ(thrown([&] { zu_add(s, object({{"__add", throws_boom}}), num(1)); }), "boom");
}

TEST(ArithmeticDispatch, PseudomethodsOfBuiltInTypes) {
    zu_state_t *s = state();
    // Without this pseudomethod 2 * "ab" is refused, as the table of unsupported operands shows,
    // so the 5 can come from nowhere else.
    pseudomethod_guard guard("string.__mul", returns_five);
    // number * string asks the string's pseudomethod as the right operand.
    EXPECT_EQ(zu_mul(s, num(2), str("ab")), num(5));
}

}  // namespace
