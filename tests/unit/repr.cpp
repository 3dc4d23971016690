// Rendering: the str and repr forms of every type, user methods and the
// seen-list markers.
#include "operations_support.h"

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

using namespace zu_test;

namespace {

// One row of a rendering table: the value and the exact text expected in each form. The label is
// printed on a mismatch to tell which row failed.
struct form_case {
    const char *label;
    zu_value_t *value;
    const char *str_form;
    const char *repr_form;
};

// Renders each value in str form and then in repr form. The checks are EXPECT, so a wrong row does
// not hide the rows after it.
void expect_forms(const std::vector<form_case> &cases) {
    for (const form_case &c : cases) {
        EXPECT_STREQ(text(c.value), c.str_form) << c.label;
        EXPECT_STREQ(repr(c.value), c.repr_form) << c.label;
    }
}

TEST(ReprConstants, EveryConstantInBothForms) {
    zu_state_t *s = state();
    expect_forms({
        {"nil", s->nil_value, "nil", "nil"},
        {"true", s->true_value, "true", "true"},
        {"false", s->false_value, "false", "false"},
        {"zero", s->zero_value, "0", "0"},
        {"one", s->one_value, "1", "1"},
        {"nan", s->nan_value, "NAN", "NAN"},
        {"inf", s->inf_value, "INFINITY", "INFINITY"},
        {"-inf", s->neg_inf_value, "-INFINITY", "-INFINITY"},
        {"empty string", s->empty_string, "", "\"\""},
        {"empty bytes", s->empty_bytes, "bytes([])", "bytes([])"},
        {"empty tuple", s->empty_tuple, "()", "()"},
    });
}

// Numbers are rounded to 15 significant digits. 2^53 is 9007199254740992, which has 16, so its
// last digit is lost and it takes the exponent form, while 123456789012345 has exactly 15 and
// prints in full. 1e15 already needs the exponent form, and negative zero loses its sign.
TEST(ReprNumbers, FifteenSignificantDigits) {
    expect_forms({
        {"42", num(42), "42", "42"},
        {"0.1", num(0.1), "0.1", "0.1"},
        {"1e20", num(1e20), "1e+20", "1e+20"},
        {"2^53", num(9007199254740992.0), "9.00719925474099e+15", "9.00719925474099e+15"},
        {"-0", num(-0.0), "0", "0"},
        {"1/3", num(1.0 / 3.0), "0.333333333333333", "0.333333333333333"},
        {"1e15", num(1e15), "1e+15", "1e+15"},
        {"15 digits", num(123456789012345.0), "123456789012345", "123456789012345"},
        {"-2.5", num(-2.5), "-2.5", "-2.5"},
        {"256", num(256), "256", "256"},
    });
}

TEST(ReprStrings, EscapesOnlyInReprForm) {
    expect_forms({
        {"tab quote 0x01", str("\t\"\x01"), "\t\"\x01", "\"\\t\\\"\\x01\""},
        {"newline return", str("a\nb\r"), "a\nb\r", "\"a\\nb\\r\""},
        {"backslash", str("a\\b"), "a\\b", "\"a\\\\b\""},
        {"escape and high bytes", str("\x1b\x7f\xe9"), "\x1b\x7f\xe9", "\"\\x1b\\x7f\\xe9\""},
        {"printable", str("hi there ~"), "hi there ~", "\"hi there ~\""},
    });
    // Two quotes, two characters each for the tab and the inner quote, and four for \x01 make 10.
    EXPECT_EQ(strlen(repr(str("\t\"\x01"))), 10u);
}

TEST(ReprStrings, StrFormIsANewCopy) {
    zu_value_t *s = str("some text");
    const char *t = text(s);
    EXPECT_STREQ(t, "some text");
    // Compares the pointers, not the characters: the text must not be the string's own buffer.
    EXPECT_NE(t, s->string);
}

// The str form is read as a C string, so the first zero byte ends it: 104, 0, 105 gives "h". The
// repr form lists every byte. Empty bytes differ, as ReprConstants expects bytes([]) in both
// forms.
TEST(ReprBytes, NumbersInReprFormTextInStrForm) {
    expect_forms({
        {"1 2 255", bytes({1, 2, 255}), "\x01\x02\xff", "bytes([1, 2, 255])"},
        {"hi", bytes({104, 105}), "hi", "bytes([104, 105])"},
        {"stops at zero", bytes({104, 0, 105}), "h", "bytes([104, 0, 105])"},
        {"leading zero", bytes({0, 65}), "", "bytes([0, 65])"},
    });
}

// Both columns agree because elements are in repr form even when the container is asked for its
// str form. In table keys the quote and the backslash are escaped, but the newline stays as it is.
TEST(ReprContainers, ElementsAlwaysInReprForm) {
    zu_value_t *obj = table({{"k", num(1)}});
    // Having a metatable, even an empty one, is what turns the table form into the object form.
    obj->metatable = zu_make_table(state(), nullptr);
    zu_value_t *empty_obj = zu_make_table(state(), nullptr);
    empty_obj->metatable = zu_make_table(state(), nullptr);
    expect_forms({
        {"list", list({num(1), str("a")}), "[1, \"a\"]", "[1, \"a\"]"},
        {"empty list", list({}), "[]", "[]"},
        {"one-tuple", tuple({num(7)}), "(7, )", "(7, )"},
        {"pair", tuple({num(1), num(2)}), "(1, 2)", "(1, 2)"},
        {"table", table({{"k", num(1)}}), "{\"k\": 1}", "{\"k\": 1}"},
        {"key escapes", table({{"a\"b\\c\n", str("v")}}), "{\"a\\\"b\\\\c\n\": \"v\"}",
         "{\"a\\\"b\\\\c\n\": \"v\"}"},
        {"empty table", table({}), "{}", "{}"},
        {"object", obj, "<object {\"k\": 1}>", "<object {\"k\": 1}>"},
        {"empty object", empty_obj, "<object {}>", "<object {}>"},
        {"nested", list({tuple({list({}), state()->empty_tuple}), table({{"x", list({num(2)})}})}),
         "[([], ()), {\"x\": [2]}]", "[([], ()), {\"x\": [2]}]"},
    });
}

// The expected text is built by walking the slots, so the test does not depend on where the hash
// puts a, b and c.
TEST(ReprContainers, TableEntriesInSlotOrder) {
    zu_value_t *t = table({{"a", num(1)}, {"b", num(2)}, {"c", num(3)}});
    std::string expected = "{";
    for (uint64_t i = 0; i < t->table->capacity; i++) {
        zu_table_entry_t *e = &t->table->entries[i];
        // Slots that were never filled and slots of removed entries print nothing.
        if (e->name == nullptr || e->deleted) continue;
        // A size above 1 means that an entry already follows the opening brace, so a separator is
        // due.
        if (expected.size() > 1) expected += ", ";
        expected += std::string("\"") + e->name + "\": " + repr(static_cast<zu_value_t *>(e->value));
    }
    expected += "}";
    EXPECT_EQ(repr(t), expected);
}

// A container is remembered for the whole rendering, not just while it is open. A second
// appearance therefore gives the marker even without a cycle, as for the shared inner list. Empty
// containers are not remembered and print in full again.
TEST(ReprSeen, MarkersForContainersMetAgain) {
    zu_value_t *self_list = list({});
    zu_list_push(self_list->list, self_list);
    zu_value_t *self_table = table({});
    zu_table_set(self_table->table, "me", self_table);
    zu_value_t *inner = list({num(1)});
    zu_value_t *pair = tuple({num(1), num(2)});
    zu_value_t *holder = list({});
    zu_value_t *in_tuple = tuple({holder});
    // Closes the cycle: the tuple holds the list, and the list now holds the tuple. Rendering from
    // the tuple enters both and meets the tuple again, which gives ([(...)], ).
    zu_list_push(holder->list, in_tuple);
    expect_forms({
        {"self list", self_list, "[[...]]", "[[...]]"},
        {"self table", self_table, "{\"me\": {...}}", "{\"me\": {...}}"},
        {"shared inner list", list({inner, inner}), "[[1], [...]]", "[[1], [...]]"},
        {"shared tuple", list({pair, pair}), "[(1, 2), (...)]", "[(1, 2), (...)]"},
        {"tuple cycle through a list", in_tuple, "([(...)], )", "([(...)], )"},
        {"empty lists are not entered", list({list({}), list({})}), "[[], []]", "[[], []]"},
    });
}

TEST(ReprSeen, CallerListCollectsTheEnteredContainers) {
    zu_value_t *inner = list({num(1)});
    zu_value_t *outer = list({inner, list({}), state()->empty_tuple});
    zu_list_t *seen = zu_list_make();
    EXPECT_STREQ(_zu_repr(state(), seen, outer, 1), "[[1], [], ()]");
    // The outer and inner lists are recorded in the order they were entered; the empty list and
    // the empty tuple are not. The check is an ASSERT because the next lines index the items.
    ASSERT_EQ(seen->count, 2u);
    EXPECT_EQ(seen->items[0], outer);
    EXPECT_EQ(seen->items[1], inner);
    // A container already on the given list renders as its marker.
    EXPECT_STREQ(_zu_repr(state(), seen, inner, 1), "[...]");
}

zu_value_t *named_str(zu_state_t *s, uint64_t, zu_list_t *) {
    return zu_make_string_copy(s, "via __str");
}
zu_value_t *named_repr(zu_state_t *s, uint64_t, zu_list_t *) {
    return zu_make_string_copy(s, "via __repr");
}

// The repr form prefers __repr and falls back to __str, while the str form uses __str or else the
// built-in text. Method text goes in without quotes or escapes, also inside a list.
TEST(ReprMethods, StrAndReprMethodsChooseTheText) {
    zu_value_t *both = object({{"__str", named_str}, {"__repr", named_repr}});
    zu_value_t *only_str = object({{"__str", named_str}});
    zu_value_t *only_repr = object({{"__repr", named_repr}});
    // Gives the object an entry for its built-in form to show. Its __repr is still found
    // afterwards, so the methods do not live in this table.
    only_repr->table = table({{"k", num(1)}})->table;
    expect_forms({
        {"both", both, "via __str", "via __repr"},
        {"only __str serves both forms", only_str, "via __str", "via __str"},
        {"only __repr: str form is built in", only_repr, "<object {\"k\": 1}>", "via __repr"},
        {"elements use repr form", list({only_str, only_repr}), "[via __str, via __repr]",
         "[via __str, via __repr]"},
    });
}

// Returns the entry "answer" of the receiver's own table.
zu_value_t *stored_answer(zu_state_t *, uint64_t, zu_list_t *a) {
    return static_cast<zu_value_t *>(zu_table_get(arg(a, 0)->table, "answer"));
}

TEST(ReprMethods, MethodTextIsSharedNotCopied) {
    zu_value_t *answer = str("shared text");
    zu_value_t *obj = object({{"__str", stored_answer}});
    zu_table_set(obj->table, "answer", answer);
    // Again a pointer comparison, with the opposite result to StrFormIsANewCopy: text that comes
    // from a method is the returned string's own buffer.
    EXPECT_EQ(text(obj), answer->string);
}

// The message names the method that was really called, so the repr form of an object with just
// __str blames __str. An element's __repr is called even when the list is rendered in str form,
// and an error thrown by a method comes out unchanged.
TEST(ReprMethods, NonStringResultsAndThrows) {
    zu_value_t *str_five = object({{"__str", returns_five}});
    zu_value_t *repr_five = object({{"__repr", returns_five}});
    zu_value_t *boom = object({{"__repr", throws_boom}});
    struct {
        const char *label;
        zu_value_t *value;
        int repr_form;
        const char *message;
    } cases[] = {
        {"__str in str form", str_five, 0, "__str returned non-string value (number)"},
        {"__str as repr fallback", str_five, 1, "__str returned non-string value (number)"},
        {"__repr", repr_five, 1, "__repr returned non-string value (number)"},
        {"element __repr", list({num(1), repr_five}), 0,
         "__repr returned non-string value (number)"},
        {"throw passes through", list({boom}), 1, "boom"},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh seen list, so no container from an earlier row can turn into a
        // marker.
        const char *message = thrown([&] { _zu_repr(state(), zu_list_make(), c.value, c.repr_form); });
        EXPECT_STREQ(message, c.message) << c.label;
    }
}

// Gives the function values something to point at; rendering shows their names and does not call
// it.
zu_value_t *body(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

TEST(ReprHandles, FilesFunctionsDataReferences) {
    zu_state_t *s = state();
    // The name must be declared before the table below makes a reference to it, or zu_make_ref
    // throws.
    zu_decl(s, "answer", num(42));
    std::string long_name(300, 'n');
    zu_value_t *long_fn = zu_make_function(s, zu_strdup(long_name.c_str()), 0, body, nullptr);
    FILE *closed_stream = tmpfile();
    zu_value_t *closed = zu_make_file(s, closed_stream, "w");
    fclose(closed_stream);
    // The stream was closed directly through stdio, so the flag that selects the closed form is
    // cleared by hand.
    closed->is_open = 0;
    expect_forms({
        {"stdin", s->stdin_file, "<file 0>", "<file 0>"},
        {"stdout", s->stdout_file, "<file 1>", "<file 1>"},
        {"stderr", s->stderr_file, "<file 2>", "<file 2>"},
        {"closed file", closed, "<closed file>", "<closed file>"},
        {"function", zu_make_function(s, "f", 0, body, nullptr), "<function f>", "<function f>"},
        {"built-in", zu_make_builtin_function(s, "print", 1, body), "<built-in function print>",
         "<built-in function print>"},
        {"data", zu_make_data(s, -7, 99), "<data -7>", "<data -7>"},
        {"reference", zu_make_ref(s, "answer"), "<reference answer>", "<reference answer>"},
    });
    const char *cut = repr(long_fn);
    // Function text is cut at 127 characters: the 10 of "<function " and 117 of the 300 n's, with
    // no closing bracket.
    EXPECT_EQ(strlen(cut), 127u);
    EXPECT_EQ(std::string(cut), ("<function " + long_name).substr(0, 127));
}

// A rendering that recursed once per level could run out of stack at this depth.
TEST(ReprLarge, DeepNestingRendersWithoutExhaustingTheStack) {
    const int depth = 200000;
    zu_value_t *v = list({});
    for (int i = 0; i < depth; i++) v = list({v});
    const char *t = repr(v);
    // There are depth + 1 lists, counting the empty innermost one, and each adds two brackets:
    // 400002 characters.
    ASSERT_EQ(strlen(t), static_cast<size_t>(2 * (depth + 1)));
    EXPECT_EQ(t[0], '[');
    // The opening brackets fill positions 0 to depth, so the four characters from depth - 1 are
    // the last two opening and the first two closing ones.
    EXPECT_EQ(std::string(t + depth - 1, 4), "[[]]");
}

// The largest element, 99999, is far below 15 digits, so std::to_string gives the same text as the
// number rendering.
TEST(ReprLarge, LongListRendersEveryElement) {
    const int n = 100000;
    zu_value_t *l = list({});
    std::string expected = "[";
    for (int i = 0; i < n; i++) {
        zu_list_push(l->list, num(i));
        if (i > 0) expected += ", ";
        expected += std::to_string(i);
    }
    expected += "]";
    EXPECT_EQ(repr(l), expected);
}

}  // namespace
