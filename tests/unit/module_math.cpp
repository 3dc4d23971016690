// The math module: each function against the C library, the constants and
// the type messages.
#include "modules.h"

#include <math.h>

using namespace zu_test;

namespace {

// Calls the functions of the math table as a program would and compares the results with the C
// library or with exact values. The rows of Case drive the first test: call_numbers boxes the
// plain doubles, looks the function up by name and calls it, and the test unpacks the returned
// number. The domain test uses the same helper, while the type errors go through call and thrown,
// which can pass arguments that are not numbers.
struct Case {
    const char *name;
    std::initializer_list<double> arguments;
    double expected;
};

zu_value_t *call_numbers(const char *name, std::initializer_list<double> xs) {
    zu_list_t *l = zu_list_make();
    for (double x : xs) zu_list_push(l, num(x));
    return zu_call(state(), member("math", name), l);
}

}  // namespace

TEST(Math, FunctionsGiveTheDoublePrecisionResults) {
    const Case cases[] = {
        {"sqrt", {2}, sqrt(2.0)},        {"cbrt", {-27}, -3},
        {"floor", {-2.5}, -3},           {"ceil", {-2.5}, -2},
        {"round", {2.5}, 3},             {"round", {-2.5}, -3},
        {"trunc", {-2.7}, -2},           {"abs", {-4.25}, 4.25},
        {"sin", {1}, sin(1.0)},          {"cos", {1}, cos(1.0)},
        {"tan", {1}, tan(1.0)},          {"asin", {0.5}, asin(0.5)},
        {"acos", {0.5}, acos(0.5)},      {"atan", {2}, atan(2.0)},
        {"atan2", {1, -1}, atan2(1.0, -1.0)},
        {"exp", {1}, exp(1.0)},          {"log", {10}, log(10.0)},
        {"log", {8, 2}, 3},              {"log2", {1024}, 10},
        {"log10", {1e-3}, -3},           {"hypot", {3, 4}, 5},
        // The operator ** works in single precision; pow does not.
        {"pow", {3, 0.5}, pow(3.0, 0.5)}, {"pow", {2, 60}, 1152921504606846976.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_value_t *r = call_numbers(c.name, c.arguments);
        // Checked first, because the number field means something only in a number; a failure here
        // ends the test.
        ASSERT_EQ(r->type, static_cast<uint32_t>(ZU_NUMBER));
        // Allows four units in the last place, so a cube root or a logarithm may miss its whole
        // number by a rounding step.
        EXPECT_DOUBLE_EQ(r->number, c.expected);
    }
    // The root of 3 is about 1.73205077648 in single precision and 1.73205080757 in double, so
    // equal results would mean that pow had lost precision.
    EXPECT_NE(call_numbers("pow", {3, 0.5})->number,
              zu_pow(state(), num(3), num(0.5))->number);
}

TEST(Math, DomainErrorsGiveNanAndPredicatesSeeIt) {
    EXPECT_TRUE(isnan(call_numbers("sqrt", {-1})->number));
    EXPECT_TRUE(isnan(call_numbers("log", {-1})->number));
    EXPECT_EQ(call_numbers("log", {0})->number, -INFINITY);
    EXPECT_EQ(call_numbers("is_nan", {NAN}), state()->true_value);
    EXPECT_EQ(call_numbers("is_nan", {INFINITY}), state()->false_value);
    EXPECT_EQ(call_numbers("is_finite", {1e308}), state()->true_value);
    EXPECT_EQ(call_numbers("is_finite", {-INFINITY}), state()->false_value);
    EXPECT_EQ(call_numbers("is_finite", {NAN}), state()->false_value);
}

TEST(Math, Constants) {
    EXPECT_EQ(member("math", "pi")->number, M_PI);
    EXPECT_EQ(member("math", "e")->number, M_E);
}

TEST(Math, EveryArgumentIsCheckedBeforeAnyWork) {
    for (const char *name : {"sqrt", "cbrt", "floor", "ceil", "round", "trunc", "abs", "sin",
                             "cos", "tan", "asin", "acos", "atan", "exp", "log", "log2", "log10",
                             "is_nan", "is_finite", "atan2", "pow", "hypot"}) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(thrown([&] { call("math", name, {str("1"), num(1)}); }),
                     "expected first argument to be: number, but got: string");
    }
    // log is in both lists because its base is optional; a nil base is refused, not taken as left
    // out.
    for (const char *name : {"atan2", "pow", "hypot", "log"}) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(thrown([&] { call("math", name, {num(1), state()->nil_value}); }),
                     "expected second argument to be: number, but got: nil");
    }
    EXPECT_STREQ(thrown([] { call("math", "pow", {num(1)}); }),
                 "not enough positional arguments in call to 'math.pow': need at least 2, got 1");
}
