// The library modules by name, made once per global scope.
#include "memory/gc.h"

#include "modules/module.h"

#include <string.h>

namespace {

// The modules a program can import by name, in the order of the manual.
struct ModuleRow {
    const char *name;
    zu_value_t *(*make)(zu_state_t *state);
};

const ModuleRow MODULES[] = {
    {"math", zu_module_math}, {"random", zu_module_random}, {"time", zu_module_time},
    {"os", zu_module_os},     {"json", zu_module_json},     {"text", zu_module_text},
};

constexpr size_t MODULE_COUNT = sizeof MODULES / sizeof MODULES[0];

// The modules made for one global scope. A thread's state shares its
// parent's global scope, so it finds the same module tables.
struct ModuleCache {
    zu_scope_t *global;
    zu_value_t *modules[MODULE_COUNT];
    ModuleCache *next;
};

// The caches live on the collected heap, reached from this static pointer,
// so the collector sees every module table. The lock guards the chain and
// the slots; it is never held while a module is made (making one allocates)
// and nothing is called under it.
ModuleCache *g_caches = nullptr;
pthread_mutex_t g_caches_lock = PTHREAD_MUTEX_INITIALIZER;

// The cache of [global], added when there is none yet. Expects
// g_caches_lock to be held.
ModuleCache *cache_of_locked(zu_scope_t *global) {
    for (ModuleCache *c = g_caches; c != nullptr; c = c->next) {
        if (c->global == global) return c;
    }
    auto *c = static_cast<ModuleCache *>(zu_malloc(sizeof(ModuleCache)));
    c->global = global;
    for (zu_value_t *&slot : c->modules) slot = nullptr;
    c->next = g_caches;
    g_caches = c;
    return c;
}

// The module in slot [index] of [global]'s cache, or null when not made yet.
zu_value_t *cached(zu_scope_t *global, size_t index) {
    pthread_mutex_lock(&g_caches_lock);
    zu_value_t *module = cache_of_locked(global)->modules[index];
    pthread_mutex_unlock(&g_caches_lock);
    return module;
}

// Stores [made] unless another thread stored a module first; returns the
// one that stays, so every caller sees the same table.
zu_value_t *install(zu_scope_t *global, size_t index, zu_value_t *made) {
    pthread_mutex_lock(&g_caches_lock);
    zu_value_t *&slot = cache_of_locked(global)->modules[index];
    if (slot == nullptr) slot = made;
    zu_value_t *module = slot;
    pthread_mutex_unlock(&g_caches_lock);
    return module;
}

}  // namespace

extern "C" {

ZU_API zu_value_t *zu_library_module(zu_state_t *state, const char *name) {
    if (state == nullptr || name == nullptr) return nullptr;
    for (size_t i = 0; i < MODULE_COUNT; i++) {
        if (strcmp(MODULES[i].name, name) != 0) continue;
        auto *global = static_cast<zu_scope_t *>(state->scopes->items[0]);
        if (zu_value_t *module = cached(global, i)) return module;
        return install(global, i, MODULES[i].make(state));
    }
    return nullptr;
}

}
