// The json module: encoding every JSON-able value, both layouts, the
// values without a JSON form, and decoding with positioned errors.
#include "modules.h"

#include <math.h>
#include <string>

using namespace zu_test;

namespace {

// Runs the json module's encode and decode through the same call path for each case and compares
// the resulting text, value or error message. Small helpers build tables and wrap the calls, so
// most tests are rows of input and expected output. Encoding is checked in compact and indented
// form and for values it must refuse; decoding is checked for values, for round trips with encode
// and for the position given in errors. One test nests lists very deeply in both directions.
zu_value_t *table(std::initializer_list<std::pair<const char *, zu_value_t *>> entries) {
    zu_value_t *t = zu_make_table(state(), nullptr);
    for (const auto &e : entries) zu_table_set(t->table, e.first, e.second);
    return t;
}

const char *encode(zu_value_t *value) { return text(call("json", "encode", {value})); }

// Passes the indent as a real second argument, so nil can be tested as an explicit value as well
// as by leaving it out.
const char *encode(zu_value_t *value, zu_value_t *indent) {
    return text(call("json", "encode", {value, indent}));
}

// The text is handed over as a C string, so it ends at the first zero byte.
zu_value_t *decode(const std::string &json) { return call("json", "decode", {str(json.c_str())}); }

// Probes the lock by taking it, and releases it again at once so that the check itself leaves
// nothing held. A lock that is still held gives false.
bool unlocked(zu_value_t *v) {
    if (zu_mutex_trylock(v->lock) != 1) return false;
    zu_mutex_unlock(v->lock);
    return true;
}

}  // namespace

