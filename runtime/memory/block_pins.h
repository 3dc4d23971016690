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
// At the start of each collection the pins of blocks that gave no batch
// since the previous one are let go, so that the blocks of a size a program
// stops making go back to the collector at that collection; at most
// kMaxPins blocks are kept at a time. Only the thread that owns the caches
// pins blocks.
#pragma once

#include <stdint.h>

namespace zu_pins {

// The most blocks kept at a time (4 KiB each).
constexpr uint64_t kMaxPins = 1024;

// Installs the collection callback that lets idle pins go; once.
void watch();

// The rest of the batch [chain] (linked through each block's first word)
// once its first block became the pin of its heap block, where that block
// has none yet and the table has room; counts a use of the heap block.
void *pin_batch(void *chain);

// Lets every pin go (once the caches are no longer used).
void release_all();

// The number of pins held.
uint64_t count();

}  // namespace zu_pins
