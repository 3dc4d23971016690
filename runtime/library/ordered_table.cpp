// Fast paths of OrderedTable's methods: subscript reads, writes and
// deletions, get, membership, length, keys and values, iteration and the
// text form (whose body concatenates onto an ever longer string). The methods in the language scan the pair list
// __data__ through loops, and a write also builds the key list and a
// position/key pair list with zip and range on every call; these scan the
// pair list once. Taken when the object's pair list holds only (string,
// value) tuples, the key is a string or a number (whose str form is the
// key), the methods that the body calls on the object are the library's,
// and the shared guards hold.
#include "library/loops.h"
#include "library/ordered_index.h"
#include "library/paths.h"

#include "operations/internal.h"
#include "memory/value_lock.h"

#include <string.h>

namespace {

using namespace zu_fast;

constexpr int kReadGlobals = 2;  // reads call str and len only
constexpr uint64_t kDepth = 14;

// The entry [name] of the object's metatable, or null.
zu_value_t *meta_entry(zu_value_t *object, const char *name) {
    zu_value_t *meta = zu_ops::metatable_of(object);
    if (meta == nullptr) return nullptr;
    zu_locks::lock_value(meta);
    auto *entry = static_cast<zu_value_t *>(zu_table_get(meta->table, name));
    zu_locks::unlock_value(meta);
    return entry;
}

bool method_is(zu_value_t *object, const char *name, zu_native_fn body) {
    zu_value_t *m = meta_entry(object, name);
    return m != nullptr && m->type == ZU_FUNCTION && m->body == body && m->receiver == nullptr;
}

// The pair list of [object] when it is one the fast paths can scan: a list
// of two-element tuples whose keys are strings. Its elements are copied
// into [pairs].
zu_value_t *pair_list(zu_value_t *object, zu_list_t **pairs) {
    if (object == nullptr || object->type != ZU_TABLE) return nullptr;
    zu_value_t *data = meta_entry(object, "__data__");
    if (data == nullptr || data->type != ZU_LIST) return nullptr;
    zu_list_t *items = zu_ops::snapshot_list(data);
    for (uint64_t k = 0; k < items->count; k++) {
        auto *pair = static_cast<zu_value_t *>(items->items[k]);
        if (pair->type != ZU_TUPLE || pair->list == nullptr || pair->list->count != 2 ||
            static_cast<zu_value_t *>(pair->list->items[0])->type != ZU_STRING)
            return nullptr;
    }
    *pairs = items;
    return data;
}

// The key as str gives it: a string itself, a number's str form; null for
// anything else (whose str form could come from a user method).
zu_value_t *key_text(zu_state_t *state, zu_value_t *key) {
    if (key == nullptr) return nullptr;
    if (key->type == ZU_STRING) return key;
    if (key->type == ZU_NUMBER) return zu_cast(state, ZU_STRING, key);
    return nullptr;
}

// The pair list of [object] when its key index can be used (the list is
// one the fast paths can scan and values are not shared between threads):
// the list value, its items in [pairs].
zu_value_t *indexed_list(zu_value_t *object, zu_list_t **pairs) {
    if (object == nullptr || object->type != ZU_TABLE) return nullptr;
    zu_value_t *data = meta_entry(object, "__data__");
    if (indexed_count(data) < 0) return nullptr;
    *pairs = data->list;
    return data;
}

zu_value_t *pair_value(zu_list_t *pairs, int64_t i) {
    auto *pair = static_cast<zu_value_t *>(pairs->items[i]);
    return static_cast<zu_value_t *>(pair->list->items[1]);
}

// The pseudomethods the methods call by name, besides the object's own
// methods (which its metatable answers): those of the for-in loops over the
// pair list, keys.push and values.push in keys and values (which __iter,
// __del and __index_set call too), and stringify's tempstack.push and
// k.replace (the library's str_replace, whose own are those of the loops).
constexpr uint64_t kScanKeys = kIterationKeys;
constexpr uint64_t kKeysKeys = kIterationKeys | key_bit(key_list_push);
constexpr uint64_t kStringifyKeys = kKeysKeys | key_bit(key_string_replace);

bool reads_allowed(zu_state_t *state, uint64_t keys) {
    return allowed(state, kCommon, keys, kLibraryGlobals, kReadGlobals, kDepth) && iteration_plain(state);
}

// The position of the key str(k) of a read (this, k, ...) in [pairs]
// (-1 when absent), or -2 when the read must run its body.
int64_t read_position(zu_state_t *state, uint64_t argc, zu_list_t *args, zu_list_t **pairs) {
    zu_value_t *k = key_text(state, arg(argc, args, 1));
    if (k == nullptr || !reads_allowed(state, kScanKeys)) return -2;
    zu_value_t *data = indexed_list(arg(argc, args, 0), pairs);
    return data != nullptr ? indexed_position(data, k->string) : -2;
}

}  // namespace

