// Value constructors and the values they share.
#include "fixture.h"

#include <gc/gc_inline.h>
#include <gc/gc_mark.h>

#include <math.h>
#include <string.h>

#include <utility>

namespace {

using zu_test::state;

TEST(Values, NumbersShareTheCacheAndTheSpecialValues) {
    zu_state_t *s = state();
    EXPECT_EQ(zu_make_number(s, 0.0), s->zero_value);
    EXPECT_EQ(zu_make_number(s, -0.0), s->zero_value);
    EXPECT_EQ(zu_make_number(s, 1), s->one_value);
    EXPECT_EQ(zu_make_number(s, 255), s->small_numbers[8 + 255]);
    EXPECT_EQ(zu_make_number(s, -8), s->small_numbers[7]);
    EXPECT_EQ(zu_make_number(s, -1), s->small_numbers[0]);
    EXPECT_EQ(zu_make_number(s, NAN), s->nan_value);
    EXPECT_EQ(zu_make_number(s, -NAN), s->nan_value);
    EXPECT_EQ(zu_make_number(s, INFINITY), s->inf_value);
    EXPECT_EQ(zu_make_number(s, -INFINITY), s->neg_inf_value);
    for (int n = -8; n <= 255; n++) {
        zu_value_t *shared = zu_make_number(s, n);
        EXPECT_EQ(shared, s->small_numbers[n >= 0 ? n + 8 : -n - 1]) << n;
        EXPECT_EQ(shared->number, n);
    }
    for (double x : {256.0, -9.0, 0.5, -0.5, 255.5, -7.5, -8.5, 1e-300, 1e300, -1e300}) {
        zu_value_t *a = zu_make_number(s, x), *b = zu_make_number(s, x);
        EXPECT_NE(a, b) << x;
        EXPECT_EQ(a->number, x);
    }
}

TEST(Values, ShortStringsAreInternedLongOnesAreNot) {
    zu_state_t *s = state();
    EXPECT_EQ(zu_make_string(s, const_cast<char *>("")), s->empty_string);
    char a24[] = "abcdefghijklmnopqrstuvwx", b24[] = "abcdefghijklmnopqrstuvwx";
    zu_value_t *first = zu_make_string(s, a24);
    zu_value_t *second = zu_make_string(s, b24);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->string, a24);
    char a25[] = "abcdefghijklmnopqrstuvwxy", b25[] = "abcdefghijklmnopqrstuvwxy";
    EXPECT_NE(zu_make_string(s, a25), zu_make_string(s, b25));
    // One-byte strings 1..254 exist from start-up; 255 is interned on first use.
    char capital_a[] = "A";
    zu_value_t *pre = zu_make_string(s, capital_a);
    EXPECT_NE(pre->string, capital_a);
    char high[] = "\xff", high2[] = "\xff";
    zu_value_t *made = zu_make_string(s, high);
    EXPECT_EQ(made->string, high);
    EXPECT_EQ(zu_make_string(s, high2), made);
}

TEST(Values, CharsAreNeverInterned) {
    zu_state_t *s = state();
    zu_value_t *a = zu_make_char(s, 97), *b = zu_make_char(s, 97);
    EXPECT_NE(a, b);
    EXPECT_NE(a, zu_make_string(s, const_cast<char *>("a")));
    EXPECT_STREQ(a->string, "a");
    zu_value_t *nul = zu_make_char(s, 0);
    EXPECT_NE(nul, s->empty_string);
    EXPECT_STREQ(nul->string, "");
    EXPECT_STREQ(zu_make_char(s, 256 + 66)->string, "B");
}

TEST(Values, EmptyBytesAndTuplesAreTheConstants) {
    zu_state_t *s = state();
    EXPECT_EQ(zu_make_bytes(s, const_cast<char *>("xy"), 0), s->empty_bytes);
    EXPECT_EQ(zu_make_bytes(s, nullptr, 5), s->empty_bytes);
    zu_value_t *b = zu_make_bytes(s, const_cast<char *>("a\0b"), 3);
    EXPECT_EQ(b->bytes->length, 3u);
    EXPECT_EQ(zu_make_tuple(s, nullptr), s->empty_tuple);
    EXPECT_EQ(zu_make_tuple(s, zu_list_make()), s->empty_tuple);
    zu_value_t *t = zu_test::tuple({s->one_value});
    EXPECT_EQ(t->lock, nullptr);
}

