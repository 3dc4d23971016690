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

namespace zu_scopes {

NameEntry g_names[kNameEntries];

}  // namespace zu_scopes

namespace {

using zu_scopes::NameEntry;
using zu_scopes::Symbol;

constexpr uint32_t kNoSlot = UINT32_MAX;

// Tables up to this capacity (the inline ones of frames and blocks) are
// searched for the slot after a miss; larger ones are left to the walk.
constexpr uint64_t kSearchedCapacity = 8;

// Takes the entry over for [name], without a slot yet.
[[gnu::noinline]] Symbol *refill(NameEntry *entry, const char *name) {
    Symbol *symbol = zu_scopes::symbol_of(name);
    __atomic_store_n(&entry->slot, kNoSlot, __ATOMIC_RELAXED);
    __atomic_store_n(&entry->symbol, symbol, __ATOMIC_RELEASE);
    __atomic_store_n(&entry->name, name, __ATOMIC_RELAXED);
    return symbol;
}

}  // namespace

namespace zu_scopes {

Symbol *host_symbol(const char *name) {
    NameEntry *entry = name_entry(name);
    Symbol *symbol = cached_symbol(entry, name);
    return symbol != nullptr ? symbol : refill(entry, name);
}

void host_learn(zu_state_t *state, const char *name, Symbol *symbol) {
    if (zu_locks::shared() || !shadowed(symbol)) return;
    zu_scope_t *top = innermost(state);
    if (top == nullptr || top->barrier) return;
    zu_table_t *table = top->symbols;
    if (table->capacity > kSearchedCapacity) return;
    NameEntry *entry = name_entry(name);
    if (cached_symbol(entry, name) != symbol) return;
    for (uint32_t slot = 0; slot < table->capacity; slot++) {
        if (cell_at(table, slot, symbol) == nullptr) continue;
        __atomic_store_n(&entry->slot, slot, __ATOMIC_RELAXED);
        return;
    }
}

}  // namespace zu_scopes
