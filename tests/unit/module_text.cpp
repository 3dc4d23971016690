// The text module: byte-wise comparison, fixed decimals and padding.
#include "modules.h"

#include <math.h>
#include <string.h>

using namespace zu_test;

// Checks compare, fixed and the two padding functions with tables of rows, then the exact messages
// for refused arguments. The rows of results hold plain C strings and doubles that the loops box
// just before the call, while the rows of errors hold ready values because some are of the wrong
// type. Lengths are counted in bytes, which matters for text outside ASCII.
TEST(Text, CompareOrdersEveryByte) {
    struct Case {
        const char *a, *b;
        double expected;
    };
    // A prefix sorts before the longer string. "B" (66) comes before "a" (97) and "Z" (90) before
    // "[" (91); folding to lower case would reverse both.
    const Case cases[] = {
        {"a", "b", -1},          {"b", "a", 1},        {"abc", "abc", 0},
        {"", "", 0},             {"ab", "abc", -1},    {"abc", "ab", 1},
        {"B", "a", -1},          {"Z", "[", -1},
        // Bytes from 0x80 up sort after ASCII, as unsigned values.
        {"\xc3\xa9", "z", 1},    {"\x7f", "\x80", -1}, {"\xff", "\xfe", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // The result must be exactly -1, 0 or 1. "B" and "a" differ by 31, so returning the raw
        // byte difference would fail.
        EXPECT_EQ(call("text", "compare", {str(c.a), str(c.b)}), num(c.expected));
    }
    EXPECT_STREQ(thrown([] { call("text", "compare", {num(1), str("a")}); }),
                 "expected first argument to be: string, but got: number");
    EXPECT_STREQ(thrown([] { call("text", "compare", {str("a"), list({})}); }),
                 "expected second argument to be: string, but got: list");
}

TEST(Text, FixedRoundsTheExactValue) {
    struct Case {
        double x, digits;
        const char *expected;
    };
    // Rounding works on the stored binary value. 0.125 is stored exactly, a true tie, and goes to
    // the even digit: 0.12; 0.375 likewise gives 0.38. 2.675 is stored slightly below its decimal
    // form, so it gives 2.67 and is no tie. A negative number that rounds to zero keeps its sign.
    const Case cases[] = {
        {3.14159, 2, "3.14"}, {2.5, 0, "2"},   {3.5, 0, "4"},  {-1.005, 2, "-1.00"},
        {2.675, 2, "2.67"},   {1.0 / 3, 5, "0.33333"},        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},   {1e21, 1, "1000000000000000000000.0"},
        {-0.0001, 2, "-0.00"}, {7, 3, "7.000"}, {0.1, 20, "0.10000000000000000555"},
        {NAN, 2, "NAN"},      {INFINITY, 2, "INFINITY"},    {-INFINITY, 0, "-INFINITY"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_STREQ(text(call("text", "fixed", {num(c.x), num(c.digits)})), c.expected);
    }
    // The longest result: a sign, 309 digits, the point and 100 decimals make 411 bytes, so a
    // small fixed buffer would not do.
    EXPECT_EQ(strlen(text(call("text", "fixed", {num(-1.7976931348623157e308), num(100)}))),
              1u + 309 + 1 + 100);
    // Both ends of the range, 0 and 100, are accepted above; these rows step just outside it. 1.5
    // and NAN fail earlier, as not being integers.
    const struct {
        zu_value_t *digits;
        const char *message;
    } errors[] = {
        {num(-1), "number of digits out of range (0 to 100): -1"},
        {num(101), "number of digits out of range (0 to 100): 101"},
        {num(1.5), "expected second argument to be an integer, but got: 1.5"},
        {state()->nan_value, "expected second argument to be an integer, but got: NAN"},
        {str("2"), "expected second argument to be: number, but got: string"},
    };
    for (const auto &e : errors) {
        EXPECT_STREQ(thrown([&] { call("text", "fixed", {num(1), e.digits}); }), e.message);
    }
    EXPECT_STREQ(thrown([] { call("text", "fixed", {str("1"), num(2)}); }),
                 "expected first argument to be: number, but got: string");
}

TEST(Text, PadWidensByBytes) {
    struct Case {
        const char *function, *s;
        double width;
        const char *fill, *expected;
    };
    // The width is a minimum, so "long" at width 2 is not cut and -3 adds nothing. "42" at width 5
    // gets three fill bytes: 00042.
    const Case cases[] = {
        {"pad_left", "7", 3, nullptr, "  7"},    {"pad_right", "7", 3, nullptr, "7  "},
        {"pad_left", "42", 5, "0", "00042"},     {"pad_right", "ab", 4, ".", "ab.."},
        {"pad_left", "long", 2, nullptr, "long"}, {"pad_right", "long", 4, "*", "long"},
        {"pad_left", "x", -3, nullptr, "x"},      {"pad_left", "", 2, "-", "--"},
        // Width counts bytes, as len does: the two-byte é leaves one blank.
        {"pad_left", "\xc3\xa9", 3, nullptr, " \xc3\xa9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.expected);
        // A null fill in a row means that the argument is left out, which tests the default blank;
        // passing nil would be a different call.
        zu_value_t *r = c.fill != nullptr
                            ? call("text", c.function, {str(c.s), num(c.width), str(c.fill)})
                            : call("text", c.function, {str(c.s), num(c.width)});
        EXPECT_STREQ(text(r), c.expected);
    }
    for (const char *function : {"pad_left", "pad_right"}) {
        SCOPED_TRACE(function);
        EXPECT_STREQ(thrown([&] { call("text", function, {num(1), num(3)}); }),
                     "expected first argument to be: string, but got: number");
        EXPECT_STREQ(thrown([&] { call("text", function, {str("a"), str("3")}); }),
                     "expected second argument to be: number, but got: string");
        EXPECT_STREQ(thrown([&] { call("text", function, {str("a"), num(2.5)}); }),
                     "expected second argument to be an integer, but got: 2.5");
        // The fill must be a string of one byte. The number 0 is refused and not turned into "0".
        for (zu_value_t *fill : {str(""), str("ab"), num(0)}) {
            EXPECT_STREQ(thrown([&] { call("text", function, {str("a"), num(3), fill}); }),
                         fill->type == ZU_STRING
                             ? "expected third argument to be: string of length 1, but got: string"
                             : "expected third argument to be: string of length 1, but got: number");
        }
        // 9e15 is whole and below 2 to the 53rd, so it passes the integer check and reaches the
        // check on size.
        EXPECT_STREQ(thrown([&] { call("text", function, {str("a"), num(9e15)}); }),
                     "cannot pad a string to 9e+15 bytes: result too large");
    }
}
