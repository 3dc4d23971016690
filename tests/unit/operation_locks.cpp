// Container locks under the value operations: a throw from a user method
// leaves nothing locked, user methods run with the containers unlocked (so
// they may change them), x + x works on one container, and threads that
// combine the same containers in opposite orders finish.
#include "operations_support.h"

#include <gc.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <functional>

using namespace zu_test;

namespace {

zu_value_t *boom_equals(zu_state_t *s, uint64_t, zu_list_t *) { zu_throw_format(s, "boom"); }

TEST(OperationLocks, ThrowFromAnElementMethodLeavesContainersUnlocked) {
    zu_state_t *s = state();
    zu_value_t *bad_repr = object({{"__repr", throws_boom}});
    zu_value_t *bad_equals = object({{"__equals", boom_equals}});
    zu_value_t *l = list({num(1), bad_repr});
    zu_value_t *t = table({{"k", bad_repr}});
    zu_value_t *outer = list({l, t});
    EXPECT_STREQ(thrown([&] { repr(outer); }), "boom");
    zu_value_t *left = list({num(1), bad_equals});
    zu_value_t *right = list({num(1), num(2)});
    zu_value_t *tl = table({{"k", bad_equals}});
    zu_value_t *tr = table({{"k", num(2)}});
    EXPECT_STREQ(thrown([&] { _zu_equals(s, left, right); }), "boom");
    EXPECT_STREQ(thrown([&] { _zu_equals(s, tl, tr); }), "boom");
    EXPECT_STREQ(thrown([&] { _zu_in(s, bad_equals, right); }), "boom");
    for (zu_value_t *c : {l, t, outer, left, right, tl, tr}) EXPECT_TRUE(unlocked(c)) << repr(c);
}

// An element whose __repr checks that the list holding it (its entry
// "container") is unlocked, then appends to it.
zu_value_t *repr_appending(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_value_t *self = arg(a, 0);
    auto *container = static_cast<zu_value_t *>(zu_table_get(self->table, "container"));
    if (!unlocked(container)) return zu_make_string_copy(s, "locked");
    zu_index_set(s, 1, container, zu_make_number(s, (double)_zu_length(s, container)),
                 zu_make_number(s, 9));
    return zu_make_string_copy(s, "free");
}

// The same for a table: stores a new entry into the container.
zu_value_t *repr_storing(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_value_t *self = arg(a, 0);
    auto *container = static_cast<zu_value_t *>(zu_table_get(self->table, "container"));
    if (!unlocked(container)) return zu_make_string_copy(s, "locked");
    zu_index_set(s, 1, container, zu_make_string_copy(s, "added"), s->nil_value);
    return zu_make_string_copy(s, "free");
}

TEST(OperationLocks, MethodsMayChangeTheContainerBeingRendered) {
    zu_value_t *probe = object({{"__repr", repr_appending}});
    zu_value_t *l = list({probe});
    zu_table_set(probe->table, "container", l);
    // The rendering shows the list as it was when it was entered.
    EXPECT_STREQ(repr(l), "[free]");
    EXPECT_STREQ(repr(l), "[free, 9]");
    EXPECT_EQ(l->list->count, 3u);
    zu_value_t *probe2 = object({{"__repr", repr_storing}});
    zu_value_t *t = table({{"p", probe2}});
    zu_table_set(probe2->table, "container", t);
    EXPECT_STREQ(repr(t), "{\"p\": free}");
    EXPECT_EQ(t->table->count, 2u);
}

// __equals of an element: both containers it was reached through (entries
// "left" and "right") must be unlocked; it then appends to the left one.
zu_value_t *equals_checking(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_value_t *self = arg(a, 0);
    auto *left = static_cast<zu_value_t *>(zu_table_get(self->table, "left"));
    auto *right = static_cast<zu_value_t *>(zu_table_get(self->table, "right"));
    if (!unlocked(left) || !unlocked(right)) return s->false_value;
    zu_list_push(left->list, s->nil_value);
    return s->true_value;
}

TEST(OperationLocks, EqualsMethodsRunWithBothContainersUnlocked) {
    zu_state_t *s = state();
    zu_value_t *probe = object({{"__equals", equals_checking}});
    zu_value_t *left = list({probe});
    zu_value_t *right = list({num(1)});
    zu_table_set(probe->table, "left", left);
    zu_table_set(probe->table, "right", right);
    EXPECT_EQ(_zu_equals(s, left, right), 1);
    EXPECT_EQ(left->list->count, 2u);
    EXPECT_EQ(_zu_in(s, num(1), zu_make_list(s, args({probe}))), 1);
}

TEST(OperationLocks, AddingAContainerToItself) {
    zu_state_t *s = state();
    zu_value_t *l = list({num(1), str("a")});
    EXPECT_STREQ(repr(zu_add(s, l, l)), "[1, \"a\", 1, \"a\"]");
    zu_value_t *t = table({{"k", num(1)}});
    zu_value_t *merged = zu_add(s, t, t);
    EXPECT_NE(merged, t);
    EXPECT_STREQ(repr(merged), "{\"k\": 1}");
    EXPECT_TRUE(unlocked(l));
    EXPECT_TRUE(unlocked(t));
}

const int kRounds = 400;

// Compares, adds, tests membership in and renders its two arguments, in
// the order given, kRounds times; true when every answer was right.
zu_value_t *combine_worker(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_value_t *x = arg(a, 0);
    zu_value_t *y = arg(a, 1);
    zu_value_t *tx = arg(a, 2);
    zu_value_t *ty = arg(a, 3);
    bool right = true;
    for (int i = 0; i < kRounds; i++) {
        right = right && _zu_equals(s, x, y) && _zu_equals(s, tx, ty);
        right = right && _zu_length(s, zu_add(s, x, y)) == 2 * _zu_length(s, x);
        right = right && _zu_length(s, zu_add(s, tx, ty)) == _zu_length(s, tx);
        right = right && _zu_in(s, y, zu_make_list(s, args({x})));
        right = right && strcmp(_zu_repr(s, zu_list_make(), x, 1), _zu_repr(s, zu_list_make(), y, 1)) == 0;
    }
    return right ? s->true_value : s->false_value;
}

// Two equal structures that reach each other: x holds y's table and y
// holds x's, so every comparison locks containers of both.
TEST(OperationLocks, OppositeOrdersInTwoThreadsDoNotDeadlock) {
    zu_state_t *s = state();
    zu_value_t *tx = table({{"n", num(1)}, {"l", list({num(2), num(3)})}});
    zu_value_t *ty = table({{"n", num(1)}, {"l", list({num(2), num(3)})}});
    zu_value_t *x = list({num(1), ty, list({str("deep"), tx})});
    zu_value_t *y = list({num(1), tx, list({str("deep"), ty})});
    zu_value_t *worker = zu_make_builtin_function(s, "combine_worker", 4, combine_worker);
    pthread_t *forward = zu_thread_create(s, worker, args({x, y, tx, ty}));
    pthread_t *backward = zu_thread_create(s, worker, args({y, x, ty, tx}));
    EXPECT_EQ(zu_thread_join(s, forward), s->true_value);
    EXPECT_EQ(zu_thread_join(s, backward), s->true_value);
    for (zu_value_t *c : {x, y, tx, ty}) EXPECT_TRUE(unlocked(c));
}

// Appends to and removes from its list argument kRounds times.
zu_value_t *mutate_worker(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_value_t *l = arg(a, 0);
    for (int i = 0; i < kRounds; i++) {
        zu_index_set(s, 1, l, zu_make_number(s, (double)_zu_length(s, l)), zu_make_number(s, i));
        zu_del(s, l, s->zero_value);
    }
    return s->true_value;
}

// Renders, compares and copies its list argument while another thread
// changes it; every picture must be whole: four elements, or five while an
// append waits for its removal.
zu_value_t *observe_worker(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_value_t *l = arg(a, 0);
    bool right = true;
    for (int i = 0; i < kRounds; i++) {
        const char *text = _zu_repr(s, zu_list_make(), l, 1);
        right = right && text[0] == '[' && text[strlen(text) - 1] == ']';
        right = right && _zu_equals(s, l, l);
        zu_value_t *copy = zu_add(s, l, list({}));
        uint64_t n = _zu_length(s, copy);
        right = right && (n == 4 || n == 5);
    }
    return right ? s->true_value : s->false_value;
}

TEST(OperationLocks, SnapshotsStayConsistentWhileAnotherThreadChangesTheList) {
    zu_state_t *s = state();
    zu_value_t *l = list({num(1), num(2), num(3), num(4)});
    zu_value_t *mutate = zu_make_builtin_function(s, "mutate_worker", 1, mutate_worker);
    zu_value_t *observe = zu_make_builtin_function(s, "observe_worker", 1, observe_worker);
    pthread_t *writer = zu_thread_create(s, mutate, args({l}));
    pthread_t *reader = zu_thread_create(s, observe, args({l}));
    EXPECT_EQ(zu_thread_join(s, writer), s->true_value);
    EXPECT_EQ(zu_thread_join(s, reader), s->true_value);
    EXPECT_EQ(l->list->count, 4u);
}

}  // namespace

