// The pins of the blocks the block caches keep (see block_pins.h).
//
// The table is open-addressed by heap block (linear probing), at most half
// full. Each slot holds a pin and the collection cycle in which its block
// last gave a batch. At the start of a collection the pins not used in the
// cycle now ending are erased.
//
// The collection callback runs in whichever thread set off the collection.
// The owner thread and the callback take turns at the table through a flag
// that neither waits on: the owner leaves a batch unpinned, and the
// callback leaves the idle pins for the next collection, when the other
// holds it.
#include "memory/block_pins.h"

#include "memory/gc.h"

namespace {

constexpr uint64_t kSlots = 2 * zu_pins::kMaxPins;
constexpr uintptr_t kBlockMask = ~uintptr_t{4096 - 1};

// Static data, so that the collector sees the pins.
void *g_pins[kSlots];
uint32_t g_used[kSlots];
uint64_t g_count = 0;
// The collection cycle now running: one more at the start of each collection.
uint32_t g_cycle = 1;
// Set while the owner thread or the callback works on the table.
int g_busy = 0;

GC_on_collection_event_proc g_previous_event = nullptr;

bool enter() {
    int idle = 0;
    return __atomic_compare_exchange_n(&g_busy, &idle, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

void leave() { __atomic_store_n(&g_busy, 0, __ATOMIC_RELEASE); }

// The first slot to look at for the heap block holding [object]: the
// block's number, scrambled, in 11 bits (kSlots == 2048).
uint64_t home(const void *object) {
    uint64_t block = reinterpret_cast<uintptr_t>(object) >> 12;
    return (block * 0x9E3779B97F4A7C15u) >> 53;
}

bool same_block(const void *a, const void *b) {
    return (reinterpret_cast<uintptr_t>(a) & kBlockMask) == (reinterpret_cast<uintptr_t>(b) & kBlockMask);
}

// The slot of [object]'s heap block, or the free slot where it goes.
uint64_t slot_of(const void *object) {
    uint64_t i = home(object);
    while (g_pins[i] != nullptr && !same_block(g_pins[i], object)) i = (i + 1) & (kSlots - 1);
    return i;
}

// Empties slot [i], moving back the later pins of its run that may sit
// there, so that every pin stays reachable from its first slot.
void erase(uint64_t i) {
    uint64_t j = i;
    for (;;) {
        g_pins[i] = nullptr;
        for (;;) {
            j = (j + 1) & (kSlots - 1);
            if (g_pins[j] == nullptr) return;
            uint64_t k = home(g_pins[j]);
            // A pin whose first slot lies after i, up to j, stays.
            bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!stays) break;
        }
        g_pins[i] = g_pins[j];
        g_used[i] = g_used[j];
        i = j;
    }
}

// Lets go the pins not used in the cycle now ending; the cycle moves on.
// A pin moved back into the slot just emptied is looked at again there.
void drop_idle() {
    for (uint64_t i = 0; i < kSlots && g_count > 0;) {
        if (g_pins[i] != nullptr && g_used[i] != g_cycle) {
            erase(i);
            g_count--;
        } else {
            i++;
        }
    }
    g_cycle++;
}

// At the start of a collection, before anything is marked: the idle
// blocks lose their pins and are freed by this collection when empty.
void GC_CALLBACK on_collection_event(GC_EventType event) {
    if (event == GC_EVENT_START && enter()) {
        drop_idle();
        leave();
    }
    zu_pass_collection_event(g_previous_event, event);
}

}  // namespace

namespace zu_pins {

void watch() {
    static const bool installed = (zu_chain_collection_event(on_collection_event, &g_previous_event), true);
    (void)installed;
}

void *pin_batch(void *chain) {
    if (chain == nullptr || !enter()) return chain;
    uint64_t i = slot_of(chain);
    void *next = *static_cast<void **>(chain);
    if (g_pins[i] != nullptr) {
        g_used[i] = g_cycle;
    } else if (next != nullptr && g_count < zu_pins::kMaxPins) {
        // The pin's link is cleared: it would keep the next block alive
        // after the program dropped it.
        *static_cast<void **>(chain) = nullptr;
        g_pins[i] = chain;
        g_used[i] = g_cycle;
        g_count++;
        chain = next;
    }
    leave();
    return chain;
}

void release_all() {
    if (!enter()) return;
    for (void *&p : g_pins) p = nullptr;
    g_count = 0;
    leave();
}

uint64_t count() { return __atomic_load_n(&g_count, __ATOMIC_RELAXED); }

}  // namespace zu_pins
