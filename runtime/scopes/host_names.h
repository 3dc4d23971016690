// The cache of name texts by pointer, and the short way of the lookups and
// assignments a host makes by name text (zu_get, _zu_set, zu_find,
// zu_decl): see host_names.cpp. The lookup is here, in line, so that an
// entry point that finds the cell this way is a leaf routine.
#pragma once

#include "scopes/scopes.h"

#include <string.h>

namespace zu_scopes {

// How a hit is checked against the text the caller passes (see
// host_names.cpp): by the one word that is a text of 2 or 4 bytes with its
// terminator (kWord16, kWord32: the names of one and three letters, the
// most common), by the two words that cover a text of 3 bytes (kWords16)
// or of 5 to 8 bytes (kWords32), else byte by byte against the symbol's
// text (kBytes). The names of constants are always checked byte by byte,
// and marked so (kConstantBytes): the short way of host_cell never takes
// them.
constexpr uint8_t kConstantBytes = 0;
constexpr uint8_t kWords16 = 1;
constexpr uint8_t kWords32 = 2;
constexpr uint8_t kBytes = 3;
constexpr uint8_t kWord16 = 4;
constexpr uint8_t kWord32 = 5;

// One entry of the cache: the text pointer it is for and that text's
// symbol; [head] and [tail], the words of the text at 0 and at [tail_at]
// that the check of kind [check] compares; and the slot of the table where
// the name last sat in an innermost scope (a hint, never trusted).
struct NameEntry {
    const char *name;
    Symbol *symbol;
    uint32_t head;
    uint32_t tail;
    uint32_t slot;
    uint8_t tail_at;
    uint8_t check;
};

static_assert(sizeof(NameEntry) == 32, "a cache entry is four words (name_entry counts on it)");

constexpr unsigned kNameBits = 9;
constexpr uint64_t kNameEntries = uint64_t{1} << kNameBits;
extern NameEntry g_names[kNameEntries];

// A multiplicative hash of the pointer: the texts of one program lie next
// to each other, a few bytes apart, and still spread over the entries.
// The top bits of the product are taken as the entry's byte offset.
inline NameEntry *name_entry(const char *name) {
    uint64_t p = reinterpret_cast<uintptr_t>(name);
    uint64_t offset = ((p * 0x9E3779B97F4A7C15ull) >> (64 - kNameBits - 5)) & ~uint64_t{31};
    return reinterpret_cast<NameEntry *>(reinterpret_cast<char *>(g_names) + offset);
}

inline uint32_t load16(const char *at) {
    uint16_t word;
    memcpy(&word, at, sizeof word);
    return word;
}

inline uint32_t load32(const char *at) {
    uint32_t word;
    memcpy(&word, at, sizeof word);
    return word;
}

// Whether the text at [name] is still the one [entry] was made for, whose
// pointer it is. Only while one thread runs: the entry's words are then
// never written while they are read.
inline bool text_unchanged(const NameEntry *entry, const char *name) {
    if (__builtin_expect(entry->check == kWord16, 1)) return load16(name) == entry->head;
    if (__builtin_expect(entry->check == kWord32, 1)) return load32(name) == entry->head;
    if (entry->check == kWords16)
        return load16(name) == entry->head && load16(name + entry->tail_at) == entry->tail;
    if (entry->check == kWords32) return load32(name) == entry->head && load32(name + entry->tail_at) == entry->tail;
    return same_text(entry->symbol->text, name);
}

// The entry for [name] when it is the one of that text while one thread
// runs, else null.
inline NameEntry *alone_entry(const char *name) {
    if (zu_locks::shared()) return nullptr;
    NameEntry *entry = name_entry(name);
    if (entry->name != name || !text_unchanged(entry, name)) return nullptr;
    return entry;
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
// symbol remembers there, as a name site reads it), any other in the
// innermost open scope first, where the name is looked for at the slot of
// the hint. Taken only while one thread runs (no lock to take, the
// remembered global cell trusted) and for names known not to be constant
// names.
[[gnu::always_inline]] inline Cell *host_cell(zu_state_t *state, const char *name) {
    NameEntry *entry = alone_entry(name);
    if (entry == nullptr || entry->check == kConstantBytes) return nullptr;
    Symbol *symbol = entry->symbol;
    zu_list_t *scopes = state->scopes;
    uint64_t count = scopes->count;
    if (count == 0) return nullptr;
    if (!shadowed(symbol)) {
        // The remembered scope is always a global one (global_cell_locked).
        if (symbol->global_scope != scopes->items[0]) return nullptr;
        return symbol->global;
    }
    // A barrier record (the only kind without a table) is passed over by
    // the walk: the general way takes it.
    zu_table_t *table = static_cast<zu_scope_t *>(scopes->items[count - 1])->symbols;
    if (table == nullptr) return nullptr;
    return cell_at(table, entry->slot, symbol);
}

// The symbol of [name], through the cache (which it fills on a miss). Safe
// with several threads: a hit is then checked against the symbol's own
// text, so that an entry whose words two threads wrote at once is never
// believed.
Symbol *host_symbol(const char *name);

// The same, with the short check while one thread runs.
[[gnu::always_inline]] inline Symbol *host_symbol_fast(const char *name) {
    if (NameEntry *entry = alone_entry(name)) return entry->symbol;
    return host_symbol(name);
}

// After a lookup of [name] took the general way: remembers the slot the
// name holds in the innermost scope, if it holds one there, for the next
// host_cell.
void host_learn(zu_state_t *state, const char *name, Symbol *symbol);

// After [symbol]'s name was declared by text at [slot] of the innermost
// scope's table: the hint for the next host_cell.
inline void host_learn_slot(const char *name, Symbol *symbol, uint32_t slot) {
    NameEntry *entry = name_entry(name);
    if (!zu_locks::shared() && entry->name == name && entry->symbol == symbol) entry->slot = slot;
}

}  // namespace zu_scopes