namespace {

constexpr int kFirstItems = 8;
std::atomic<int> g_appended{0};
std::atomic<bool> g_stop_appending{false};

// Appends the numbers kFirstItems, kFirstItems + 1, ... to its list argument
// one at a time until told to stop, so that the item array is replaced (and
// the old one released) again and again, counting each append once it has
// returned.
zu_value_t *append_worker(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_value_t *l = arg(a, 0);
    for (int i = kFirstItems; !g_stop_appending.load(); i++) {
        zu_index_set(s, 1, l, zu_make_number(s, i), zu_make_number(s, i));
        g_appended.fetch_add(1);
    }
    return s->true_value;
}

// Stores the keys "k8", "k9", ... into its table argument until told to
// stop, so that the slot array is rebuilt (and the old one released) again
// and again; counted like append_worker's appends.
zu_value_t *store_worker(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_value_t *t = arg(a, 0);
    for (int i = kFirstItems; !g_stop_appending.load(); i++) {
        char key[32];
        snprintf(key, sizeof key, "k%d", i);
        zu_index_set(s, 1, t, zu_make_string_copy(s, key), zu_make_number(s, i));
        g_appended.fetch_add(1);
    }
    return s->true_value;
}

// True when every live entry of [entries] (of [capacity] slots) maps "kN"
// to N, and [count] of them are live.
bool keys_match(zu_table_entry_t *entries, uint64_t capacity, uint64_t count) {
    uint64_t live = 0;
    for (uint64_t i = 0; i < capacity; i++) {
        if (entries[i].name == nullptr || entries[i].deleted) continue;
        live++;
        auto *v = static_cast<zu_value_t *>(entries[i].value);
        if (entries[i].name[0] != 'k' || atoi(entries[i].name + 1) != static_cast<int>(v->number)) return false;
    }
    return live == count;
}

// True when the first [count] items of [items] are the numbers 0, 1, ...
bool counts_up(void **items, uint64_t count) {
    for (uint64_t i = 0; i < count; i++)
        if (static_cast<zu_value_t *>(items[i])->number != static_cast<double>(i)) return false;
    return true;
}

// Starts [worker] on [container] and, three times while it runs, takes the
// container's lock as a host would, makes garbage, collects and waits a
// moment: [picture] is taken on locking and gives the check that what the
// host sees is still the same when it lets go. Afterwards the worker is
// stopped; the number of its changes that got through is the result.
int hold_while_changed(zu_value_t *container, zu_native_fn worker,
                       const std::function<std::function<bool()>()> &picture) {
    zu_state_t *s = state();
    g_appended = 0;
    g_stop_appending = false;
    pthread_t *writer = zu_thread_create(s, zu_make_builtin_function(s, "worker", 1, worker), args({container}));
    for (int round = 0; round < 3; round++) {
        int before = g_appended.load();
        while (g_appended.load() < before + 3000) sched_yield();
        EXPECT_EQ(pthread_mutex_lock(container->lock), 0);
        std::function<bool()> unchanged = picture();
        int changes = g_appended.load();
        for (int i = 0; i < 2000; i++) zu_make_string_copy(s, "churn churn churn churn churn churn");
        GC_gcollect();
        usleep(2000);
        EXPECT_TRUE(unchanged()) << "round " << round;
        // A change that returned just before the lock was taken may count
        // itself meanwhile; no other gets through.
        EXPECT_LE(g_appended.load(), changes + 1);
        EXPECT_EQ(pthread_mutex_unlock(container->lock), 0);
    }
    g_stop_appending = true;
    EXPECT_EQ(zu_thread_join(s, writer), s->true_value);
    EXPECT_TRUE(unlocked(container));
    return g_appended.load();
}

// A host that holds a list's lock reads its item array while another thread
// keeps appending: the array, its count and its contents stay as they were
// (no append gets through, and no array is released under the host) until
// the host lets go; then every append lands, in order.
TEST(OperationLocks, AHostHoldingAListsLockKeepsItsItemArray) {
    zu_value_t *l = list({});
    for (int i = 0; i < kFirstItems; i++) zu_list_push(l->list, num(i));
    int appended = hold_while_changed(l, append_worker, [l] {
        void **items = l->list->items;
        uint64_t count = l->list->count;
        return std::function<bool()>([=] { return l->list->items == items && l->list->count == count && counts_up(items, count); });
    });
    EXPECT_EQ(l->list->count, static_cast<uint64_t>(kFirstItems + appended));
    EXPECT_TRUE(counts_up(l->list->items, l->list->count));
}

// The same for a table rebuilt by another thread's stores: a host holding
// its lock sees the slot array, the count and the entries unchanged.
TEST(OperationLocks, AHostHoldingATablesLockKeepsItsSlots) {
    zu_state_t *s = state();
    zu_value_t *t = table({});
    for (int i = 0; i < kFirstItems; i++)
        zu_index_set(s, 1, t, zu_make_string_copy(s, ("k" + std::to_string(i)).c_str()), num(i));
    int stored = hold_while_changed(t, store_worker, [t] {
        zu_table_t *table = t->table;
        zu_table_entry_t *entries = table->entries;
        uint64_t count = table->count, capacity = table->capacity;
        return std::function<bool()>([=] {
            return table->entries == entries && table->count == count && table->capacity == capacity &&
                   keys_match(entries, capacity, count);
        });
    });
    EXPECT_EQ(t->table->count, static_cast<uint64_t>(kFirstItems + stored));
    EXPECT_TRUE(keys_match(t->table->entries, t->table->capacity, t->table->count));
}

}  // namespace
