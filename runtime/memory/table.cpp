// The string-keyed hash table: open addressing with linear probing over a
// slot array whose capacity is a multiple of 32.
//
// Sizing keeps probes short: after every store at most three quarters of
// the slots of an array below kDenseSlots are occupied (live or deleted),
// seven eighths of a larger one, and a deletion that leaves at most an
// eighth of the slots live shrinks the array (never below 32). Every
// rebuild drops the deleted slots and leaves the table at most half full,
// so stores, lookups and deletions are amortised constant time.
//
// A large table fills further before it grows because its slot array is
// most of its memory and each rebuild holds the old and the new array at
// once: it then takes between 1.14 and 2 slots per entry instead of 1.33 to
// 2, and grows by 1.75 times instead of 1.5, so fewer large arrays are made.
// A probe there passes more slots (on average about 4.5 for a name found
// and 32 for a name absent, at the fullest), but it compares only the
// four-byte tag of each slot it passes, reads a name only on a tag match,
// and the slots it passes lie side by side in memory.
//
// The number of deleted slots is needed for that rule but has no field of
// its own in the public record: the slot array carries one hidden slot past
// its last one, whose `value` holds the count. No routine visits slots at
// or beyond `capacity`, so the hidden slot is never seen as an entry.
// The hidden slot's `name` marks a slot array that lives inside another
// block (the inline array of a small scope): such an array is never
// released, only left behind when the table grows. In an array of a table
// made by zu_table_make it points to the block of the slots' hashes. Its tag (the padding
// after `deleted`) holds the table's flags and its `value` the key filter
// of a table that keeps one; a rebuild carries both over.
#include "memory/table.h"

#include "memory/gc.h"

#include <atomic>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern "C" {
ZU_API uint32_t ZU_HASH_SEED = 0;
}

std::atomic<uint64_t> zu_watched_key_changes{0};

