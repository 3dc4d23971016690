// The key index of OrderedTable pair lists: from each key to the position
// of its first pair, kept next to the list so that the fast paths of the
// class's methods find a key without scanning.
//
// An index is only used while it is known to describe the list exactly.
// The fast paths keep it in step with their own changes; every other
// change a program can make to a list value (subscript stores, deletions,
// push, insert, pop, in-place sorts, removals and shuffles) reports itself through
// zu_fast_list_written, which marks the list's index stale, and a stale
// index is built again from the list at its next use.
#pragma once

#include <dovi.h>

#include <atomic>
#include <stdint.h>

namespace zu_fast {

// How many lists have an index; while none has, writes skip the report.
extern std::atomic<uint64_t> g_indexed_lists;

// Marks the index of [list] stale, if it has one.
void forget_index(zu_value_t *list);

// The position of the first pair with key [key] in the pair list [data]
// (-1 when there is none), or -2 when the list cannot be indexed: not a
// list of (string, value) tuples, or values shared between threads.
int64_t indexed_position(zu_value_t *data, const char *key);

// The number of pairs of [data], or -1 when it cannot be indexed.
int64_t indexed_count(zu_value_t *data);

// After the fast path of a write appended the pair with key [key] at the
// end of [data], or stored a pair in place of the one at its position
// (which changes no position): keeps the index in step.
void index_appended(zu_value_t *data, zu_value_t *key);

}  // namespace zu_fast

// Reports that the program changed the items of the list value [list].
inline void zu_fast_list_written(zu_value_t *list) {
    if (zu_fast::g_indexed_lists.load(std::memory_order_relaxed) != 0) zu_fast::forget_index(list);
}
