// Conversions (zu_cast): the matrix of built-in rules, the user conversion
// methods and every failure message.
#include "operations_support.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

using namespace zu_test;

namespace {

// Checks zu_cast, which takes a target type and a value and gives back a value of that type or
// throws a message naming both types. The tests go from values that already have the type, through
// the built-in rule for each target, to the pairs that are refused. After that come conversion
// methods, found in an object's metatable or registered as pseudomethods of another type; their
// result is used in place of the built-in rule and must already be of the target type. Shared
// values such as the empty tuple are compared by pointer, others by their printed form.
zu_value_t *body(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

TEST(Cast, SameTypeIsTheValueItself) {
    zu_state_t *s = state();
    // An object is a table with a metatable, so its type field asks for a table and the object
    // itself comes back, conversion method and all.
    zu_value_t *obj = object({{"__list", returns_five}});
    zu_value_t *values[] = {num(2.5), str("x"), list({}), tuple({num(1)}), table({}), obj,
                            bytes({1}), s->stdout_file, zu_make_data(s, 1, 2)};
    for (zu_value_t *v : values) EXPECT_EQ(zu_cast(s, v->type, v), v) << repr(v);
}

TEST(Cast, ToNumber) {
    zu_state_t *s = state();
    // Text is read from the front as far as it forms a number: "12abc" gives 12, and "abc" or an
    // empty string gives 0 rather than an error.
    struct {
        zu_value_t *value;
        double expected;
    } cases[] = {
        {s->nil_value, 0},     {s->true_value, 1},  {s->false_value, 0}, {str("3.5"), 3.5},
        {s->empty_string, 0},  {str("12abc"), 12},  {str("abc"), 0},     {str(" -2.5e1"), -25},
        {str("0x10"), 16},     {str("-inf"), -INFINITY},
    };
    for (const auto &c : cases) {
        zu_value_t *n = zu_cast(s, ZU_NUMBER, c.value);
        ASSERT_EQ(n->type, static_cast<uint32_t>(ZU_NUMBER)) << repr(c.value);
        EXPECT_EQ(n->number, c.expected) << repr(c.value);
    }
    // NaN is unequal to itself, so it cannot go in the table above; the pointer shows that the
    // shared value is returned.
    EXPECT_EQ(zu_cast(s, ZU_NUMBER, str("nan")), s->nan_value);
}

// num() and int() of a text read the number strtod reads, made a number
// value as any other (a -0 read becomes the shared 0), to the bit: the
// integers they read directly and every text around them that strtod
// must read (fractions, exponents, hexadecimal, too many digits, words).
TEST(Cast, NumbersOfTextsAreWhatStrtodReads) {
    zu_state_t *s = state();
    // Some literals are split, as in "\x1c" "12", because a hexadecimal escape takes all the hex
    // digits that follow it and would swallow the number.
    const char *texts[] = {
        "0", "-0", "+0", "-", "+", " ", "42", "  42", "\t-7x", "\v\f\r\n12", "\x1c" "12", "007",
        "12abc", "5 ", "1_000", "123456789012345", "-999999999999999", "1234567890123456",
        "9007199254740993", "12345678901234567890", "99999999999999999999999999999999", "1e3", "1E3",
        "1e", "1.5", "1.", "-.5", "0x1A", "0X1a", "0x", "1x", "inf", "-inf", "nan", "-nan", "infinity",
        "1e400", "-1e400", "4e-400", "\xa9" "1", "1\xa9", "--1", "+-1", "0000000000000001",
    };
    zu_value_t *int_fn = zu_get(s, "int"), *num_fn = zu_get(s, "num");
    for (const char *t : texts) {
        double expected = zu_make_number(s, strtod(t, nullptr))->number;
        double got = zu_call(s, num_fn, args({str(t)}))->number;
        // A NaN can have several bit patterns, so it is tested by kind and not by the byte
        // comparison used for the rest.
        if (isnan(expected)) {
            EXPECT_TRUE(isnan(got)) << "num of \"" << t << "\"";
        } else {
            // Comparing bytes tells 0 from -0, which == would treat as equal.
            EXPECT_EQ(memcmp(&got, &expected, sizeof got), 0) << "num of \"" << t << "\": " << got;
        }
        // Converting a double outside the 64-bit range to an integer is undefined in C++, so the
        // range is tested first. The upper bound is strict because 2^63 itself does not fit. NaN
        // fails both comparisons and so gets -2^63, as the infinities do.
        bool in_range = expected >= -9223372036854775808.0 && expected < 9223372036854775808.0;
        double truncated = in_range ? static_cast<double>(static_cast<int64_t>(expected)) : -9223372036854775808.0;
        EXPECT_EQ(zu_call(s, int_fn, args({str(t)}))->number, truncated) << "int of \"" << t << "\"";
    }
}

TEST(Cast, ToStringUsesTheStrForm) {
    zu_state_t *s = state();
    // Bytes turn into text only up to the first zero byte: 104, 105, 0, 33 gives "hi" and the 33
    // is lost. A string inside a list keeps its quotes.
    struct {
        zu_value_t *value;
        const char *expected;
    } cases[] = {
        {num(42), "42"},
        {list({num(1), str("a")}), "[1, \"a\"]"},
        {bytes({104, 105, 0, 33}), "hi"},
        {s->nil_value, "nil"},
        {tuple({num(7)}), "(7, )"},
    };
    for (const auto &c : cases) {
        zu_value_t *t = zu_cast(s, ZU_STRING, c.value);
        ASSERT_EQ(t->type, static_cast<uint32_t>(ZU_STRING));
        EXPECT_STREQ(t->string, c.expected);
    }
    // With the zero byte in front nothing is left, and the result is the shared empty string.
    EXPECT_EQ(zu_cast(s, ZU_STRING, bytes({0, 1})), s->empty_string);
}

TEST(Cast, ToBoolean) {
    zu_state_t *s = state();
    EXPECT_EQ(zu_cast(s, ZU_BOOLEAN, num(0)), s->false_value);
    // What the list holds does not matter: one containing only 0 is still true.
    EXPECT_EQ(zu_cast(s, ZU_BOOLEAN, list({num(0)})), s->true_value);
    EXPECT_EQ(zu_cast(s, ZU_BOOLEAN, s->nan_value), s->true_value);
}

TEST(Cast, SequencesFromStringsAndBytes) {
    zu_state_t *s = state();
    zu_value_t *chars = zu_cast(s, ZU_LIST, str("hi"));
    EXPECT_STREQ(repr(chars), "[\"h\", \"i\"]");
    // Each character is a fresh string, not the interned one.
    EXPECT_NE(chars->list->items[0], zu_make_string(s, const_cast<char *>("h")));
    EXPECT_STREQ(repr(zu_cast(s, ZU_TUPLE, str("ab"))), "(\"a\", \"b\")");
    // Bytes are read as unsigned, so 200 stays 200, whereas ord gives -56 for the same byte in a
    // string.
    EXPECT_STREQ(repr(zu_cast(s, ZU_LIST, bytes({0, 200, 255}))), "[0, 200, 255]");
    EXPECT_STREQ(repr(zu_cast(s, ZU_TUPLE, bytes({7}))), "(7, )");
    EXPECT_STREQ(repr(zu_cast(s, ZU_LIST, s->empty_string)), "[]");
    EXPECT_EQ(zu_cast(s, ZU_TUPLE, s->empty_string), s->empty_tuple);
}

TEST(Cast, CopiesBetweenListsAndTuples) {
    zu_state_t *s = state();
    zu_value_t *l = list({num(1), num(2)});
    zu_value_t *t = zu_cast(s, ZU_TUPLE, l);
    EXPECT_STREQ(repr(t), "(1, 2)");
    // Growing the list after the conversion shows that the tuple has its own storage.
    zu_list_push(l->list, num(3));
    EXPECT_STREQ(repr(t), "(1, 2)");
    zu_value_t *back = zu_cast(s, ZU_LIST, t);
    // A list made from a tuple must carry a lock like one made directly.
    EXPECT_NE(back->lock, nullptr);
    EXPECT_STREQ(repr(back), "[1, 2]");
    EXPECT_EQ(zu_cast(s, ZU_TUPLE, list({})), s->empty_tuple);
}

TEST(Cast, TableKeysAndPairs) {
    zu_state_t *s = state();
    // A single key keeps the expected text independent of the order in which keys are walked.
    zu_value_t *keys = zu_cast(s, ZU_LIST, table({{"only", num(1)}}));
    EXPECT_STREQ(repr(keys), "[\"only\"]");
    // A pair may be a list or a tuple. "a" occurs twice and the later pair wins, so the table has
    // two entries and "a" is 3.
    zu_value_t *t = zu_cast(s, ZU_TABLE, list({list({str("a"), num(1)}), tuple({str("b"), num(2)}),
                                                 list({str("a"), num(3)})}));
    EXPECT_EQ(t->table->count, 2u);
    EXPECT_STREQ(repr(static_cast<zu_value_t *>(zu_table_get(t->table, "a"))), "3");
    EXPECT_STREQ(repr(static_cast<zu_value_t *>(zu_table_get(t->table, "b"))), "2");
    // A table without a metatable holds the nil value in that field, not a null pointer.
    EXPECT_EQ(t->metatable, s->nil_value);
    zu_value_t *from_tuple = zu_cast(s, ZU_TABLE, tuple({tuple({str("k"), s->nil_value})}));
    EXPECT_STREQ(repr(from_tuple), "{\"k\": nil}");
}

TEST(Cast, NumberListsToBytes) {
    zu_state_t *s = state();
    // Each number is truncated and cut to its low byte: 256 becomes 0, -1 becomes 255, 65.9
    // becomes 65, and NaN ends up as 0.
    zu_value_t *b = zu_cast(s, ZU_BYTES, list({num(65), num(256), num(-1), num(65.9), s->nan_value}));
    EXPECT_STREQ(repr(b), "bytes([65, 0, 255, 65, 0])");
    EXPECT_EQ(zu_cast(s, ZU_BYTES, list({})), s->empty_bytes);
    zu_value_t *text = str("hey");
    zu_value_t *tb = zu_cast(s, ZU_BYTES, text);
    // The bytes point into the string's own characters instead of a copy, so a write through one
    // would show in the other. The length of 3 leaves out the terminating zero.
    EXPECT_EQ(tb->bytes->data, text->string);
    EXPECT_EQ(tb->bytes->length, 3u);
    EXPECT_EQ(zu_cast(s, ZU_BYTES, s->empty_string), s->empty_bytes);
}

TEST(Cast, ToReference) {
    zu_state_t *s = state();
    zu_decl(s, "cast_target", num(5));
    zu_value_t *r = zu_cast(s, ZU_REFERENCE, str("cast_target"));
    ASSERT_EQ(r->type, static_cast<uint32_t>(ZU_REFERENCE));
    // The reference leads to the variable, so following it gives the 5 stored there. An undefined
    // name is refused when the reference is made, not when it is followed.
    EXPECT_EQ(zu_deref(s, r), num(5));
    EXPECT_STREQ(thrown([] { zu_cast(state(), ZU_REFERENCE, str("no_such_variable")); }),
                 "reference to an undefined symbol: 'no_such_variable'");
}

TEST(Cast, MatrixFailures) {
    zu_state_t *s = state();
    zu_value_t *fn = zu_make_function(s, "f", 0, body, nullptr);
    // Its only method, "x", has nothing to do with conversions, so the cast is refused, and the
    // message says object rather than table.
    zu_value_t *obj = object({{"x", body}});
    // Element numbers in the messages count from zero, so #1 is the second item of the list. For
    // pairs the message names the type of the outer sequence, not that of the bad element.
    struct {
        uint32_t target;
        zu_value_t *value;
        const char *message;
    } cases[] = {
        {ZU_TUPLE, table({}), "cannot cast table to tuple"},
        {ZU_LIST, s->nil_value, "cannot cast nil to list"},
        {ZU_NIL, num(1), "cannot cast number to nil"},
        {ZU_FILE, str("x"), "cannot cast string to file"},
        {ZU_FUNCTION, list({}), "cannot cast list to function"},
        {ZU_DATA, num(1), "cannot cast number to data"},
        {ZU_NUMBER, list({}), "cannot cast list to number"},
        {ZU_NUMBER, bytes({1}), "cannot cast bytes to number"},
        {ZU_BYTES, num(1), "cannot cast number to bytes"},
        {ZU_BYTES, tuple({num(1)}), "cannot cast tuple to bytes"},
        {ZU_LIST, fn, "cannot cast function to list"},
        {ZU_TABLE, str("ab"), "cannot cast string to table"},
        {ZU_REFERENCE, num(1), "cannot cast number to reference"},
        {ZU_TUPLE, obj, "cannot cast object to tuple"},
        {ZU_LIST, s->stdin_file, "cannot cast file to list"},
        {ZU_BYTES, list({num(1), str("x")}),
         "cannot cast list to bytes (expected list of numbers, but element #1 is string)"},
        {ZU_TABLE, list({list({str("a")})}), "cannot cast list to table (expected sequence of pairs)"},
        {ZU_TABLE, tuple({num(1)}), "cannot cast tuple to table (expected sequence of pairs)"},
        {ZU_TABLE, list({list({num(1), num(2)})}),
         "cannot cast list to table (expected first element of pair to be a string)"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { zu_cast(s, c.target, c.value); }), c.message) << c.message;
}

TEST(Cast, PairsFailureLeavesSourceUnlocked) {
    zu_value_t *inner = list({str("a")});
    // The first pair is valid and the second too short, so the cast fails midway, after it has
    // begun to work through the list. Any lock it holds by then must be released before the throw.
    zu_value_t *source = list({list({str("b"), num(1)}), inner});
    EXPECT_NE(thrown([&] { zu_cast(state(), ZU_TABLE, source); }), nullptr);
    EXPECT_TRUE(unlocked(source));
    EXPECT_TRUE(unlocked(inner));
    EXPECT_EQ(source->list->count, 2u);
}

TEST(Cast, PairListMayHoldItself) {
    zu_value_t *source = list({});
    // The only element is the list being converted, so code that locked a pair while holding the
    // outer lock would meet a lock it already holds. The list has one item, not two, and is
    // refused as a pair.
    zu_list_push(source->list, source);
    EXPECT_STREQ(thrown([&] { zu_cast(state(), ZU_TABLE, source); }),
                 "cannot cast list to table (expected sequence of pairs)");
    EXPECT_TRUE(unlocked(source));
}

// Gives a list, which is right for `__list` but the wrong type when used as `__tuple` or `__table`
// below.
zu_value_t *returns_list(zu_state_t *s, uint64_t, zu_list_t *) {
    return zu_make_list(s, args({zu_make_number(s, 9)}));
}

TEST(Cast, ConversionMethods) {
    zu_state_t *s = state();
    // Without the method, a table would give the list of its keys; here the method's [9] is used
    // instead.
    EXPECT_STREQ(repr(zu_cast(s, ZU_LIST, object({{"__list", returns_list}}))), "[9]");
    EXPECT_EQ(zu_cast(s, ZU_NUMBER, object({{"__num", returns_five}})), num(5));
    // A method that declines leads to the usual "cannot cast" message, and for `__list` there is
    // no falling back to the list of keys. A text it throws, such as "boom", comes through
    // unchanged.
    struct {
        uint32_t target;
        const char *method;
        zu_native_fn body;
        const char *message;
    } cases[] = {
        {ZU_NUMBER, "__num", returns_nil, "__num returned non-number value (nil)"},
        {ZU_BYTES, "__bytes", returns_five, "__bytes returned non-bytes value (number)"},
        {ZU_LIST, "__list", returns_five, "__list returned non-list value (number)"},
        {ZU_TUPLE, "__tuple", returns_list, "__tuple returned non-tuple value (list)"},
        {ZU_REFERENCE, "__ref", returns_five, "__ref returned non-reference value (number)"},
        {ZU_NUMBER, "__num", declines, "cannot cast object to number"},
        {ZU_LIST, "__list", declines, "cannot cast object to list"},
        {ZU_LIST, "__list", throws_boom, "boom"},
    };
    for (const auto &c : cases) {
        zu_value_t *obj = object({{c.method, c.body}});
        EXPECT_STREQ(thrown([&] { zu_cast(s, c.target, obj); }), c.message) << c.message;
    }
}

zu_value_t *str_method(zu_state_t *s, uint64_t, zu_list_t *) {
    return zu_make_string_copy(s, "custom");
}

// A table converted to table is itself, so __table is seen on other types.
TEST(Cast, TableMethodOfAList) {
    zu_state_t *s = state();
    {
        // The inner braces end this guard's life before the next one registers a different method
        // under the same key.
        pseudomethod_guard guard("list.__table", returns_list);
        EXPECT_STREQ(thrown([] { zu_cast(state(), ZU_TABLE, list({})); }),
                     "__table returned non-table value (list)");
    }
    {
        pseudomethod_guard guard("list.__table", throws_boom);
        EXPECT_STREQ(thrown([] { zu_cast(state(), ZU_TABLE, list({})); }), "boom");
    }
    zu_value_t *t = table({});
    EXPECT_EQ(zu_cast(s, ZU_TABLE, t), t);
}

TEST(Cast, StringConversionConsultsStr) {
    // Conversion to string goes through the same form that str uses, so an object's `__str`
    // decides the text.
    zu_value_t *t = zu_cast(state(), ZU_STRING, object({{"__str", str_method}}));
    EXPECT_STREQ(t->string, "custom");
}

}  // namespace
