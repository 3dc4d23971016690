// Member sites that remember their answers: a repeated obj.name finds the
// metatable entry, the pseudomethod or the table's own entry it found
// before in one slot read, without asking the metatable, the pseudomethods
// and __index again.
//
// What a site remembers is checked at every use:
// - where the name sat in a metatable: a slot index, trusted only when that
//   slot of the metatable now read holds the name, live. A table has at most
//   one live slot per name, so such a slot is the entry a lookup would find,
//   in any table (the metatables of instances built alike share the index).
// - where the pseudomethod table holds "type.name", for values that are no
//   table or tables without metatable: trusted the same way when that slot
//   holds the key of the value's type (the lookup's key filter only ever
//   gains keys, so a key it let through once it lets through again); the
//   entry learnt last, known by the addresses of its key and function,
//   needs no comparison of the key's text.
// - for the table's own entry, that nothing takes precedence: the
//   metatable's key filter (memory/table.cpp) shows neither the name nor
//   the "__" method that would take over (__index or __index_set), and a
//   proof says no pseudomethod of tables answers either: the pseudomethod
//   table and the count of key changes of watched tables when the proof
//   was made. That table is watched from then on, so any key added to or
//   removed from it moves the count. With both, the own entry is the
//   answer: found at the remembered slot index, or by one probe.
// The common cases are answered inline where members are read and assigned
// (member_cache.h, quick_entry) while one thread runs; the full steps here
// answer the rest. Anything else falls back to the general path, which is
// the definition.
#include "operations/member_cache.h"

#include "memory/gc.h"
#include "memory/table.h"
#include "memory/value_lock.h"
#include "scopes/scopes.h"

#include <atomic>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

using namespace zu_ops::site_memory;

// A remembered slot index before anything was found: beyond every table.
constexpr uint32_t kNoSlot = UINT32_MAX;

// Whether site memory is on (see g_memory_enabled).
bool memory_enabled() { return g_memory_enabled; }

