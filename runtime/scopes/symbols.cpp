// Symbols: one process-wide record per name text, with the name's hash
// computed once and the count of cells that may shadow a global of that
// name.
//
// Text -> symbol goes through a table keyed by the text (under its own
// lock), which the table and its records keep alive from static data. In
// front of it sits the cache keyed by the text's pointer (host_names.cpp).
#include "scopes/scopes.h"

#include "memory/gc.h"
#include "memory/table.h"

#include <string.h>

namespace {

zu_table_t *g_symbols = nullptr;
pthread_mutex_t g_symbols_lock = PTHREAD_MUTEX_INITIALIZER;

zu_scopes::Symbol *new_symbol(const char *name, uint64_t hash) {
    auto *symbol = static_cast<zu_scopes::Symbol *>(zu_malloc(sizeof(zu_scopes::Symbol)));
    symbol->text = zu_strdup(name);
    symbol->hash = hash;
    symbol->seed = ZU_HASH_SEED;
    return symbol;
}

}  // namespace

namespace zu_scopes {

Symbol *symbol_by_text(const char *name) {
    uint64_t hash = zu_table_hash(name);
    bool locked = zu_locks::lock_if_shared(&g_symbols_lock);
    if (g_symbols == nullptr) g_symbols = zu_table_make();
    auto *symbol = static_cast<Symbol *>(zu_table_get_hashed(g_symbols, name, hash));
    if (symbol == nullptr) {
        symbol = new_symbol(name, hash);
        zu_table_set_hashed(g_symbols, symbol->text, symbol, hash);
    }
    zu_locks::unlock_if(&g_symbols_lock, locked);
    return symbol;
}

// The seed is set once, before the first table; should a host change it,
// the hash follows.
uint64_t hash_of(Symbol *symbol) {
    return symbol->seed == ZU_HASH_SEED ? symbol->hash : zu_table_hash(symbol->text);
}

}  // namespace zu_scopes
