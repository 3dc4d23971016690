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

#include <stdint.h>

namespace zu_exact {

// The largest block made this way; larger records gain too little.
constexpr uint64_t kMaxBytes = 256;
constexpr uint64_t kGranule = 16;

// Whether [size] is made exactly: a whole number of granules, not too large.
constexpr bool fits(uint64_t size) { return size > 0 && size % kGranule == 0 && size <= kMaxBytes; }

// Sets up the kind and records the calling thread as the one that may use
// the block caches; called once the collector is running.
void init();

// A zero-filled, fully traced block of [size] bytes (fits(size) must
// hold). Until a second thread may touch values, blocks come from a cache
// that the start-up thread alone uses; afterwards, or when the cache cannot
// be refilled, an ordinary block (one granule larger) is the result.
void *scanned(uint64_t size);

// A pointer-free block of [size] bytes, not cleared; likewise.
void *atomic(uint64_t size);

// The bytes at the start of the block at [base] in which the collector
// sees pointers: the whole block when it is one of these, else all but its
// last word (which the extra byte falls in).
uint64_t traced_bytes(const void *base);

}  // namespace zu_exact