// The memory of a site met for the first time.
__attribute__((noinline)) SiteMemory *first_memory_of(zu_member_site_t *site) {
    auto *made = static_cast<SiteMemory *>(GC_MALLOC_UNCOLLECTABLE(sizeof(SiteMemory)));
    new (made) SiteMemory{zu_scopes::symbol_of(site->name), {nullptr}, {nullptr}, {kNoSlot}, {kNoSlot}, {kNoSlot}, {0}, {nullptr}, {nullptr}};
    void *expected = nullptr;
    if (__atomic_compare_exchange_n(&site->symbol, &expected, static_cast<void *>(made), false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return made;
    GC_FREE(made);  // another thread published its own first
    return static_cast<SiteMemory *>(expected);
}

inline SiteMemory *memory_of(zu_member_site_t *site) {
    auto *memory = static_cast<SiteMemory *>(__atomic_load_n(&site->symbol, __ATOMIC_ACQUIRE));
    return memory != nullptr ? memory : first_memory_of(site);
}

// The live entry of the site's name in [table] found by a probe, whose slot
// is remembered for the next time.
__attribute__((noinline)) zu_table_entry_t *probe_entry(zu_table_t *table, std::atomic<uint32_t> &slot,
                                                        zu_member_site_t *site, SiteMemory *memory) {
    zu_table_entry_t *e = zu_table_find_hashed(table, site->name, zu_scopes::hash_of(memory->symbol));
    if (e == nullptr || e->value == nullptr) return nullptr;
    slot.store(static_cast<uint32_t>(e - table->entries), std::memory_order_relaxed);
    return e;
}

// The live entry of the site's name in [table]: at the remembered slot,
// else by one probe. The caller holds the lock that guards [table].
inline __attribute__((always_inline)) zu_table_entry_t *find_entry(zu_table_t *table, std::atomic<uint32_t> &slot,
                                                                   zu_member_site_t *site, SiteMemory *memory) {
    if (zu_table_entry_t *e = entry_at(table, slot.load(std::memory_order_relaxed), site->name)) return e;
    return probe_entry(table, slot, site, memory);
}

// The symbols of the "__" methods that take a member access over.
zu_scopes::Symbol *index_symbol() {
    static zu_scopes::Symbol *const symbol = zu_scopes::symbol_of("__index");
    return symbol;
}

zu_scopes::Symbol *index_set_symbol() {
    static zu_scopes::Symbol *const symbol = zu_scopes::symbol_of("__index_set");
    return symbol;
}

uint64_t bit_of(zu_scopes::Symbol *symbol) { return zu_table_hidden::key_bit(zu_scopes::hash_of(symbol)); }

// Works the bits out again: at a site's first use, or under a new seed.
__attribute__((noinline)) FilterBits *fresh_filter_bits(SiteMemory *memory) {
    auto *bits = static_cast<FilterBits *>(GC_MALLOC_ATOMIC(sizeof(FilterBits)));
    *bits = FilterBits{ZU_HASH_SEED, bit_of(memory->symbol), bit_of(index_symbol()), bit_of(index_set_symbol())};
    memory->filter_bits.store(bits, std::memory_order_release);
    return bits;
}

inline const FilterBits *filter_bits(SiteMemory *memory) {
    FilterBits *bits = memory->filter_bits.load(std::memory_order_acquire);
    return bits != nullptr && bits->seed == ZU_HASH_SEED ? bits : fresh_filter_bits(memory);
}

// The live entry [name] of [table] with a value, or null.
inline zu_table_entry_t *live_entry(zu_table_t *table, const char *name, uint64_t hash) {
    zu_table_entry_t *e = zu_table_find_hashed(table, name, hash);
    return e != nullptr && e->value != nullptr ? e : nullptr;
}

// What the metatable [meta] answers for a site, read under its lock: its
// entry of the site's name (at the remembered slot, else by a probe; both
// skipped when the key filter shows no such name), or else whether it also
// lacks [dunder], the method that would take the access over (probed only
// when the filter lets it through). Exactly what the general path finds in
// the metatable, also for metatables the site never met.
struct ClassAnswer {
    zu_table_entry_t *entry;
    bool lacks_dunder;
};

inline __attribute__((always_inline)) ClassAnswer class_answer(zu_value_t *meta, SiteMemory *memory, const char *name,
                                                              uint64_t name_bit, bool for_write, uint64_t dunder_bit) {
    zu_table_t *table = meta->table;
    uint64_t filter = zu_table_key_filter(table);
    if (filter & name_bit) {
        zu_table_entry_t *e = entry_at(table, memory->meta_slot.load(std::memory_order_relaxed), name);
        if (e == nullptr) e = probed_class_entry(table, memory, name);
        if (e != nullptr) return {e, false};
    }
    if (!(filter & dunder_bit)) return {nullptr, true};
    zu_scopes::Symbol *dunder = for_write ? index_set_symbol() : index_symbol();
    return {nullptr, live_entry(table, dunder->text, zu_scopes::hash_of(dunder)) == nullptr};
}

// Learning stops being tried at every miss for a site whose answers cannot
// be remembered (a class with __index, a pseudomethod of tables): after a
// few failures, only one miss in 64 tries again.
bool worth_learning(SiteMemory *memory) {
    uint32_t failed = memory->failed_learns.load(std::memory_order_relaxed);
    if (failed < 8) return true;
    memory->failed_learns.store(failed + 1, std::memory_order_relaxed);
    return (failed & 63) == 0;
}

// Counts a learning that remembered nothing; one that did starts the
// count again.
void learnt(SiteMemory *memory, bool remembered) {
    if (remembered) {
        memory->failed_learns.store(0, std::memory_order_relaxed);
    } else {
        uint32_t failed = memory->failed_learns.load(std::memory_order_relaxed);
        if (failed < 8) memory->failed_learns.store(failed + 1, std::memory_order_relaxed);
    }
}

// Proves, into [target], that the pseudomethods of tables have neither
// [name] (unless [with_name] is false: assignment does not ask for it) nor
// [dunder]. The count of key changes is read after the pseudomethod table
// is watched and before it is asked, so a key that appears later moves it
// past the proof. False when one of them is there.
bool prove_no_pseudomethods(zu_state_t *state, zu_value_t *value, const char *name, const char *dunder,
                            bool with_name, std::atomic<Proof *> &target) {
    bool locked = zu_locks::lock_if_shared(state->pseudomethods_lock);
    zu_table_watch(state->pseudomethods);
    zu_locks::unlock_if(state->pseudomethods_lock, locked);
    uint64_t changes = zu_watched_key_changes.load(std::memory_order_acquire);
    if (with_name && zu_get_pseudomethod(state, value, name) != nullptr) return false;
    if (zu_get_pseudomethod(state, value, dunder) != nullptr) return false;
    auto *proof = static_cast<Proof *>(GC_MALLOC(sizeof(Proof)));
    *proof = Proof{state->pseudomethods, changes};
    target.store(proof, std::memory_order_release);
    return true;
}

// The metatable field of the table [value], read under its lock.
zu_value_t *metatable_field(zu_value_t *value) {
    zu_locks::lock_value(value);
    zu_value_t *meta = value->metatable;
    zu_locks::unlock_value(value);
    return meta;
}

// Pseudomethod keys longer than this are cut by the lookup; such names
// are not remembered.
constexpr size_t kLongestKey = 63;

// Whether [stored] is the pseudomethod key of [type] and [name] ("type.name").
bool is_key_of(const char *stored, uint32_t type, const char *name) {
    const char *type_name = zu_type_names[type];
    size_t n = strlen(type_name);
    return strncmp(stored, type_name, n) == 0 && stored[n] == '.' && strcmp(stored + n + 1, name) == 0;
}

// Whether pseudomethod lookup of [name] would find its answer for
// [value]: it is no table, or a table whose metatable is no table.
bool answered_by_pseudomethods(zu_value_t *value, zu_value_t *meta) {
    return value->type <= ZU_REFERENCE && (value->type != ZU_TABLE || !is_table(meta));
}

// Whether the live entry [e] of the pseudomethod table is the one the site
// last learnt for values of [type] (see PseudoKey), so that its key need
// not be compared letter by letter.
inline bool has_remembered_key(const zu_table_entry_t *e, SiteMemory *memory, uint32_t type) {
    const PseudoKey *known = memory->pseudo_key.load(std::memory_order_acquire);
    return known != nullptr && known->key == e->name && known->method == e->value && known->type == type;
}

// The pseudomethod of [value]'s type at the remembered slot of the shared
// pseudomethod table, read under that table's lock: a live key "type.name"
// there is the entry the lookup finds.
zu_value_t *remembered_pseudomethod(zu_state_t *state, zu_value_t *value, SiteMemory *memory, const char *name) {
    bool locked = zu_locks::lock_if_shared(state->pseudomethods_lock);
    zu_table_t *table = state->pseudomethods;
    uint32_t index = memory->pseudo_slot.load(std::memory_order_relaxed);
    zu_value_t *method = nullptr;
    if (index < table->capacity) {
        zu_table_entry_t *e = &table->entries[index];
        if (e->name != nullptr && !e->deleted &&
            (has_remembered_key(e, memory, value->type) || is_key_of(e->name, value->type, name)))
            method = static_cast<zu_value_t *>(e->value);
    }
    zu_locks::unlock_if(state->pseudomethods_lock, locked);
    return method;
}

// Remembers where the pseudomethod table holds the method the lookup finds
// for [name] on [value]. False when it finds none, or one it cannot
// remember (a key the lookup cuts, or one replaced meanwhile).
bool learn_pseudomethod(zu_state_t *state, zu_value_t *value, SiteMemory *memory, const char *name) {
    zu_value_t *method = zu_get_pseudomethod(state, value, name);
    if (method == nullptr) return false;
    size_t n = strlen(zu_type_names[value->type]);
    size_t rest = strlen(name);
    if (n + 1 + rest > kLongestKey) return false;
    char key[kLongestKey + 1];
    memcpy(key, zu_type_names[value->type], n);
    key[n] = '.';
    memcpy(key + n + 1, name, rest + 1);
    bool locked = zu_locks::lock_if_shared(state->pseudomethods_lock);
    zu_table_t *table = state->pseudomethods;
    zu_table_entry_t *e = zu_table_find_hashed(table, key, zu_table_hash(key));
    bool remembered = e != nullptr && e->value == method;
    const char *stored = remembered ? e->name : nullptr;
    if (remembered) memory->pseudo_slot.store(static_cast<uint32_t>(e - table->entries), std::memory_order_relaxed);
    zu_locks::unlock_if(state->pseudomethods_lock, locked);
    if (remembered) {
        auto *known = static_cast<PseudoKey *>(GC_MALLOC(sizeof(PseudoKey)));
        *known = PseudoKey{stored, method, value->type};
        memory->pseudo_key.store(known, std::memory_order_release);
    }
    return remembered;
}

// What the metatable of the table [value] answers for a site: the
// metatable field, then, when it is a table, the value of its entry of the
// name (replaced by [item] when that is not null) or whether it also lacks
// the "__" method of reading or of assigning ([for_write]). With [locking]
// (more than one thread may touch values) the field is read under the
// table's lock and the metatable under its own, one at a time; while one
// thread runs no other can change either before this returns (nothing in
// the reads and writes of a remembered answer allocates, throws or calls
// out).
struct SiteClass {
    zu_value_t *meta;
    zu_value_t *found;
    bool lacks_dunder;
};

inline __attribute__((always_inline)) SiteClass ask_class(zu_value_t *value, SiteMemory *memory, const char *name,
                                                         bool for_write, zu_value_t *item, bool locking) {
    if (locking) zu_locks::lock_value(value);
    zu_value_t *meta = value->metatable;
    if (locking) zu_locks::unlock_value(value);
    if (!is_table(meta)) return {meta, nullptr, true};
    if (locking) zu_locks::lock_value(meta);
    const FilterBits *bits = filter_bits(memory);
    ClassAnswer answer = class_answer(meta, memory, name, bits->name, for_write, for_write ? bits->index_set : bits->index);
    zu_value_t *found = nullptr;
    if (answer.entry != nullptr) {
        found = static_cast<zu_value_t *>(answer.entry->value);
        if (item != nullptr) answer.entry->value = item;
    }
    if (locking) zu_locks::unlock_value(meta);
    return {meta, found, answer.lacks_dunder};
}

// The site's own entry of the table [value] (at the remembered slot, else
// by one probe), replaced by [item] when that is not null; null when the
// table has none. Locked as ask_class locks.
inline __attribute__((always_inline)) zu_value_t *own_entry(zu_value_t *value, zu_member_site_t *site,
                                                           SiteMemory *memory, zu_value_t *item, bool locking) {
    if (locking) zu_locks::lock_value(value);
    zu_table_entry_t *e = find_entry(value->table, memory->own_slot, site, memory);
    zu_value_t *found = nullptr;
    if (e != nullptr) {
        found = static_cast<zu_value_t *>(e->value);
        if (item != nullptr) e->value = item;
    }
    if (locking) zu_locks::unlock_value(value);
    return found;
}

// Reading, in the order of the general path: the metatable entry, the
// pseudomethod (for a table without metatable; values that are no table
// have nothing else), then the table's own entry. Each container is held
// only for its own reads, one at a time. Whether locks are needed is asked
// once: nothing in here can start a thread.
__attribute__((noinline)) zu_ops::Remembered full_read(zu_state_t *state, zu_value_t *value, zu_member_site_t *site,
                                               SiteMemory *memory, zu_value_t **found) {
    if (value->type != ZU_TABLE) {
        if (answered_by_pseudomethods(value, nullptr))
            *found = remembered_pseudomethod(state, value, memory, site->name);
        return *found != nullptr ? zu_ops::Remembered::method : zu_ops::Remembered::none;
    }
    bool locking = zu_locks::shared();
    SiteClass asked = ask_class(value, memory, site->name, false, nullptr, locking);
    if (asked.found != nullptr) {
        *found = asked.found;
        return zu_ops::Remembered::method;
    }
    if (is_table(asked.meta)) {
        if (!asked.lacks_dunder) return zu_ops::Remembered::none;
    } else if ((*found = remembered_pseudomethod(state, value, memory, site->name)) != nullptr) {
        return zu_ops::Remembered::method;
    }
    if (!proof_holds(memory->read_proof.load(std::memory_order_acquire), state)) return zu_ops::Remembered::none;
    *found = own_entry(value, site, memory, nullptr, locking);
    return *found != nullptr ? zu_ops::Remembered::item : zu_ops::Remembered::none;
}

// Assigning, in the order of the general path: a class entry, then (with
// no class entry and no __index_set anywhere) the table's own entry.
__attribute__((noinline)) bool full_write(zu_state_t *state, zu_value_t *value, zu_member_site_t *site,
                                          SiteMemory *memory, zu_value_t *item, zu_value_t **previous) {
    bool locking = zu_locks::shared();
    SiteClass asked = ask_class(value, memory, site->name, true, item, locking);
    if (asked.found != nullptr) {
        *previous = asked.found;
        return true;
    }
    if (is_table(asked.meta) && !asked.lacks_dunder) return false;
    if (!proof_holds(memory->write_proof.load(std::memory_order_acquire), state)) return false;
    zu_value_t *old = own_entry(value, site, memory, item, locking);
    if (old == nullptr) return false;
    *previous = old;
    return true;
}

}  // namespace

namespace zu_ops {

namespace site_memory {

const bool g_memory_enabled = getenv("RIRERED_NO_FAST_PATHS") == nullptr;

__attribute__((noinline)) zu_table_entry_t *probed_class_entry(zu_table_t *table, SiteMemory *memory, const char *name) {
    zu_table_entry_t *e = live_entry(table, name, zu_scopes::hash_of(memory->symbol));
    if (e != nullptr) memory->meta_slot.store(static_cast<uint32_t>(e - table->entries), std::memory_order_relaxed);
    return e;
}

}  // namespace site_memory

zu_dispatch::Name member_name(zu_member_site_t *site) {
    SiteMemory *memory = memory_of(site);
    return zu_dispatch::Name{site->name, zu_scopes::hash_of(memory->symbol), true};
}

// What the quick step (member_cache.h) did not answer.
Remembered remembered_read(zu_state_t *state, zu_value_t *value, zu_member_site_t *site,
                           zu_value_t **found) {
    *found = nullptr;
    if (!memory_enabled()) return Remembered::none;
    return full_read(state, value, site, memory_of(site), found);
}

bool remembered_write(zu_state_t *state, zu_value_t *value, zu_member_site_t *site, zu_value_t *item,
                      zu_value_t **previous) {
    if (value->type != ZU_TABLE || !memory_enabled()) return false;
    return full_write(state, value, site, memory_of(site), item, previous);
}

void learn_read(zu_state_t *state, zu_value_t *value, zu_member_site_t *site) {
    if (!memory_enabled()) return;
    SiteMemory *memory = memory_of(site);
    if (!worth_learning(memory)) return;
    if (value->type != ZU_TABLE) {
        if (answered_by_pseudomethods(value, nullptr)) learnt(memory, learn_pseudomethod(state, value, memory, site->name));
        return;
    }
    bool remembered = !is_table(metatable_field(value)) && learn_pseudomethod(state, value, memory, site->name);
    if (!remembered && !proof_holds(memory->read_proof.load(std::memory_order_acquire), state))
        remembered = prove_no_pseudomethods(state, value, site->name, "__index", true, memory->read_proof);
    learnt(memory, remembered);
}

void learn_write(zu_state_t *state, zu_value_t *value, zu_member_site_t *site) {
    if (value->type != ZU_TABLE || !memory_enabled()) return;
    SiteMemory *memory = memory_of(site);
    if (!worth_learning(memory)) return;
    if (proof_holds(memory->write_proof.load(std::memory_order_acquire), state)) return;
    learnt(memory, prove_no_pseudomethods(state, value, site->name, "__index_set", false, memory->write_proof));
}

}  // namespace zu_ops
