// What a member site remembers between executions, so that reading or
// assigning obj.name again finds its answer without the method lookup.
#pragma once

#include "dispatch/dispatch.h"
#include "memory/locks.h"
#include "memory/table.h"

#include <atomic>
#include <dovi.h>
#include <stdint.h>
#include <string.h>

namespace zu_scopes {
struct Symbol;
}

namespace zu_ops {

// What a site remembers (kept by member_cache.cpp; here so that the quick
// step below can be inlined where members are read and assigned).
namespace site_memory {

// The pseudomethod table and the count of key changes of watched tables
// when the pseudomethods of tables were proved to lack a name; never
// changed once published.
struct Proof {
    zu_table_t *pseudomethods;
    uint64_t changes;
};

// The key filter bits (memory/table.h) of a site's name and of the two
// "__" methods that take an access over, for one hash seed; published
// whole, so that a thread never sees bits of one seed with another.
struct FilterBits {
    uint32_t seed;
    uint64_t name;
    uint64_t index;
    uint64_t index_set;
};

// The entry of the pseudomethod table that a site last learnt for values
// of [type]: its key ("type.name") and its function, both by pointer. An
// entry that holds both is that very registration: every registration
// stores a function made for it (or a value of the language under the text
// of a string of the language, which never changes), and this record keeps
// both alive, so neither address can come back for another.
struct PseudoKey {
    const char *key;
    void *method;
    uint32_t type;
};

// What site->symbol points to. It is allocated uncollectable, so the
// collector scans it (a site lives in the static data of translated code,
// which may be a library the collector does not scan) and never frees it.
struct SiteMemory {
    zu_scopes::Symbol *symbol;
    std::atomic<Proof *> read_proof;
    std::atomic<Proof *> write_proof;
    std::atomic<uint32_t> meta_slot;
    std::atomic<uint32_t> own_slot;
    std::atomic<uint32_t> pseudo_slot;
    std::atomic<uint32_t> failed_learns;
    std::atomic<FilterBits *> filter_bits;
    std::atomic<PseudoKey *> pseudo_key;
};

// RIRERED_NO_FAST_PATHS turns site memory off, for comparing with the
// general path.
extern const bool g_memory_enabled;

// The live entry of [table] at [index] when it holds [name], else null.
inline __attribute__((always_inline)) zu_table_entry_t *entry_at(zu_table_t *table, uint32_t index, const char *name) {
    if (index >= table->capacity) return nullptr;
    zu_table_entry_t *e = &table->entries[index];
    if (e->name == nullptr || e->deleted || e->value == nullptr) return nullptr;
    if (e->name != name && strcmp(e->name, name) != 0) return nullptr;
    return e;
}

// Whether a metatable field holds a table; anything else counts as none.
inline bool is_table(const zu_value_t *meta) { return meta != nullptr && meta->type == ZU_TABLE; }

// Whether [proof] still holds: no pseudomethod of tables that it proved
// absent can have appeared since.
inline __attribute__((always_inline)) bool proof_holds(const Proof *proof, zu_state_t *state) {
    return proof != nullptr && proof->pseudomethods == state->pseudomethods &&
           zu_watched_key_changes.load(std::memory_order_acquire) == proof->changes;
}

// The live entry of [memory]'s name in the metatable's [table] found by a
// probe (its slot remembered for the next time), or null: for a key filter
// that lets the name through while the remembered slot holds another.
zu_table_entry_t *probed_class_entry(zu_table_t *table, SiteMemory *memory, const char *name);

// For a value of a built-in type other than table, the entry of the
// pseudomethod table at the remembered slot when it is the very entry the
// site last learnt for that type (PseudoKey); else null.
inline __attribute__((always_inline)) zu_table_entry_t *quick_pseudomethod(zu_state_t *state, zu_value_t *value,
                                                                          SiteMemory *memory) {
    const PseudoKey *known = memory->pseudo_key.load(std::memory_order_acquire);
    zu_table_t *table = state->pseudomethods;
    uint32_t index = memory->pseudo_slot.load(std::memory_order_relaxed);
    if (known == nullptr || known->type != value->type || index >= table->capacity) return nullptr;
    zu_table_entry_t *e = &table->entries[index];
    if (e->name != known->key || e->value != known->method || e->deleted) return nullptr;
    return e;
}

// The common cases of a site already met, while one thread runs (so there
// is nothing to lock): the read of a pseudomethod it found before for a
// value of another type than table (*[method] set; quick_pseudomethod),
// and a table. For a table whose metatable is a table (with filter bits
// of the current seed) the entry of the metatable answers (*[method] set);
// else, with the key filter showing no "__" method that would take over
// ([for_write]: __index_set, else __index), or with no metatable, and the
// proof holding (no pseudomethod of tables answers either), the table's
// own entry at the remembered slot does. Null when anything else may
// answer: the full steps (remembered_read, remembered_write) then decide
// from the start.
inline __attribute__((always_inline)) zu_table_entry_t *quick_entry(zu_state_t *state, zu_value_t *value,
                                                                   zu_member_site_t *site, bool for_write,
                                                                   bool *method) {
    if (!g_memory_enabled || zu_locks::shared()) return nullptr;
    auto *memory = static_cast<SiteMemory *>(__atomic_load_n(&site->symbol, __ATOMIC_ACQUIRE));
    if (value->type != ZU_TABLE) {
        if (for_write || memory == nullptr) return nullptr;
        *method = true;
        return quick_pseudomethod(state, value, memory);
    }
    zu_value_t *meta = value->metatable;
    if (memory == nullptr) return nullptr;
    if (is_table(meta)) {
        const FilterBits *bits = memory->filter_bits.load(std::memory_order_acquire);
        if (bits == nullptr || bits->seed != ZU_HASH_SEED) return nullptr;
        uint64_t filter = zu_table_key_filter(meta->table);
        if (filter & bits->name) {
            zu_table_entry_t *e = entry_at(meta->table, memory->meta_slot.load(std::memory_order_relaxed), site->name);
            if (e == nullptr) e = probed_class_entry(meta->table, memory, site->name);
            if (e != nullptr) {
                *method = true;
                return e;
            }
        }
        if (filter & (for_write ? bits->index_set : bits->index)) return nullptr;
    }
    Proof *proof = (for_write ? memory->write_proof : memory->read_proof).load(std::memory_order_acquire);
    if (!proof_holds(proof, state)) return nullptr;
    return entry_at(value->table, memory->own_slot.load(std::memory_order_relaxed), site->name);
}

}  // namespace site_memory

// The quick step of a member site: the entry that answers, or null.
using site_memory::quick_entry;

// The name of a member site, with the hash its symbol keeps.
zu_dispatch::Name member_name(zu_member_site_t *site);

// What a remembered read found.
enum class Remembered {
    none,    // nothing that can be trusted: the general path must run
    method,  // an entry of the table's metatable, still to be bound
    item,    // the table's own entry
};

// Reading [site]'s name on [value] as the general path would answer it
// (called when quick_entry gave nothing), when the site's memory proves
// what that answer is: the metatable entry it found before (still there),
// or the table's own entry while nothing that could take precedence (a
// metatable entry, __index, a pseudomethod) has appeared. *[found]
// receives the entry.
Remembered remembered_read(zu_state_t *state, zu_value_t *value, zu_member_site_t *site,
                           zu_value_t **found);

// Assigning [item] to [site]'s name on [value] (called when quick_entry
// gave nothing) when the site's memory proves the general path would
// replace an existing entry: one of the metatable (a class entry) or, with
// no class entry and no __index_set, one of the table itself. True when it
// was replaced; *[previous] is the value it held.
bool remembered_write(zu_state_t *state, zu_value_t *value, zu_member_site_t *site, zu_value_t *item,
                      zu_value_t **previous);

// Called before the general path when the remembered answer was of no use:
// works out what the general path will find and remembers it for the next
// execution when it is one of the cases above. Runs no user code.
void learn_read(zu_state_t *state, zu_value_t *value, zu_member_site_t *site);
void learn_write(zu_state_t *state, zu_value_t *value, zu_member_site_t *site);

}  // namespace zu_ops
