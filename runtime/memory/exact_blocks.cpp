// Blocks of exactly the size asked (see exact_blocks.h).
//
// The collector hands out such blocks only in batches (GC_generic_malloc_many,
// a chain linked through each block's first word). A batch is spread over
// a cache per kind and size in static data, which the collector scans: a
// block waiting there is reachable, so no collection takes it back, and the
// slot is cleared when the block is handed out, so the cache keeps nothing
// alive that a program dropped. Only the start-up thread uses the caches,
// and only while it is the one thread that touches values; a batch holds
// at most one heap block (4 KiB) of objects, which the cache can take whole.
#include "memory/exact_blocks.h"

#include "memory/gc.h"
#include "memory/locks.h"
#include "memory/stress.h"

#include <gc/gc_inline.h>
#include <gc/gc_mark.h>
#include <stdlib.h>

namespace zu_exact {

cache g_scanned[kClasses];
cache g_atomic[kClasses];
__thread bool t_owner = false;

}  // namespace zu_exact

namespace {

using zu_exact::cache;
using zu_exact::kGranule;
using zu_exact::kSlots;

// The kind of the fully traced blocks: a length descriptor that the
// collector extends by the block's size.
int g_kind = -1;

// Whether the calling thread may refill and use the caches now.
bool cache_usable() { return zu_exact::t_owner && !zu_locks::shared(); }

// Spreads a new batch of [kind] blocks of [size] bytes over [c]; false
// when the collector had none to give. A batch larger than the cache
// (never, for the sizes made here) leaves its surplus to the collector.
// Each block's link is cleared as it enters the cache: a waiting block
// that still pointed at the next one of the batch would keep that block,
// once handed out, alive through the cache, and all that it holds.
bool refill(cache &c, int kind, uint64_t size) {
    void *chain = nullptr;
    GC_generic_malloc_many(size, kind, &chain);
    // The count stays in a register: the stores through the links could
    // otherwise alias it and reload it for every block.
    uint64_t count = c.count;
    while (chain != nullptr && count < kSlots) {
        void *next = *static_cast<void **>(chain);
        *static_cast<void **>(chain) = nullptr;
        c.blocks[count++] = chain;
        chain = next;
    }
    c.count = count;
    return count > 0;
}

// A block of [size] bytes from [c] once refilled with [kind] blocks, or
// null when the caches may not be used or the collector gave none.
void *refill_and_take(cache &c, int kind, uint64_t size) {
    if (!cache_usable()) return nullptr;
    if (c.count == 0 && !refill(c, kind, size)) return nullptr;
    return zu_exact::take(c);
}

}  // namespace

namespace zu_exact {

void init() {
    if (g_kind >= 0) return;
    g_kind = static_cast<int>(GC_new_kind(GC_new_free_list(), GC_DS_LENGTH, 1, 1));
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
