// Records made from heap blocks that are swept and reused for their size
// across collections: what a program holds keeps its contents wherever it
// is held, no block is handed out twice, and what it drops is collected.
#include "fixture.h"

#include <gc/gc.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {

using zu_test::state;

constexpr int kRounds = 6;
constexpr int kEach = 600;

// The records one step makes: a number, a string long enough not to be
// interned, and a two-item list whose items are the other two (a scanned
// block that must keep what it points at).
struct made {
    zu_value_t *number;
    zu_value_t *string;
    zu_value_t *pair;
};

void text_of(int id, char *out, size_t size) { snprintf(out, size, "record %d, long enough to have a block", id); }

made make_records(int id) {
    zu_state_t *s = state();
    char text[64];
    text_of(id, text, sizeof text);
    made m;
    m.number = zu_make_number(s, id + 0.25);
    m.string = zu_make_string_copy(s, text);
    m.pair = zu_make_list_n(s, 2);
    m.pair->list->items[0] = m.number;
    m.pair->list->items[1] = m.string;
    return m;
}

// Whether the records of [id] still hold what they were made with.
bool intact(const made &m, int id) {
    char text[64];
    text_of(id, text, sizeof text);
    return m.number->type == ZU_NUMBER && m.number->number == id + 0.25 && m.string->type == ZU_STRING &&
           strcmp(m.string->string, text) == 0 && m.pair->type == ZU_LIST && m.pair->list->count == 2 &&
           m.pair->list->items[0] == m.number && m.pair->list->items[1] == m.string;
}

// Makes and drops records, so that the blocks of each size fill with
// garbage that the next collection sweeps for reuse.
__attribute__((noinline)) void churn(int count) {
    for (int i = 0; i < count; i++) make_records(-1 - i);
}

// Every record of [all] once; a block handed out twice shows as a repeat.
bool all_distinct(const std::vector<made> &all) {
    std::vector<void *> blocks;
    for (const made &m : all) {
        blocks.push_back(m.number);
        blocks.push_back(m.string);
        blocks.push_back(m.pair);
    }
    std::sort(blocks.begin(), blocks.end());
    return std::adjacent_find(blocks.begin(), blocks.end()) == blocks.end();
}

// Records held on the stack and in a list value, made in rounds between
// collections from the blocks the earlier rounds' garbage left, keep their
// contents and never share a block.
TEST(BlockReuse, RecordsMadeBetweenCollectionsKeepTheirContentsOnTheStackAndInValues) {
    zu_state_t *s = state();
    zu_value_t *held = zu_make_list(s, zu_list_make_n(kRounds * kEach));
    made on_stack[kRounds];
    for (int round = 0; round < kRounds; round++) {
        churn(3000);
        GC_gcollect();
        for (int i = 0; i < kEach; i++) {
            made m = make_records(round * kEach + i);
            held->list->items[round * kEach + i] = m.pair;
            if (i == kEach / 2) on_stack[round] = m;
        }
    }
    churn(3000);
    GC_gcollect();
    GC_gcollect();
    churn(3000);
    std::vector<made> all;
    for (int id = 0; id < kRounds * kEach; id++) {
        auto *pair = static_cast<zu_value_t *>(held->list->items[id]);
        ASSERT_EQ(pair->type, ZU_LIST) << id;
        made m = {static_cast<zu_value_t *>(pair->list->items[0]), static_cast<zu_value_t *>(pair->list->items[1]),
                  pair};
        ASSERT_TRUE(intact(m, id)) << id;
        all.push_back(m);
    }
    for (int round = 0; round < kRounds; round++) EXPECT_TRUE(intact(on_stack[round], round * kEach + kEach / 2));
    EXPECT_TRUE(all_distinct(all));
}

// Makes [count] records and links each of them to a slot of [links] that
// the collector clears once it is unreachable. The records are not kept.
__attribute__((noinline)) void make_linked(int count, void **links) {
    for (int i = 0; i < count; i++) {
        made m = make_records(100000 + i);
        links[3 * i] = m.number;
        links[3 * i + 1] = m.string;
        links[3 * i + 2] = m.pair;
        for (int k = 0; k < 3; k++) GC_general_register_disappearing_link(&links[3 * i + k], links[3 * i + k]);
    }
}

// Overwrites a stretch of stack, so that no stale copy of a pointer from an
// earlier call keeps its object alive.
__attribute__((noinline)) void scrub_stack() {
    volatile char junk[16384];
    memset(const_cast<char *>(junk), 0, sizeof junk);
}

// Dropped records go at the next collection, in every round, although the
// blocks they lie in stay with their size.
TEST(BlockReuse, DroppedRecordsAreCollectedRoundAfterRound) {
    constexpr int kCount = 2000;
    // Pointer-free memory: the links are the only way to see the records.
    auto **links = static_cast<void **>(GC_malloc_atomic(3 * kCount * sizeof(void *)));
    for (int round = 0; round < 3; round++) {
        make_linked(kCount, links);
        scrub_stack();
        GC_gcollect();
        GC_gcollect();
        int collected[3] = {0, 0, 0};
        for (int i = 0; i < 3 * kCount; i++) collected[i % 3] += links[i] == nullptr;
        // Held strongly, none would go; a conservative collector may keep a few.
        for (int k = 0; k < 3; k++) EXPECT_GT(collected[k], kCount * 9 / 10) << "round " << round << " kind " << k;
    }
}

struct worker_input {
    made records[kEach];
    int first;
};

// Holds the records until the worker has taken them onto its stack and
// cleared them here; from then on only the worker's stack holds them.
worker_input *g_input = nullptr;

// Holds records made by the start-up thread on its own stack alone while it
// collects and makes records of its own.
zu_value_t *hold_and_collect(zu_state_t *s, uint64_t, zu_list_t *) {
    made held[kEach];
    for (int i = 0; i < kEach; i++) held[i] = g_input->records[i];
    memset(g_input->records, 0, sizeof g_input->records);
    bool ok = true;
    for (int round = 0; round < 3; round++) {
        churn(2000);
        GC_gcollect();
        for (int i = 0; i < kEach; i++) ok = ok && intact(held[i], g_input->first + i);
    }
    return ok ? s->true_value : s->false_value;
}

// Once a second thread runs, the blocks kept for reuse go back to the
// collector: records from them, held by the other thread's stack alone or
// by the start-up thread, keep their contents through its collections.
TEST(BlockReuse, RecordsFromReusedBlocksSurviveOnceThreadsRun) {
    zu_state_t *s = state();
    churn(3000);
    GC_gcollect();
    zu_value_t *held = zu_make_list(s, zu_list_make_n(kEach));
    for (int i = 0; i < kEach; i++) held->list->items[i] = make_records(i).pair;
    g_input = static_cast<worker_input *>(GC_malloc(sizeof(worker_input)));
    g_input->first = kEach;
    for (int i = 0; i < kEach; i++) g_input->records[i] = make_records(kEach + i);
    zu_value_t *body = zu_make_builtin_function(s, "hold_and_collect", 0, hold_and_collect);
    pthread_t *worker = zu_thread_create(s, body, zu_test::args({}));
    churn(2000);
    EXPECT_EQ(zu_thread_join(s, worker), s->true_value);
    GC_gcollect();
    churn(2000);
    for (int i = 0; i < kEach; i++) {
        auto *pair = static_cast<zu_value_t *>(held->list->items[i]);
        made m = {static_cast<zu_value_t *>(pair->list->items[0]), static_cast<zu_value_t *>(pair->list->items[1]),
                  pair};
        ASSERT_TRUE(intact(m, i)) << i;
    }
}

}  // namespace
