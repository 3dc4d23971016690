// Installs the fast paths: each library function named below keeps its
// name, arity and call protocol (a call scope with it and arguments), and
// its body becomes the fast path, which runs the body written in the
// language whenever its guards do not hold. Installed before the
// pseudomethods are registered, so that they copy the new bodies too.
#include "library/loops.h"
#include "library/paths.h"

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
};
#undef ZU_PATH

// Library functions without a fast path whose bodies the guards compare.
struct recorded {
    const char *name;
    std::atomic<zu_native_fn> *body;
};
const recorded kRecorded[] = {{"map", &zu_fast::g_map_body}, {"__cmp", &zu_fast::g_cmp_body}};

}  // namespace

void zu_install_fast_paths(zu_state_t *state) {
    for (const path &p : kPaths) {
        zu_value_t *function = zu_find(state, p.name);
        if (function == nullptr || function->type != ZU_FUNCTION || function->body == p.fast) continue;
        p.language->body.store(function->body, std::memory_order_relaxed);
        function->body = p.fast;
    }
    for (const recorded &r : kRecorded) {
        zu_value_t *function = zu_find(state, r.name);
        if (function != nullptr && function->type == ZU_FUNCTION) r.body->store(function->body);
    }
    zu_value_t *cls = zu_find(state, "ListIterator");
    if (cls != nullptr) zu_fast::record_list_iterator(state, cls);
}
