// Fast path of list_remove. The body in the language compares elements
// with == from position 0, deletes the first equal one, and starts the scan
// again from 0 after every deletion (quadratic, but only __equals methods
// could tell). With nothing but numbers, strings, booleans and nil to
// compare, which no user method touches, one pass gives the same list.
#include "library/ordered_index.h"
#include "library/paths.h"

#include "operations/internal.h"
#include "memory/value_lock.h"

namespace {

using namespace zu_fast;

// The body scans with a counting loop and calls no pseudomethod by name.
const binding kRemoveGlobals[] = {{"type", zu_builtin_type}, {"len", zu_builtin_len},
                                  {"list_delete", zu_builtin_list_delete}};

bool scalar(const zu_value_t *v) {
    return v->type == ZU_NIL || v->type == ZU_BOOLEAN || v->type == ZU_NUMBER || v->type == ZU_STRING;
}

}  // namespace

zu_fast::original zu_original_list_remove;

extern "C" {

// list_remove(l, x, first): guards: l a list of numbers, strings, booleans
// and nil, x and first (when given) such values too.
ZU_FAST_PATH(list_remove) {
    zu_value_t *l = arg(argc, args, 0), *x = arg(argc, args, 1), *first = arg(argc, args, 2);
    if (l == nullptr || l->type != ZU_LIST || x == nullptr || !scalar(x) || (first != nullptr && !scalar(first)) ||
        !allowed(state, kCommon, 0, kRemoveGlobals, 3, 4))
        return zu_original_list_remove(state, argc, args);
    zu_list_t *items = zu_ops::snapshot_list(l);
    for (uint64_t k = 0; k < items->count; k++)
        if (!scalar(static_cast<zu_value_t *>(items->items[k]))) return zu_original_list_remove(state, argc, args);
    bool only_first = first != nullptr && _zu_truthy(state, first);
    zu_list_t *kept = zu_list_make();
    bool removed = false;
    for (uint64_t k = 0; k < items->count; k++) {
        auto *item = static_cast<zu_value_t *>(items->items[k]);
        if ((!only_first || !removed) && _zu_equals(state, item, x)) {
            removed = true;
            continue;
        }
        zu_list_push(kept, item);
    }
    zu_locks::lock_value(l);
    zu_fast_list_written(l);
    l->list->count = 0;
    for (uint64_t k = 0; k < kept->count; k++) zu_list_push(l->list, kept->items[k]);
    zu_locks::unlock_value(l);
    return state->nil_value;
}

}  // extern "C"
