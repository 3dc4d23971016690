// Function, data, iterator and reference built-ins, and "function.call".
#include "fixture.h"

using namespace zu_test;

namespace {

// Looks [name] up at each call and invokes what it finds through zu_call, so the tests exercise
// the registered binding and the call protocol, not just the C function behind it.
zu_value_t *call(const char *name, std::initializer_list<zu_value_t *> items) {
    return zu_call(state(), zu_get(state(), name), args(items));
}

// Returns its arguments as a new list value, after pushing a marker onto
// the list it received (which must not reach the caller's sequence).
zu_value_t *echo(zu_state_t *s, uint64_t argc, zu_list_t *a) {
    // The copy has to be taken before the push below, or the result would contain the nil marker
    // too. The list is only read when argc is above 0, because a call without arguments can pass a
    // null list.
    zu_list_t *copy = argc > 0 ? zu_list_copy(a) : zu_list_make();
    if (a != nullptr) zu_list_push(a, s->nil_value);
    return zu_make_list(s, copy);
}

// Reports whether it got a list at all.
zu_value_t *got_list(zu_state_t *s, uint64_t, zu_list_t *a) {
    // Tests the pointer, not the count: true means the list was null, which is different from
    // receiving an empty list.
    return a == nullptr ? s->true_value : s->false_value;
}

}  // namespace

TEST(FuncCall, CopiesTheSequenceAndCallsThroughTheProtocol) {
    zu_state_t *s = state();
    zu_value_t *f = zu_make_function(s, "echo", 0, echo, nullptr);
    zu_value_t *l = list({num(1), num(2)});
    // echo appends nil to the list it receives. If func_call handed over the list of l itself, the
    // next check would find a third element in l.
    EXPECT_STREQ(repr(call("func_call", {f, l})), "[1, 2]");
    EXPECT_STREQ(repr(l), "[1, 2]");
    EXPECT_STREQ(repr(call("func_call", {f, tuple({num(1), num(2)})})), "[1, 2]");
    zu_value_t *g = zu_make_builtin_function(s, "g", 0, got_list);
    // An empty list and an empty tuple both reach the body as a null list, so a body that accepts
    // zero arguments must check the pointer before using it.
    EXPECT_EQ(call("func_call", {g, list({})}), s->true_value);
    EXPECT_EQ(call("func_call", {g, s->empty_tuple}), s->true_value);
    // Same body as f but with a minimum of 2, so a sequence of one element is refused before echo
    // runs.
    zu_value_t *two = zu_make_function(s, "two", 2, echo, nullptr);
    EXPECT_STREQ(thrown([&] { call("func_call", {two, list({num(1)})}); }),
                 "not enough positional arguments in call to 'two': need at least 2, got 1");
    // A bound receiver counts.
    zu_value_t *bound = zu_make_function(s, "two", 2, echo, nullptr);
    // The receiver is placed in front of the arguments: "r" and 1 make two, which meets the
    // minimum that [1] alone missed above.
    bound->receiver = str("r");
    EXPECT_STREQ(repr(call("func_call", {bound, list({num(1)})})), "[\"r\", 1]");
}

TEST(FuncCall, TypeChecksAndThePseudomethod) {
    zu_state_t *s = state();
    zu_value_t *callable = zu_make_table(s, nullptr);
    EXPECT_STREQ(thrown([&] { call("func_call", {callable, list({})}); }),
                 "expected first argument to be: function, but got: table");
    zu_value_t *f = zu_make_function(s, "echo", 0, echo, nullptr);
    EXPECT_STREQ(thrown([&] { call("func_call", {f, num(1)}); }),
                 "expected second argument to be: list or tuple, but got: number");
    // The method is not bound to f by the lookup, so f is passed again as the first argument, in
    // the same layout as a plain func_call.
    zu_value_t *method = zu_get_method(s, f, "call");
    EXPECT_STREQ(repr(zu_call(s, method, args({f, list({str("x")})}))), "[\"x\"]");
}

TEST(FunctionQueries, NameArgcDataTag) {
    zu_state_t *s = state();
    zu_value_t *f = zu_make_function(s, "<anon>", 2, echo, nullptr);
    EXPECT_STREQ(text(call("func_name", {f})), "<anon>");
    // Both sides are pointers, so this holds only if equal small integers share one value object.
    // A number without that sharing has to be compared through its number field.
    EXPECT_EQ(call("func_argc", {f}), num(2));
    EXPECT_STREQ(text(call("func_name", {zu_get(s, "print")})), "print");
    // The table is keyed by type and method together, and the function carries that whole key as
    // its name, not just "push".
    auto *push = static_cast<zu_value_t *>(zu_table_get(s->pseudomethods, "list.push"));
    EXPECT_STREQ(text(call("func_name", {push})), "list.push");
    EXPECT_EQ(call("func_argc", {push}), num(2));
    EXPECT_EQ(call("data_tag", {zu_make_data(s, 7, 0)}), num(7));
    // The tag is reported as an unsigned 32-bit value, so -1 comes back as 2^32 - 1 = 4294967295.
    EXPECT_EQ(call("data_tag", {zu_make_data(s, -1, 0)})->number, 4294967295.0);
    EXPECT_STREQ(thrown([] { call("func_name", {num(1)}); }),
                 "expected first argument to be: function, but got: number");
    EXPECT_STREQ(thrown([] { call("func_argc", {str("f")}); }),
                 "expected first argument to be: function, but got: string");
    EXPECT_STREQ(thrown([] { call("data_tag", {num(1)}); }),
                 "expected first argument to be: data, but got: number");
}

