// Fast paths of sum, product, all, any, table_keys, table_values, zip and enumerate.
// The bodies in the language fold, walk and index one element per loop
// step through reduce, map, min and the for-in loop; these read the
// containers once. Taken only for containers whose elements no user method
// touches on the way: numbers for sum and product, scalars for all and any, plain tables, and
// lists, tuples, strings and bytes for zip and enumerate.
#include "library/loops.h"
#include "library/paths.h"

#include "operations/internal.h"

#include <string.h>

namespace {

using namespace zu_fast;

constexpr uint64_t kDepth = 12;

// The pseudomethods the bodies call by name: those of the for-in loops of
// reduce, map, zip, table_keys and table_values (table_values' t[k] is
// read through the subscript itself).
constexpr uint64_t kFoldKeys = kIterationKeys;

bool fold_allowed(zu_state_t *state) {
    return allowed(state, kCommon | kBytes, kFoldKeys, kLibraryGlobals, kLibraryGlobalCount, kDepth) &&
           iteration_plain(state);
}

// The elements of a list (copied under its lock) or a tuple.
zu_list_t *items_of(zu_value_t *value) {
    if (value->type == ZU_LIST) return zu_ops::snapshot_list(value);
    return value->list != nullptr ? value->list : zu_list_make();
}

// The folds of sum, product, all and any: reduce with the library's lambda.
enum class fold { add, multiply, all, any };

// Whether every element is one the fold's lambda can take without a user
// method: numbers for + and *, and for the truth tests numbers, strings,
// booleans and nil.
bool foldable(zu_list_t *items, fold op) {
    for (uint64_t k = 0; k < items->count; k++) {
        uint32_t type = static_cast<zu_value_t *>(items->items[k])->type;
        bool plain = op == fold::add || op == fold::multiply
                         ? type == ZU_NUMBER
                         : type == ZU_NUMBER || type == ZU_STRING || type == ZU_BOOLEAN || type == ZU_NIL;
        if (!plain) return false;
    }
    return true;
}

// reduce over a list or tuple: the first element itself when it is the
// only one, else the number the sums or products make left to right, or
// the truth of all (any) elements.
zu_value_t *fold_items(zu_state_t *state, uint64_t argc, zu_list_t *args, fold op, const original &language) {
    zu_value_t *xs = arg(argc, args, 0);
    if (xs == nullptr || (xs->type != ZU_LIST && xs->type != ZU_TUPLE) || !fold_allowed(state))
        return language(state, argc, args);
    zu_list_t *items = items_of(xs);
    if (items->count == 0 || !foldable(items, op)) return language(state, argc, args);
    auto *first = static_cast<zu_value_t *>(items->items[0]);
    if (items->count == 1) return first;
    if (op == fold::all || op == fold::any) {
        bool want = op == fold::any;
        for (uint64_t k = 0; k < items->count; k++)
            if ((_zu_truthy(state, static_cast<zu_value_t *>(items->items[k])) != 0) == want)
                return want ? state->true_value : state->false_value;
        return want ? state->false_value : state->true_value;
    }
    double r = first->number;
    for (uint64_t k = 1; k < items->count; k++) {
        double x = static_cast<zu_value_t *>(items->items[k])->number;
        r = op == fold::add ? r + x : r * x;
    }
    return zu_make_number(state, r);
}

bool plain_table(zu_value_t *t) {
    return t != nullptr && t->type == ZU_TABLE && zu_ops::metatable_of(t) == nullptr;
}

// The length zip's map(len, ...) gives a list, tuple, string or bytes.
bool zippable(zu_value_t *v) {
    return v->type == ZU_LIST || v->type == ZU_TUPLE || v->type == ZU_STRING || v->type == ZU_BYTES;
}

uint64_t zip_length(zu_value_t *v) {
    switch (v->type) {
    case ZU_STRING: return strlen(v->string);
    case ZU_BYTES: return v->bytes != nullptr ? v->bytes->length : 0;
    default: return items_of(v)->count;
    }
}

// Element [i] of a zipped argument, as its subscript reads it.
zu_value_t *element(zu_state_t *state, zu_value_t *v, zu_list_t *items, uint64_t i) {
    if (v->type == ZU_STRING) return zu_make_char(state, v->string[i]);
    if (v->type == ZU_BYTES) return zu_make_number(state, static_cast<unsigned char>(v->bytes->data[i]));
    return static_cast<zu_value_t *>(items->items[i]);
}

// The rows zip makes of the [count] values [xs]: as many as the shortest
// has elements, each a new list of the i-th elements.
zu_value_t *zip_rows(zu_state_t *state, zu_value_t **xs, uint64_t count) {
    uint64_t shortest = 0;
    zu_list_t **items = static_cast<zu_list_t **>(zu_malloc(count * sizeof(zu_list_t *)));
    for (uint64_t a = 0; a < count; a++) {
        items[a] = xs[a]->type == ZU_LIST || xs[a]->type == ZU_TUPLE ? items_of(xs[a]) : nullptr;
        uint64_t n = zip_length(xs[a]);
        if (a == 0 || n < shortest) shortest = n;
    }
    zu_list_t *rows = zu_list_make();
    for (uint64_t i = 0; i < shortest; i++) {
        zu_list_t *row = zu_list_make();
        for (uint64_t a = 0; a < count; a++) zu_list_push(row, element(state, xs[a], items[a], i));
        zu_list_push(rows, zu_make_list(state, row));
    }
    return zu_make_list(state, rows);
}

// The keys of a plain table in its order, and the values read by
// subscript for them (a key naming a table pseudomethod reads that method,
// as a subscript does).
zu_value_t *keys_of(zu_state_t *state, zu_value_t *t) { return zu_cast(state, ZU_LIST, t); }

zu_value_t *values_of(zu_state_t *state, zu_value_t *t) {
    zu_list_t *keys = keys_of(state, t)->list;
    zu_list_t *values = zu_list_make();
    for (uint64_t k = 0; k < keys->count; k++)
        zu_list_push(values, zu_index(state, t, static_cast<zu_value_t *>(keys->items[k])));
    return zu_make_list(state, values);
}

}  // namespace

