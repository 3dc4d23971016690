// The argument checks and result conversions of extern functions: what each
// C type accepts, how each refusal is worded, and what NULL results become.
#include "fixture.h"

#include <math.h>
#include <string.h>

namespace {

using zu_test::num;
using zu_test::state;
using zu_test::str;
using zu_test::thrown;

// Calls the zu_extern_ helpers directly, handing each the function and parameter names that a
// refusal has to quote. Where a helper takes a 0 or 1 after the value, 1 lets nil stand for NULL
// and 0 refuses it, for arguments and results alike. Pointers are tested as a round trip: a result
// conversion wraps an address and the argument conversion must give the same one back. Refusals
// are collected as closures and run through thrown(), which returns the message.
TEST(Externs, ArgumentsOfTheRightTypeConvert) {
    zu_state_t *s = state();
    EXPECT_EQ(zu_extern_number(s, "f", "x", num(-2.5)), -2.5);
    // -2^63 is the lowest int64_t and exact as a double, so it is accepted; +2^63 is one past the
    // top and is refused further down.
    EXPECT_EQ(zu_extern_int(s, "f", "n", num(-9223372036854775808.0)), INT64_MIN);
    // 2^62 is a power of two, so the double holds it exactly and the conversion loses nothing.
    EXPECT_EQ(zu_extern_int(s, "f", "n", num(4611686018427387904.0)), 4611686018427387904);
    EXPECT_EQ(zu_extern_bool(s, "f", "b", s->true_value), 1);
    EXPECT_EQ(zu_extern_bool(s, "f", "b", s->false_value), 0);
    EXPECT_STREQ(zu_extern_string(s, "f", "s", str("abc"), 0), "abc");
    EXPECT_EQ(zu_extern_string(s, "f", "s", s->nil_value, 1), nullptr);
    // Only the address of box matters; its content is not read.
    int box = 0;
    zu_value_t *p = zu_extern_result_pointer(s, "f", &box, 0);
    EXPECT_EQ(p->tag, ZU_TAG_POINTER);
    EXPECT_EQ(zu_extern_pointer(s, "f", "p", p, 0), &box);
    EXPECT_EQ(zu_extern_pointer(s, "f", "p", s->nil_value, 1), nullptr);
}

// A string passes its bytes without the zero, bytes all of theirs (zeros
// included), nil nothing.
TEST(Externs, BytesArguments) {
    zu_state_t *s = state();
    // Starts at a value no case expects, so a helper that left length unwritten would fail the
    // check.
    size_t length = 99;
    EXPECT_STREQ(static_cast<const char *>(zu_extern_bytes(s, "f", "d", str("héllo"), 0, &length)),
                 "héllo");
    // The é takes two bytes in UTF-8: 1 + 2 + 3 = 6, with the terminating zero left out.
    EXPECT_EQ(length, 6u);
    // Spelled out as characters, the array gets no terminator, so sizeof raw is exactly 3.
    char raw[] = {'a', '\0', 'b'};
    zu_value_t *b = zu_make_bytes(s, raw, sizeof raw);
    const void *data = zu_extern_bytes(s, "f", "d", b, 0, &length);
    EXPECT_EQ(length, 3u);
    // A string comparison would stop at the zero in the middle and miss the 'b'.
    EXPECT_EQ(memcmp(data, raw, 3), 0);
    EXPECT_EQ(zu_extern_bytes(s, "f", "d", s->nil_value, 1, &length), nullptr);
    // Nil must overwrite the 3 left by the call before.
    EXPECT_EQ(length, 0u);
}

// Every refusal names the function and the parameter; a '?' type names nil
// among what it takes.
TEST(Externs, WrongArgumentsAreRefused) {
    zu_state_t *s = state();
    // A data value, used below to show that a pointer parameter does not accept one.
    zu_value_t *mutex = zu_intrinsic_mutex(s);
    size_t length = 0;
    // The closures capture the locals by reference, so they have to run inside this test. Integer
    // refusals have two wordings: 1.5 is not an integer, while 2^63, NAN and -INFINITY are out of
    // range. The number 0 does not pass for a null pointer, even where nil is allowed.
    struct Case {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[&] { zu_extern_count(s, "f", 3, 2); }, "extern function 'f' takes 2 arguments, but got 3"},
        {[&] { zu_extern_count(s, "g", 0, 1); }, "extern function 'g' takes 1 argument, but got 0"},
        {[&] { zu_extern_number(s, "f", "x", str("1")); },
         "extern function 'f': parameter 'x' expects a number, but got: string"},
        {[&] { zu_extern_int(s, "f", "n", num(1.5)); },
         "extern function 'f': parameter 'n' expects an integer, but got 1.5"},
        {[&] { zu_extern_int(s, "f", "n", num(9223372036854775808.0)); },
         "extern function 'f': parameter 'n' is out of the range of int: 9.22337203685478e+18"},
        {[&] { zu_extern_int(s, "f", "n", num(NAN)); },
         "extern function 'f': parameter 'n' is out of the range of int: NAN"},
        {[&] { zu_extern_int(s, "f", "n", num(-INFINITY)); },
         "extern function 'f': parameter 'n' is out of the range of int: -INFINITY"},
        {[&] { zu_extern_int(s, "f", "n", s->nil_value); },
         "extern function 'f': parameter 'n' expects a number, but got: nil"},
        {[&] { zu_extern_bool(s, "f", "b", num(1)); },
         "extern function 'f': parameter 'b' expects a bool, but got: number"},
        {[&] { zu_extern_string(s, "f", "s", s->nil_value, 0); },
         "extern function 'f': parameter 's' expects a string, but got: nil"},
        {[&] { zu_extern_string(s, "f", "s", num(5), 1); },
         "extern function 'f': parameter 's' expects a string or nil, but got: number"},
        {[&] { zu_extern_bytes(s, "f", "d", s->nil_value, 0, &length); },
         "extern function 'f': parameter 'd' expects bytes or a string, but got: nil"},
        {[&] { zu_extern_bytes(s, "f", "d", zu_test::list({}), 1, &length); },
         "extern function 'f': parameter 'd' expects bytes, a string or nil, but got: list"},
        {[&] { zu_extern_pointer(s, "f", "p", mutex, 0); },
         "extern function 'f': parameter 'p' expects a pointer, but got: data"},
        {[&] { zu_extern_pointer(s, "f", "p", num(0), 1); },
         "extern function 'f': parameter 'p' expects a pointer or nil, but got: number"},
    };
    for (const Case &k : cases) EXPECT_STREQ(thrown(k.call), k.message);
}

