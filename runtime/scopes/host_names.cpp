// Symbols by text pointer: the one cache in front of the table of name
// texts (symbols.cpp), through which every text finds its symbol -- the
// names of hosts on each lookup (zu_get, _zu_set, zu_find, zu_decl), the
// sites of translated code and the runtime's own names once. For hosts it
// also makes lookups by text cost about what the translator's name sites
// cost.
//
// The cache is direct-mapped, keyed by the text's pointer, so a hit costs
// no hashing of the text. A hit is checked against the text on every use,
// since a host may pass one buffer with different names. While one thread
// runs the check compares two words of the caller's text with the words
// the entry keeps: for a text of n bytes with its terminator (2 <= n <= 8),
// the word of 2 or 4 bytes at 0 and the one ending at the terminator, which
// together cover the n bytes. Those are the bytes the caller's buffer held
// when the entry was made for that same pointer; the words are read only
// when the n bytes lie in one page, so that even a buffer freed and given
// to a shorter text since can never make the read fault. Longer texts, and
// builds with the address sanitizer (which would report the read past a
// shorter text's end), compare byte by byte. A text of 2 or 4 bytes is one
// such word, compared alone.
//
// An entry also keeps a hint: the slot of the table where the name last
// sat in an innermost scope. Scopes of one shape put a name in the same
// slot, so the variable of a function that a host declares and reads on
// every call is found at once in each new frame. The hint is never
// trusted: a hit needs a live entry at that slot of the innermost scope
// whose cell belongs to the name's symbol, which is the one cell the walk
// would find first. A name nothing shadows goes to the cell its symbol
// remembers in the global scope, as the walk itself does. All of it is
// taken only while one thread runs (no scope lock to take, the remembered
// global cell trusted); otherwise, for constant names and on every miss,
// the general way runs.
//
// With several threads an entry's words may be written by two threads at
// once: a hit is then checked against the symbol's own text, so a reader
// that mixes the words of two entries never takes a wrong symbol, and the
// slot is checked at the table. The cache is static data, which the
// collector scans.
#include "scopes/host_names.h"

namespace zu_scopes {

NameEntry g_names[kNameEntries];

}  // namespace zu_scopes

namespace {

using zu_scopes::NameEntry;
using zu_scopes::Symbol;

// Builds with the address sanitizer compare texts byte by byte: the word
// check may read bytes past the end of a shorter text now at the same
// address, harmless within the page but reported by the sanitizer. GCC
// says so with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZU_BYTEWISE_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZU_BYTEWISE_CHECKS 1
#endif
#endif

constexpr uint32_t kNoSlot = UINT32_MAX;
constexpr uintptr_t kPage = 4096;

// Tables up to this capacity (the inline ones of frames and blocks) are
// searched for the slot after a miss; larger ones are left to the walk.
constexpr uint64_t kSearchedCapacity = 8;

// Sets the words the check of [entry] compares for the text of [symbol]
// (its own copy, equal to the caller's text at [name]); words that would
// reach into another page than [name]'s first byte are not used.
void set_check(NameEntry *entry, const char *name, Symbol *symbol) {
    entry->check = zu_scopes::names_constant(symbol) ? zu_scopes::kConstantBytes : zu_scopes::kBytes;
#if !defined(ZU_BYTEWISE_CHECKS)
    const char *text = symbol->text;
    if (entry->check == zu_scopes::kConstantBytes) return;
    uint64_t bytes = strlen(text) + 1;
    if (bytes < 2 || bytes > 8 || reinterpret_cast<uintptr_t>(name) % kPage + bytes > kPage) return;
    uint64_t word = bytes <= 4 ? 2 : 4;
    auto read = word == 2 ? zu_scopes::load16 : zu_scopes::load32;
    entry->head = read(text);
    entry->tail_at = static_cast<uint8_t>(bytes - word);
    entry->tail = read(text + entry->tail_at);
    entry->check = word == 2 ? zu_scopes::kWords16 : zu_scopes::kWords32;
    if (bytes == 2 || bytes == 4) {
        entry->head = bytes == 2 ? zu_scopes::load16(text) : zu_scopes::load32(text);
        entry->check = bytes == 2 ? zu_scopes::kWord16 : zu_scopes::kWord32;
    }
#else
    (void)name;
#endif
}

// Takes the entry over for [name], without a slot yet. While one thread
// runs the whole entry is written before anything reads it; with several,
// the symbol before the name, so a reader that sees the new name checks
// the new symbol's text (the short way, which alone reads the words, is
// not taken then: its kind is left at the one that refuses it).
[[gnu::noinline]] Symbol *refill(NameEntry *entry, const char *name) {
    Symbol *symbol = zu_scopes::symbol_by_text(name);
    if (!zu_locks::shared()) {
        entry->name = name;
        entry->symbol = symbol;
        entry->slot = kNoSlot;
        set_check(entry, name, symbol);
        return symbol;
    }
    __atomic_store_n(&entry->check, zu_scopes::kConstantBytes, __ATOMIC_RELAXED);
    __atomic_store_n(&entry->slot, kNoSlot, __ATOMIC_RELAXED);
    __atomic_store_n(&entry->symbol, symbol, __ATOMIC_RELEASE);
    __atomic_store_n(&entry->name, name, __ATOMIC_RELEASE);
    return symbol;
}

// The entry's symbol when it is the one of [name] (checked against the
// symbol's own text), else null.
Symbol *checked_symbol(NameEntry *entry, const char *name) {
    const char *cached_name = __atomic_load_n(&entry->name, __ATOMIC_ACQUIRE);
    Symbol *cached = __atomic_load_n(&entry->symbol, __ATOMIC_ACQUIRE);
    if (cached_name == name && cached != nullptr && zu_scopes::same_text(cached->text, name)) return cached;
    return nullptr;
}

}  // namespace

namespace zu_scopes {

Symbol *host_symbol(const char *name) {
    NameEntry *entry = name_entry(name);
    Symbol *symbol = checked_symbol(entry, name);
    return symbol != nullptr ? symbol : refill(entry, name);
}

Symbol *symbol_of(const char *name) { return host_symbol_fast(name); }

void host_learn(zu_state_t *state, const char *name, Symbol *symbol) {
    if (zu_locks::shared() || !shadowed(symbol)) return;
    zu_scope_t *top = innermost(state);
    if (top == nullptr || top->barrier) return;
    zu_table_t *table = top->symbols;
    if (table->capacity > kSearchedCapacity) return;
    NameEntry *entry = name_entry(name);
    if (entry->name != name || entry->symbol != symbol) return;
    for (uint32_t slot = 0; slot < table->capacity; slot++) {
        if (cell_at(table, slot, symbol) == nullptr) continue;
        entry->slot = slot;
        return;
    }
}

}  // namespace zu_scopes
