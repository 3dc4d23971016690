// Internal routines of the string-keyed hash table.
#pragma once

#include <dovi.h>

#include <atomic>
#include <stddef.h>
#include <stdint.h>

// Moves on whenever a key is added to or removed from a watched table
// (zu_table_watch): caches that concluded "this table has no such key"
// keep the count they saw and trust the conclusion while it is unchanged.
// Replacing the value of an existing key does not move it.
extern std::atomic<uint64_t> zu_watched_key_changes;

// The slot array of a table carries one hidden slot past its last one
// (table.cpp). Its tag, the four bytes of padding after `deleted`, holds the
// table's flags; its `value`, for a table made by zu_table_make, the key
// filter: one bit, chosen by the top six bits of the hash, for every key
// stored since the array was last rebuilt (a rebuild keeps the bits of the
// live keys alone), so a clear bit proves no key of such a hash is there.
// Tables set up over other arrays (the inline ones of scopes) keep none:
// their slots are also written outside the table's routines.
namespace zu_table_hidden {

constexpr uint32_t kWatched = 1;
constexpr uint32_t kFiltered = 2;
// The array keeps the low halves of its slots' hashes after the hidden slot
// (table.cpp); the tags of its slots hold the high halves.
constexpr uint32_t kHashesKept = 4;

inline uint32_t *flags_of(zu_table_entry_t *slots, uint64_t capacity) {
    return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(&slots[capacity]) + offsetof(zu_table_entry_t, deleted) +
                                        sizeof(uint32_t));
}

inline uint64_t key_bit(uint64_t hash) { return 1ull << (hash >> 58); }

inline uint64_t filter_of(const zu_table_entry_t *slots, uint64_t capacity) {
    return reinterpret_cast<uintptr_t>(slots[capacity].value);
}

inline void set_filter(zu_table_entry_t *slots, uint64_t capacity, uint64_t filter) {
    slots[capacity].value = reinterpret_cast<void *>(static_cast<uintptr_t>(filter));
}

}  // namespace zu_table_hidden

// The key filter of [table]: every bit set when it keeps none. A clear
// bit key_bit(hash) proves it has no key of that hash.
inline uint64_t zu_table_key_filter(zu_table_t *table) {
    using namespace zu_table_hidden;
    if (!(*flags_of(table->entries, table->capacity) & kFiltered)) return ~0ull;
    return filter_of(table->entries, table->capacity);
}

extern "C" {

// MurmurHash3_x86_128 of [length] bytes with [seed]; the first 64 bits of
// the digest (h1 low, h2 high).
uint64_t MM86128(const void *data, int length, uint32_t seed);

// The hash of a name, for lookups of one name in many tables (the scopes
// of a name lookup): the hash does not depend on the table.
uint64_t zu_table_hash(const char *name);

// zu_table_get with the name's hash computed beforehand.
void *zu_table_get_hashed(zu_table_t *table, const char *name, uint64_t hash);

// The live slot of [name], or null (a lookup that tells where it found the
// entry).
zu_table_entry_t *zu_table_find_hashed(zu_table_t *table, const char *name, uint64_t hash);

// Makes every later change of [table]'s key set move zu_watched_key_changes
// on, also across the rebuilds of its slot array. A table stays watched.
void zu_table_watch(zu_table_t *table);

// zu_table_set and zu_table_delete with the name's hash computed beforehand.
zu_table_t *zu_table_set_hashed(zu_table_t *table, const char *name, void *value, uint64_t hash);
int zu_table_delete_hashed(zu_table_t *table, const char *name, uint64_t hash);

// The live slot of [name] (*added set to 0), or else a new slot holding
// [name] and a null value for the caller to fill at once (*added set to 1).
zu_table_entry_t *zu_table_claim_hashed(zu_table_t *table, const char *name, uint64_t hash, int *added);

// zu_table_set_hashed that returns the value the name held before, or null
// when it was not a key: one probe where a lookup and a store take two.
void *zu_table_exchange_hashed(zu_table_t *table, const char *name, void *value, uint64_t hash);

// Makes [table] an empty table over [slots], a zero-filled array of
// [capacity] + 1 entries inside another block (the extra one is the hidden
// slot). The array is never released; the table leaves it when it grows.
void zu_table_init_inline(zu_table_t *table, zu_table_entry_t *slots, uint64_t capacity);

// Stores [name] -> [value] into a bare slot array of [capacity] slots; adds
// one to *count when a new live entry results (count may be null).
void zu_table_entry_set(zu_table_entry_t *slots, const char *name, void *value,
                        uint64_t capacity, uint64_t *count);
}
