// List and table built-ins, zu_copy_object and the forwarding pseudomethods.
#include "fixture.h"

#ifndef GC_THREADS
#define GC_THREADS
#endif
#include <pthread.h>
#include <gc.h>

#include <thread>

using namespace zu_test;

namespace {

// Looks the built-in up by name and runs it through zu_call, so argument checks and thrown
// messages are tested along with the result.
zu_value_t *call(const char *name, std::initializer_list<zu_value_t *> items) {
    return zu_call(state(), zu_get(state(), name), args(items));
}

zu_value_t *table() { return zu_make_table(state(), nullptr); }

// A fresh list [a, b, c] of the strings a, b and c.
zu_value_t *abc() { return list({str("a"), str("b"), str("c")}); }

// True when the value's lock is free (taken and released again here).
bool unlocked(zu_value_t *v) {
    // A result of 1 means the lock was taken here, so it has to be released again; otherwise the
    // check itself would leave the value locked.
    if (zu_mutex_trylock(v->lock) != 1) return false;
    zu_mutex_unlock(v->lock);
    return true;
}

}  // namespace

TEST(Lists, CopyPushPop) {
    zu_value_t *l = abc();
    zu_value_t *copy = call("list_copy", {l});
    EXPECT_NE(copy, l);
    // The copy needs a lock of its own, since the two lists change independently from now on. Only
    // the items are shared, as the pointer comparison below shows.
    EXPECT_NE(copy->lock, l->lock);
    EXPECT_STREQ(repr(copy), "[\"a\", \"b\", \"c\"]");
    EXPECT_EQ(copy->list->items[0], l->list->items[0]);
    EXPECT_EQ(call("list_push", {l, num(1)}), l);
    // Pushing onto the original must not show in the copy, so the item arrays are separate.
    EXPECT_STREQ(repr(copy), "[\"a\", \"b\", \"c\"]");
    // This compares addresses, not numbers: it holds because num(1) gives the same value object
    // each time.
    EXPECT_EQ(call("list_pop", {l}), num(1));
    zu_value_t *empty = list({});
    EXPECT_STREQ(thrown([&] { call("list_pop", {empty}); }), "pop from empty list");
    // The error is thrown for a list that pop may already have locked, so the lock must be free
    // again afterwards.
    EXPECT_TRUE(unlocked(empty));
}

