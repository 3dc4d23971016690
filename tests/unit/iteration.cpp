// Iteration: the iterator test, zu_iter's order of choices and the
// built-in iterator over strings, lists, tuples, bytes and tables.
#include "operations_support.h"

#include <string>
#include <vector>

using namespace zu_test;

namespace {

// Calls __next by name through the value's metamethods, passing the iterator itself as the one
// argument.
zu_value_t *next_of(zu_value_t *it) { return zu_call_meta(state(), nullptr, it, "__next", 1, it); }

bool at_end(zu_value_t *it) {
    return _zu_truthy(state(), zu_call_meta(state(), nullptr, it, "__end", 1, it));
}

// The repr forms of everything a loop over [value] visits.
std::vector<std::string> walk(zu_value_t *value) {
    zu_value_t *it = zu_iter(state(), value);
    // The cap of 100 items makes an iterator whose __end never turns true fail the comparison
    // instead of hanging the test.
    std::vector<std::string> seen;
    while (!at_end(it) && seen.size() < 100) seen.push_back(repr(next_of(it)));
    return seen;
}

TEST(BuiltinIteration, WalksEachIterableType) {
    using items = std::vector<std::string>;
    EXPECT_EQ(walk(str("abc")), (items{"\"a\"", "\"b\"", "\"c\""}));
    EXPECT_EQ(walk(list({num(1), str("x")})), (items{"1", "\"x\""}));
    EXPECT_EQ(walk(tuple({num(7)})), (items{"7"}));
    EXPECT_EQ(walk(bytes({0, 255})), (items{"0", "255"}));
    // A table is walked by its keys, not its values; a single entry keeps the expectation free of
    // any key order.
    EXPECT_EQ(walk(table({{"only", num(1)}})), (items{"\"only\""}));
    EXPECT_EQ(walk(state()->empty_string), items{});
    EXPECT_EQ(walk(list({})), items{});
}

TEST(BuiltinIteration, ProtocolOfTheIterator) {
    zu_value_t *l = list({num(1), num(2), num(3)});
    zu_value_t *it = zu_iter(state(), l);
    EXPECT_EQ(zu_is_iter(state(), it), 1);
    EXPECT_STREQ(text(it), "<ListIterator>");
    for (int i = 1; i <= 3; i++) {
        EXPECT_FALSE(at_end(it));
        // This compares pointers, so it also relies on num(i) giving the same object that the list
        // was built with.
        EXPECT_EQ(next_of(it), num(i));
    }
    EXPECT_TRUE(at_end(it));
    // Stepping past the end gives nil and throws nothing.
    EXPECT_EQ(next_of(it), state()->nil_value);
    // An iterator handed to zu_iter starts again through its __begin.
    EXPECT_EQ(zu_iter(state(), it), it);
    EXPECT_FALSE(at_end(it));
    EXPECT_EQ(next_of(it), num(1));
}

TEST(BuiltinIteration, LengthIsFixedWhenMadeAndTheListIsWalkedLive) {
    zu_value_t *l = list({num(1), num(2)});
    zu_value_t *it = zu_iter(state(), l);
    // The iterator already counted two items, so the pushed 3 is never visited, while the new
    // value in slot 1 is read as 20.
    zu_list_push(l->list, num(3));
    l->list->items[1] = num(20);
    EXPECT_EQ(next_of(it), num(1));
    EXPECT_EQ(next_of(it), num(20));
    EXPECT_TRUE(at_end(it));
    zu_value_t *shrinking = list({num(1), num(2)});
    zu_value_t *it2 = zu_iter(state(), shrinking);
    // One item is left but the iterator still counts two: the first step reads index 0, the second
    // reads index 1 and throws.
    zu_list_pop(shrinking->list);
    EXPECT_EQ(next_of(it2), num(1));
    EXPECT_STREQ(thrown([&] { next_of(it2); }), "list index out of range: 1");
}

zu_value_t *self_body(zu_state_t *, uint64_t, zu_list_t *a) { return arg(a, 0); }
zu_value_t *done_body(zu_state_t *s, uint64_t, zu_list_t *) { return s->true_value; }
// Leaves a "begun" entry in the iterator's own table, so a test can tell whether zu_iter called
// __begin; only the key's presence matters.
zu_value_t *counting_begin(zu_state_t *, uint64_t, zu_list_t *a) {
    zu_value_t *it = arg(a, 0);
    zu_table_set(it->table, "begun", it);
    return it;
}

zu_value_t *user_iterator(zu_native_fn begin) {
    return object({{"__begin", begin}, {"__next", self_body}, {"__end", done_body}});
}

// Makes a new iterator on each call, so a "begun" entry on the result could only come from zu_iter
// calling its __begin.
zu_value_t *iter_returns_iterator(zu_state_t *, uint64_t, zu_list_t *) {
    return user_iterator(counting_begin);
}

TEST(UserIteration, IteratorsAndIterMethods) {
    zu_state_t *s = state();
    zu_value_t *it = user_iterator(counting_begin);
    EXPECT_EQ(zu_iter(s, it), it);
    EXPECT_TRUE(zu_table_has(it->table, "begun"));
    // A result of __iter is taken as it is: its __begin is not called.
    zu_value_t *made = zu_iter(s, object({{"__iter", iter_returns_iterator}}));
    EXPECT_EQ(zu_is_iter(s, made), 1);
    EXPECT_FALSE(zu_table_has(made->table, "begun"));
    // Without __end the object does not count as an iterator, though it has the other two methods.
    EXPECT_EQ(zu_is_iter(s, object({{"__begin", self_body}, {"__next", self_body}})), 0);
    EXPECT_EQ(zu_is_iter(s, list({})), 0);
}

TEST(UserIteration, Failures) {
    zu_state_t *s = state();
    zu_value_t *fn = zu_make_function(s, "f", 0, self_body, nullptr);
    // An __iter result that is no iterator is reported with its type, while an error thrown inside
    // __iter comes through unchanged.
    struct {
        zu_value_t *value;
        const char *message;
    } cases[] = {
        {num(1), "cannot iterate number"},
        {s->nil_value, "cannot iterate nil"},
        {s->true_value, "cannot iterate boolean"},
        {fn, "cannot iterate function"},
        {s->stdin_file, "cannot iterate file"},
        {object({{"__iter", returns_five}}), "__iter returned not an iterator (number)"},
        {object({{"__iter", declines}}), "cannot iterate object"},
        {object({{"__iter", throws_boom}}), "boom"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { zu_iter(s, c.value); }), c.message) << c.message;
}

}  // namespace
