// Locked snapshots of lists and tables: the one way the value operations
// read a container's elements.
//
// The locking scheme of every operation in this folder: a container's own
// mutex is held only while its element array or slot array is copied (or,
// for single accesses, while one element is read or written), and never
// while anything else runs. Rendering, equality, membership, `+` and the
// conversions then work on the copies. Three properties follow:
//  - no lock is held across a call into user code (an element's __repr,
//    __equals, __type, ...), so a throw from such a method, being a
//    longjmp, can never leave a container locked, and a method that changes
//    the container being rendered or compared finds it unlocked;
//  - no thread ever holds two container locks at once, so two threads
//    comparing or adding the same two containers in opposite orders cannot
//    deadlock, and a structure that contains itself is never locked twice;
//  - each copy is a consistent picture of its container at one moment.
// Copying costs one allocation of the element array per container visited;
// the copies are plain collected memory that the collector reclaims.
#include "operations/internal.h"

#include "memory/gc.h"
#include "memory/value_lock.h"

#include <string.h>

namespace {

// The live slots of [table] copied in slot order; the caller holds the
// owner's lock.
zu_table_entry_t *copy_live_entries_locked(const zu_table_t *table) {
    if (table->count == 0) return nullptr;
    auto *entries =
        static_cast<zu_table_entry_t *>(zu_calloc(table->count, sizeof(zu_table_entry_t)));
    uint64_t n = 0;
    for (uint64_t i = 0; i < table->capacity && n < table->count; i++) {
        const zu_table_entry_t *slot = &table->entries[i];
        if (slot->name == nullptr || slot->deleted) continue;
        entries[n].name = slot->name;
        entries[n].value = slot->value;
        n++;
    }
    return entries;
}

}  // namespace

namespace zu_ops {

zu_list_t *snapshot_list(zu_value_t *list) {
    zu_list_t *copy = zu_list_make();
    zu_locks::lock_value(list);
    uint64_t count = list->list->count;
    if (count > 0) {
        zu_list_resize(copy, count);
        memcpy(copy->items, list->list->items, count * sizeof(void *));
    }
    zu_locks::unlock_value(list);
    return copy;
}

table_snapshot snapshot_table(zu_value_t *table) {
    table_snapshot snap;
    zu_locks::lock_value(table);
    snap.count = table->table->count;
    snap.entries = copy_live_entries_locked(table->table);
    snap.object = table->metatable != nullptr && table->metatable->type == ZU_TABLE;
    zu_locks::unlock_value(table);
    return snap;
}

zu_table_t *snapshot_table_lookup(zu_value_t *table) {
    zu_locks::lock_value(table);
    zu_table_t *copy = zu_table_copy(table->table);
    zu_locks::unlock_value(table);
    return copy;
}

zu_value_t *metatable_of(zu_value_t *value) {
    if (value->type != ZU_TABLE) return nullptr;
    bool held = zu_locks::hold_briefly(value);
    zu_value_t *meta = value->metatable;
    zu_locks::release_briefly(value, held);
    return meta != nullptr && meta->type == ZU_TABLE ? meta : nullptr;
}

}  // namespace zu_ops