// With three items, indexes 0 to 3 insert before that position, and 3 appends. Negative ones count
// from the end, so -2 lands at 3 - 2 = 1 and -3 at 0, but -1 appends instead of landing at 2.
// Fractions are cut: 1.9 acts as 1.
TEST(Lists, InsertPositions) {
    struct Case {
        double index;
        const char *expected;
    };
    const Case cases[] = {
        {0, "[\"x\", \"a\", \"b\", \"c\"]"},  {3, "[\"a\", \"b\", \"c\", \"x\"]"},
        {-1, "[\"a\", \"b\", \"c\", \"x\"]"}, {-2, "[\"a\", \"x\", \"b\", \"c\"]"},
        {1.9, "[\"a\", \"x\", \"b\", \"c\"]"}, {-3, "[\"x\", \"a\", \"b\", \"c\"]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        zu_value_t *l = abc();
        EXPECT_EQ(call("list_insert", {l, num(c.index), str("x")}), l);
        EXPECT_STREQ(repr(l), c.expected);
    }
    for (double index : {4.0, -4.0, 1e300}) {
        SCOPED_TRACE(index);
        zu_value_t *l = abc();
        // The index is printed with repr, so the expected text follows the language's own number
        // format even for 1e300.
        std::string message = std::string("list index out of range: ") + repr(num(index));
        EXPECT_STREQ(thrown([&] { call("list_insert", {l, num(index), str("x")}); }),
                     message.c_str());
        // A refused insert leaves the items as they were and the lock free.
        EXPECT_STREQ(repr(l), "[\"a\", \"b\", \"c\"]");
        EXPECT_TRUE(unlocked(l));
    }
    EXPECT_STREQ(thrown([] { call("list_insert", {abc(), state()->nan_value, str("x")}); }),
                 "list index out of range: NAN");
}

TEST(Lists, DeleteReturnsTheList) {
    zu_value_t *l = abc();
    // Here -1 names the last item, unlike in list_insert, where it means the place after it.
    EXPECT_EQ(call("list_delete", {l, num(-1)}), l);
    EXPECT_STREQ(repr(l), "[\"a\", \"b\"]");
    // Two items are left after the first deletion, so 2 is the first index past the end.
    EXPECT_STREQ(thrown([&] { call("list_delete", {l, num(2)}); }), "list index out of range: 2");
    EXPECT_STREQ(repr(l), "[\"a\", \"b\"]");
}

TEST(Lists, TypeChecks) {
    struct Case {
        const char *name;
        std::initializer_list<zu_value_t *> items;
        const char *message;
    };
    zu_value_t *t = table();
    // Arguments are checked from left to right: where both the list and the index are wrong, the
    // message names the first. A tuple does not pass for a list.
    const Case cases[] = {
        {"list_copy", {t}, "expected first argument to be: list, but got: table"},
        {"list_push", {tuple({num(1)}), num(1)},
         "expected first argument to be: list, but got: tuple"},
        {"list_insert", {abc(), str("0"), num(1)},
         "expected second argument to be: number, but got: string"},
        {"list_insert", {str("abc"), str("0"), num(1)},
         "expected first argument to be: list, but got: string"},
        {"list_delete", {abc(), str("0")},
         "expected second argument to be: number, but got: string"},
        {"list_pop", {state()->nil_value}, "expected first argument to be: list, but got: nil"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_STREQ(thrown([&] { call(c.name, c.items); }), c.message);
    }
}

TEST(ListPseudomethods, ForwardWithTheReceiverFirst) {
    zu_state_t *s = state();
    zu_value_t *l = abc();
    zu_value_t *push = zu_get_method(s, l, "push");
    zu_value_t *pop = zu_get_method(s, l, "pop");
    // The method comes back unbound, so the caller passes the receiver itself as the first
    // argument.
    EXPECT_EQ(zu_call(s, push, args({l, num(7)})), l);
    EXPECT_EQ(zu_call(s, pop, args({l})), num(7));
    // Nothing ties pop to the list it was fetched from, so a wrong receiver is caught by the
    // built-in's own type check.
    EXPECT_STREQ(thrown([&] { zu_call(s, pop, args({num(1)})); }),
                 "expected first argument to be: list, but got: number");
}

TEST(Tables, GetReadsOwnEntriesOnly) {
    zu_state_t *s = state();
    zu_value_t *t = table();
    zu_value_t *m = table();
    zu_table_set(m->table, "k", num(9));
    t->metatable = m;
    // The key exists only in the metatable, which table_get does not search: the result is nil, or
    // the default when one is given.
    EXPECT_EQ(call("table_get", {t, str("k")}), s->nil_value);
    EXPECT_EQ(call("table_get", {t, str("k"), num(5)}), num(5));
    // A stored nil counts as present, so the default 5 is not used.
    zu_table_set(t->table, "k", s->nil_value);
    EXPECT_EQ(call("table_get", {t, str("k"), num(5)}), s->nil_value);
    // A number key is turned into its text, so 1 finds the entry "1".
    zu_table_set(t->table, "1", str("one"));
    EXPECT_STREQ(text(call("table_get", {t, num(1)})), "one");
    zu_value_t *get = zu_get_method(s, table(), "get");
    EXPECT_EQ(zu_call(s, get, args({t, str("missing"), num(3)})), num(3));
    EXPECT_STREQ(thrown([] { call("table_get", {list({}), str("k")}); }),
                 "expected first argument to be: table, but got: list");
}

TEST(Tables, DeleteReturnsTheTable) {
    zu_value_t *t = table();
    zu_table_set(t->table, "k", num(1));
    EXPECT_EQ(call("table_delete", {t, str("k")}), t);
    EXPECT_FALSE(zu_table_has(t->table, "k"));
    EXPECT_STREQ(thrown([&] { call("table_delete", {t, str("k")}); }), "no such key: \"k\"");
    // Unlike table_get, deleting does not convert a number key but refuses it.
    EXPECT_STREQ(thrown([&] { call("table_delete", {t, num(1)}); }),
                 "expected second argument to be: string, but got: number");
    EXPECT_STREQ(thrown([] { call("table_delete", {num(1), num(1)}); }),
                 "expected first argument to be: table, but got: number");
}

TEST(CopyObject, NonTablesComeBackUnchanged) {
    zu_value_t *l = abc();
    // The native function hands a non-table back as it is, while the table_copy built-in refuses
    // it.
    EXPECT_EQ(zu_copy_object(state(), l), l);
    EXPECT_EQ(zu_copy_object(state(), state()->nil_value), state()->nil_value);
    EXPECT_STREQ(thrown([&] { call("table_copy", {l}); }),
                 "expected first argument to be: table, but got: list");
}

// The copy gets private metatables, all the way up the chain; the element
// values are shared.
TEST(CopyObject, CopiesTheMetatableChain) {
    zu_state_t *s = state();
    zu_value_t *object = table();
    zu_value_t *klass = table();
    zu_value_t *base = table();
    zu_value_t *shared = list({});
    zu_table_set(object->table, "field", shared);
    zu_table_set(klass->table, "greet", zu_get(s, "print"));
    zu_table_set(base->table, "base_method", zu_get(s, "len"));
    object->metatable = klass;
    klass->metatable = base;

    zu_value_t *copy = call("table_copy", {object});
    EXPECT_NE(copy, object);
    EXPECT_EQ(zu_table_get(copy->table, "field"), shared);
    ASSERT_EQ(copy->metatable->type, static_cast<uint32_t>(ZU_TABLE));
    EXPECT_NE(copy->metatable, klass);
    EXPECT_EQ(zu_table_get(copy->metatable->table, "greet"), zu_get(s, "print"));
    ASSERT_EQ(copy->metatable->metatable->type, static_cast<uint32_t>(ZU_TABLE));
    EXPECT_NE(copy->metatable->metatable, base);
    // The chain ends in nil, as for the original base.
    EXPECT_EQ(copy->metatable->metatable->metatable, s->nil_value);
    // Changing the copied metatable must not reach klass, which proves that the entries are stored
    // apart and not merely reached through another value.
    zu_table_set(copy->metatable->table, "greet", num(1));
    EXPECT_EQ(zu_table_get(klass->table, "greet"), zu_get(s, "print"));
}

// Cycles of metatables terminate; the copy has the same shape.
TEST(CopyObject, MetatableCyclesTerminate) {
    zu_value_t *self = table();
    zu_table_set(self->table, "x", num(1));
    self->metatable = self;
    zu_value_t *copy = zu_copy_object(state(), self);
    EXPECT_NE(copy, self);
    // The copy has to point at itself. Pointing at the original would tie the two together, and
    // copying again at each step would never end.
    EXPECT_EQ(copy->metatable, copy);
    EXPECT_EQ(zu_table_get(copy->table, "x"), num(1));
    EXPECT_TRUE(unlocked(self));

    zu_value_t *a = table();
    zu_value_t *b = table();
    a->metatable = b;
    b->metatable = a;
    zu_value_t *a2 = zu_copy_object(state(), a);
    EXPECT_NE(a2, a);
    EXPECT_NE(a2->metatable, b);
    EXPECT_NE(a2->metatable, a);
    // Two steps lead back to the start: a2 points to a copy of b, and that copy points to a2
    // rather than to a.
    EXPECT_EQ(a2->metatable->metatable, a2);

    // Here the cycle does not contain the table being copied, so a check that only compares
    // against the starting table would not stop.
    zu_value_t *tail = table();
    zu_value_t *loop = table();
    tail->metatable = loop;
    loop->metatable = loop;
    zu_value_t *t2 = zu_copy_object(state(), tail);
    EXPECT_EQ(t2->metatable->metatable, t2->metatable);
    EXPECT_NE(t2->metatable, loop);
}

// Two threads copying A (metatable B) and B (metatable A) at once: with
// nested locks this deadlocks; the copy locks one table at a time.
TEST(CopyObject, OppositeOrdersDoNotDeadlock) {
    zu_value_t *a = table();
    zu_value_t *b = table();
    a->metatable = b;
    b->metatable = a;
    zu_state_t *s = state();
    std::thread other([s, b] {
        // The collector must know this thread's stack before the thread allocates, or it would not
        // see the pointers held there. The thread unregisters itself before it ends.
        GC_stack_base base;
        GC_get_stack_base(&base);
        GC_register_my_thread(&base);
        for (int i = 0; i < 2000; i++) zu_copy_object(s, b);
        GC_unregister_my_thread();
    });
    // Both loops run at the same time, so the two copies meet in opposite lock orders many times.
    for (int i = 0; i < 2000; i++) zu_copy_object(s, a);
    other.join();
    // Reaching this line is the result: a deadlock would hang in a loop or in join.
    SUCCEED();
}