TEST(Values, ContainersCarryLocksAndTablesStartWithoutMetatable) {
    zu_state_t *s = state();
    zu_value_t *l = zu_make_list(s, nullptr), *t = zu_make_table(s, nullptr);
    EXPECT_NE(l->lock, nullptr);
    EXPECT_NE(t->lock, nullptr);
    EXPECT_EQ(l->list->count, 0u);
    EXPECT_EQ(t->metatable, s->nil_value);
    zu_list_t *given = zu_list_make();
    EXPECT_EQ(zu_make_list(s, given)->list, given);
}

TEST(Values, FileModesKeepAtMostFourBytes) {
    zu_state_t *s = state();
    zu_value_t *f = zu_make_file(s, stdout, "r+");
    EXPECT_EQ(memcmp(f->mode, "r+\0\0", 4), 0);
    EXPECT_EQ(f->is_open, 1);
    zu_value_t *g = zu_make_file(s, stdout, "abcde");
    EXPECT_EQ(memcmp(g->mode, "abcd", 4), 0);
}

TEST(Values, FunctionsAndData) {
    zu_state_t *s = state();
    auto body = [](zu_state_t *st, uint64_t, zu_list_t *) { return st->nil_value; };
    zu_value_t *f = zu_make_function(s, "f", 2, body, nullptr);
    EXPECT_EQ(f->is_builtin, 0);
    EXPECT_EQ(f->receiver, nullptr);
    EXPECT_EQ(f->argc, 2u);
    zu_value_t *b = zu_make_builtin_function(s, "b", 1, body);
    EXPECT_EQ(b->is_builtin, 1);
    EXPECT_EQ(b->env, nullptr);
    zu_value_t *d = zu_make_data(s, -3, 0xffffffffffffffffull);
    EXPECT_EQ(d->tag, -3);
    EXPECT_EQ(d->data, 0xffffffffffffffffull);
}

TEST(State, StartUpFacts) {
    zu_state_t *s = state();
    EXPECT_EQ(s->max_depth, 1000u);
    EXPECT_EQ(s->scopes->count, 1u);
    EXPECT_EQ(s->traps->count, 0u);
    EXPECT_EQ(s->call_stack->count, 0u);
    EXPECT_EQ(zu_get(s, "NAN"), s->nan_value);
    EXPECT_EQ(zu_get(s, "STDOUT"), s->stdout_file);
    EXPECT_STREQ(zu_get(s, "__RIRERED")->string, "rirered v01 Jan 26 2026");
    EXPECT_STREQ(RIRERED_INFO, "rirered v01 Jan 26 2026");
    EXPECT_TRUE(zu_thread_main(s));
    EXPECT_EQ(memcmp(s->stdin_file->mode, "r\0\0\0", 4), 0);
    EXPECT_STREQ(zu_test::thrown([&] { zu_decl(s, "NAN", s->one_value); }),
                 "redeclaration of constant symbol: 'NAN'");
    EXPECT_TRUE(isnan(s->nan_value->number));
}

TEST(State, TypeNamesTable) {
    const char *expected[13] = {"nil",   "boolean",  "number", "string",    "bytes",
                                "file",  "list",     "tuple",  "table",     "function",
                                "data",  "reference", "object"};
    for (int i = 0; i < 13; i++) EXPECT_STREQ(zu_type_names[i], expected[i]);
}

}  // namespace

#include <gc.h>

#include <string>