TEST(JsonEncode, EveryKindOfValue) {
    zu_state_t *s = state();
    zu_value_t *shared = list({num(1)});
    const struct {
        zu_value_t *value;
        const char *expected;
    } cases[] = {
        {s->nil_value, "null"},
        {s->true_value, "true"},
        {s->false_value, "false"},
        {num(42), "42"},
        {num(2.5), "2.5"},
        {num(0.1), "0.1"},
        {num(1.0 / 3), "0.3333333333333333"},
        {num(1e16), "10000000000000000"},
        {num(1e20), "1e+20"},
        {num(-1.5e-7), "-1.5e-07"},
        {str("a\"b\\c\n\t\r\b\f\x01\x1f/"), "\"a\\\"b\\\\c\\n\\t\\r\\b\\f\\u0001\\u001f/\""},
        {str("caf\xc3\xa9"), "\"caf\xc3\xa9\""},
        {list({}), "[]"},
        {zu_make_table(s, nullptr), "{}"},
        {list({num(1), str("a"), s->nil_value, list({})}), "[1, \"a\", null, []]"},
        {tuple({num(1), num(2)}), "[1, 2]"},
        // Keys come in byte order, whatever order the table holds them in.
        {table({{"b", num(1)}, {"a", list({s->true_value})}, {"B", num(0)}}),
         "{\"B\": 0, \"a\": [true], \"b\": 1}"},
        {table({{"k\"", str("v")}}), "{\"k\\\"\": \"v\"}"},
        // A container met twice without being inside itself is no cycle.
        {list({shared, shared}), "[[1], [1]]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_STREQ(encode(c.value), c.expected);
    }
}

TEST(JsonEncode, Indented) {
    zu_value_t *v = table({{"a", list({num(1), num(2)})}, {"b", zu_make_table(state(), nullptr)}});
    // Each level repeats the indent once more: the list's items sit at depth two and get 4 spaces.
    // An empty container stays on one line.
    EXPECT_STREQ(encode(v, num(2)), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
    EXPECT_STREQ(encode(v, str("\t")), "{\n\t\"a\": [\n\t\t1,\n\t\t2\n\t],\n\t\"b\": {}\n}");
    // Zero still breaks lines, just without leading space; nil is what selects the one-line
    // layout.
    EXPECT_STREQ(encode(v, num(0)), "{\n\"a\": [\n1,\n2\n],\n\"b\": {}\n}");
    EXPECT_STREQ(encode(v, state()->nil_value), "{\"a\": [1, 2], \"b\": {}}");
    EXPECT_STREQ(encode(num(1), num(4)), "1");
}

TEST(JsonEncode, RefusesWhatHasNoJsonForm) {
    zu_state_t *s = state();
    // One list holds itself directly, while the table below reaches itself through a list in
    // between. The error names the container that is met again, so the second case says "table",
    // not "list".
    zu_value_t *self = list({num(1)});
    zu_list_push(self->list, self);
    zu_value_t *outer = table({});
    zu_value_t *inner = list({outer});
    zu_table_set(outer->table, "inner", inner);
    zu_value_t *object = table({{"x", num(1)}});
    // An empty metatable is enough to make the table an object, which is refused even though its
    // contents could be encoded.
    object->metatable = table({});
    const struct {
        zu_value_t *value;
        const char *message;
    } cases[] = {
        {self, "cannot encode a list that contains itself as JSON"},
        {outer, "cannot encode a table that contains itself as JSON"},
        {s->nan_value, "cannot encode NAN as JSON: it has no JSON form"},
        {list({s->neg_inf_value}), "cannot encode -INFINITY as JSON: it has no JSON form"},
        {zu_get(s, "print"), "cannot encode a value of type function as JSON"},
        {table({{"f", s->stdout_file}}), "cannot encode a value of type file as JSON"},
        {s->empty_bytes, "cannot encode a value of type bytes as JSON"},
        {zu_make_data(s, 1, 2), "cannot encode a value of type data as JSON"},
        {object, "cannot encode a value of type object as JSON"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_STREQ(thrown([&] { call("json", "encode", {c.value}); }), c.message);
    }
    // The failures above stop in the middle of a walk. A container lock left held by one of them
    // would block the next use of that value, so this check comes after the loop.
    EXPECT_TRUE(unlocked(self) && unlocked(outer) && unlocked(inner));
    // The limits are inclusive, so -1 and 101 are the nearest integers outside. The value encoded
    // with them is a plain 1, which leaves the indent as the sole cause of an error.
    const struct {
        zu_value_t *indent;
        const char *message;
    } indents[] = {
        {num(-1), "indent out of range (0 to 100): -1"},
        {num(101), "indent out of range (0 to 100): 101"},
        {num(1.5), "expected second argument to be an integer, but got: 1.5"},
        {list({}), "expected second argument to be: number, string or nil, but got: list"},
    };
    for (const auto &c : indents) {
        EXPECT_STREQ(thrown([&] { call("json", "encode", {num(1), c.indent}); }), c.message);
    }
}

// Nesting is limited by memory only: neither direction recurses.
TEST(Json, DeepNesting) {
    const int depth = 200000;
    zu_value_t *v = list({});
    for (int i = 0; i < depth; i++) v = list({v});
    // The innermost list is empty and each pass wraps it once more, so there is one more pair of
    // brackets than passes: a depth of 2 would give [[[]]].
    std::string expected = std::string(depth + 1, '[') + std::string(depth + 1, ']');
    EXPECT_EQ(encode(v), expected);
    zu_value_t *back = decode(expected);
    for (int i = 0; i < depth; i++) {
        // These must be ASSERTs: the next step reads items[0], which is valid only for a list that
        // has an item.
        ASSERT_EQ(back->type, static_cast<uint32_t>(ZU_LIST));
        ASSERT_EQ(back->list->count, 1u);
        back = static_cast<zu_value_t *>(back->list->items[0]);
    }
    EXPECT_EQ(back->list->count, 0u);
}

TEST(JsonDecode, Values) {
    zu_state_t *s = state();
    // Pointers are compared here: the literals decode to the state's own shared values, not to new
    // ones.
    EXPECT_EQ(decode("null"), s->nil_value);
    EXPECT_EQ(decode(" true "), s->true_value);
    EXPECT_EQ(decode("false"), s->false_value);
    EXPECT_EQ(decode("-12.5e1")->number, -125);
    EXPECT_EQ(decode("1E-2")->number, 0.01);
    // Both zeros compare equal, so this accepts either sign. The next line shows that a number too
    // large for a double becomes infinity instead of an error.
    EXPECT_EQ(decode("-0")->number, 0);
    EXPECT_EQ(decode("1e400")->number, INFINITY);
    // A surrogate pair joins into one character: d83d gives 0x3d << 10 = 0xf400, de00 adds 0x200,
    // and with 0x10000 that is 0x1f600, the four UTF-8 bytes f0 9f 98 80. When a key repeats, the
    // last value wins.
    const struct {
        const char *json, *repr;
    } cases[] = {
        {"\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"a\\\"\\\\/\\x08\\x0c\\n\\r\\t\""},
        {"\"\\u00e9\\u20ac\"", "\"\\xc3\\xa9\\xe2\\x82\\xac\""},
        {"\"\\ud83d\\ude00\"", "\"\\xf0\\x9f\\x98\\x80\""},
        {"\"caf\xc3\xa9\"", "\"caf\\xc3\\xa9\""},
        {"[]", "[]"},
        {" [ 1 , [ 2 , { } ] , \"x\" ] ", "[1, [2, {}], \"x\"]"},
        {"{\"a\": 1, \"a\": 2}", "{\"a\": 2}"},
        {"{\"\": null}", "{\"\": nil}"},
        {"\r\n\t{\"k\":[true,false,null]}\n", "{\"k\": [true, false, nil]}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_STREQ(repr(decode(c.json)), c.repr);
    }
    // What encode writes, decode reads back to an equal value.
    zu_value_t *v = table({{"list", list({num(1.25), str("\x01\n"), s->nil_value})},
                           {"t", table({{"deep", tuple({s->true_value})}})}});
    for (zu_value_t *indent : {s->nil_value, num(3)}) {
        zu_value_t *back = decode(encode(v, indent));
        // Encoded texts are compared because the tuple comes back as a list; both are written as
        // arrays, and sorted keys keep the order stable.
        EXPECT_STREQ(encode(back), encode(v));
    }
}

TEST(JsonDecode, ErrorsGiveLineAndColumn) {
    // Lines and columns start at 1, and an early end is reported one past the last character.
    // Columns count characters, not bytes: in the row with \xc3\xa9 the two bytes take one column,
    // so the x is at 5. A newline restarts the column. Bad escapes point at their backslash, and a
    // lone surrogate at the first escape even when another follows. "01" is a complete 0 followed
    // by extra data.
    const struct {
        const char *json, *message;
    } cases[] = {
        {"", "line 1, column 1: unexpected end of text"},
        {"   ", "line 1, column 4: unexpected end of text"},
        {"nul", "line 1, column 1: expected a value"},
        {"[1, 2", "line 1, column 6: expected ',' or ']'"},
        {"{\"a\": 1 \"b\": 2}", "line 1, column 9: expected ',' or '}'"},
        {"{\"a\" 1}", "line 1, column 6: expected ':'"},
        {"{1: 2}", "line 1, column 2: expected a string key"},
        {"{\"a\": 1,}", "line 1, column 9: expected a string key"},
        {"[1,]", "line 1, column 4: expected a value"},
        {"[\n  tru\n]", "line 2, column 3: expected a value"},
        {"01", "line 1, column 2: extra data after the value"},
        {"[1] [2]", "line 1, column 5: extra data after the value"},
        {"\"\xc3\xa9\" x", "line 1, column 5: extra data after the value"},
        {"1.", "line 1, column 3: invalid number"},
        {"1e+", "line 1, column 4: invalid number"},
        {"+1", "line 1, column 1: expected a value"},
        {".5", "line 1, column 1: expected a value"},
        {"-", "line 1, column 2: invalid number"},
        {"-a", "line 1, column 2: invalid number"},
        {"\"abc", "line 1, column 5: unterminated string"},
        {"\"a\tb\"", "line 1, column 3: control character in string"},
        {"\"a\\x\"", "line 1, column 3: invalid escape in string"},
        {"\"\\u12\"", "line 1, column 2: invalid \\u escape"},
        {"\"\\u0000\"", "line 1, column 2: \\u0000 cannot be part of a string"},
        {"\"\\ud800\"", "line 1, column 2: invalid \\u escape: lone surrogate"},
        {"\"\\udc00\"", "line 1, column 2: invalid \\u escape: lone surrogate"},
        {"\"\\ud800\\u0041\"", "line 1, column 2: invalid \\u escape: lone surrogate"},
        {"NaN", "line 1, column 1: expected a value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        std::string message = std::string("invalid JSON at ") + c.message;
        EXPECT_STREQ(thrown([&] { decode(c.json); }), message.c_str());
    }
    // A wrong argument type is refused before any parsing, so this message carries no position.
    EXPECT_STREQ(thrown([] { call("json", "decode", {num(1)}); }),
                 "expected first argument to be: string, but got: number");
}