namespace {

constexpr uint64_t kStep = 32;
// The capacity from which an array may fill to seven eighths.
constexpr uint64_t kDenseSlots = 4096;

// The count of deleted slots, kept in the hidden slot's `deleted` field. The
// sizing rule rebuilds long before 2^31 slots are deleted.
int &tombstones(zu_table_t *t) { return t->entries[t->capacity].deleted; }

// A slot array that keeps its hashes points from its hidden slot's `name`
// to a pointer-free block of the low halves of its slots' hashes (the tags
// hold the high halves), so a rebuild places every entry without hashing
// its name again. The block is not scanned by the collector and needs no
// zeroing: only the words of live slots are ever read.
zu_table_entry_t *new_slots(uint64_t capacity, bool keep_hashes) {
    auto *slots = static_cast<zu_table_entry_t *>(zu_calloc(capacity + 1, sizeof(zu_table_entry_t)));
    if (keep_hashes) slots[capacity].name = static_cast<const char *>(zu_malloc_atomic(capacity * sizeof(uint32_t)));
    return slots;
}

const char kInlineMark[] = "inline";

using zu_table_hidden::kFiltered;
using zu_table_hidden::kHashesKept;
using zu_table_hidden::kWatched;
using zu_table_hidden::key_bit;

uint64_t hash_of(const char *name) { return MM86128(name, static_cast<int>(strlen(name)), ZU_HASH_SEED); }

// Every slot written here carries the upper half of its name's hash in the
// four bytes of padding after `deleted`. A probe compares it before the
// name: equal names have equal hashes, so a differing tag rules a slot out
// without reading the stored name's text (a cache miss in a large table).
static_assert(sizeof(zu_table_entry_t) == offsetof(zu_table_entry_t, deleted) + 2 * sizeof(uint32_t),
              "table slots have four bytes of padding after `deleted`");

uint32_t tag_for(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

uint32_t *tag_slot(zu_table_entry_t *e) {
    return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(e) + offsetof(zu_table_entry_t, deleted) +
                                        sizeof(uint32_t));
}

// The flags of the table (table.h: the hidden slot).
uint32_t &flags(zu_table_t *t) { return *zu_table_hidden::flags_of(t->entries, t->capacity); }

// The low halves of the slots' hashes (new_slots).
uint32_t *low_hashes(zu_table_entry_t *slots, uint64_t capacity) {
    return reinterpret_cast<uint32_t *>(const_cast<char *>(slots[capacity].name));
}

// Records the hash of a slot just filled, in an array that keeps them
// (its flags, in the hidden slot, say so).
void keep_hash(zu_table_entry_t *slots, uint64_t capacity, zu_table_entry_t *slot, uint64_t hash) {
    if (*zu_table_hidden::flags_of(slots, capacity) & kHashesKept)
        low_hashes(slots, capacity)[slot - slots] = static_cast<uint32_t>(hash);
}

// The hash of the name in live slot [i]: kept beside the slot, or
// computed from the name in an array that keeps none.
uint64_t hash_at(const zu_table_entry_t *slots, uint64_t capacity, bool kept, uint64_t i) {
    auto *slot = const_cast<zu_table_entry_t *>(&slots[i]);
    if (!kept) return hash_of(slot->name);
    auto *all = const_cast<zu_table_entry_t *>(slots);
    return (static_cast<uint64_t>(*tag_slot(slot)) << 32) | low_hashes(all, capacity)[i];
}

// A new key goes into the key filter of a table that keeps one.
void note_key_added(zu_table_t *t, uint64_t hash) {
    if (flags(t) & kFiltered)
        zu_table_hidden::set_filter(t->entries, t->capacity,
                                    zu_table_hidden::filter_of(t->entries, t->capacity) | key_bit(hash));
}

// A key added to or removed from a watched table moves the count on, so
// that every conclusion drawn from its key set before is seen to be stale.
// It moves before the change, so a reader that saw the old count and then
// the new keys only concludes too little.
void note_key_change(zu_table_t *t) {
    if (flags(t) & kWatched) zu_watched_key_changes.fetch_add(1, std::memory_order_acq_rel);
}

// Names are compared in the slots a probe visits; most differ in their
// first byte, and a key stored under the same pointer needs no comparison.
inline bool same_name(const char *stored, const char *name) {
    return stored == name || (stored[0] == name[0] && strcmp(stored, name) == 0);
}

// Releases a slot array that the table no longer uses, unless it is
// inline, with the block of hashes it keeps.
void release_slots(zu_table_entry_t *slots, uint64_t capacity) {
    if (slots[capacity].name == kInlineMark) return;
    if (*zu_table_hidden::flags_of(slots, capacity) & kHashesKept) zu_free(low_hashes(slots, capacity));
    zu_free(slots);
}

// The smallest capacity (a multiple of 32, at least 32) at which [live]
// entries fill at most half of the slots.
uint64_t capacity_for(uint64_t live) {
    uint64_t want = live * 2;
    uint64_t cap = (want + kStep - 1) / kStep * kStep;
    return cap < kStep ? kStep : cap;
}

// Finds the live slot holding [name] (whose hash is [hash]), or null. The
// probe wraps by comparison: capacities are not powers of two, and a
// division per step would cost more than the rest of the probe.
zu_table_entry_t *find_live_hashed(zu_table_t *t, const char *name, uint64_t hash) {
    uint64_t home = hash % t->capacity;
    uint32_t tag = tag_for(hash);
    uint64_t i = home;
    do {
        zu_table_entry_t *e = &t->entries[i];
        if (e->name == nullptr) return nullptr;
        if (*tag_slot(e) == tag && !e->deleted && same_name(e->name, name)) return e;
        if (++i == t->capacity) i = 0;
    } while (i != home);
    return nullptr;
}

zu_table_entry_t *find_live(zu_table_t *t, const char *name) { return find_live_hashed(t, name, hash_of(name)); }

// Puts an entry into the first empty slot of its probe in an array that
// has no deleted slots and no entry of the same name: where a store would
// put it, without comparing names on the way.
void place_fresh(zu_table_entry_t *slots, uint64_t capacity, const zu_table_entry_t &entry, uint64_t hash) {
    uint64_t i = hash % capacity;
    while (slots[i].name != nullptr)
        if (++i == capacity) i = 0;
    slots[i].name = entry.name;
    slots[i].value = entry.value;
    *tag_slot(&slots[i]) = tag_for(hash);
    keep_hash(slots, capacity, &slots[i], hash);
}

// How many slots ahead a rebuild asks for the text of a name it will hash:
// the names of a large table lie all over the heap, and reading each one
// only when its turn comes would wait for memory at every entry.
constexpr uint64_t kPrefetchAhead = 8;

// Re-inserts every live entry, in old slot order, into a fresh array of
// [capacity] slots (which has room for them all), dropping the deleted ones.
// An array that keeps its hashes hands them on and no name is read.
void rebuild(zu_table_t *t, uint64_t capacity) {
    zu_table_entry_t *old = t->entries;
    uint64_t old_capacity = t->capacity;
    bool kept = (flags(t) & kHashesKept) != 0;
    zu_table_entry_t *fresh = new_slots(capacity, kept);
    *tag_slot(&fresh[capacity]) = flags(t);
    uint64_t filter = 0;
    for (uint64_t i = 0; i < old_capacity; i++) {
        if (!kept && i + kPrefetchAhead < old_capacity && old[i + kPrefetchAhead].name != nullptr)
            __builtin_prefetch(old[i + kPrefetchAhead].name);
        if (old[i].name == nullptr || old[i].deleted) continue;
        uint64_t hash = hash_at(old, old_capacity, kept, i);
        place_fresh(fresh, capacity, old[i], hash);
        filter |= key_bit(hash);
    }
    if (flags(t) & kFiltered) zu_table_hidden::set_filter(fresh, capacity, filter);
    t->entries = fresh;
    t->capacity = capacity;
    tombstones(t) = 0;
    release_slots(old, old_capacity);
}

// Whether one more entry needs a larger array first (so that a store
// leaves at most three quarters of the slots occupied, seven eighths from
// kDenseSlots on; a small inline array may fill up to one empty slot, which
// still ends every probe).
bool needs_room(zu_table_t *table) {
    uint64_t used = table->count + static_cast<uint64_t>(tombstones(table)) + 1;
    uint64_t capacity = table->capacity;
    if (table->entries[capacity].name == kInlineMark) return used >= capacity;
    return capacity < kDenseSlots ? used * 4 > capacity * 3 : used * 8 > capacity * 7;
}

}  // namespace

