// How far the collected heap grows each time it must (see heap_growth.h).
//
// The collector uses one number, the free-space divisor, for two things:
// how much a program may allocate after a collection before the next one
// is due (what that collection found alive, over the divisor), and how much
// the heap grows when an allocation finds no room and no collection is due
// yet (the heap size over the divisor). With the runtime's divisor of 2 the
// heap grew by half at a time, so its size after a stretch of growth --
// a tree being built, a recursion going deep -- overshot what the program
// needed by up to half, and which step the need happened to fall just past
// decided the peak: 13.8 MB of heap for what 9.2 MB held.
//
// The collector computes the allowance once per cycle, at the first moment
// it asks whether a collection is due. So each collection sets the divisor
// back to 2; the first safe point after it has the collector compute the
// allowance at once (GC_collect_a_little, which collects only when one is
// due) and then sets a divisor of 8, so that until the next collection the
// heap grows by an eighth at a time. Collections stay as far apart as
// before; the heap follows the need more closely. A collection that happens
// inside that call leaves the divisor at 2 and its own safe point to come.
#include "memory/heap_growth.h"

#include "memory/gc.h"

#include <stdlib.h>

namespace {

// The divisor of the allowance, and the one of the growth steps.
constexpr GC_word kAllowanceDivisor = 2;
constexpr GC_word kStepDivisor = 8;

GC_on_collection_event_proc g_previous_event = nullptr;
bool g_watching = false;

// Runs with the collector's lock held, at the end of every collection.
void GC_CALLBACK on_collection_event(GC_EventType event) {
    if (event == GC_EVENT_END) GC_set_free_space_divisor(kAllowanceDivisor);
    zu_pass_collection_event(g_previous_event, event);
}

}  // namespace

namespace zu_heap {

void watch_growth() {
    if (getenv("GC_FREE_SPACE_DIVISOR") != nullptr) return;
    static const bool installed = (zu_chain_collection_event(on_collection_event, &g_previous_event), true);
    (void)installed;
    GC_set_free_space_divisor(kAllowanceDivisor);
    g_watching = true;
}

void after_collection() {
    if (!g_watching) return;
    GC_word before = GC_get_gc_no();
    GC_collect_a_little();
    if (GC_get_gc_no() == before) GC_set_free_space_divisor(kStepDivisor);
}

}  // namespace zu_heap
