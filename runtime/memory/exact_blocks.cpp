// Blocks of exactly the size asked (see exact_blocks.h).
//
// The collector hands out such blocks only in batches (GC_generic_malloc_many,
// a chain linked through each block's first word). A cache per kind and size
// keeps the rest of the last batch in static data, which the collector
// scans: the chain itself for scanned blocks, each block in a slot for
// pointer-free ones (whose links the collector does not trace). A block
// waiting there is reachable, so no collection takes it back, and its link
// or slot is cleared when it is handed out, so the cache keeps nothing
// alive that a program dropped. Only the start-up
// thread uses the caches, and only while it is the one thread that touches
// values. Each batch's heap block keeps a pin (block_pins.h), so that after
// a collection it is swept for the next batch of its size instead of being
// given back and laid out anew.
#include "memory/exact_blocks.h"

#include "memory/block_pins.h"
#include "memory/gc.h"
#include "memory/locks.h"
#include "memory/stress.h"

#include <gc/gc_inline.h>
#include <gc/gc_mark.h>
#include <stdlib.h>

namespace zu_exact {

chain_cache g_scanned[kClasses];
slot_cache g_atomic[kClasses];
__thread bool t_owner = false;

}  // namespace zu_exact

namespace {

using zu_exact::chain_cache;
using zu_exact::kSlots;
using zu_exact::slot_cache;
using zu_exact::kGranule;

// The kind of the fully traced blocks: a length descriptor that the
// collector extends by the block's size.
int g_kind = -1;

// A new batch of [kind] blocks of [size] bytes for a cache, its heap
// block pinned; null when the collector had none to give.
void *batch(int kind, uint64_t size) {
    void *chain = nullptr;
    GC_generic_malloc_many(size, kind, &chain);
    return zu_pins::pin_batch(chain);
}

// Makes a new batch the content of the empty [c].
bool refill(chain_cache &c, int kind, uint64_t size) {
    c.head = batch(kind, size);
    return c.head != nullptr;
}

// Spreads a new batch over the empty [c]. Each block's link is cleared as
// it enters the cache: a waiting block that still pointed at the next one
// of the batch would keep that block, once handed out, alive through the
// cache, and all that it holds. A batch larger than the cache (never, with
// one marker thread: a batch is then one heap block's free blocks) leaves
// its surplus to the next collection.
bool refill(slot_cache &c, int kind, uint64_t size) {
    void *chain = batch(kind, size);
    // The count stays in a register: the stores through the links could
    // otherwise alias it and reload it for every block.
    uint64_t count = 0;
    while (chain != nullptr && count < kSlots) {
        void *next = *static_cast<void **>(chain);
        *static_cast<void **>(chain) = nullptr;
        c.blocks[count++] = chain;
        chain = next;
    }
    c.count = count;
    return count > 0;
}

// Whether [c] has no block waiting.
bool empty(const chain_cache &c) { return c.head == nullptr; }
bool empty(const slot_cache &c) { return c.count == 0; }

// A block of [size] bytes from [c] once refilled with [kind] blocks, or
// null when the caches may not be used or the collector gave none.
template <typename Cache>
void *refill_and_take(Cache &c, int kind, uint64_t size) {
    if (!zu_exact::usable()) {
        // The caches are done with for good: their blocks go back to the
        // collector like any other.
        if (zu_exact::t_owner && zu_pins::count() > 0) zu_pins::release_all();
        return nullptr;
    }
    if (empty(c) && !refill(c, kind, size)) return nullptr;
    return zu_exact::take(c);
}

}  // namespace

namespace zu_exact {

void init() {
    if (g_kind >= 0) return;
    g_kind = static_cast<int>(GC_new_kind(GC_new_free_list(), GC_DS_LENGTH, 1, 1));
    zu_pins::watch();
    t_owner = true;
}

void *scanned_slowly(uint64_t size) {
    void *block = refill_and_take(g_scanned[size / kGranule - 1], g_kind, size);
    return block != nullptr ? block : zu_malloc(size);
}

void *atomic_slowly(uint64_t size) {
    void *block = refill_and_take(g_atomic[size / kGranule - 1], GC_I_PTRFREE, size);
    return block != nullptr ? block : zu_malloc_atomic(size);
}

void *ordinary_atomic_slowly(uint64_t size) {
    uint64_t granules = ordinary_class(size);
    void *block = refill_and_take(g_atomic[granules - 1], GC_I_PTRFREE, granules * kGranule);
    return block != nullptr ? block : zu_malloc_atomic(size);
}

uint64_t traced_bytes(const void *base) {
    size_t size = 0;
    int kind = GC_get_kind_and_size(base, &size);
    return kind == g_kind ? size : size - sizeof(void *);
}

}  // namespace zu_exact