zu_fast::original zu_original_ordered_index;
zu_fast::original zu_original_ordered_index_set;
zu_fast::original zu_original_ordered_get;
zu_fast::original zu_original_ordered_in;
zu_fast::original zu_original_ordered_len;
zu_fast::original zu_original_ordered_keys;
zu_fast::original zu_original_ordered_values;
zu_fast::original zu_original_ordered_del;
zu_fast::original zu_original_ordered_iter;
zu_fast::original zu_original_ordered_stringify;
zu_fast::original zu_original_ordered_str;

extern "C" {

// OrderedTable.__index(this, k): the value of the pair with key str(k);
// a missing key (which throws) runs the body.
ZU_FAST_PATH(ordered_index) {
    zu_list_t *pairs = nullptr;
    int64_t i = read_position(state, argc, args, &pairs);
    if (i < 0) return zu_original_ordered_index(state, argc, args);
    return pair_value(pairs, i);
}

// OrderedTable.get(this, k, d): the value of the pair with key str(k), or
// d (nil when absent).
ZU_FAST_PATH(ordered_get) {
    zu_list_t *pairs = nullptr;
    int64_t i = read_position(state, argc, args, &pairs);
    if (i == -2) return zu_original_ordered_get(state, argc, args);
    if (i >= 0) return pair_value(pairs, i);
    return argc >= 3 ? arg(argc, args, 2) : state->nil_value;
}

// OrderedTable.__in(this, k): whether a pair has the key str(k).
ZU_FAST_PATH(ordered_in) {
    zu_list_t *pairs = nullptr;
    int64_t i = read_position(state, argc, args, &pairs);
    if (i == -2) return zu_original_ordered_in(state, argc, args);
    return i >= 0 ? state->true_value : state->false_value;
}

// OrderedTable.__len(this): the number of pairs.
ZU_FAST_PATH(ordered_len) {
    zu_list_t *pairs = nullptr;
    if (!allowed(state, kCommon, 0, kLibraryGlobals + 1, 1, 2) || indexed_list(arg(argc, args, 0), &pairs) == nullptr)
        return zu_original_ordered_len(state, argc, args);
    return zu_make_number(state, static_cast<double>(pairs->count));
}

// A new list of element [at] of every pair: the keys or the values.
zu_value_t *pair_column(zu_state_t *state, zu_list_t *pairs, int at) {
    zu_list_t *out = zu_list_make_n(pairs->count);
    for (uint64_t i = 0; i < pairs->count; i++)
        out->items[i] = static_cast<zu_value_t *>(pairs->items[i])->list->items[at];
    return zu_make_list(state, out);
}

// OrderedTable.keys(this): a new list of the keys in order.
ZU_FAST_PATH(ordered_keys) {
    zu_list_t *pairs = nullptr;
    if (pair_list(arg(argc, args, 0), &pairs) == nullptr || !reads_allowed(state, kKeysKeys))
        return zu_original_ordered_keys(state, argc, args);
    return pair_column(state, pairs, 0);
}

// OrderedTable.values(this): a new list of the values in order.
ZU_FAST_PATH(ordered_values) {
    zu_list_t *pairs = nullptr;
    if (pair_list(arg(argc, args, 0), &pairs) == nullptr || !reads_allowed(state, kKeysKeys))
        return zu_original_ordered_values(state, argc, args);
    return pair_column(state, pairs, 1);
}

// OrderedTable.__iter(this): ListIterator(this.keys()), the library's
// class over the keys as they are now; guards: the global ListIterator is
// the library's class, the object's keys method the library's.
ZU_FAST_PATH(ordered_iter) {
    zu_list_t *pairs = nullptr;
    zu_value_t *object = arg(argc, args, 0);
    zu_value_t *made = nullptr;
    if (pair_list(object, &pairs) != nullptr && method_is(object, "keys", zu_fast_ordered_keys) &&
        zu_find(state, "ListIterator") == state->list_iterator_class && reads_allowed(state, kKeysKeys) &&
        room(state, 2))
        made = make_list_iterator(state, pair_column(state, pairs, 0));
    return made != nullptr ? made : zu_original_ordered_iter(state, argc, args);
}

}  // extern "C"

