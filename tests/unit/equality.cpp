// Equality (structural, with the seen rule and the depth limit) and
// membership.
#include "operations_support.h"

using namespace zu_test;

namespace {

// Runs _zu_equals and _zu_in over tables of operands and expected answers, all on the state that
// state() hands out. Equality rows are asked in both operand orders, while membership rows keep
// item and container in their places. Calls that should fail go through thrown(), whose returned
// text is compared with the expected message. The operand methods, such as __equals and __in, are
// native functions attached to objects, so a test decides what the runtime hears back from them.
zu_value_t *body(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }
zu_value_t *other_body(zu_state_t *s, uint64_t, zu_list_t *) { return s->true_value; }

// One row of the table: equal is the exact int, 0 or 1, expected from _zu_equals for (a, b) and
// for (b, a).
struct pair_case {
    const char *label;
    zu_value_t *a;
    zu_value_t *b;
    int equal;
};

TEST(Equality, BuiltInRules) {
    zu_state_t *s = state();
    zu_decl(s, "eq_x", num(1));
    // x, y and z serve the seen rule row, [x, y] against [z, x]. The first pair is [1] against
    // [1]; the second is [2] against [1], which differ on their own, yet the row expects 1 because
    // x was already met in the first pair.
    zu_value_t *x = list({num(1)});
    zu_value_t *z = list({num(1)});
    zu_value_t *y = list({num(2)});
    // A list that holds itself can only be built in two steps, by pushing it after it exists.
    // Comparing two of these must come to an end and answer 1.
    zu_value_t *self_a = list({});
    zu_list_push(self_a->list, self_a);
    zu_value_t *self_b = list({});
    zu_list_push(self_b->list, self_b);
    // The two objects differ in their methods but hold the same table, k = 1, and the row expects
    // them to be equal.
    zu_value_t *obj_a = object({{"m", body}});
    zu_table_set(obj_a->table, "k", num(1));
    zu_value_t *obj_b = object({{"other", body}});
    zu_table_set(obj_b->table, "k", num(1));
    zu_value_t *shared = list({num(1)});
    // A second value made from the list inside shared, so the operands are separate values over
    // the same elements.
    zu_value_t *alias = zu_make_list(s, shared->list);
    // The NAN row pairs NaNs of opposite sign, which C's == would call unequal. The first
    // functions row differs only in arity, 0 against 3, and still expects 1.
    pair_case cases[] = {
        {"NAN == NAN", s->nan_value, zu_make_number(s, -__builtin_nan("")), 1},
        {"0 == -0", num(0), num(-0.0), 1},
        {"0.5 == 0.5", num(0.5), num(0.5), 1},
        {"1 == \"1\"", num(1), str("1"), 0},
        {"true == 1", s->true_value, num(1), 0},
        {"nil == nil", s->nil_value, s->nil_value, 1},
        {"strings", str("abc"), str("abc"), 1},
        {"different strings", str("abc"), str("abd"), 0},
        {"bytes", bytes({1, 0, 2}), bytes({1, 0, 2}), 1},
        {"bytes past a zero", bytes({1, 0, 2}), bytes({1, 0, 3}), 0},
        {"bytes lengths", bytes({1}), bytes({1, 0}), 0},
        {"files by descriptor", s->stdout_file, zu_make_file(s, stdout, "w"), 1},
        {"nested lists", list({num(1), list({num(2)})}), list({num(1), list({num(2)})}), 1},
        {"list lengths", list({num(1)}), list({num(1), num(2)}), 0},
        {"tuple vs list", tuple({num(1), num(2)}), list({num(1), num(2)}), 0},
        {"tuples", tuple({num(1), tuple({str("a")})}), tuple({num(1), tuple({str("a")})}), 1},
        {"tables", table({{"a", num(1)}, {"b", list({})}}), table({{"b", list({})}, {"a", num(1)}}), 1},
        {"table values", table({{"a", num(1)}}), table({{"a", num(2)}}), 0},
        {"table keys", table({{"a", num(1)}}), table({{"b", num(1)}}), 0},
        {"objects of different classes", obj_a, obj_b, 1},
        {"self-containing lists", self_a, self_b, 1},
        {"seen rule spans the comparison", list({x, y}), list({z, x}), 1},
        {"shared element array", shared, alias, 1},
        {"functions by name and body", zu_make_function(s, "f", 0, body, nullptr),
         zu_make_function(s, "f", 3, body, nullptr), 1},
        {"functions by body", zu_make_function(s, "f", 0, body, nullptr),
         zu_make_function(s, "f", 0, other_body, nullptr), 0},
        {"data", zu_make_data(s, 1, 2), zu_make_data(s, 1, 2), 1},
        {"data payloads", zu_make_data(s, 1, 2), zu_make_data(s, 1, 3), 0},
        {"references", zu_make_ref(s, "eq_x"), zu_make_ref(s, "eq_x"), 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(_zu_equals(s, c.a, c.b), c.equal) << c.label;
        // A rule that looked at the left operand alone would pass the first check and fail here.
        EXPECT_EQ(_zu_equals(s, c.b, c.a), c.equal) << c.label << " (swapped)";
    }
}

// Stores the operand it was given in the receiver's own table, so the test can read afterwards
// which value the method was asked about.
zu_value_t *record_and_answer_true(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_table_set(arg(a, 0)->table, "asked_with", arg(a, 1));
    return s->true_value;
}

TEST(Equality, EqualsMethods) {
    zu_state_t *s = state();
    zu_value_t *always = object({{"__equals", record_and_answer_true}});
    // The right operand is asked when the left has no method, as (b, a).
    EXPECT_EQ(_zu_equals(s, num(3), always), 1);
    // Compares pointers, so it relies on num(3) giving the same value each time.
    EXPECT_EQ(zu_table_get(always->table, "asked_with"), num(3));
    EXPECT_EQ(_zu_equals(s, object({{"__equals", returns_false}}), s->nil_value), 0);
    // The method is asked before identity.
    zu_value_t *never = object({{"__equals", returns_false}});
    // An identity shortcut taken first would answer 1 for the same object on both sides.
    EXPECT_EQ(_zu_equals(s, never, never), 0);
    // The same holds for elements: both lists carry the same object, and its method still decides.
    EXPECT_EQ(_zu_equals(s, list({num(1), never}), list({num(1), never})), 0);
    struct {
        zu_native_fn body;
        const char *message;
    } failures[] = {
        {returns_five, "__equals returned non-boolean value (number)"},
        {declines, "nil"},
        {throws_boom, "boom"},
    };
    for (const auto &f : failures) {
        zu_value_t *obj = object({{"__equals", f.body}});
        EXPECT_STREQ(thrown([&] { _zu_equals(s, obj, num(1)); }), f.message);
    }
}

// Builds depth + 1 lists, one inside the other: nested(0) is [] and nested(2) is [[[]]]. The loop
// works from the inside out, so great depths cost no C stack here.
zu_value_t *nested(int depth) {
    zu_value_t *v = list({});
    for (int i = 0; i < depth; i++) v = list({v});
    return v;
}

TEST(Equality, DepthLimit) {
    zu_state_t *s = state();
    uint64_t saved = s->max_depth;
    // 901 nested lists fit under the limit the state starts with; the 1,001 of the next check do
    // not.
    EXPECT_EQ(_zu_equals(s, nested(900), nested(900)), 1);
    EXPECT_STREQ(thrown([] { _zu_equals(state(), nested(1000), nested(1000)); }),
                 "recursion depth exceeded while comparing nested values");
    // A raised limit bounds the work, not the C stack.
    s->max_depth = 1000000;
    EXPECT_EQ(_zu_equals(s, nested(100000), nested(100000)), 1);
    // The two differ only at the bottom, where [[]] meets [], so the whole chain has to be walked
    // before the answer is 0.
    EXPECT_EQ(_zu_equals(s, nested(100000), nested(99999)), 0);
    // The limit counts lists: with 3, nested(2) has three and passes, while nested(3) has four and
    // throws.
    s->max_depth = 3;
    EXPECT_EQ(_zu_equals(s, nested(2), nested(2)), 1);
    EXPECT_STREQ(thrown([] { _zu_equals(state(), nested(3), nested(3)); }),
                 "recursion depth exceeded while comparing nested values");
    // A failed EXPECT does not end the test, so the saved limit is put back even then.
    s->max_depth = saved;
}

TEST(Membership, BuiltInRules) {
    zu_state_t *s = state();
    // Numbers are looked up in bytes by their low eight bits: 321 is 256 + 65 and finds 65, and -1
    // finds 255. Lists match by equality, so a fresh [1] is found in [[1]].
    struct {
        const char *label;
        zu_value_t *item;
        zu_value_t *container;
        int in;
    } cases[] = {
        {"empty in string", s->empty_string, str("abc"), 1},
        {"substring", str("bc"), str("abc"), 1},
        {"not a substring", str("ca"), str("abc"), 0},
        {"65 in bytes", num(65), bytes({65}), 1},
        {"321 in bytes", num(321), bytes({65}), 1},
        {"-1 in bytes 255", num(-1), bytes({255}), 1},
        {"66 not in bytes", num(66), bytes({65}), 0},
        {"2 in [1, 2.0]", num(2), list({num(1), num(2.0)}), 1},
        {"nested list in list", list({num(1)}), list({list({num(1)})}), 1},
        {"3 not in list", num(3), list({num(1), num(2)}), 0},
        {"a in (a,)", str("a"), tuple({str("a")}), 1},
        {"key in table", str("k"), table({{"k", num(1)}}), 1},
        {"values are not searched", str("v"), table({{"k", str("v")}}), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(_zu_in(s, c.item, c.container), c.in) << c.label;
}

TEST(Membership, FailuresAndMethods) {
    zu_state_t *s = state();
    EXPECT_EQ(_zu_in(s, num(1), object({{"__in", returns_true}})), 1);
    // The number has no method of its own, so the answer comes from the __equals of the list's
    // element.
    EXPECT_EQ(_zu_in(s, num(1), list({object({{"__equals", returns_true}})})), 1);
    // A wrong item type is an error, not a 0: the string "a" is refused by bytes that hold 97.
    // With declines as __in the message is the one for unsupported operands, whereas as __equals
    // it surfaced as "nil".
    struct {
        zu_value_t *item;
        zu_value_t *container;
        const char *message;
    } cases[] = {
        {num(1), table({{"k", num(1)}}), "unsupported operand types for in: number and table"},
        {num(1), str("1"), "unsupported operand types for in: number and string"},
        {str("a"), bytes({97}), "unsupported operand types for in: string and bytes"},
        {num(1), num(1), "unsupported operand types for in: number and number"},
        {num(1), object({{"__in", returns_five}}), "__in returned non-boolean value (number)"},
        {num(1), object({{"__in", declines}}), "unsupported operand types for in: number and object"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { _zu_in(s, c.item, c.container); }), c.message) << c.message;
}

}  // namespace
