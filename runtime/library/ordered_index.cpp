// The key indexes of OrderedTable pair lists (see ordered_index.h).
//
// The indexes live in a small direct-mapped cache in static data, where
// the collector sees the lists and tables it holds; a list whose slot is
// taken by another simply has no index until its next use builds one. The
// cache is used only while one thread runs (values are not shared yet), so
// nothing else can change a list between a check and its use.
#include "library/ordered_index.h"

#include "memory/locks.h"

#include <string.h>

namespace zu_fast {

std::atomic<uint64_t> g_indexed_lists{0};

}  // namespace zu_fast

namespace {

struct index_slot {
    zu_value_t *data;        // the list value, or null for a free slot
    zu_list_t *list;         // its payload when the index was made
    uint64_t count;          // its length then
    zu_table_t *positions;   // key -> position + 1
    bool stale;
};

constexpr uint64_t kSlots = 32;
index_slot g_slots[kSlots];

index_slot *slot_for(zu_value_t *data) {
    auto bits = reinterpret_cast<uintptr_t>(data);
    return &g_slots[((bits >> 4) ^ (bits >> 10)) & (kSlots - 1)];
}

// Whether every item of [items] is a (string, value) tuple.
bool well_formed(zu_list_t *items) {
    for (uint64_t k = 0; k < items->count; k++) {
        auto *pair = static_cast<zu_value_t *>(items->items[k]);
        if (pair == nullptr || pair->type != ZU_TUPLE || pair->list == nullptr || pair->list->count != 2 ||
            static_cast<zu_value_t *>(pair->list->items[0])->type != ZU_STRING)
            return false;
    }
    return true;
}

const char *key_of(zu_list_t *items, uint64_t k) {
    auto *pair = static_cast<zu_value_t *>(items->items[k]);
    return static_cast<zu_value_t *>(pair->list->items[0])->string;
}

// The slot holding an exact index of [data], made now when there was
// none or it was stale; null when the list cannot be indexed.
index_slot *current(zu_value_t *data) {
    if (data == nullptr || data->type != ZU_LIST || zu_locks::shared()) return nullptr;
    index_slot *slot = slot_for(data);
    zu_list_t *items = data->list;
    if (slot->data == data && !slot->stale && slot->list == items && slot->count == items->count) return slot;
    if (!well_formed(items)) return nullptr;
    zu_table_t *positions = zu_table_make();
    for (uint64_t k = 0; k < items->count; k++) {
        const char *key = key_of(items, k);
        if (zu_table_get(positions, key) == nullptr)
            zu_table_set(positions, key, reinterpret_cast<void *>(static_cast<uintptr_t>(k + 1)));
    }
    if (slot->data == nullptr) zu_fast::g_indexed_lists.fetch_add(1, std::memory_order_relaxed);
    *slot = {data, items, items->count, positions, false};
    return slot;
}

}  // namespace

namespace zu_fast {

void forget_index(zu_value_t *list) {
    // Once values are shared no index is used again (see current).
    if (zu_locks::shared()) return;
    index_slot *slot = slot_for(list);
    if (slot->data == list) slot->stale = true;
}

int64_t indexed_position(zu_value_t *data, const char *key) {
    index_slot *slot = current(data);
    if (slot == nullptr) return -2;
    auto at = reinterpret_cast<uintptr_t>(zu_table_get(slot->positions, key));
    return static_cast<int64_t>(at) - 1;
}

int64_t indexed_count(zu_value_t *data) {
    index_slot *slot = current(data);
    return slot != nullptr ? static_cast<int64_t>(slot->count) : -1;
}

void index_appended(zu_value_t *data, zu_value_t *key) {
    index_slot *slot = slot_for(data);
    if (slot->data != data || slot->stale) return;
    zu_list_t *items = data->list;
    if (items->count == slot->count) return;  // a pair stored in place
    if (slot->list != items || items->count != slot->count + 1 || zu_table_get(slot->positions, key->string) != nullptr) {
        slot->stale = true;
        return;
    }
    zu_table_set(slot->positions, key->string, reinterpret_cast<void *>(static_cast<uintptr_t>(items->count)));
    slot->count = items->count;
}

}  // namespace zu_fast