namespace {

// The text form the stringify method gives [object], written to [out]:
// "OrderedTable({" and the entries as "\"key\": value" (the key's
// backslashes and double quotes escaped, the value in its str form; an
// OrderedTable value rendered in turn with the same [stack]), or the mark
// "OrderedTable({...})" for an object already on [stack]. Objects are
// pushed onto [stack] as the method pushes them onto its tempstack. False
// when the method's body must run: a value whose str form (or type name)
// could come from user code, or nesting too deep for the call stack.
bool render(zu_state_t *state, zu_value_t *object, zu_list_t *stack, text_builder *out, uint64_t level) {
    for (uint64_t k = 0; k < stack->count; k++) {
        if (stack->items[k] == object) {
            append_text(out, "OrderedTable({...})", 19);
            return true;
        }
    }
    zu_list_t *pairs = nullptr;
    if (pair_list(object, &pairs) == nullptr || !room(state, level + 12)) return false;
    zu_list_push(stack, object);
    append_text(out, "OrderedTable({", 14);
    for (uint64_t i = 0; i < pairs->count; i++) {
        if (i > 0) append_text(out, ", ", 2);
        auto *pair = static_cast<zu_value_t *>(pairs->items[i]);
        append_text(out, "\"", 1);
        for (const char *c = static_cast<zu_value_t *>(pair->list->items[0])->string; *c; c++) {
            if (*c == '\\' || *c == '"') append_text(out, "\\", 1);
            append_text(out, c, 1);
        }
        append_text(out, "\": ", 3);
        auto *v = static_cast<zu_value_t *>(pair->list->items[1]);
        if (v->type == ZU_TABLE) {
            if (!method_is(v, "__type", g_ordered_type_body.load()) ||
                !method_is(v, "stringify", zu_fast_ordered_stringify) || !render(state, v, stack, out, level + 1))
                return false;
        } else if (v->type == ZU_NIL || v->type == ZU_BOOLEAN || v->type == ZU_NUMBER || v->type == ZU_STRING) {
            const char *text = zu_cast(state, ZU_STRING, v)->string;
            append_text(out, text, strlen(text));
        } else {
            return false;
        }
    }
    append_text(out, "})", 2);
    return true;
}

// stringify(this, tempstack) done natively: the new string, with the
// objects the method would push appended to [tempstack]; null when the
// body must run.
zu_value_t *stringify(zu_state_t *state, zu_value_t *object, zu_value_t *tempstack) {
    if (tempstack == nullptr || tempstack->type != ZU_LIST || !reads_allowed(state, kStringifyKeys)) return nullptr;
    zu_list_t *before = zu_ops::snapshot_list(tempstack);
    zu_list_t *stack = zu_list_copy(before);
    text_builder out;
    if (!render(state, object, stack, &out, 0)) return nullptr;
    zu_locks::lock_value(tempstack);
    for (uint64_t k = before->count; k < stack->count; k++) zu_list_push(tempstack->list, stack->items[k]);
    zu_locks::unlock_value(tempstack);
    return zu_make_string(state, out.data);
}

}  // namespace