namespace {

using zu_test::state;

// A fresh string that nothing else keeps alive: if the collector missed
// the slot holding it, its memory would be reused by the churn below.
zu_value_t *fresh(int n, int i) {
    std::string text = "item " + std::to_string(i) + " of " + std::to_string(n) + ", long enough to be fresh";
    return zu_make_string_copy(state(), text.c_str());
}

bool holds_fresh(zu_value_t *list, int n, uint64_t first, uint64_t count) {
    for (uint64_t i = 0; i < count; i++) {
        auto *v = static_cast<zu_value_t *>(list->list->items[first + i]);
        std::string want = "item " + std::to_string(first + i) + " of " + std::to_string(n) + ", long enough to be fresh";
        if (v->type != ZU_STRING || want != v->string) return false;
    }
    return true;
}

// A list value made in one block with its items (as list literals are)
// behaves as a list value over a separately made list: the same rendering
// and equality, every inline slot (the last included) kept alive by the
// collector, growth out of the block that leaves its neighbours alone,
// elements kept through growth, shrinking,
// emptying and copying, and a real mutex a host may lock.
TEST(Values, ListsMadeInOneBlockBehaveAsListsOverAList) {
    zu_state_t *s = state();
    for (int n : {0, 1, 2, 3, 4, 5, 9}) {
        zu_value_t *one = zu_make_list_n(s, static_cast<uint64_t>(n));
        zu_value_t *over = zu_make_list(s, zu_list_make_n(static_cast<uint64_t>(n)));
        ASSERT_EQ(one->list->count, static_cast<uint64_t>(n));
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(one->list->items[i], nullptr) << n;
            one->list->items[i] = fresh(n, i);
            over->list->items[i] = one->list->items[i];
        }
        GC_gcollect();
        for (int i = 0; i < 3000; i++) zu_make_string_copy(s, "churn churn churn churn churn churn churn");
        ASSERT_TRUE(holds_fresh(one, n, 0, static_cast<uint64_t>(n))) << n;
        EXPECT_STREQ(zu_test::repr(one), zu_test::repr(over)) << n;
        EXPECT_TRUE(_zu_equals(s, one, over)) << n;

        ASSERT_EQ(pthread_mutex_trylock(one->lock), 0) << n;
        EXPECT_EQ(pthread_mutex_unlock(one->lock), 0) << n;

        // Its neighbours in the heap stay whole while it grows out of its block.
        zu_value_t *next = zu_make_list_n(s, static_cast<uint64_t>(n));
        zu_value_t *grown = zu_make_list_n(s, static_cast<uint64_t>(n));
        zu_value_t *last = zu_make_list_n(s, static_cast<uint64_t>(n));
        for (zu_value_t *l : {next, grown, last})
            for (int i = 0; i < n; i++) l->list->items[i] = one->list->items[i];
        for (int i = 0; i < 20; i++) zu_list_push(grown->list, s->nil_value);
        EXPECT_STREQ(zu_test::repr(next), zu_test::repr(over)) << n;
        EXPECT_STREQ(zu_test::repr(last), zu_test::repr(over)) << n;

        for (int i = n; i < n + 20; i++) zu_list_push(one->list, fresh(n, i));
        GC_gcollect();
        for (int i = 0; i < 3000; i++) zu_make_string_copy(s, "churn churn churn churn churn churn churn");
        ASSERT_TRUE(holds_fresh(one, n, 0, static_cast<uint64_t>(n + 20))) << n;
        zu_list_resize(one->list, 1);
        EXPECT_TRUE(holds_fresh(one, n, 0, 1)) << n;
        zu_value_t *copy = zu_make_list(s, zu_list_copy(one->list));
        EXPECT_TRUE(_zu_equals(s, one, copy)) << n;
        zu_list_resize(one->list, 0);
        EXPECT_EQ(one->list->items, nullptr) << n;
        zu_list_push(one->list, s->one_value);
        EXPECT_STREQ(zu_test::repr(one), "[1]") << n;
    }
}