namespace {

enum class Stored { replaced, into_empty, into_deleted, no_room };

// What a probe for storing a name found: the live slot of the name, or
// else the slot a new entry would take (the first deleted slot met, else
// the empty slot that ended the probe; null when there is neither).
struct Probe {
    zu_table_entry_t *live;
    zu_table_entry_t *target;
    bool into_deleted;
};

Probe probe_for_store(zu_table_entry_t *slots, uint64_t capacity, const char *name, uint64_t hash) {
    uint64_t home = hash % capacity;
    uint64_t i = home;
    zu_table_entry_t *reuse = nullptr;
    zu_table_entry_t *empty = nullptr;
    do {
        zu_table_entry_t *e = &slots[i];
        if (e->name == nullptr) {
            empty = e;
            break;
        }
        if (e->deleted) {
            if (reuse == nullptr) reuse = e;
        } else if (*tag_slot(e) == tag_for(hash) && same_name(e->name, name)) {
            return {e, nullptr, false};
        }
        if (++i == capacity) i = 0;
    } while (i != home);
    return {nullptr, reuse != nullptr ? reuse : empty, reuse != nullptr};
}

// Fills a slot that a probe chose for a new entry in [slots].
void fill_slot(zu_table_entry_t *slots, uint64_t capacity, zu_table_entry_t *target, const char *name,
               void *value, uint64_t hash) {
    target->name = name;
    target->value = value;
    target->deleted = 0;
    *tag_slot(target) = tag_for(hash);
    keep_hash(slots, capacity, target, hash);
}

// Replaces a live entry of the same name (whose value goes to *previous
// when it is given), else fills the slot the probe chose.
Stored store(zu_table_entry_t *slots, uint64_t capacity, const char *name, void *value,
             uint64_t hash, void **previous) {
    Probe found = probe_for_store(slots, capacity, name, hash);
    if (found.live != nullptr) {
        if (previous != nullptr) *previous = found.live->value;
        found.live->value = value;
        return Stored::replaced;
    }
    if (found.target == nullptr) return Stored::no_room;
    fill_slot(slots, capacity, found.target, name, value, hash);
    return found.into_deleted ? Stored::into_deleted : Stored::into_empty;
}

}  // namespace