namespace {

// A counting iterator over 0, 1, 2 kept in the table's "i" entry.
zu_value_t *counter_begin(zu_state_t *s, uint64_t, zu_list_t *a) {
    // The object is its own iterator: beginning resets "i" to 0 and returns the same table, so a
    // second begin would restart any iteration already running on it.
    auto *it = static_cast<zu_value_t *>(a->items[0]);
    zu_table_set(it->table, "i", s->zero_value);
    return it;
}
zu_value_t *counter_next(zu_state_t *s, uint64_t, zu_list_t *a) {
    auto *it = static_cast<zu_value_t *>(a->items[0]);
    auto *i = static_cast<zu_value_t *>(zu_table_get(it->table, "i"));
    // Stores a new number instead of changing i in place, because i is the value being returned.
    // The first call returns 0 and leaves 1 behind.
    zu_table_set(it->table, "i", zu_make_number(s, i->number + 1));
    return i;
}
zu_value_t *counter_end(zu_state_t *s, uint64_t, zu_list_t *a) {
    auto *it = static_cast<zu_value_t *>(a->items[0]);
    auto *i = static_cast<zu_value_t *>(zu_table_get(it->table, "i"));
    // After three calls of counter_next "i" is 3, which is the first value that ends the
    // iteration.
    return i->number >= 3 ? s->one_value : s->zero_value;  // truthiness decides
}

// Builds an empty table whose metatable holds the three protocol functions. The "i" entry does not
// exist until counter_begin runs, so iter must come before iter_next or iter_end.
zu_value_t *counter() {
    zu_state_t *s = state();
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_table_set(meta->table, "__begin", zu_make_builtin_function(s, "b", 1, counter_begin));
    zu_table_set(meta->table, "__next", zu_make_builtin_function(s, "n", 1, counter_next));
    zu_table_set(meta->table, "__end", zu_make_builtin_function(s, "e", 1, counter_end));
    zu_value_t *it = zu_make_table(s, nullptr);
    it->metatable = meta;
    return it;
}

}  // namespace

TEST(Iterators, ProtocolThroughTheBuiltins) {
    zu_state_t *s = state();
    zu_value_t *it = call("iter", {counter()});
    // counter_end returned the number 0 here, but the built-in hands back the boolean singleton,
    // so callers see true or false whatever the protocol function returns.
    EXPECT_EQ(call("iter_end", {it}), s->false_value);
    EXPECT_EQ(call("iter_next", {it}), num(0));
    EXPECT_EQ(call("iter_next", {it}), num(1));
    EXPECT_EQ(call("iter_next", {it}), num(2));
    EXPECT_EQ(call("iter_end", {it}), s->true_value);
    EXPECT_STREQ(thrown([] { call("iter", {num(1)}); }), "cannot iterate number");
}

// Built-in iteration of a list: its elements, then the end.
TEST(Iterators, OverAList) {
    zu_state_t *s = state();
    zu_value_t *it = call("iter", {list({num(1)})});
    EXPECT_EQ(call("iter_end", {it}), s->false_value);
    EXPECT_EQ(call("iter_next", {it}), num(1));
    EXPECT_EQ(call("iter_end", {it}), s->true_value);
}

TEST(Iterators, NonIteratorsAreRefused) {
    // A list can be iterated, yet it is not an iterator itself: it has to go through iter first.
    // The table has no metatable and so offers no protocol functions.
    for (zu_value_t *v : {list({num(1)}), num(1), zu_make_table(state(), nullptr)}) {
        std::string type = _zu_type(state(), v);
        std::string message = "expected first argument to be an iterator, but got: " + type;
        EXPECT_STREQ(thrown([&] { call("iter_next", {v}); }), message.c_str());
        EXPECT_STREQ(thrown([&] { call("iter_end", {v}); }), message.c_str());
    }
}

TEST(References, DerefAndRefSet) {
    zu_state_t *s = state();
    zu_new_scope(s);
    zu_decl(s, "referenced", num(4));
    zu_value_t *r = zu_make_ref(s, "referenced");
    EXPECT_EQ(call("deref", {r}), num(4));
    // ref_set returns the value it replaces, here 4, while the new value 5 is written through to
    // the variable.
    EXPECT_EQ(call("ref_set", {r, num(5)}), num(4));
    EXPECT_EQ(zu_get(s, "referenced"), num(5));
    zu_old_scope(s);
    // The scope that declared the variable is closed, yet the reference still reads 5: it holds on
    // to the variable and does not look the name up again.
    EXPECT_EQ(call("deref", {r}), num(5));
    zu_value_t *t = zu_make_table(s, nullptr);
    EXPECT_STREQ(thrown([&] { call("deref", {t}); }),
                 "expected first argument to be: reference, but got: table");
    EXPECT_STREQ(thrown([&] { call("ref_set", {str("referenced"), num(1)}); }),
                 "expected first argument to be: reference, but got: string");
    zu_decl_const(s, "fixed_ref_target", num(1));
    // Making a reference to a constant is allowed; only the write through it is refused.
    zu_value_t *c = zu_make_ref(s, "fixed_ref_target");
    EXPECT_STREQ(thrown([&] { call("ref_set", {c, num(2)}); }),
                 "redeclaration of constant symbol (by reference): 'fixed_ref_target'");
}
