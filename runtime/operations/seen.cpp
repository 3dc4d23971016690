// Seen lists with an identity index.
//
// A rendering or a comparison adds every container it enters to its seen
// list and never removes one; testing membership by walking the list would
// make a structure of n containers cost n^2. The index is an open-addressed
// set of pointers kept at most half full, on the collected heap beside the
// list it mirrors.
#include "operations/internal.h"

#include "memory/gc.h"

namespace {

constexpr uint64_t kFirstSlots = 16;

uint64_t home_of(const void *value, uint64_t capacity) {
    auto bits = reinterpret_cast<uintptr_t>(value);
    return ((bits >> 4) * 0x9E3779B97F4A7C15ull) & (capacity - 1);
}

// Inserts [value] into a slot array of [capacity] (a power of two) that
// has room and does not hold it yet.
void place(void **slots, uint64_t capacity, void *value) {
    uint64_t i = home_of(value, capacity);
    while (slots[i] != nullptr) i = (i + 1) & (capacity - 1);
    slots[i] = value;
}

void grow(zu_ops::seen_set *seen) {
    uint64_t capacity = seen->capacity * 2;
    auto **slots = static_cast<void **>(zu_calloc(capacity, sizeof(void *)));
    for (uint64_t i = 0; i < seen->capacity; i++) {
        if (seen->slots[i] != nullptr) place(slots, capacity, seen->slots[i]);
    }
    seen->slots = slots;
    seen->capacity = capacity;
}

// Indexes [value] without touching the list.
void index_value(zu_ops::seen_set *seen, void *value) {
    if (zu_ops::seen_has(seen, value)) return;
    if ((seen->count + 1) * 2 > seen->capacity) grow(seen);
    place(seen->slots, seen->capacity, value);
    seen->count++;
}

}  // namespace

namespace zu_ops {

seen_set *seen_make(zu_list_t *list) {
    auto *seen = static_cast<seen_set *>(zu_malloc(sizeof(seen_set)));
    seen->list = list;
    seen->capacity = kFirstSlots;
    seen->slots = static_cast<void **>(zu_calloc(kFirstSlots, sizeof(void *)));
    seen->count = 0;
    for (uint64_t i = 0; i < list->count; i++) {
        if (list->items[i] != nullptr) index_value(seen, list->items[i]);
    }
    return seen;
}

bool seen_has(const seen_set *seen, const void *value) {
    uint64_t i = home_of(value, seen->capacity);
    while (seen->slots[i] != nullptr) {
        if (seen->slots[i] == value) return true;
        i = (i + 1) & (seen->capacity - 1);
    }
    return false;
}

void seen_add(seen_set *seen, void *value) {
    zu_list_push(seen->list, value);
    index_value(seen, value);
}

}  // namespace zu_ops
