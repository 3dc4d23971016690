// The short way of the lookups and assignments a host makes by name text
// (zu_get, _zu_set, zu_find, zu_decl): see host_names.cpp. The lookup is
// here, in line, so that an entry point that finds the cell this way is a
// leaf routine.
#pragma once

#include "scopes/scopes.h"

namespace zu_scopes {

// One entry of the cache: the text pointer it is for, that text's symbol,
// and the slot of the table where the name last sat in an innermost scope
// (a hint, never trusted).
struct NameEntry {
    const char *name;
    Symbol *symbol;
    uint32_t slot;
};

constexpr uint64_t kNameEntries = 256;  // the top 8 bits of the hash
extern NameEntry g_names[kNameEntries];

// A multiplicative hash of the pointer: the texts of one program lie next
// to each other, a few bytes apart, and still spread over the entries.
inline NameEntry *name_entry(const char *name) {
    uint64_t p = reinterpret_cast<uintptr_t>(name);
    return &g_names[(p * 0x9E3779B97F4A7C15ull) >> 56];
}

// The entry's symbol when it is the one of [name], else null.
inline Symbol *cached_symbol(NameEntry *entry, const char *name) {
    const char *cached_name = __atomic_load_n(&entry->name, __ATOMIC_RELAXED);
    Symbol *cached = __atomic_load_n(&entry->symbol, __ATOMIC_ACQUIRE);
    if (cached_name == name && cached != nullptr && same_text(cached->text, name)) return cached;
    return nullptr;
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

// The cell a lookup of [name] resolves to, when it can be had without the
// walk; null when any step fails. The two cases mirror resolve_locking: a
// name without shadows resolves in the global scope (through the cell its
// symbol remembers there), any other in the innermost open scope first,
// where the name is looked for at the slot of the hint. Taken only while
// one thread runs (no lock to take, the remembered global cell trusted)
// and for names known not to be constant names.
[[gnu::always_inline]] inline Cell *host_cell(zu_state_t *state, const char *name) {
    NameEntry *entry = name_entry(name);
    Symbol *symbol = cached_symbol(entry, name);
    if (symbol == nullptr || zu_locks::shared() ||
        __atomic_load_n(&symbol->constant, __ATOMIC_RELAXED) != kPlainName)
        return nullptr;
    zu_list_t *scopes = state->scopes;
    if (scopes->count == 0) return nullptr;
    if (!shadowed(symbol)) {
        auto *bottom = static_cast<zu_scope_t *>(scopes->items[0]);
        if (bottom->barrier || !record_of(bottom)->global || symbol->global_scope != bottom) return nullptr;
        return symbol->global;
    }
    auto *top = static_cast<zu_scope_t *>(scopes->items[scopes->count - 1]);
    if (top->barrier) return nullptr;
    return cell_at(top->symbols, __atomic_load_n(&entry->slot, __ATOMIC_RELAXED), symbol);
}

// The symbol of [name], through the cache (which it fills on a miss).
Symbol *host_symbol(const char *name);

// After a lookup of [name] took the general way: remembers the slot the
// name holds in the innermost scope, if it holds one there, for the next
// host_cell.
void host_learn(zu_state_t *state, const char *name, Symbol *symbol);

}  // namespace zu_scopes