// NULL results: nil where the type allows it, else a message naming the
// function; anything else passes through or is copied.
TEST(Externs, Results) {
    zu_state_t *s = state();
    // An array rather than a pointer to a literal, because the test writes to it.
    char text[] = "abc";
    zu_value_t *copy = zu_extern_result_string(s, "f", text, 0);
    // Changing the source after the conversion shows that the value holds its own copy of the
    // bytes.
    text[0] = 'x';
    EXPECT_STREQ(copy->string, "abc");
    EXPECT_EQ(zu_extern_result_string(s, "f", nullptr, 1), s->nil_value);
    EXPECT_EQ(zu_extern_result_pointer(s, "f", nullptr, 1), s->nil_value);
    zu_value_t *v = num(4);
    // The very same value comes back, compared by pointer.
    EXPECT_EQ(zu_extern_native_result(s, "f", v), v);
    EXPECT_STREQ(thrown([&] { zu_extern_result_string(s, "f", nullptr, 0); }),
                 "extern function 'f' returned NULL for a string");
    EXPECT_STREQ(thrown([&] { zu_extern_result_pointer(s, "f", nullptr, 0); }),
                 "extern function 'f' returned a NULL pointer");
    // This helper takes no flag that would allow NULL, and its message says "native function"
    // where the others say "extern function".
    EXPECT_STREQ(thrown([&] { zu_extern_native_result(s, "f", nullptr); }),
                 "native function 'f' returned NULL");
}

}  // namespace