zu_fast::original zu_original_sum;
zu_fast::original zu_original_product;
zu_fast::original zu_original_all;
zu_fast::original zu_original_any;
zu_fast::original zu_original_table_keys;
zu_fast::original zu_original_table_values;
zu_fast::original zu_original_zip;
zu_fast::original zu_original_enumerate;

extern "C" {

// sum(xs): guards: xs a non-empty list or tuple of numbers.
ZU_FAST_PATH(sum) { return fold_items(state, argc, args, fold::add, zu_original_sum); }

// product(xs): guards: xs a non-empty list or tuple of numbers.
ZU_FAST_PATH(product) { return fold_items(state, argc, args, fold::multiply, zu_original_product); }

// all(l): guards: l a non-empty list or tuple of numbers, strings,
// booleans and nil.
ZU_FAST_PATH(all) { return fold_items(state, argc, args, fold::all, zu_original_all); }

// any(l): the same guards as all.
ZU_FAST_PATH(any) { return fold_items(state, argc, args, fold::any, zu_original_any); }

// table_keys(t): the keys in the table's order; guards: t a plain table.
ZU_FAST_PATH(table_keys) {
    zu_value_t *t = arg(argc, args, 0);
    if (!plain_table(t) || !fold_allowed(state)) return zu_original_table_keys(state, argc, args);
    return keys_of(state, t);
}

// table_values(t): each key read by subscript, in the table's order;
// guards: t a plain table.
ZU_FAST_PATH(table_values) {
    zu_value_t *t = arg(argc, args, 0);
    if (!plain_table(t) || !fold_allowed(state)) return zu_original_table_values(state, argc, args);
    return values_of(state, t);
}

// zip(...): guards: every argument a list, tuple, string or bytes value.
ZU_FAST_PATH(zip) {
    if (!fold_allowed(state)) return zu_original_zip(state, argc, args);
    for (uint64_t a = 0; a < argc; a++)
        if (!zippable(arg(argc, args, a))) return zu_original_zip(state, argc, args);
    if (argc == 0) return zu_make_list(state, zu_list_make());
    return zip_rows(state, reinterpret_cast<zu_value_t **>(args->items), argc);
}

// enumerate(l): [position, element] rows, or [key, value] rows of a plain
// table; guards: l a list, tuple, string, bytes or plain table value.
ZU_FAST_PATH(enumerate) {
    zu_value_t *l = arg(argc, args, 0);
    if (l == nullptr || (!zippable(l) && !plain_table(l)) || !fold_allowed(state))
        return zu_original_enumerate(state, argc, args);
    zu_value_t *pair[2];
    if (l->type == ZU_TABLE) {
        pair[0] = keys_of(state, l);
        pair[1] = values_of(state, l);
    } else {
        uint64_t n = zip_length(l);
        zu_list_t *positions = zu_list_make();
        for (uint64_t i = 0; i < n; i++) zu_list_push(positions, zu_make_number(state, static_cast<double>(i)));
        pair[0] = zu_make_list(state, positions);
        pair[1] = l;
    }
    return zip_rows(state, pair, 2);
}

}  // extern "C"
