// Installs the fast paths: each library function named below keeps its
// name, arity and call protocol (a call scope with it and arguments), and
// its body becomes the fast path, which runs the body written in the
// language whenever its guards do not hold. Installed before the
// pseudomethods are registered, so that they copy the new bodies too.
#include "library/loops.h"
#include "library/paths.h"

#include <string.h>

namespace {

struct path {
    const char *name;
    zu_native_fn fast;
    zu_fast::original *language;
};

#define ZU_PATH(name) {#name, zu_fast_##name, &zu_original_##name}
const path kPaths[] = {
    ZU_PATH(str_split),      ZU_PATH(str_replace), ZU_PATH(str_index),    ZU_PATH(str_lstrip),
    ZU_PATH(str_rstrip),     ZU_PATH(str_strip),   ZU_PATH(str_startswith), ZU_PATH(str_endswith),
    ZU_PATH(str_toupper),    ZU_PATH(str_tolower), ZU_PATH(list_join),    ZU_PATH(slice),
    ZU_PATH(reverse),        ZU_PATH(range),       ZU_PATH(list_sort),    ZU_PATH(list_sorted),
    ZU_PATH(sum),            ZU_PATH(product),     ZU_PATH(table_keys),   ZU_PATH(table_values),
    ZU_PATH(zip),            ZU_PATH(enumerate),   ZU_PATH(list_remove),  ZU_PATH(format),
    ZU_PATH(all),            ZU_PATH(any),         ZU_PATH(formatd),      ZU_PATH(hex),
    ZU_PATH(oct),
};
#undef ZU_PATH

// Library functions without a fast path whose bodies the guards compare.
struct recorded {
    const char *name;
    std::atomic<zu_native_fn> *body;
};
const recorded kRecorded[] = {{"map", &zu_fast::g_map_body},       {"__cmp", &zu_fast::g_cmp_body},
                              {"zip", &zu_fast::g_zip_body},       {"reduce", &zu_fast::g_reduce_body},
                              {"min", &zu_fast::g_min_body}};

// The methods of OrderedTable with fast paths, by their keys in the class's
// methods table.
#define ZU_METHOD(key, name) {key, zu_fast_##name, &zu_original_##name}
const path kOrderedMethods[] = {
    ZU_METHOD("__index", ordered_index), ZU_METHOD("__index_set", ordered_index_set),
    ZU_METHOD("get", ordered_get),       ZU_METHOD("__in", ordered_in),
    ZU_METHOD("__len", ordered_len),     ZU_METHOD("keys", ordered_keys),
    ZU_METHOD("values", ordered_values), ZU_METHOD("__del", ordered_del),
    ZU_METHOD("__iter", ordered_iter),   ZU_METHOD("stringify", ordered_stringify),
    ZU_METHOD("__str", ordered_str),
};
#undef ZU_METHOD

// The fast paths that call no user code once taken: their calls skip the
// call scope (see unscoped.cpp).
const zu_native_fn kUnscoped[] = {
    zu_fast_str_split,     zu_fast_str_replace,    zu_fast_str_index,     zu_fast_str_lstrip,
    zu_fast_str_rstrip,    zu_fast_str_strip,      zu_fast_str_startswith, zu_fast_str_endswith,
    zu_fast_str_toupper,   zu_fast_str_tolower,    zu_fast_list_join,     zu_fast_slice,
    zu_fast_reverse,       zu_fast_range,          zu_fast_table_keys,    zu_fast_table_values,
    zu_fast_hex,           zu_fast_oct,            zu_fast_ordered_index, zu_fast_ordered_index_set,
    zu_fast_ordered_get,   zu_fast_ordered_in,     zu_fast_ordered_len,   zu_fast_ordered_keys,
    zu_fast_ordered_values, zu_fast_ordered_del,
    // Native pseudomethods, which run no user code (table.get opens the
    // scope itself for a key whose conversion might).
    zu_pseudomethod_table_get, zu_pseudomethod_list_push, zu_pseudomethod_list_pop,
};

// The class's methods table (its class meta table's "mt" entry), or null.
zu_table_t *methods_of(zu_state_t *state, const char *name) {
    zu_value_t *cls = zu_find(state, name);
    if (cls == nullptr || cls->type != ZU_TABLE || cls->metatable == nullptr ||
        cls->metatable->type != ZU_TABLE)
        return nullptr;
    auto *mt = static_cast<zu_value_t *>(zu_table_get(cls->metatable->table, "mt"));
    return mt != nullptr && mt->type == ZU_TABLE ? mt->table : nullptr;
}

// The fast path of the library function or OrderedTable method [name]
// ("OrderedTable." and the method's key), or null.
const path *path_named(const char *name) {
    for (const path &p : kPaths)
        if (strcmp(p.name, name) == 0) return &p;
    const char prefix[] = "OrderedTable.";
    if (strncmp(name, prefix, sizeof prefix - 1) != 0) return nullptr;
    for (const path &p : kOrderedMethods)
        if (strcmp(p.name, name + sizeof prefix - 1) == 0) return &p;
    return nullptr;
}

// Swaps the body of [function] for [p]'s fast one, keeping the old body.
void install(zu_value_t *function, const path &p) {
    if (function == nullptr || function->type != ZU_FUNCTION || function->body == p.fast) return;
    p.language->body.store(function->body, std::memory_order_relaxed);
    function->body = p.fast;
}

}  // namespace

ZU_API uint64_t zu_fast_path_fallbacks(const char *name) {
    const path *p = path_named(name);
    return p != nullptr ? p->language->fallbacks.load(std::memory_order_relaxed) : 0;
}

void zu_install_fast_paths(zu_state_t *state) {
    for (zu_native_fn body : kUnscoped) zu_fast::register_unscoped(body);
    for (const path &p : kPaths) install(zu_find(state, p.name), p);
    if (zu_table_t *methods = methods_of(state, "OrderedTable")) {
        for (const path &p : kOrderedMethods)
            install(static_cast<zu_value_t *>(zu_table_get(methods, p.name)), p);
        auto *type = static_cast<zu_value_t *>(zu_table_get(methods, "__type"));
        if (type != nullptr && type->type == ZU_FUNCTION) zu_fast::g_ordered_type_body.store(type->body);
    }
    for (const recorded &r : kRecorded) {
        zu_value_t *function = zu_find(state, r.name);
        if (function != nullptr && function->type == ZU_FUNCTION) r.body->store(function->body);
    }
    zu_value_t *cls = zu_find(state, "ListIterator");
    if (cls != nullptr) zu_fast::record_list_iterator(state, cls);
}
