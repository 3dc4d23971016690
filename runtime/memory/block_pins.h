// Heap blocks that the block caches keep for their size across collections.
//
// A collection gives every heap block without a live object back to the
// collector's lists of free blocks, where it merges with its free
// neighbours into long runs. The next batch of a size then splits one block
// off such a run, searching the free lists of every length on the way, and
// lays out the block's objects anew: most of the cost of a batch. A block
// that still holds one live object stays with its size and kind instead:
// the collector queues it to be swept, and the next batch of that size is
// its free objects, found by the sweep alone.
//
// So a batch's block keeps one of its objects, its pin, in a table in
// static data, where the collector sees it; the pin is never handed out.
// A pin whose block gave no batch since the collection before the last is
// let go, so that the blocks of a size a program stops making go back to
// the collector within two collections; at most kMaxPins blocks are kept
// at a time. Only the thread that owns the caches uses the table.
#pragma once

#include <stdint.h>

namespace zu_pins {

// The most blocks kept at a time (4 KiB each).
constexpr uint64_t kMaxPins = 1024;

// Whether the block holding [object] has a pin; counts a use of the block.
bool kept(const void *object);

// Makes [object] the pin of its block; false when the table is full.
bool pin(void *object);

// Lets every pin go (once the caches are no longer used).
void release_all();

// The number of pins held.
uint64_t count();

}  // namespace zu_pins