// Records whose size is a whole number of 16-byte granules get a block of
// just that size (no extra granule).
TEST(Values, RecordsOfWholeGranulesTakeNoExtraGranule) {
    zu_state_t *s = state();
    struct {
        const char *what;
        zu_value_t *value;
        size_t block;
    } cases[] = {
        {"list value over a list", zu_make_list(s, zu_list_make()), 64},
        {"empty list", zu_make_list_n(s, 0), 80},
        {"list of two items", zu_make_list_n(s, 2), 96},
        {"list of four items", zu_make_list_n(s, 4), 112},
        {"string of 7 bytes", zu_make_string_copy(s, "k199999"), 32},
        {"string of 23 bytes", zu_make_string_copy(s, "abcdefghijklmnopqrstuvw"), 48},
        {"string of 39 bytes", zu_make_string_copy(s, "abcdefghijklmnopqrstuvwxyzabcdefghijklm"), 64},
    };
    for (auto &c : cases) EXPECT_EQ(GC_size(GC_base(c.value)), c.block) << c.what;
}

// Blocks handed out in batches are never handed out twice: thousands of
// two-item lists (many batches), each holding two fresh strings, keep
// their own items through collections, and lists made after a collection
// (from the rest of a batch made before it) leave the earlier ones alone.
TEST(Values, ListsOfTwoFromManyBatchesKeepTheirOwnItems) {
    zu_state_t *s = state();
    constexpr int kLists = 3000;
    zu_value_t *all = zu_make_list(s, zu_list_make_n(2 * kLists));
    for (int i = 0; i < 2 * kLists; i++) {
        zu_value_t *pair = zu_make_list_n(s, 2);
        pair->list->items[0] = fresh(i, 0);
        pair->list->items[1] = fresh(i, 1);
        all->list->items[i] = pair;
        if (i == kLists) GC_gcollect();
    }
    GC_gcollect();
    for (int i = 0; i < 3000; i++) zu_make_string_copy(s, "churn churn churn churn churn churn churn");
    for (int i = 0; i < 2 * kLists; i++) {
        auto *pair = static_cast<zu_value_t *>(all->list->items[i]);
        ASSERT_EQ(pair->type, ZU_LIST) << i;
        ASSERT_TRUE(holds_fresh(pair, i, 0, 2)) << i;
    }
}

// The kind and size of the block holding [p].
std::pair<int, size_t> block_of(const void *p) {
    size_t size = 0;
    int kind = GC_get_kind_and_size(GC_base(const_cast<void *>(p)), &size);
    return {kind, size};
}

zu_value_t *idle_worker(zu_state_t *s, uint64_t, zu_list_t *) { return s->true_value; }

// Two numbers that share a block live apart: when only the first or only
// the second of each pair is kept, the kept ones keep their values through
// collections while new numbers are made all around them, also when a host
// hands the other one to zu_free.
TEST(Values, NumbersSharingABlockLiveApart) {
    zu_state_t *s = state();
    constexpr int kPairs = 4000;
    for (int variant = 0; variant < 4; variant++) {
        bool keep_second = variant & 1, free_dropped = variant & 2;
        zu_value_t *kept = zu_make_list(s, zu_list_make());
        for (int i = 0; i < 2 * kPairs; i++) {
            zu_value_t *number = zu_make_number(s, i + 0.5);
            bool second = GC_base(number) != static_cast<void *>(number);
            if (second == keep_second)
                zu_list_push(kept->list, number);
            else if (free_dropped)
                zu_free(number);
        }
        if (keep_second && kept->list->count == 0) GTEST_SKIP() << "numbers share blocks only while one thread runs";
        ASSERT_GE(kept->list->count, static_cast<uint64_t>(kPairs - 1));
        for (int round = 0; round < 3; round++) {
            GC_gcollect();
            for (int i = 0; i < 4 * kPairs; i++) zu_make_number(s, -i - 0.5);
        }
        double previous = -1;
        for (uint64_t k = 0; k < kept->list->count; k++) {
            auto *number = static_cast<zu_value_t *>(kept->list->items[k]);
            ASSERT_EQ(number->type, ZU_NUMBER) << k;
            ASSERT_EQ(number->lock, nullptr) << k;
            ASSERT_GT(number->number, previous) << k;
            ASSERT_EQ(number->number - floor(number->number), 0.5) << k;
            previous = number->number;
        }
    }
}

