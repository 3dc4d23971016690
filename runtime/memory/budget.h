// The largest single block a program may ask for.
#pragma once

#include <stdint.h>

// A quarter of the machine's physical memory. Texts and buffers whose size
// a program chooses (string repetition, reads of unbounded streams) are
// refused beyond it with a clear message: a larger block could only be had
// by overcommitting, and building it (with the collector's own headroom,
// and old and new blocks side by side while it grows) would end in the
// kernel killing the process instead of in a failed allocation.
uint64_t zu_largest_block();
