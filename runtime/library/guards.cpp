// The checks shared by every fast path of the library (see guards.h).
#include "library/guards.h"

#include "dispatch/dispatch.h"
#include "memory/locks.h"
#include "scopes/scopes.h"

#include <atomic>
#include <stdlib.h>
#include <string.h>

namespace {

// Set to 0 by zu_fast_paths_enable(0), or from the start when the
// environment variable RIRERED_NO_FAST_PATHS is set (for comparing the
// two ways by hand and in benchmarks).
std::atomic<int> g_enabled{-1};

// Conditions on comparisons read the switch through zu_truth_asks (bit 2
// set while the fast paths are off), inline in translated code.
void note_switch(int on) {
    if (on)
        __atomic_fetch_and(&zu_truth_asks, ~2u, __ATOMIC_ACQ_REL);
    else
        __atomic_fetch_or(&zu_truth_asks, 2u, __ATOMIC_ACQ_REL);
}

int read_switch() {
    int on = getenv("RIRERED_NO_FAST_PATHS") == nullptr ? 1 : 0;
    int unset = -1;
    if (g_enabled.compare_exchange_strong(unset, on, std::memory_order_relaxed)) note_switch(on);
    return g_enabled.load(std::memory_order_relaxed);
}

// Read when the library is loaded, so that the flag is right before the
// first condition of a program runs.
const int g_switch_at_load = read_switch();

// The method keys of method_key, by bit, and the bits of those the
// program stored or removed (only ever set).
const char *const kKeyNames[] = {"table.constructor", "table.l", "table.i", "table.z", "list.push", "string.replace"};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == zu_fast::key_count, "a name for every method key");
std::atomic<uint64_t> g_changed_keys{0};

}  // namespace

namespace zu_fast {

std::atomic<zu_native_fn> g_map_body{nullptr};
std::atomic<zu_native_fn> g_cmp_body{nullptr};
std::atomic<zu_native_fn> g_zip_body{nullptr};
std::atomic<zu_native_fn> g_reduce_body{nullptr};
std::atomic<zu_native_fn> g_min_body{nullptr};
std::atomic<zu_native_fn> g_ordered_type_body{nullptr};

bool enabled() {
    int on = g_enabled.load(std::memory_order_relaxed);
    if (on < 0) on = read_switch();
    return on != 0 && !__debug_enabled;
}

bool types_plain(uint32_t mask) { return (zu_pseudomethod_dunder_types() & mask) == 0; }

bool keys_plain(uint64_t keys) { return (g_changed_keys.load(std::memory_order_acquire) & keys) == 0; }

// What the row's name resolves to from the innermost scope, as zu_find
// gives it, through the row's kept symbol. [global] is the state's global
// scope while one thread runs, else null.
inline zu_value_t *find_row(zu_state_t *state, const binding &row, zu_scope_t *global) {
    auto *symbol = static_cast<zu_scopes::Symbol *>(row.symbol.load(std::memory_order_acquire));
    if (symbol == nullptr) {
        symbol = zu_scopes::symbol_of(row.name);
        row.symbol.store(symbol, std::memory_order_release);
    }
    // While one thread runs and no scope but the global one holds the name,
    // the resolution is the global cell that the symbol remembers for the
    // state's global scope, as resolve_locking finds it, read here without
    // its locking.
    if (global != nullptr && !zu_scopes::shadowed(symbol) && symbol->global != nullptr &&
        symbol->global_scope == global)
        return zu_scopes::cell_value(&symbol->global->pub);
    zu_scope_t *scope = nullptr;
    bool locked = false;
    zu_scopes::Cell *cell = zu_scopes::resolve_locking(state, row.name, symbol, &scope, &locked);
    if (cell == nullptr) return nullptr;
    zu_value_t *value = zu_scopes::cell_value(&cell->pub);
    zu_scopes::unlock(scope, locked);
    return value;
}

bool bound(zu_state_t *state, const binding *rows, int count) {
    zu_scope_t *global = zu_locks::shared() ? nullptr : zu_scopes::global_of(state);
    for (int i = 0; i < count; i++) {
        const binding &row = rows[i];
        zu_value_t *value = find_row(state, row, global);
        if (value == nullptr || value->type != ZU_FUNCTION || value->receiver != nullptr) return false;
        zu_native_fn body = row.recorded != nullptr ? row.recorded->load(std::memory_order_relaxed) : row.body;
        if (body == nullptr || value->body != body) return false;
    }
    return true;
}

bool room(zu_state_t *state, uint64_t depth) {
    return state->call_stack->count + depth < state->max_depth;
}

bool allowed(zu_state_t *state, uint32_t mask, uint64_t keys, const binding *rows, int count, uint64_t depth) {
    return enabled() && types_plain(mask) && keys_plain(keys) && room(state, depth) && bound(state, rows, count);
}

}  // namespace zu_fast

extern "C" void zu_fast_note_pseudomethod(const char *key) {
    for (uint32_t k = 0; k < zu_fast::key_count; k++)
        if (strcmp(key, kKeyNames[k]) == 0) g_changed_keys.fetch_or(uint64_t{1} << k, std::memory_order_acq_rel);
}

extern "C" ZU_API void zu_fast_paths_enable(int on) {
    g_enabled.store(on != 0, std::memory_order_relaxed);
    note_switch(on != 0);
}
