// Lookups by name text, as hosts make them (zu_get, _zu_set, zu_find,
// zu_decl), at about the cost of the translator's name sites.
//
// A direct-mapped cache keyed by the text's pointer gives the name's symbol
// without hashing the text, checked against the text on every hit (a host
// may pass one buffer with different names), and a hint: the slot of the
// table where the name last sat in an innermost scope. Scopes of one shape
// put a name in the same slot, so the variable of a function that a host
// declares and reads on every call is found at once in each new frame.
//
// The hint is never trusted: a hit needs a live entry at that slot of the
// innermost scope whose cell belongs to the name's symbol, which is the one
// cell the walk would find first. A name nothing shadows goes to the cell
// its symbol remembers in the global scope, as the walk itself does. All of
// it is taken only while one thread runs (no scope lock to take, the
// remembered global cell trusted); otherwise, for constant names and on
// every miss, the general way runs.
//
// Entries are three words written one at a time; a reader that mixes the
// words of two entries still compares the texts and checks the slot, so it
// never takes a wrong symbol or cell. The cache is static data, which the
// collector scans.
#include "scopes/host_names.h"

#include "scopes/record.h"

namespace {

using zu_scopes::Cell;
using zu_scopes::Symbol;

constexpr uintptr_t kEntries = 256;  // the top 8 bits of the hash
constexpr uint32_t kNoSlot = UINT32_MAX;

// Tables up to this capacity (the inline ones of frames and blocks) are
// searched for the slot after a miss; larger ones are left to the walk.
constexpr uint64_t kSearchedCapacity = 8;

struct NameEntry {
    const char *name;
    Symbol *symbol;
    uint32_t slot;
};

NameEntry g_names[kEntries];

// A multiplicative hash of the pointer: the texts of one program lie next
// to each other, a few bytes apart, and still spread over the entries.
NameEntry *entry_of(const char *name) {
    uint64_t p = reinterpret_cast<uintptr_t>(name);
    return &g_names[(p * 0x9E3779B97F4A7C15ull) >> 56];
}

// The entry's symbol when it is the one of [name], else null.
inline Symbol *cached_symbol(NameEntry *entry, const char *name) {
    const char *cached_name = __atomic_load_n(&entry->name, __ATOMIC_RELAXED);
    Symbol *cached = __atomic_load_n(&entry->symbol, __ATOMIC_ACQUIRE);
    if (cached_name == name && cached != nullptr && zu_scopes::same_text(cached->text, name)) return cached;
    return nullptr;
}

// Takes the entry over for [name], without a slot yet.
[[gnu::noinline]] Symbol *refill(NameEntry *entry, const char *name) {
    Symbol *symbol = zu_scopes::symbol_of(name);
    __atomic_store_n(&entry->slot, kNoSlot, __ATOMIC_RELAXED);
    __atomic_store_n(&entry->symbol, symbol, __ATOMIC_RELEASE);
    __atomic_store_n(&entry->name, name, __ATOMIC_RELAXED);
    return symbol;
}

// The cell of [symbol] at [slot] of [table] when that slot is a live entry
// of the name, else null.
inline Cell *cell_at(zu_table_t *table, uint32_t slot, Symbol *symbol) {
    if (slot >= table->capacity) return nullptr;
    zu_table_entry_t *e = &table->entries[slot];
    auto *cell = static_cast<Cell *>(e->value);
    if (e->name == nullptr || e->deleted || cell == nullptr || cell->symbol != symbol) return nullptr;
    return cell;
}

// The innermost record of the stack and its global scope, as
// zu_scopes::innermost and global_of find them, in line.
inline zu_scope_t *top_of(zu_state_t *state) {
    zu_list_t *scopes = state->scopes;
    return scopes->count == 0 ? nullptr : static_cast<zu_scope_t *>(scopes->items[scopes->count - 1]);
}

inline zu_scope_t *bottom_global(zu_state_t *state) {
    zu_list_t *scopes = state->scopes;
    if (scopes->count == 0) return nullptr;
    auto *bottom = static_cast<zu_scope_t *>(scopes->items[0]);
    return !bottom->barrier && zu_scopes::record_of(bottom)->global ? bottom : nullptr;
}

// The two cases mirror resolve_locking: a name without shadows resolves in
// the global scope (through the cell its symbol remembers there), any other
// in the innermost open scope first.
inline Cell *cell_of(zu_state_t *state, NameEntry *entry, Symbol *symbol) {
    if (zu_locks::shared() || __atomic_load_n(&symbol->constant, __ATOMIC_RELAXED) != zu_scopes::kPlainName)
        return nullptr;
    if (!zu_scopes::shadowed(symbol)) {
        zu_scope_t *global = bottom_global(state);
        if (global == nullptr || symbol->global_scope != global) return nullptr;
        return symbol->global;
    }
    zu_scope_t *top = top_of(state);
    if (top == nullptr || top->barrier) return nullptr;
    return cell_at(top->symbols, __atomic_load_n(&entry->slot, __ATOMIC_RELAXED), symbol);
}

}  // namespace

namespace zu_scopes {

Symbol *host_symbol(const char *name) {
    NameEntry *entry = entry_of(name);
    Symbol *symbol = cached_symbol(entry, name);
    return symbol != nullptr ? symbol : refill(entry, name);
}

Cell *host_cell(zu_state_t *state, const char *name) {
    NameEntry *entry = entry_of(name);
    Symbol *symbol = cached_symbol(entry, name);
    if (symbol == nullptr) return nullptr;
    return cell_of(state, entry, symbol);
}

void host_learn(zu_state_t *state, const char *name, Symbol *symbol) {
    if (zu_locks::shared() || !shadowed(symbol)) return;
    zu_scope_t *top = innermost(state);
    if (top == nullptr || top->barrier) return;
    zu_table_t *table = top->symbols;
    if (table->capacity > kSearchedCapacity) return;
    NameEntry *entry = entry_of(name);
    if (cached_symbol(entry, name) != symbol) return;
    for (uint32_t slot = 0; slot < table->capacity; slot++) {
        if (cell_at(table, slot, symbol) == nullptr) continue;
        __atomic_store_n(&entry->slot, slot, __ATOMIC_RELAXED);
        return;
    }
}

}  // namespace zu_scopes