extern "C" {

void zu_table_entry_set(zu_table_entry_t *slots, const char *name, void *value,
                        uint64_t capacity, uint64_t *count) {
    Stored how = store(slots, capacity, name, value, hash_of(name), nullptr);
    if (count != nullptr && (how == Stored::into_empty || how == Stored::into_deleted)) (*count)++;
}

uint64_t zu_table_hash(const char *name) { return hash_of(name); }

void zu_table_init_inline(zu_table_t *table, zu_table_entry_t *slots, uint64_t capacity) {
    slots[capacity].name = kInlineMark;
    *tag_slot(&slots[capacity]) = 0;
    table->entries = slots;
    table->count = 0;
    table->capacity = capacity;
}

void *zu_table_get_hashed(zu_table_t *table, const char *name, uint64_t hash) {
    if (table->count == 0) return nullptr;
    zu_table_entry_t *e = find_live_hashed(table, name, hash);
    return e == nullptr ? nullptr : e->value;
}

zu_table_entry_t *zu_table_find_hashed(zu_table_t *table, const char *name, uint64_t hash) {
    if (table->count == 0) return nullptr;
    return find_live_hashed(table, name, hash);
}

void zu_table_watch(zu_table_t *table) { flags(table) |= kWatched; }


zu_table_t *zu_table_set_hashed(zu_table_t *table, const char *name, void *value, uint64_t hash) {
    zu_table_exchange_hashed(table, name, value, hash);
    return table;
}

void *zu_table_exchange_hashed(zu_table_t *table, const char *name, void *value, uint64_t hash) {
    // Make room first, so that the store itself keeps to the sizing rule
    // (needs_room).
    if (needs_room(table)) rebuild(table, capacity_for(table->count + 1));
    if (flags(table) & kWatched) {
        // A watched table learns of the new key before it is stored.
        if (find_live_hashed(table, name, hash) == nullptr) note_key_change(table);
    }
    void *previous = nullptr;
    switch (store(table->entries, table->capacity, name, value, hash, &previous)) {
        case Stored::into_deleted:
            tombstones(table)--;
            table->count++;
            note_key_added(table, hash);
            break;
        case Stored::into_empty:
            table->count++;
            note_key_added(table, hash);
            break;
        case Stored::replaced:
        case Stored::no_room:  // unreachable: the sizing rule leaves room
            break;
    }
    return previous;
}

// One probe serves both outcomes; only an absent name makes the array grow
// (as it would for zu_table_set_hashed), after which the probe runs again.
zu_table_entry_t *zu_table_claim_hashed(zu_table_t *table, const char *name, uint64_t hash, int *added) {
    Probe found = probe_for_store(table->entries, table->capacity, name, hash);
    if (found.live != nullptr) {
        *added = 0;
        return found.live;
    }
    if (needs_room(table)) {
        rebuild(table, capacity_for(table->count + 1));
        found = probe_for_store(table->entries, table->capacity, name, hash);
    }
    note_key_change(table);
    if (found.into_deleted) tombstones(table)--;
    fill_slot(table->entries, table->capacity, found.target, name, nullptr, hash);
    table->count++;
    note_key_added(table, hash);
    *added = 1;
    return found.target;
}

int zu_table_delete_hashed(zu_table_t *table, const char *name, uint64_t hash) {
    if (table->count == 0) return 0;
    zu_table_entry_t *e = find_live_hashed(table, name, hash);
    if (e == nullptr) return 0;
    note_key_change(table);
    e->value = nullptr;
    e->deleted = 1;
    table->count--;
    tombstones(table)++;
    if (table->capacity > kStep && table->count * 8 <= table->capacity)
        rebuild(table, capacity_for(table->count));
    return 1;
}

ZU_API zu_table_t *zu_table_make(void) {
    auto *t = static_cast<zu_table_t *>(zu_malloc(sizeof(zu_table_t)));
    t->entries = new_slots(kStep, true);
    t->count = 0;
    t->capacity = kStep;
    flags(t) = kFiltered | kHashesKept;
    return t;
}

ZU_API void *zu_table_get(zu_table_t *table, const char *name) {
    if (table->count == 0) return nullptr;
    zu_table_entry_t *e = find_live(table, name);
    return e == nullptr ? nullptr : e->value;
}

ZU_API int zu_table_has(zu_table_t *table, const char *name) {
    if (table->count == 0) return 0;
    return find_live(table, name) != nullptr;
}

ZU_API zu_table_t *zu_table_set(zu_table_t *table, const char *name, void *value) {
    return zu_table_set_hashed(table, name, value, hash_of(name));
}

ZU_API int zu_table_delete(zu_table_t *table, const char *name) {
    if (table->count == 0) return 0;
    return zu_table_delete_hashed(table, name, hash_of(name));
}

ZU_API zu_list_t *zu_table_keys(zu_table_t *table) {
    zu_list_t *keys = zu_list_make();
    if (table->count == 0) return keys;
    for (uint64_t i = 0; i < table->capacity; i++) {
        zu_table_entry_t *e = &table->entries[i];
        if (e->name != nullptr && !e->deleted) zu_list_push(keys, const_cast<char *>(e->name));
    }
    return keys;
}

ZU_API zu_table_t *zu_table_copy(zu_table_t *table) {
    zu_table_t *copy = zu_table_make();
    for (uint64_t i = 0; i < table->capacity; i++) {
        zu_table_entry_t *e = &table->entries[i];
        if (e->name != nullptr && !e->deleted) zu_table_set(copy, e->name, e->value);
    }
    return copy;
}

}  // extern "C"
