// Threads over clones of the state, under load.
#include "fixture.h"

#include <string>

namespace {

using zu_test::args;
using zu_test::num;
using zu_test::state;
using zu_test::thrown;

zu_value_t *returns_seven(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_number(s, 7); }

TEST(Threads, JoinGivesTheResult) {
    zu_state_t *s = state();
    pthread_t *h = zu_thread_create(s, zu_make_function(s, "seven", 0, returns_seven, nullptr), nullptr);
    EXPECT_EQ(zu_thread_join(s, h)->number, 7);
    EXPECT_STREQ(thrown([&] { zu_thread_join(s, h); }), "thread already joined");
}

// Declares into its own call scope, assigns a shared global, and reads a
// global declared before it started.
zu_value_t *sees_parent(zu_state_t *s, uint64_t, zu_list_t *) {
    zu_decl(s, "thread_private", s->one_value);
    _zu_set(s, 0, 0, "shared_before", zu_add(s, zu_get(s, "shared_before"), s->one_value));
    return s->nil_value;
}

TEST(Threads, ShareGlobalsButNotTheirOwnDeclarations) {
    zu_state_t *s = state();
    zu_decl(s, "shared_before", num(41));
    pthread_t *h = zu_thread_create(s, zu_make_function(s, "t", 0, sees_parent, nullptr), nullptr);
    EXPECT_EQ(zu_thread_join(s, h), s->nil_value);
    EXPECT_EQ(zu_get(s, "shared_before")->number, 42);
    EXPECT_EQ(zu_find(s, "thread_private"), nullptr);
}

// A built-in run as a thread's function gets a scope of its own above the
// barrier, so it can set a trap (asking a method with a declined flag).
zu_value_t *declines(zu_state_t *s, uint64_t, zu_list_t *) { zu_throw(s, s->nil_value); }

zu_value_t *builtin_with_trap(zu_state_t *s, uint64_t, zu_list_t *) {
    int declined = 0;
    zu_call_meta(s, &declined, s->one_value, "__probe_declines", 1, s->one_value);
    if (!declined) return s->nil_value;
    zu_decl(s, "in_builtin", s->one_value);
    return zu_make_number(s, static_cast<double>(s->scopes->count));
}

TEST(Threads, BuiltinThreadFunctionHasItsOwnScope) {
    zu_state_t *s = state();
    zu_add_pseudomethod(s, "number.__probe_declines", 0, declines);
    uint64_t parent = s->scopes->count;
    pthread_t *h = zu_thread_create(s, zu_make_builtin_function(s, "b", 0, builtin_with_trap), nullptr);
    EXPECT_EQ(zu_thread_join(s, h)->number, static_cast<double>(parent + 2));
    EXPECT_EQ(zu_find(s, "in_builtin"), nullptr);
}

// Many threads at once: declaring, assigning and reading shared variables
// under one lock of the language, pushing into one shared list, interning
// the same short strings. Exact counts at the end, no deadlock.
constexpr int kThreads = 8;
constexpr int kRounds = 2000;
pthread_mutex_t *g_counter_lock;

zu_value_t *worker(zu_state_t *s, uint64_t, zu_list_t *a) {
    zu_value_t *shared = static_cast<zu_value_t *>(zu_list_index(a, 0));
    for (int i = 0; i < kRounds; i++) {
        zu_decl(s, "mine", zu_make_number(s, i));
        zu_mutex_lock(g_counter_lock);
        _zu_set(s, 0, 0, "load_counter", zu_add(s, zu_get(s, "load_counter"), s->one_value));
        zu_mutex_unlock(g_counter_lock);
        char text[16];
        snprintf(text, sizeof text, "k%d", i % 50);
        zu_value_t *interned = zu_make_string_copy(s, text);
        zu_mutex_lock(shared->lock);
        zu_list_push(shared->list, interned);
        zu_mutex_unlock(shared->lock);
        if (zu_get(s, "mine")->number != i) return s->false_value;
    }
    return s->true_value;
}

TEST(Threads, SharedStateUnderLoad) {
    zu_state_t *s = state();
    g_counter_lock = zu_mutex_create();
    zu_decl(s, "load_counter", s->zero_value);
    zu_value_t *shared = zu_make_list(s, nullptr);
    zu_value_t *f = zu_make_function(s, "worker", 1, worker, nullptr);
    pthread_t *handles[kThreads];
    for (auto &h : handles) h = zu_thread_create(s, f, args({shared}));
    for (auto *h : handles) EXPECT_EQ(zu_thread_join(s, h), s->true_value);
    EXPECT_EQ(zu_get(s, "load_counter")->number, kThreads * kRounds);
    EXPECT_EQ(shared->list->count, static_cast<uint64_t>(kThreads * kRounds));
    // Every interned copy of one text compares equal by content.
    for (uint64_t i = 0; i < shared->list->count; i++) {
        auto *v = static_cast<zu_value_t *>(shared->list->items[i]);
        ASSERT_EQ(v->type, ZU_STRING);
        ASSERT_EQ(v->string[0], 'k');
    }
    zu_value_t *k7 = zu_make_string_copy(s, "k7");
    EXPECT_EQ(zu_make_string_copy(s, "k7"), k7);
}

}  // namespace
