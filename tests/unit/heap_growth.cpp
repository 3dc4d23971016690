// The collected heap while a program's live data grows: it grows in small
// steps, and collections stay as far apart as the live size allows.
#include "fixture.h"

#include <gc/gc.h>

namespace {

using zu_test::state;

zu_value_t *g_chain = nullptr;

// A chain of 300,000 two-item lists (about 29 MB, all alive) made one at a
// time, with a safe point after each as a call would have.
TEST(HeapGrowth, AGrowingChainGrowsTheHeapInSmallStepsWithFewCollections) {
    zu_state_t *s = state();
    GC_add_roots(&g_chain, &g_chain + 1);
    g_chain = s->nil_value;
    size_t last = GC_get_heap_size();
    double largest_step = 0;
    GC_word first_collection = GC_get_gc_no();
    GC_word collection = first_collection;
    for (int i = 0; i < 300000; i++) {
        zu_value_t *pair = zu_make_list_n(s, 2);
        pair->list->items[0] = g_chain;
        pair->list->items[1] = s->nil_value;
        g_chain = pair;
        zu_finalize();
        size_t heap = GC_get_heap_size();
        // A collection that found everything alive grows the heap at once
        // by the collector's own step; the steps between collections are
        // the runtime's.
        if (heap != last && GC_get_gc_no() == collection) {
            double step = static_cast<double>(heap - last) / static_cast<double>(last);
            if (step > largest_step) largest_step = step;
        }
        last = heap;
        collection = GC_get_gc_no();
    }
    GC_word collections = GC_get_gc_no() - first_collection;
    // Steps of an eighth of the heap (the collector's own are half of it).
    EXPECT_GT(largest_step, 0.0);
    EXPECT_LT(largest_step, 0.25);
    // Each collection lets the program allocate about what it found alive:
    // three collections from 4 MB to 29 MB (unless the library forces them).
#ifndef RIRERED_GC_STRESS
    EXPECT_LE(collections, 5u);
#else
    (void)collections;
#endif
    g_chain = nullptr;
}

}  // namespace
