// Blocks of exactly the size asked, for the records made by the million.
//
// An ordinary allocation gets one byte more than it asks for (so that a
// pointer just past an object never keeps the next one alive), and blocks
// come in whole 16-byte granules: a record whose size is itself a whole
// number of granules takes a granule more than it needs. A two-item list
// value (96 bytes) took 112, a string of seven bytes (32) took 48.
//
// These blocks have no extra byte. Scanned ones come from a kind of their
// own whose every word is traced (the ordinary kind skips the last word,
// which holds the extra byte). A pointer just past such a block points at
// the start of the next block and would keep it alive, so only records
// whose last bytes no loop walks past are made here: a list value ends
// with its mutex, not its items, and a string's block is pointer-free (a
// neighbour kept by it keeps nothing else). A block made here behaves like
// any other: the collector frees it, GC_size and GC_base work on it.
#pragma once

#include "memory/locks.h"
#include "memory/stress.h"

#include <stdint.h>

namespace zu_exact {

// The largest block made this way; larger records gain too little.
constexpr uint64_t kMaxBytes = 256;
constexpr uint64_t kGranule = 16;
constexpr uint64_t kClasses = kMaxBytes / kGranule;

// Whether [size] is made exactly: a whole number of granules, not too large.
constexpr bool fits(uint64_t size) { return size > 0 && size % kGranule == 0 && size <= kMaxBytes; }

// The most blocks one batch gives: a heap block (4 KiB) of the smallest.
constexpr uint64_t kSlots = 4096 / kGranule;

// The scanned blocks of one size waiting to be handed out: the rest of the
// collector's last batch, linked through each block's first word, its head
// in static data so that the collector sees them all (it traces the links).
// A waiting block points only at the next waiting one, never at one handed
// out.
struct chain_cache {
    void *head;
};

// The pointer-free blocks of one size waiting to be handed out. The
// collector does not trace links in pointer-free blocks, so each one is
// held in a slot of its own in static data.
struct slot_cache {
    uint64_t count;
    void *blocks[kSlots];
};

extern chain_cache g_scanned[kClasses] __attribute__((visibility("hidden")));
extern slot_cache g_atomic[kClasses] __attribute__((visibility("hidden")));

// Set in the start-up thread alone: the one that may use the caches.
extern __thread bool t_owner __attribute__((tls_model("initial-exec")));

// Sets up the kind and records the calling thread as the one that may use
// the block caches; called once the collector is running.
void init();

// Whether the calling thread may use the caches. A cache is used only by
// its owner thread and only until a second thread may touch values, so it
// needs no lock.
inline bool usable() { return t_owner && !zu_locks::shared(); }

// The next block of [c], or null when the calling thread may not use the
// caches or [c] is empty. The link is cleared as the block goes: a block
// handed out holds nothing but what the program stores in it.
inline void *take(chain_cache &c) {
    if (!usable() || c.head == nullptr) return nullptr;
    zu_stress_allocation();
    auto *block = static_cast<void **>(c.head);
    c.head = *block;
    *block = nullptr;
    return block;
}

// Likewise; the slot is cleared so that the cache keeps nothing alive that
// the program dropped.
inline void *take(slot_cache &c) {
    if (!usable() || c.count == 0) return nullptr;
    zu_stress_allocation();
    void *block = c.blocks[--c.count];
    c.blocks[c.count] = nullptr;
    return block;
}

void *scanned_slowly(uint64_t size);
void *atomic_slowly(uint64_t size);

// A zero-filled, fully traced block of [size] bytes (fits(size) must
// hold). Until a second thread may touch values, blocks come from a cache
// that the start-up thread alone uses; afterwards, or when the cache cannot
// be refilled, an ordinary block (one granule larger) is the result.
inline void *scanned(uint64_t size) {
    void *block = take(g_scanned[size / kGranule - 1]);
    return block != nullptr ? block : scanned_slowly(size);
}

// A pointer-free block of [size] bytes, not cleared; likewise.
inline void *atomic(uint64_t size) {
    void *block = take(g_atomic[size / kGranule - 1]);
    return block != nullptr ? block : atomic_slowly(size);
}

// The granules of the block zu_malloc(size) gives: the size asked and the
// collector's extra byte, rounded up.
constexpr uint64_t ordinary_class(uint64_t size) { return (size + 1 + kGranule - 1) / kGranule; }

// The block zu_malloc_atomic(size) would give (ordinary_class(size) at
// most kClasses): pointer-free, not cleared, of the collector's size with
// room past the [size] bytes; from a cache while one thread runs. Such
// blocks are the same as those of atomic(), so they share its caches.
void *ordinary_atomic_slowly(uint64_t size);
inline void *ordinary_atomic(uint64_t size) {
    void *block = take(g_atomic[ordinary_class(size) - 1]);
    return block != nullptr ? block : ordinary_atomic_slowly(size);
}

// The bytes at the start of the block at [base] in which the collector
// sees pointers: the whole block when it is one of these, else all but its
// last word (which the extra byte falls in).
uint64_t traced_bytes(const void *base);

}  // namespace zu_exact