extern "C" {

// OrderedTable.stringify(this, tempstack): guards: the values scalars or
// OrderedTables (by their library __type and stringify methods), tempstack
// a list.
ZU_FAST_PATH(ordered_stringify) {
    zu_value_t *tempstack = argc >= 2 ? arg(argc, args, 1) : zu_make_list(state, zu_list_make());
    zu_value_t *text = stringify(state, arg(argc, args, 0), tempstack);
    return text != nullptr ? text : zu_original_ordered_stringify(state, argc, args);
}

// OrderedTable.__str(this): this.stringify([]), the object's stringify
// method being the library's.
ZU_FAST_PATH(ordered_str) {
    zu_value_t *object = arg(argc, args, 0);
    zu_value_t *text = nullptr;
    if (object != nullptr && object->type == ZU_TABLE && method_is(object, "stringify", zu_fast_ordered_stringify))
        text = stringify(state, object, zu_make_list(state, zu_list_make()));
    return text != nullptr ? text : zu_original_ordered_str(state, argc, args);
}

// Whether a write or deletion on [object] may skip its body: the pair list
// is one the key index serves, the keys and __len methods that the body
// calls on the object are the library's, and the shared guards hold.
zu_value_t *writable_pairs(zu_state_t *state, zu_value_t *object, zu_list_t **pairs) {
    if (object == nullptr || object->type != ZU_TABLE || !method_is(object, "keys", zu_fast_ordered_keys) ||
        !method_is(object, "__len", zu_fast_ordered_len) ||
        !allowed(state, kCommon, kKeysKeys, kLibraryGlobals, kLibraryGlobalCount, kDepth) || !iteration_plain(state))
        return nullptr;
    return indexed_list(object, pairs);
}

// OrderedTable.__del(this, k): removes the pair with key str(k); a missing
// key (which throws) runs the body.
ZU_FAST_PATH(ordered_del) {
    zu_list_t *pairs = nullptr;
    zu_value_t *object = arg(argc, args, 0);
    zu_value_t *k = key_text(state, arg(argc, args, 1));
    zu_value_t *data = k != nullptr ? writable_pairs(state, object, &pairs) : nullptr;
    int64_t i = data != nullptr ? indexed_position(data, k->string) : -1;
    if (i < 0) return zu_original_ordered_del(state, argc, args);
    // The pairs after the gap move down: the index is built again at its
    // next use.
    forget_index(data);
    zu_list_delete(data->list, i);
    return state->nil_value;
}

// OrderedTable.__index_set(this, k, v): replaces the pair with key str(k)
// by the tuple (str(k), v) in its place, or appends that tuple; the
// object's keys and __len methods being the library's.
ZU_FAST_PATH(ordered_index_set) {
    zu_list_t *pairs = nullptr;
    zu_value_t *object = arg(argc, args, 0);
    zu_value_t *k = key_text(state, arg(argc, args, 1));
    zu_value_t *data = k != nullptr ? writable_pairs(state, object, &pairs) : nullptr;
    if (data == nullptr) return zu_original_ordered_index_set(state, argc, args);
    int64_t i = indexed_position(data, k->string);
    if (i == -2) return zu_original_ordered_index_set(state, argc, args);
    zu_list_t *items = zu_list_make_n(2);
    items->items[0] = k;
    items->items[1] = arg(argc, args, 2);
    zu_value_t *pair = zu_make_tuple(state, items);
    if (i >= 0) data->list->items[i] = pair;
    else zu_list_push(data->list, pair);
    index_appended(data, k);
    return state->nil_value;
}

}  // extern "C"