// zu_realloc of a number record that shares its block, as either half:
// the result holds the record's bytes and room for the size asked, and the
// other half keeps its value while the blocks around are reused.
TEST(Values, ReallocOfANumberSharingABlockLeavesTheOtherHalf) {
    zu_state_t *s = state();
    for (bool grow_second : {false, true}) {
        for (uint64_t size : {16u, 40u, 64u, 200u}) {
            zu_value_t *first = zu_make_number(s, 1.5);
            zu_value_t *second = zu_make_number(s, 2.5);
            if (GC_base(second) != static_cast<void *>(first)) GTEST_SKIP() << "numbers share blocks only while one thread runs";
            zu_value_t *grown = grow_second ? second : first;
            zu_value_t *other = grow_second ? first : second;
            double want = grown->number;
            auto *moved = static_cast<zu_value_t *>(zu_realloc(grown, size));
            ASSERT_GE(GC_size(GC_base(moved)) - (reinterpret_cast<char *>(moved) - static_cast<char *>(GC_base(moved))), size);
            if (size >= 24) {
                EXPECT_EQ(moved->type, ZU_NUMBER) << size;
                EXPECT_EQ(moved->number, want) << size;
            }
            memset(moved, 0x5a, size);
            for (int i = 0; i < 2000; i++) memset(zu_malloc_atomic(48), 0xa5, 48);
            EXPECT_EQ(other->type, ZU_NUMBER) << grow_second << " " << size;
            EXPECT_EQ(other->number, grow_second ? 1.5 : 2.5) << grow_second << " " << size;
        }
    }
}

// Number records and list headers come from the start-up thread's block
// caches until a second thread starts, and from the collector afterwards:
// either way they are the very blocks zu_malloc_atomic and zu_malloc give
// for their size (the same kind, the same room past the end).
TEST(Values, NumbersAndListHeadersTakeTheBlocksTheCollectorWouldGive) {
    zu_state_t *s = state();
    for (bool threads_started : {false, true}) {
        if (threads_started) {
            zu_value_t *idle = zu_make_builtin_function(s, "idle_worker", 0, idle_worker);
            ASSERT_EQ(zu_thread_join(s, zu_thread_create(s, idle, zu_test::args({}))), s->true_value);
        }
        struct {
            const char *what;
            const void *made;
            std::pair<int, size_t> want;
        } cases[] = {
            {"empty list header", zu_list_make(), block_of(zu_malloc(24))},
            {"header of one item", zu_list_make_n(1), block_of(zu_malloc(24))},
            {"header of two items", zu_list_make_n(2), block_of(zu_malloc(32))},
            {"header of five items", zu_list_make_n(5), block_of(zu_malloc(56))},
            {"header of 29 items", zu_list_make_n(29), block_of(zu_malloc(248))},
            {"header of 40 items", zu_list_make_n(40), block_of(zu_malloc(336))},
        };
        for (auto &c : cases) {
            EXPECT_EQ(block_of(c.made), c.want) << c.what << (threads_started ? " after a thread" : "");
            EXPECT_EQ(GC_base(const_cast<void *>(c.made)), c.made) << c.what;
        }
        // A number takes half of a pointer-free 48-byte block while one
        // thread runs, and a block of its own afterwards.
        for (int i = 0; i < 3; i++) {
            zu_value_t *number = zu_make_number(s, 0.25);
            auto *base = static_cast<char *>(GC_base(number));
            if (threads_started) {
                EXPECT_EQ(block_of(number), block_of(zu_malloc_atomic(24)));
                EXPECT_EQ(base, reinterpret_cast<char *>(number));
            } else {
                EXPECT_EQ(block_of(number), std::make_pair(static_cast<int>(GC_I_PTRFREE), size_t{48}));
                EXPECT_TRUE(base == reinterpret_cast<char *>(number) || base + 24 == reinterpret_cast<char *>(number));
            }
        }
        EXPECT_EQ(block_of(zu_list_make_n(1)).first, GC_I_NORMAL);
    }
}

