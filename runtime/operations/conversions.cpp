// Conversions between types (zu_cast): the user conversion methods and the
// built-in conversion matrix.
//
// Lists and tables are read through snapshots (snapshot.cpp), so no lock is
// held when a message is built: naming a type may run a user __type method.
#include "operations/internal.h"
#include "operations/number_text.h"

#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "values/strings.h"

#include <stdlib.h>
#include <string.h>

namespace {

// The method asked for each target that has one, or null.
const char *conversion_method(uint32_t target) {
    switch (target) {
    case ZU_NUMBER: return "__num";
    case ZU_BYTES: return "__bytes";
    case ZU_LIST: return "__list";
    case ZU_TUPLE: return "__tuple";
    case ZU_TABLE: return "__table";
    case ZU_REFERENCE: return "__ref";
    default: return nullptr;
    }
}

const char *target_name(uint32_t target) {
    return target <= ZU_REFERENCE ? zu_type_names[target] : "unknown";
}

[[noreturn]] void fail(zu_state_t *state, uint32_t target, zu_value_t *value) {
    zu_throw_format(state, "cannot cast %s to %s", _zu_type(state, value), target_name(target));
}

// A new list of [items] (the same element values).
zu_list_t *copy_items(const zu_list_t *items) {
    zu_list_t *copy = zu_list_make();
    if (items != nullptr && items->count > 0) {
        zu_list_resize(copy, items->count);
        memcpy(copy->items, items->items, items->count * sizeof(void *));
    }
    return copy;
}

// One new, never interned one-byte string per byte of [text].
zu_list_t *characters(zu_state_t *state, const char *text) {
    zu_list_t *items = zu_list_make();
    size_t n = strlen(text);
    zu_list_resize(items, n);
    for (size_t i = 0; i < n; i++) items->items[i] = zu_make_char(state, text[i]);
    return items;
}

// One number 0..255 per byte.
zu_list_t *byte_numbers(zu_state_t *state, const zu_bytes_t *bytes) {
    zu_list_t *items = zu_list_make();
    uint64_t n = bytes != nullptr ? bytes->length : 0;
    zu_list_resize(items, n);
    for (uint64_t i = 0; i < n; i++)
        items->items[i] = zu_make_number(state, static_cast<unsigned char>(bytes->data[i]));
    return items;
}

// The elements of a list (snapshot) or tuple for the sequence rules.
zu_list_t *sequence_items(zu_value_t *value) {
    if (value->type == ZU_LIST) return zu_ops::snapshot_list(value);
    return value->list != nullptr ? value->list : zu_list_make();
}

// A list of numbers to bytes: each number truncated to 32 bits, its low
// byte kept.
zu_value_t *number_list_to_bytes(zu_state_t *state, zu_value_t *list) {
    zu_list_t *items = zu_ops::snapshot_list(list);
    if (items->count == 0) return state->empty_bytes;
    auto *data = static_cast<char *>(zu_malloc_atomic(items->count));
    for (uint64_t i = 0; i < items->count; i++) {
        auto *item = static_cast<zu_value_t *>(items->items[i]);
        if (item->type != ZU_NUMBER) {
            const char *source = _zu_type(state, list);
            zu_throw_format(state,
                            "cannot cast %s to %s (expected list of numbers, but element #%zu is %s)",
                            source, "bytes", static_cast<size_t>(i), _zu_type(state, item));
        }
        data[i] = static_cast<char>(zu_ops::to_int32(item->number) & 0xff);
    }
    return zu_make_bytes(state, data, items->count);
}

// A sequence of pairs (lists or tuples of two elements, the first a
// string) to a new table; a later pair overwrites an earlier one.
zu_value_t *pairs_to_table(zu_state_t *state, zu_value_t *sequence) {
    zu_list_t *items = sequence_items(sequence);
    zu_table_t *table = zu_table_make();
    for (uint64_t i = 0; i < items->count; i++) {
        auto *pair = static_cast<zu_value_t *>(items->items[i]);
        zu_list_t *two = nullptr;
        if (pair->type == ZU_LIST || pair->type == ZU_TUPLE) two = sequence_items(pair);
        if (two == nullptr || two->count != 2)
            zu_throw_format(state, "cannot cast %s to %s (expected sequence of pairs)",
                            _zu_type(state, sequence), "table");
        auto *key = static_cast<zu_value_t *>(two->items[0]);
        if (key->type != ZU_STRING)
            zu_throw_format(state,
                            "cannot cast %s to %s (expected first element of pair to be a string)",
                            _zu_type(state, sequence), "table");
        zu_table_set(table, key->string, two->items[1]);
    }
    return zu_make_table(state, table);
}

// The keys of a table, as string values, in slot order.
zu_value_t *table_keys(zu_state_t *state, zu_value_t *table) {
    zu_ops::table_snapshot snap = zu_ops::snapshot_table(table);
    zu_list_t *keys = zu_list_make();
    zu_list_resize(keys, snap.count);
    for (uint64_t i = 0; i < snap.count; i++)
        keys->items[i] = zu_make_string(state, const_cast<char *>(snap.entries[i].name));
    return zu_make_list(state, keys);
}

// A string's text: the same memory, as strings and bytes never change.
zu_value_t *text_bytes(zu_state_t *state, zu_value_t *string) {
    return zu_make_bytes(state, string->string, zu_string_length(string));
}

// A string of a bytes value's data up to its first zero byte.
zu_value_t *bytes_text(zu_state_t *state, zu_value_t *bytes) {
    const zu_bytes_t *b = bytes->bytes;
    if (b == nullptr || b->length == 0) return state->empty_string;
    const void *zero = memchr(b->data, 0, b->length);
    uint64_t n = zero != nullptr ? static_cast<uint64_t>(static_cast<const char *>(zero) - b->data)
                                 : b->length;
    auto *text = static_cast<char *>(zu_malloc_atomic(n + 1));
    memcpy(text, b->data, n);
    text[n] = 0;
    return zu_make_string(state, text);
}

// The built-in rule of the conversion matrix, or null for a cell that
// fails.
zu_value_t *builtin_cast(zu_state_t *state, uint32_t target, zu_value_t *value) {
    uint32_t source = value->type;
    switch (target) {
    case ZU_NUMBER:
        if (source == ZU_NIL) return state->zero_value;
        if (source == ZU_BOOLEAN) return value->boolean ? state->one_value : state->zero_value;
        if (source == ZU_STRING) return zu_make_number(state, zu_ops::text_number(value->string));
        return nullptr;
    case ZU_BYTES:
        if (source == ZU_STRING) return text_bytes(state, value);
        if (source == ZU_LIST) return number_list_to_bytes(state, value);
        return nullptr;
    case ZU_LIST:
        if (source == ZU_STRING) return zu_make_list(state, characters(state, value->string));
        if (source == ZU_BYTES) return zu_make_list(state, byte_numbers(state, value->bytes));
        if (source == ZU_TUPLE) return zu_make_list(state, copy_items(value->list));
        if (source == ZU_TABLE) return table_keys(state, value);
        return nullptr;
    case ZU_TUPLE:
        if (source == ZU_STRING) return zu_make_tuple(state, characters(state, value->string));
        if (source == ZU_BYTES) return zu_make_tuple(state, byte_numbers(state, value->bytes));
        if (source == ZU_LIST) return zu_make_tuple(state, zu_ops::snapshot_list(value));
        return nullptr;
    case ZU_TABLE:
        if (source == ZU_LIST || source == ZU_TUPLE) return pairs_to_table(state, value);
        return nullptr;
    case ZU_REFERENCE:
        if (source == ZU_STRING) return zu_make_ref(state, value->string);
        return nullptr;
    default: return nullptr;
    }
}

// Asks the target's conversion method. Its result when it has the target
// type; null when there is no method. A result of another type throws the
// method's message; declining throws the conversion's failure.
zu_value_t *ask_method(zu_state_t *state, uint32_t target, zu_value_t *value) {
    if (zu_lacks_dunder(value)) return nullptr;
    const char *method = conversion_method(target);
    int declined = 0;
    zu_value_t *result = zu_call_meta(state, &declined, value, method, 1, value);
    if (declined) fail(state, target, value);
    if (result == nullptr) return nullptr;
    if (result->type != target)
        zu_throw_format(state, "%s returned non-%s value (%s)", method, target_name(target),
                        _zu_type(state, result));
    return result;
}

}  // namespace

extern "C" {

ZU_API zu_value_t *zu_cast(zu_state_t *state, uint32_t target, zu_value_t *value) {
    if (value->type == target) return value;
    switch (target) {
    case ZU_BOOLEAN: return _zu_truthy(state, value) ? state->true_value : state->false_value;
    case ZU_STRING:
        if (value->type == ZU_BYTES) return bytes_text(state, value);
        // A number without a __str method renders by its own rule alone.
        if (value->type == ZU_NUMBER && zu_lacks_dunder(value)) {
            char text[zu_ops::kNumberTextSize];
            return zu_string_from(state, text, zu_ops::format_number(text, value->number));
        }
        return zu_make_string(state, zu_ops::str_of(state, value));
    case ZU_NUMBER:
    case ZU_BYTES:
    case ZU_LIST:
    case ZU_TUPLE:
    case ZU_TABLE:
    case ZU_REFERENCE: {
        if (zu_value_t *converted = ask_method(state, target, value)) return converted;
        if (zu_value_t *converted = builtin_cast(state, target, value)) return converted;
        fail(state, target, value);
    }
    default: fail(state, target, value);
    }
}

}  // extern "C"
