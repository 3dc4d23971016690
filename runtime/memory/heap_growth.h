// How far the collected heap grows each time it must.
#pragma once

namespace zu_heap {

// Installs the collection callback that lets each collection's allowance be
// computed with the runtime's free-space divisor (see heap_growth.cpp);
// once, after the collector starts, unless GC_FREE_SPACE_DIVISOR is set.
void watch_growth();

// Called at the first safe point after each collection (finalizer.cpp):
// fixes the allowance of the cycle that began, then makes the heap grow in
// small steps until the next collection.
void after_collection();

}  // namespace zu_heap
