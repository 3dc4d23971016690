// The frames and call records a deep recursion leaves in its state's pools:
// kept for the next descent, and given back once collections show that the
// program no longer goes that deep.
#include "fixture.h"

#include <gc/gc.h>
#include <gc/gc_mark.h>

namespace {

using zu_test::num;
using zu_test::state;

zu_value_t *g_descend = nullptr;

// Calls itself until its argument reaches 0.
zu_value_t *descend(zu_state_t *s, uint64_t argc, zu_list_t *args) {
    double n = argc > 0 ? static_cast<zu_value_t *>(args->items[0])->number : 0;
    if (n > 0) zu_call(s, g_descend, zu_test::args({num(n - 1)}));
    return s->nil_value;
}

void GC_CALLBACK add_bytes(void *, size_t bytes, void *total) { *static_cast<size_t *>(total) += bytes; }

void *count_reachable(void *total) {
    GC_enumerate_reachable_objects_inner(add_bytes, total);
    return nullptr;
}

// The bytes a full collection finds reachable.
size_t live_bytes() {
    GC_gcollect();
    size_t total = 0;
    GC_call_with_alloc_lock(count_reachable, &total);
    return total;
}

TEST(DeepFrames, ADeepRecursionKeepsItsFramesUntilCollectionsFindThemIdle) {
    zu_state_t *s = state();
    s->max_depth = 20000;
    g_descend = zu_make_function(s, "descend", 1, descend, nullptr);
    GC_add_roots(&g_descend, &g_descend + 1);
    for (int i = 0; i < 200; i++) zu_call(s, g_descend, zu_test::args({num(1)}));
    size_t before = live_bytes();

    // Two descents 5,000 calls deep: the second finds the first one's frames.
    zu_call(s, g_descend, zu_test::args({num(5000)}));
    zu_call(s, g_descend, zu_test::args({num(5000)}));
    size_t deep = live_bytes();
    EXPECT_GT(deep, before + 5000 * 300) << "the pools keep a frame for every level";

    // Shallow calls across two collections: the records below every keep
    // go back to the collector.
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 200; i++) zu_call(s, g_descend, zu_test::args({num(1)}));
        GC_gcollect();
    }
    zu_call(s, g_descend, zu_test::args({num(1)}));
    size_t after = live_bytes();
    EXPECT_LT(after, before + 256 * 1024) << "before " << before << ", deep " << deep << ", after " << after;
}

}  // namespace
