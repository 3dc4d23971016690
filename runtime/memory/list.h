// Internal view of the pointer lists.
#pragma once

#include <dovi.h>
#include <stdint.h>

namespace zu_lists {

// How many item arrays the list routines have released at once (zu_free)
// since start-up. A caller that remembers the array and room of a list it
// grew itself knows the array is still the one it made while the pointer
// matches and this count has not moved: a released array's address may be
// handed out again for a block of another size.
extern uint64_t g_released_arrays __attribute__((visibility("hidden")));

// How many items [list]'s current array can hold (it asks the collector).
uint64_t capacity(const zu_list_t *list);

inline uint64_t released_arrays() { return __atomic_load_n(&g_released_arrays, __ATOMIC_RELAXED); }

// The list zu_list_make made last (see list.cpp).
extern zu_list_t *g_fresh_list __attribute__((visibility("hidden")));

// Called before [block] is released at once: a fresh list's address may
// then go to a block of another kind.
inline void forget_fresh_list(void *block) {
    if (__atomic_load_n(&g_fresh_list, __ATOMIC_RELAXED) == block)
        __atomic_store_n(&g_fresh_list, static_cast<zu_list_t *>(nullptr), __ATOMIC_RELAXED);
}

}  // namespace zu_lists
