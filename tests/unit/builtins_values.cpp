// Characters, basic queries and conversions: chr, ord, len, type, repr,
// str ... ref and int.
#include "fixture.h"

#include <math.h>

using namespace zu_test;

namespace {

// Runs the character, query and conversion built-ins the way a program does: the name is looked up
// in the scopes and the function is called through zu_call with a fresh argument list. Results are
// compared by pointer where identity matters, as for cached small numbers, the shared booleans or
// a value that must come back as itself, and by number or text elsewhere. Calls that must fail run
// inside thrown, which hands back the message for comparison.
zu_value_t *call(const char *name, std::initializer_list<zu_value_t *> items) {
    return zu_call(state(), zu_get(state(), name), args(items));
}

}  // namespace

TEST(Chr, LowEightBitsOfThe32BitTruncation) {
    struct Case {
        double code;
        int byte;
    };
    // The code is cut to a whole number and then to its low byte: 321 is 256 + 65 and -191 is -256
    // + 65, so both give 65, while -1 has all bits set and gives 255.
    const Case cases[] = {{65, 65}, {321, 65}, {-191, 65}, {65.9, 65}, {-1, 255}, {200, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        zu_value_t *s = call("chr", {num(c.code)});
        ASSERT_EQ(s->type, static_cast<uint32_t>(ZU_STRING));
        // Plain char may be signed, in which case byte 200 would read as -56 without the cast.
        EXPECT_EQ(static_cast<unsigned char>(s->string[0]), c.byte);
        EXPECT_EQ(s->string[1], '\0');
    }
    // A new string, not the interned one.
    EXPECT_NE(call("chr", {num(97)}), zu_make_string(state(), const_cast<char *>("a")));
    // The first three have a low byte of 0, which would end the string at once. The others do not
    // fit 32 bits or are not finite; 4294967361 is 2^32 + 65 and must be refused, not wrapped
    // round to 65.
    const double illegal[] = {0, 256, 512, 3000000000.0, 4294967361.0, -3000000000.0, NAN,
                              INFINITY};
    for (double code : illegal) {
        SCOPED_TRACE(code);
        EXPECT_STREQ(thrown([&] { call("chr", {num(code)}); }), "illegal character code");
    }
    EXPECT_STREQ(thrown([] { call("chr", {str("A")}); }),
                 "expected first argument to be: number, but got: string");
}

TEST(Ord, SignedByteOfAOneByteString) {
    EXPECT_EQ(call("ord", {str("A")}), num(65));
    // Bytes from 128 up come back negative: 200 - 256 is -56. So ord does not undo chr for them.
    EXPECT_EQ(call("ord", {call("chr", {num(200)})})->number, -56);
    EXPECT_EQ(call("ord", {call("chr", {num(255)})}), num(-1));
    // The message names just the type, so a string that is too long and an empty one both read
    // "got: string".
    for (zu_value_t *bad : {str("ab"), state()->empty_string, num(65)}) {
        std::string message = std::string("expected first argument to be: string of length 1, "
                                          "but got: ") +
                              (bad->type == ZU_STRING ? "string" : "number");
        EXPECT_STREQ(thrown([&] { call("ord", {bad}); }), message.c_str());
    }
}

TEST(Queries, LenTypeRepr) {
    zu_state_t *s = state();
    EXPECT_EQ(call("len", {str("abc")}), num(3));
    EXPECT_EQ(call("len", {list({num(1), num(2)})}), num(2));
    EXPECT_STREQ(thrown([] { call("len", {num(1)}); }), "cannot get length of number");
    struct Case {
        zu_value_t *value;
        const char *type;
    };
    // A table with a metatable reports its type as "object", not "table".
    zu_value_t *object = zu_make_table(s, nullptr);
    object->metatable = zu_make_table(s, nullptr);
    const Case cases[] = {{s->nil_value, "nil"}, {num(1), "number"},
                          {str("x"), "string"},  {list({}), "list"},
                          {object, "object"},    {zu_get(s, "print"), "function"},
                          {s->stdin_file, "file"}, {zu_make_data(s, 3, 0), "data"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        zu_value_t *t = call("type", {c.value});
        EXPECT_EQ(t->type, static_cast<uint32_t>(ZU_STRING));
        EXPECT_STREQ(t->string, c.type);
    }
    // The input is the three characters a, quote, b; repr adds the outer quotes and a backslash
    // before the inner one.
    EXPECT_STREQ(text(call("repr", {str("a\"b")})), "\"a\\\"b\"");
    EXPECT_STREQ(text(call("repr", {list({str("a"), num(1)})})), "[\"a\", 1]");
    EXPECT_STREQ(text(call("repr", {s->nil_value})), "nil");
}

// Each conversion is the value conversion; a value of the target type comes
// back as itself.
TEST(Conversions, DelegateAndKeepIdentity) {
    zu_state_t *s = state();
    zu_value_t *l = list({num(1)});
    zu_value_t *t = zu_make_table(s, nullptr);
    EXPECT_EQ(call("list", {l}), l);
    EXPECT_EQ(call("table", {t}), t);
    zu_value_t *st = str("text");
    EXPECT_EQ(call("str", {st}), st);
    EXPECT_STREQ(text(call("str", {num(42)})), "42");
    EXPECT_EQ(call("bool", {num(0)}), s->false_value);
    // The text is not parsed here: "0" is a string that is not empty, so it is true although the
    // number 0 is false.
    EXPECT_EQ(call("bool", {str("0")}), s->true_value);
    EXPECT_EQ(call("num", {str("3.5")})->number, 3.5);
    EXPECT_EQ(call("bytes", {str("hi")})->bytes->length, 2u);
    EXPECT_STREQ(repr(call("tuple", {l})), "(1, )");
    EXPECT_STREQ(thrown([&] { call("tuple", {t}); }), "cannot cast table to tuple");
    EXPECT_STREQ(thrown([] { call("list", {state()->nil_value}); }), "cannot cast nil to list");
    // ref takes the name of a variable, which has to exist before the call.
    zu_decl(s, "conversion_target", num(5));
    zu_value_t *r = call("ref", {str("conversion_target")});
    EXPECT_EQ(r->type, static_cast<uint32_t>(ZU_REFERENCE));
}

// int truncates into a new number and never writes into the value it was
// given, a shared constant included.
TEST(Int, TruncatesThroughSigned64Bits) {
    zu_state_t *s = state();
    struct Case {
        zu_value_t *value;
        double expected;
    };
    // NaN, the infinities and numbers beyond the signed 64-bit range, such as 1e19, all give
    // -2^63. The literal 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is
    // already ...992 before int sees it.
    const Case cases[] = {
        {num(3.7), 3},
        {num(-3.7), -3},
        {str("12.9"), 12},
        {s->nan_value, -9223372036854775808.0},
        {s->inf_value, -9223372036854775808.0},
        {s->neg_inf_value, -9223372036854775808.0},
        {num(1e19), -9223372036854775808.0},
        {num(-1e19), -9223372036854775808.0},
        {num(9007199254740993.0), 9007199254740992.0},
        {s->true_value, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(repr(c.value));
        EXPECT_EQ(call("int", {c.value})->number, c.expected);
    }
    zu_value_t *x = num(3.7);
    call("int", {x});
    EXPECT_EQ(x->number, 3.7);
    EXPECT_TRUE(isnan(s->nan_value->number));
    EXPECT_TRUE(isinf(s->inf_value->number));
    // The cache keeps the number n at index 8 + n, which leaves room for small negatives, so the
    // truncated 2 is the shared value at index 10.
    EXPECT_EQ(call("int", {num(2.5)}), s->small_numbers[8 + 2]);
}

// int of a string parses it as num does, into a cached number when small
// and a new one otherwise; a "__num" method of strings is still asked.
TEST(Int, OfStringsParsesAsTheConversion) {
    zu_state_t *s = state();
    for (const char *text : {"12.9", "  -42", "+7", "1e30", "-1e30", "abc", "", "0x1f", "nan", "-inf", "300", "255.5"}) {
        SCOPED_TRACE(text);
        zu_value_t *parsed = call("int", {str(text)});
        EXPECT_EQ(parsed->type, static_cast<uint32_t>(ZU_NUMBER));
        // Parsing in int must agree with num followed by int. Even "nan" can be compared with ==,
        // because both sides have been truncated to -2^63 by then.
        EXPECT_EQ(parsed->number, call("int", {call("num", {str(text)})})->number);
    }
    EXPECT_EQ(call("int", {str("7.5")}), s->small_numbers[8 + 7]);
    // 300 is outside the cache, so two calls make two separate numbers.
    EXPECT_NE(call("int", {str("300")}), call("int", {str("300")}));
    // With len standing in as the conversion method of strings, int of "12345" becomes its length,
    // 5. The method has to be unset again before the last check can see the normal parse.
    zu_call(s, zu_get(s, "set_pseudomethod"),
            args({str("string.__num"), zu_get(s, "len")}));
    EXPECT_EQ(call("int", {str("12345")})->number, 5);
    zu_call(s, zu_get(s, "unset_pseudomethod"), args({str("string.__num")}));
    EXPECT_EQ(call("int", {str("12345")})->number, 12345);
}
