// Operators on numbers and strings against the methods that may take them
// over: whatever path an operator takes, a method registered at any time is
// asked, and without one the built-in rule gives the same results.
#include "fixture.h"

#include <math.h>
#include <string.h>

using namespace zu_test;

namespace {

int g_calls = 0;

// Methods that count their calls and give an answer no built-in rule gives.
zu_value_t *answer_calls(zu_state_t *s, uint64_t, zu_list_t *) {
    g_calls++;
    return zu_make_string_copy(s, "method");
}

zu_value_t *answer_true(zu_state_t *s, uint64_t, zu_list_t *) {
    g_calls++;
    return s->true_value;
}

zu_value_t *answer_seven(zu_state_t *s, uint64_t, zu_list_t *) {
    g_calls++;
    return zu_make_number(s, 7);
}

void set_pseudomethod(const char *key, zu_native_fn body) {
    zu_state_t *s = state();
    zu_value_t *fn = zu_make_function(s, key, 1, body, nullptr);
    zu_builtin_set_pseudomethod(s, 2, args({str(key), fn}));
}

void unset_pseudomethod(const char *key) { zu_builtin_unset_pseudomethod(state(), 1, args({str(key)})); }

// Every binary operator on two numbers and on strings, as the text of its
// result (or of what it threw).
struct Binary {
    const char *name;
    zu_value_t *(*op)(zu_state_t *, zu_value_t *, zu_value_t *);
};

const Binary kBinary[] = {
    {"+", zu_add},   {"-", zu_sub},   {"*", zu_mul},   {"/", zu_div},  {"//", zu_idiv},
    {"%", zu_mod},   {"**", zu_pow},  {"&", zu_band},  {"|", zu_bor},  {"^", zu_xor},
    {"<<", zu_shl},  {">>", zu_shr},
};

// The repr of what [run] returns, or "throws" and the message. [run] calls
// only C routines: a throw leaves it by longjmp.
std::string attempt(const std::function<zu_value_t *()> &run) {
    const char *result = nullptr;
    const char *error = thrown([&] { result = repr(run()); });
    return error != nullptr ? std::string("throws ") + error : result;
}

zu_value_t *boolean(int x) { return x ? state()->true_value : state()->false_value; }

// The outcomes of every operator over a fixed set of operand pairs.
std::vector<std::string> all_outcomes() {
    zu_state_t *s = state();
    zu_value_t *operands[] = {num(7),          num(-2.5),       num(0),  s->nan_value,
                              num(1e300),      str("a"),        str("ab"), s->empty_string,
                              zu_make_char(s, 'z')};
    std::vector<std::string> out;
    for (const Binary &b : kBinary)
        for (zu_value_t *x : operands)
            for (zu_value_t *y : operands)
                out.push_back(std::string(b.name) + ": " + attempt([&] { return b.op(s, x, y); }));
    for (zu_value_t *x : operands)
        for (zu_value_t *y : operands) {
            out.push_back("<: " + attempt([&] { return boolean(_zu_lt(s, x, y)); }));
            out.push_back(">: " + attempt([&] { return boolean(_zu_gt(s, x, y)); }));
            out.push_back("==: " + attempt([&] { return boolean(_zu_equals(s, x, y)); }));
            out.push_back("in: " + attempt([&] { return boolean(_zu_in(s, x, y)); }));
        }
    for (zu_value_t *x : operands) {
        out.push_back("truthy: " + attempt([&] { return boolean(_zu_truthy(s, x)); }));
        out.push_back("len: " + attempt([&] { return num(static_cast<double>(_zu_length(s, x))); }));
        out.push_back("-: " + attempt([&] { return zu_negate(s, x); }));
        out.push_back("+: " + attempt([&] { return zu_unary_plus(s, x); }));
        out.push_back("~: " + attempt([&] { return zu_bnot(s, x); }));
        out.push_back("[0]: " + attempt([&] { return zu_index(s, x, s->zero_value); }));
        out.push_back("str: " + attempt([&] { return zu_cast(s, ZU_STRING, x); }));
    }
    return out;
}

TEST(OperatorMethods, MethodsRegisteredLaterAreAskedAndTheRulesStayTheSame) {
    zu_state_t *s = state();
    // Before any "__" pseudomethod of numbers or strings exists.
    std::vector<std::string> before = all_outcomes();
    EXPECT_EQ(repr(zu_add(s, num(2), num(3))), std::string("5"));

    struct Case {
        const char *key;
        zu_native_fn body;
        std::function<zu_value_t *()> run;
        const char *expect;
    } cases[] = {
        {"number.__add", answer_calls, [&] { return zu_add(s, num(2), num(3)); }, "\"method\""},
        {"number.__mul", answer_calls, [&] { return zu_mul(s, str("ab"), num(3)); }, "\"method\""},
        {"number.__negate", answer_calls, [&] { return zu_negate(s, num(2)); }, "\"method\""},
        {"number.__lt", answer_true, [&] { return boolean(_zu_lt(s, num(5), num(1))); }, "true"},
        {"number.__equals", answer_true, [&] { return boolean(_zu_equals(s, num(5), num(1))); }, "true"},
        {"number.__bool", answer_true, [&] { return boolean(_zu_truthy(s, num(0))); }, "true"},
        {"number.__str", answer_calls, [&] { return zu_cast(s, ZU_STRING, num(5)); }, "\"method\""},
        {"string.__add", answer_calls, [&] { return zu_add(s, str("a"), str("b")); }, "\"method\""},
        {"string.__len", answer_seven, [&] { return num(static_cast<double>(_zu_length(s, str("ab")))); }, "7"},
        {"string.__index", answer_calls, [&] { return zu_index(s, str("ab"), num(0)); }, "\"method\""},
        {"string.__gt", answer_true, [&] { return boolean(_zu_gt(s, str("a"), str("b"))); }, "true"},
        {"boolean.__bool", answer_true, [&] { return boolean(_zu_truthy(s, s->false_value)); }, "true"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        set_pseudomethod(c.key, c.body);
        g_calls = 0;
        EXPECT_STREQ(repr(c.run()), c.expect);
        EXPECT_EQ(g_calls, 1);
        unset_pseudomethod(c.key);
    }
    // With the methods gone again every outcome is what it was.
    EXPECT_EQ(all_outcomes(), before);
}

// Equality of plain values still honours the recursion limit: with a limit
// of 0 even two numbers are too deep to compare.
TEST(OperatorMethods, EqualityOfScalarsKeepsTheDepthLimit) {
    zu_state_t *s = state();
    uint64_t saved = s->max_depth;
    s->max_depth = 0;
    const char *message = thrown([&] { _zu_equals(s, num(1), num(1)); });
    s->max_depth = saved;
    EXPECT_STREQ(message, "recursion depth exceeded while comparing nested values");
    EXPECT_TRUE(_zu_equals(s, str("abc"), zu_add(s, str("ab"), str("c"))));
    EXPECT_FALSE(_zu_equals(s, num(1), str("1")));
    EXPECT_TRUE(_zu_equals(s, s->nan_value, num(NAN)));
}

TEST(OperatorMethods, NumberResultsOutsideTheCacheAreNewValues) {
    zu_state_t *s = state();
    for (const Binary &b : kBinary) {
        SCOPED_TRACE(b.name);
        zu_value_t *x = num(1000), *y = num(3);
        zu_value_t *first = b.op(s, x, y), *second = b.op(s, x, y);
        ASSERT_EQ(first->type, static_cast<uint32_t>(ZU_NUMBER));
        double r = first->number;
        bool cached = r == trunc(r) && r >= -8 && r <= 255;
        if (r != r || isinf(r) || cached) {
            EXPECT_EQ(first, second);
        } else {
            EXPECT_NE(first, second);
            EXPECT_EQ(first->number, second->number);
        }
    }
    EXPECT_EQ(zu_add(s, num(100), num(155)), s->small_numbers[8 + 255]);
    EXPECT_NE(zu_add(s, num(100), num(156)), zu_add(s, num(100), num(156)));
    EXPECT_EQ(zu_sub(s, num(1), num(9)), s->small_numbers[7]);
    EXPECT_NE(zu_sub(s, num(1), num(10)), zu_sub(s, num(1), num(10)));
    EXPECT_EQ(zu_negate(s, s->zero_value), s->zero_value);
    zu_value_t *big = num(12345);
    EXPECT_EQ(zu_unary_plus(s, big), big);
}

}  // namespace
