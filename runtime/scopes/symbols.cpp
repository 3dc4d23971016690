// Symbols: one process-wide record per name text, with the name's hash
// computed once and the count of cells that may shadow a global of that
// name.
//
// Text -> symbol goes through a table keyed by the text (under its own
// lock). In front of it sits a direct-mapped cache keyed by the name's
// pointer, so that the static texts of translated programs and hosts find
// their symbol without hashing. A hit is checked against the text: a caller
// may pass the same buffer with a different text. Cache entries are two
// words written one at a time; a reader that sees one word of one entry and
// one of another still compares the texts, so it never takes a wrong
// symbol. All of it is static data, which the collector scans.
#include "scopes/scopes.h"

#include "memory/gc.h"
#include "memory/table.h"

#include <string.h>

namespace {

constexpr uintptr_t kCacheSize = 1024;

struct CacheEntry {
    const char *name;
    zu_scopes::Symbol *symbol;
};

CacheEntry g_cache[kCacheSize];
zu_table_t *g_symbols = nullptr;
pthread_mutex_t g_symbols_lock = PTHREAD_MUTEX_INITIALIZER;

uintptr_t slot_of(const char *name) {
    auto p = reinterpret_cast<uintptr_t>(name);
    return (p ^ (p >> 10) ^ (p >> 20)) % kCacheSize;
}

zu_scopes::Symbol *new_symbol(const char *name, uint64_t hash) {
    auto *symbol = static_cast<zu_scopes::Symbol *>(zu_malloc(sizeof(zu_scopes::Symbol)));
    symbol->text = zu_strdup(name);
    symbol->hash = hash;
    symbol->seed = ZU_HASH_SEED;
    return symbol;
}

// The symbol of [name] from the table of texts, made when it is new. Kept
// out of line, so that a hit in the cache in front costs no more than a
// leaf routine.
[[gnu::noinline]] zu_scopes::Symbol *symbol_from_table(const char *name) {
    uint64_t hash = zu_table_hash(name);
    bool locked = zu_locks::lock_if_shared(&g_symbols_lock);
    if (g_symbols == nullptr) g_symbols = zu_table_make();
    auto *symbol = static_cast<zu_scopes::Symbol *>(zu_table_get_hashed(g_symbols, name, hash));
    if (symbol == nullptr) {
        symbol = new_symbol(name, hash);
        zu_table_set_hashed(g_symbols, symbol->text, symbol, hash);
    }
    zu_locks::unlock_if(&g_symbols_lock, locked);
    return symbol;
}

}  // namespace

namespace zu_scopes {

Symbol *symbol_of(const char *name) {
    CacheEntry *entry = &g_cache[slot_of(name)];
    const char *cached_name = __atomic_load_n(&entry->name, __ATOMIC_RELAXED);
    Symbol *cached = __atomic_load_n(&entry->symbol, __ATOMIC_ACQUIRE);
    if (cached_name == name && cached != nullptr && same_text(cached->text, name)) return cached;
    Symbol *symbol = symbol_from_table(name);
    __atomic_store_n(&entry->symbol, symbol, __ATOMIC_RELEASE);
    __atomic_store_n(&entry->name, name, __ATOMIC_RELAXED);
    return symbol;
}

// The seed is set once, before the first table; should a host change it,
// the hash follows.
uint64_t hash_of(Symbol *symbol) {
    return symbol->seed == ZU_HASH_SEED ? symbol->hash : zu_table_hash(symbol->text);
}

}  // namespace zu_scopes
