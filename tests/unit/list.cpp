// The pointer list: index rules, refusals and growth.
#include "fixture.h"

#include <string>

namespace {

// Builds a list of single-letter items and renders it as a string of the
// letters, so cases read as "abc" -> "xabc".
struct Letters {
    static char pool[26];
    static zu_list_t *make(const char *letters) {
        zu_list_t *l = zu_list_make();
        for (const char *p = letters; *p; p++) zu_list_push(l, &pool[*p - 'a']);
        return l;
    }
    static std::string show(zu_list_t *l) {
        std::string s;
        for (uint64_t i = 0; i < l->count; i++) s += static_cast<char>('a' + (static_cast<char *>(l->items[i]) - pool));
        return s;
    }
};
char Letters::pool[26];

void *item(char c) { return &Letters::pool[c - 'a']; }

TEST(List, IndexCountsNegativeFromTheEndOnce) {
    zu_list_t *l = Letters::make("abc");
    EXPECT_EQ(zu_list_index(l, -1), item('c'));
    EXPECT_EQ(zu_list_index(l, -3), item('a'));
    EXPECT_EQ(zu_list_index(l, -4), nullptr);
    EXPECT_EQ(zu_list_index(l, 3), nullptr);
    EXPECT_EQ(zu_list_index(zu_list_make(), 0), nullptr);
    EXPECT_EQ(zu_list_index(zu_list_make(), -1), nullptr);
    EXPECT_EQ(zu_list_index(l, INT64_MIN), nullptr);
    EXPECT_EQ(zu_list_index(l, INT64_MAX), nullptr);
    EXPECT_EQ(zu_list_index(nullptr, 0), nullptr);
}

TEST(List, InsertDeleteSetFollowTheirIndexRules) {
    struct Case {
        const char *op, *before;
        int64_t index;
        int result;
        const char *after;
    } cases[] = {
        {"insert", "abc", 0, 1, "xabc"},  {"insert", "abc", 3, 1, "abcx"},
        {"insert", "abc", -1, 1, "abcx"}, {"insert", "abc", -2, 1, "axbc"},
        {"insert", "abc", 4, 0, "abc"},   {"insert", "abc", -5, 0, "abc"},
        {"insert", "", -1, 1, "x"},       {"delete", "a", 0, 1, ""},
        {"delete", "abc", -1, 1, "ab"},   {"delete", "abc", 1, 1, "ac"},
        {"delete", "", 0, 0, ""},         {"delete", "abc", 3, 0, "abc"},
        {"set", "ab", 2, 1, "abx"},       {"set", "ab", -2, 1, "xb"},
        {"set", "ab", 3, 0, "ab"},        {"set", "ab", -3, 0, "ab"},
    };
    for (const Case &c : cases) {
        zu_list_t *l = Letters::make(c.before);
        int got = 0;
        std::string op = c.op;
        if (op == "insert") got = zu_list_insert(l, c.index, item('x'));
        if (op == "delete") got = zu_list_delete(l, c.index);
        if (op == "set") got = zu_list_set(l, c.index, item('x'));
        EXPECT_EQ(got, c.result) << c.op << " " << c.before << " at " << c.index;
        EXPECT_EQ(Letters::show(l), c.after) << c.op << " " << c.before << " at " << c.index;
        if (l->count == 0) {
            EXPECT_EQ(l->items, nullptr);
        }
    }
}

TEST(List, PopResizeCopyAndContains) {
    zu_list_t *empty = zu_list_make();
    EXPECT_EQ(zu_list_pop(empty), nullptr);
    EXPECT_EQ(empty->count, 0u);

    zu_list_t *l = Letters::make("abc");
    zu_list_resize(l, 2);
    EXPECT_EQ(Letters::show(l), "ab");
    zu_list_resize(l, 2);
    EXPECT_EQ(Letters::show(l), "ab");
    EXPECT_EQ(zu_list_pop(l), item('b'));
    zu_list_resize(l, 0);
    EXPECT_EQ(l->items, nullptr);

    zu_list_t *src = Letters::make("ab");
    zu_list_t *copy = zu_list_copy(src);
    zu_list_push(copy, item('c'));
    EXPECT_EQ(Letters::show(src), "ab");
    EXPECT_EQ(Letters::show(copy), "abc");
    EXPECT_EQ(zu_list_copy(zu_list_make())->count, 0u);

    // Identity, not equality: two equal strings are different elements.
    zu_value_t *a = zu_test::str("same text, long enough not to be interned");
    zu_value_t *b = zu_test::str("same text, long enough not to be interned");
    zu_list_t *strings = zu_list_make();
    zu_list_push(strings, a);
    EXPECT_TRUE(zu_list_contains(strings, a));
    EXPECT_FALSE(zu_list_contains(strings, b));
}

// Translated code resizes a list and then stores into `items` directly;
// shrinking and regrowing must not resurrect old elements.
TEST(List, ResizeThenStoreAndRegrowClearsOldSlots) {
    zu_list_t *l = zu_list_make();
    zu_list_resize(l, 3);
    for (int i = 0; i < 3; i++) l->items[i] = item(static_cast<char>('a' + i));
    EXPECT_EQ(Letters::show(l), "abc");
    zu_list_resize(l, 1);
    zu_list_resize(l, 3);
    EXPECT_EQ(l->items[1], nullptr);
    EXPECT_EQ(l->items[2], nullptr);
}

TEST(List, LongRunsOfPushesAndPopsKeepEveryElement) {
    zu_list_t *l = zu_list_make();
    const int n = 200000;
    for (int i = 0; i < n; i++) zu_list_push(l, reinterpret_cast<void *>(static_cast<intptr_t>(i + 1)));
    ASSERT_EQ(l->count, static_cast<uint64_t>(n));
    for (int i = 0; i < n; i += 997) EXPECT_EQ(l->items[i], reinterpret_cast<void *>(static_cast<intptr_t>(i + 1)));
    for (int i = n; i > 0; i--) ASSERT_EQ(zu_list_pop(l), reinterpret_cast<void *>(static_cast<intptr_t>(i)));
    EXPECT_EQ(l->items, nullptr);
}

// A list made at its size in one block behaves as any other list: its
// items start null, and growing, shrinking, emptying and copying it keep
// every element (the first array is never released on its own).
TEST(List, MadeAtItsSizeBehavesAsAnyList) {
    zu_list_t *l = zu_list_make_n(3);
    ASSERT_EQ(l->count, 3u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(l->items[i], nullptr);
    for (int i = 0; i < 3; i++) l->items[i] = item(static_cast<char>('a' + i));
    for (char c = 'd'; c <= 'z'; c++) zu_list_push(l, item(c));
    EXPECT_EQ(Letters::show(l), "abcdefghijklmnopqrstuvwxyz");
    zu_list_resize(l, 2);
    EXPECT_EQ(Letters::show(l), "ab");
    EXPECT_EQ(Letters::show(zu_list_copy(l)), "ab");
    zu_list_resize(l, 0);
    EXPECT_EQ(l->items, nullptr);
    zu_list_push(l, item('q'));
    EXPECT_EQ(Letters::show(l), "q");

    zu_list_t *small = zu_list_make_n(2);
    small->items[0] = item('a');
    small->items[1] = item('b');
    EXPECT_EQ(zu_list_pop(small), item('b'));
    EXPECT_EQ(zu_list_insert(small, 0, item('x')), 1);
    EXPECT_EQ(Letters::show(small), "xa");
    EXPECT_EQ(zu_list_delete(small, 0), 1);
    EXPECT_EQ(zu_list_delete(small, 0), 1);
    EXPECT_EQ(small->items, nullptr);
    zu_list_t *none = zu_list_make_n(0);
    EXPECT_EQ(none->count, 0u);
    EXPECT_EQ(none->items, nullptr);
}

TEST(Locks, TrylockReportsAHeldMutex) {
    pthread_mutex_t *m = zu_mutex_create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(zu_mutex_trylock(m), 1);
    pthread_t other;
    int result = -1;
    auto probe = [](void *arg) -> void * {
        auto *pair = static_cast<std::pair<pthread_mutex_t *, int *> *>(arg);
        *pair->second = zu_mutex_trylock(pair->first);
        return nullptr;
    };
    std::pair<pthread_mutex_t *, int *> arg{m, &result};
    ASSERT_EQ(pthread_create(&other, nullptr, probe, &arg), 0);
    pthread_join(other, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(zu_mutex_unlock(m), 0);
    zu_mutex_destroy(m);
}

}  // namespace

#include <gc.h>

// A fresh list's first item goes into the header's own block; the list
// made last and one made before it (which takes an array of its own) go
// through the same steps alike, and a slot taken again after emptying the
// list starts null.
TEST(List, AFreshListsFirstItemBehavesAsAnyOther) {
    zu_list_t *older = zu_list_make();
    zu_list_t *fresh = zu_list_make();
    for (zu_list_t *l : {fresh, older}) {
        zu_list_resize(l, 1);
        ASSERT_EQ(l->count, 1u);
        EXPECT_EQ(l->items[0], nullptr);
        l->items[0] = item('a');
        zu_list_resize(l, 0);
        EXPECT_EQ(l->items, nullptr);
        zu_list_resize(l, 1);
        EXPECT_EQ(l->items[0], nullptr);
        l->items[0] = item('a');
        zu_list_push(l, item('b'));
        EXPECT_EQ(zu_list_insert(l, 0, item('x')), 1);
        EXPECT_EQ(Letters::show(l), "xab");
        zu_list_resize(l, 1);
        EXPECT_EQ(Letters::show(zu_list_copy(l)), "x");
        zu_list_resize(l, 0);
        zu_list_resize(l, 2);
        EXPECT_EQ(l->items[0], nullptr);
        EXPECT_EQ(l->items[1], nullptr);
    }
}

// A fresh list released with zu_free is forgotten: a block of another kind
// that comes to its address, and starts with an empty list header, keeps
// the word after the header when that list grows.
TEST(List, AFreedFreshListIsForgotten) {
    struct Holder {
        zu_list_t list;
        void *after;
    };
    zu_list_t *freed = zu_list_make();
    zu_free(freed);
    Holder *holder = nullptr;
    for (int i = 0; i < 100000 && holder == nullptr; i++) {
        void *block = zu_malloc(sizeof(Holder));
        if (block == static_cast<void *>(freed)) holder = static_cast<Holder *>(block);
    }
    ASSERT_NE(holder, nullptr) << "the collector did not hand the address out again";
    holder->after = item('z');
    zu_list_resize(&holder->list, 1);
    holder->list.items[0] = item('a');
    EXPECT_EQ(holder->after, item('z'));
    EXPECT_EQ(Letters::show(&holder->list), "a");
}

namespace {

// Elements in every slot of the item array, the last included, keep what
// they point to alive through collections: nothing else refers to these
// strings, and fresh allocations would reuse their memory.
TEST(List, EverySlotIsSeenByTheCollector) {
    zu_state_t *s = zu_test::state();
    for (int n = 1; n <= 40; n++) {
        zu_list_t *l = zu_list_make();
        for (int i = 0; i < n; i++) {
            char text[64];
            snprintf(text, sizeof text, "element %d of %d, long enough to be fresh", i, n);
            zu_list_push(l, zu_make_string_copy(s, text));
        }
        GC_gcollect();
        for (int i = 0; i < 2000; i++) zu_make_string_copy(s, "churn churn churn churn churn churn");
        for (int i = 0; i < n; i++) {
            char text[64];
            snprintf(text, sizeof text, "element %d of %d, long enough to be fresh", i, n);
            auto *v = static_cast<zu_value_t *>(l->items[i]);
            ASSERT_EQ(v->type, ZU_STRING) << n << " " << i;
            ASSERT_STREQ(v->string, text) << n << " " << i;
        }
    }
}

}  // namespace
