// The pins of the blocks the block caches keep (see block_pins.h).
//
// The table is open-addressed by block address, at most half full. Each
// slot holds a pin and the number of the collection after which its block
// last gave a batch. At the first use after a collection the pins still
// wanted are moved into the other of two tables, which drops the rest.
#include "memory/block_pins.h"

#include "memory/gc.h"

namespace {

constexpr uint64_t kSlots = 2 * zu_pins::kMaxPins;
constexpr uintptr_t kBlockMask = ~uintptr_t{4096 - 1};

struct table {
    void *pins[kSlots];
    GC_word used[kSlots];
    uint64_t count;
};

// Static data, so that the collector sees the pins.
table g_tables[2];
table *g_table = &g_tables[0];
// The collection the table was last brought up to date for.
GC_word g_seen = 0;

// The first slot to look at for the block holding [object].
uint64_t home(const void *object) {
    uintptr_t block = reinterpret_cast<uintptr_t>(object) >> 12;
    return (block * 0x9E3779B97F4A7C15u) >> 53;  // 11 bits: kSlots == 2048
}

bool same_block(const void *a, const void *b) {
    return (reinterpret_cast<uintptr_t>(a) & kBlockMask) == (reinterpret_cast<uintptr_t>(b) & kBlockMask);
}

// The slot of [object]'s block in [t], or the free slot where it goes.
uint64_t slot_of(const table &t, const void *object) {
    uint64_t i = home(object);
    while (t.pins[i] != nullptr && !same_block(t.pins[i], object)) i = (i + 1) & (kSlots - 1);
    return i;
}

// Moves the pins used since the collection before [now] into the other
// table and clears this one.
void drop_idle(GC_word now) {
    table &from = *g_table;
    table &to = g_table == &g_tables[0] ? g_tables[1] : g_tables[0];
    for (uint64_t i = 0; i < kSlots; i++) {
        void *p = from.pins[i];
        if (p == nullptr) continue;
        from.pins[i] = nullptr;
        if (from.used[i] + 1 < now) continue;
        uint64_t j = slot_of(to, p);
        to.pins[j] = p;
        to.used[j] = from.used[i];
        to.count++;
    }
    from.count = 0;
    g_table = &to;
}

// The table, with the idle pins dropped once per collection.
table &current() {
    GC_word now = GC_get_gc_no();
    if (now != g_seen) {
        g_seen = now;
        if (g_table->count > 0) drop_idle(now);
    }
    return *g_table;
}

}  // namespace

namespace zu_pins {

bool kept(const void *object) {
    table &t = current();
    uint64_t i = slot_of(t, object);
    if (t.pins[i] == nullptr) return false;
    t.used[i] = g_seen;
    return true;
}

bool pin(void *object) {
    table &t = current();
    if (t.count >= kMaxPins) return false;
    uint64_t i = slot_of(t, object);
    t.pins[i] = object;
    t.used[i] = g_seen;
    t.count++;
    return true;
}

void release_all() {
    for (table &t : g_tables) {
        for (void *&p : t.pins) p = nullptr;
        t.count = 0;
    }
}

uint64_t count() { return g_table->count; }

}  // namespace zu_pins