// Numbers and argument-list headers handed out in batches are never handed
// out twice and keep what they hold through collections, the item in a
// header's last slot included; those made after a collection (from the
// rest of a batch made before it) leave the earlier ones alone.
TEST(Values, NumbersAndListHeadersFromManyBatchesKeepTheirContents) {
    zu_state_t *s = state();
    constexpr int kEach = 3000;
    zu_value_t *all = zu_make_list(s, zu_list_make_n(3 * kEach));
    for (int i = 0; i < kEach; i++) {
        all->list->items[3 * i] = zu_make_number(s, i + 0.5);
        zu_list_t *one = zu_list_make_n(1);
        one->items[0] = fresh(i, 0);
        all->list->items[3 * i + 1] = zu_make_list(s, one);
        zu_list_t *three = zu_list_make_n(3);
        three->items[2] = fresh(i, 2);
        all->list->items[3 * i + 2] = zu_make_list(s, three);
        if (i == kEach / 2) GC_gcollect();
    }
    GC_gcollect();
    for (int i = 0; i < 3000; i++) zu_make_number(s, -i - 0.5);
    for (int i = 0; i < 3000; i++) zu_list_make_n(1 + i % 3);
    for (int i = 0; i < kEach; i++) {
        auto *number = static_cast<zu_value_t *>(all->list->items[3 * i]);
        ASSERT_EQ(number->type, ZU_NUMBER) << i;
        ASSERT_EQ(number->number, i + 0.5) << i;
        auto *one = static_cast<zu_value_t *>(all->list->items[3 * i + 1]);
        ASSERT_EQ(one->list->count, 1u) << i;
        ASSERT_TRUE(holds_fresh(one, i, 0, 1)) << i;
        auto *three = static_cast<zu_value_t *>(all->list->items[3 * i + 2]);
        ASSERT_EQ(three->list->count, 3u) << i;
        EXPECT_EQ(three->list->items[0], nullptr) << i;
        EXPECT_EQ(three->list->items[1], nullptr) << i;
        ASSERT_TRUE(holds_fresh(three, i, 2, 1)) << i;
    }
}

// Short strings whose record and text fill their block exactly keep their
// text, terminator included, next to each other.
TEST(Values, StringsFillingTheirBlockKeepTheirText) {
    zu_state_t *s = state();
    for (size_t n : {7u, 23u, 39u, 55u}) {
        std::string want[64];
        zu_value_t *made[64];
        for (int i = 0; i < 64; i++) {
            want[i] = std::string(n - 1, static_cast<char>('a' + i % 26)) + static_cast<char>('0' + i % 10);
            made[i] = zu_make_string_copy(s, want[i].c_str());
        }
        GC_gcollect();
        for (int i = 0; i < 64; i++) {
            ASSERT_EQ(made[i]->text_size, n + 1) << n;
            EXPECT_EQ(std::string(made[i]->string), want[i]) << n << " " << i;
        }
    }
}

constexpr int kPushes = 2000;

zu_value_t *push_worker(zu_state_t *s, uint64_t, zu_list_t *a) {
    auto *l = static_cast<zu_value_t *>(a->items[0]);
    for (int i = 0; i < kPushes; i++) zu_builtin_list_push(s, 2, zu_test::args({l, s->one_value}));
    return s->true_value;
}

// Threads pushing onto a list value made in one block serialise on its
// own mutex: no push is lost while the items move out of the block.
TEST(Values, ListsMadeInOneBlockTakePushesFromThreads) {
    zu_state_t *s = state();
    zu_value_t *l = zu_make_list_n(s, 2);
    l->list->items[0] = s->zero_value;
    l->list->items[1] = s->zero_value;
    zu_value_t *push = zu_make_builtin_function(s, "push_worker", 1, push_worker);
    pthread_t *a = zu_thread_create(s, push, zu_test::args({l}));
    pthread_t *b = zu_thread_create(s, push, zu_test::args({l}));
    EXPECT_EQ(zu_thread_join(s, a), s->true_value);
    EXPECT_EQ(zu_thread_join(s, b), s->true_value);
    ASSERT_EQ(l->list->count, 2u + 2 * kPushes);
    for (uint64_t i = 2; i < l->list->count; i++) ASSERT_EQ(l->list->items[i], s->one_value) << i;
}

}  // namespace
