// Fast paths of list_sort and list_sorted with the default comparison.
//
// The body in the language is an exchange sort: it swaps neighbours while
// __cmp says the first orders after the second, so equal elements keep
// their order and the result is the stable ascending order. When the
// elements are all numbers without NaN, or all strings of one length
// (which the ordering compares by their first byte, read as signed), that
// order is a total preorder and no comparison can fail, so a stable sort
// gives the same list in O(n log n). Anything else (a NaN, mixed types,
// strings of different lengths that make a comparison throw part-way, a
// comparison function of the program's) runs the exchange sort.
#include "library/ordered_index.h"
#include "library/paths.h"

#include "memory/gc.h"
#include "operations/internal.h"
#include "memory/value_lock.h"

#include <algorithm>
#include <math.h>
#include <string.h>

namespace {

using namespace zu_fast;

// list_sort's counting loops, __cmp and list_sorted's list_copy call no
// pseudomethod by name.
const binding kSortGlobals[] = {{"type", zu_builtin_type}, {"len", zu_builtin_len}};

// The comparison the call uses: the second argument, or the global __cmp
// as it is now. Null unless it is the library's __cmp.
bool default_comparison(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *cmp = argc >= 2 ? arg(argc, args, 1) : zu_find(state, "__cmp");
    zu_native_fn body = g_cmp_body.load();
    return cmp != nullptr && cmp->type == ZU_FUNCTION && body != nullptr && cmp->body == body &&
           cmp->receiver == nullptr;
}

// The order the exchange sort would reach, when the elements admit the
// stable sort: all numbers without NaN, or all strings of one length.
bool sortable(zu_list_t *items) {
    if (items->count == 0) return true;
    auto *first = static_cast<zu_value_t *>(items->items[0]);
    if (first->type == ZU_NUMBER) {
        for (uint64_t k = 0; k < items->count; k++) {
            auto *x = static_cast<zu_value_t *>(items->items[k]);
            if (x->type != ZU_NUMBER || isnan(x->number)) return false;
        }
        return true;
    }
    if (first->type != ZU_STRING) return false;
    size_t n = strlen(first->string);
    for (uint64_t k = 0; k < items->count; k++) {
        auto *x = static_cast<zu_value_t *>(items->items[k]);
        if (x->type != ZU_STRING || strlen(x->string) != n) return false;
    }
    return true;
}

bool number_before(const void *a, const void *b) {
    return static_cast<const zu_value_t *>(a)->number < static_cast<const zu_value_t *>(b)->number;
}

bool string_before(const void *a, const void *b) {
    return static_cast<signed char>(static_cast<const zu_value_t *>(a)->string[0]) <
           static_cast<signed char>(static_cast<const zu_value_t *>(b)->string[0]);
}

// Sorts the list [l] in place when it may; false (nothing changed) when
// the exchange sort must run.
bool sort_in_place(zu_value_t *l) {
    zu_list_t *items = zu_ops::snapshot_list(l);
    if (!sortable(items)) return false;
    if (items->count > 1) {
        void **begin = items->items, **end = items->items + items->count;
        if (static_cast<zu_value_t *>(items->items[0])->type == ZU_NUMBER)
            std::stable_sort(begin, end, number_before);
        else
            std::stable_sort(begin, end, string_before);
    }
    zu_locks::lock_value(l);
    zu_fast_list_written(l);
    bool same = l->list->count == items->count;
    if (same && items->count > 0) memcpy(l->list->items, items->items, items->count * sizeof(void *));
    zu_locks::unlock_value(l);
    return same;
}

}  // namespace

zu_fast::original zu_original_list_sort;
zu_fast::original zu_original_list_sorted;

extern "C" {

// list_sort(l, cmp): guards: l a list, cmp absent or the library's __cmp,
// the elements all numbers without NaN or all strings of one length.
ZU_FAST_PATH(list_sort) {
    zu_value_t *l = arg(argc, args, 0);
    if (l == nullptr || l->type != ZU_LIST || !default_comparison(state, argc, args) ||
        !allowed(state, kCommon, 0, kSortGlobals, 2, 4) || !sort_in_place(l))
        return zu_original_list_sort(state, argc, args);
    return l;
}

// list_sorted(l, cmp): a copy of l, sorted by the library's list_sort;
// the same guards.
ZU_FAST_PATH(list_sorted) {
    static const binding globals[] = {{"list_copy", zu_builtin_list_copy}, {"list_sort", zu_fast_list_sort}};
    zu_value_t *l = arg(argc, args, 0);
    if (l == nullptr || l->type != ZU_LIST || !default_comparison(state, argc, args) ||
        !allowed(state, kCommon, 0, kSortGlobals, 2, 5) || !bound(state, globals, 2))
        return zu_original_list_sorted(state, argc, args);
    zu_list_t *items = zu_ops::snapshot_list(l);
    if (!sortable(items)) return zu_original_list_sorted(state, argc, args);
    zu_value_t *copy = zu_make_list(state, items);
    sort_in_place(copy);
    return copy;
}

}  // extern "C"
