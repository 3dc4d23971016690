// Subscripts and member access: reading (with method binding), assigning
// and deleting.
//
// A list or table is locked only for the one access, never while a user
// method runs; every message is built after the lock is released, since
// quoting a key or naming a type may run user code.
#include "operations/internal.h"
#include "library/ordered_index.h"

#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "memory/table.h"
#include "memory/value_lock.h"
#include "scopes/scopes.h"
#include "values/strings.h"

#include <string.h>

namespace {

[[noreturn]] void fail_types(zu_state_t *state, const char *format, zu_value_t *value,
                             zu_value_t *key) {
    const char *container = _zu_type(state, value);
    zu_throw_format(state, format, container, _zu_type(state, key));
}

[[noreturn]] void fail_key(zu_state_t *state, const char *format, zu_value_t *key) {
    zu_throw_format(state, format, zu_ops::repr_of(state, key));
}

// A method read from a value: a function that is not a native built-in is
// bound to the value (a copy with the value as receiver, none for names
// beginning with "__"); anything else is the found value itself.
zu_value_t *bind_method(zu_state_t *state, zu_value_t *value, zu_value_t *method,
                        const char *name) {
    if (method->type != ZU_FUNCTION || method->is_builtin) return method;
    const char *bound_name = method->is_pseudomethod ? method->name : name;
    zu_value_t *bound = zu_make_function(state, bound_name, method->argc, method->body, method->env);
    if (strncmp(name, "__", 2) != 0) bound->receiver = value;
    return bound;
}

// The built-in rules of reading; null when the pair has none. [name] is
// the string key's name when the caller looked it up already.
zu_value_t *builtin_index(zu_state_t *state, zu_value_t *value, zu_value_t *key,
                          zu_dispatch::Name *name) {
    if (key->type == ZU_NUMBER) {
        switch (value->type) {
        case ZU_STRING: {
            int64_t i = zu_ops::to_position(key->number, zu_string_length(value));
            if (i < 0) fail_key(state, "string index out of range: %s", key);
            return zu_make_char(state, value->string[i]);
        }
        case ZU_BYTES: {
            const zu_bytes_t *b = value->bytes;
            int64_t i = zu_ops::to_position(key->number, b != nullptr ? b->length : 0);
            if (i < 0) fail_key(state, "bytes index out of range: %s", key);
            return zu_make_number(state, static_cast<unsigned char>(b->data[i]));
        }
        case ZU_LIST: {
            zu_locks::lock_value(value);
            int64_t i = zu_ops::to_position(key->number, value->list->count);
            auto *item = i >= 0 ? static_cast<zu_value_t *>(value->list->items[i]) : nullptr;
            zu_locks::unlock_value(value);
            if (item == nullptr) fail_key(state, "list index out of range: %s", key);
            return item;
        }
        case ZU_TUPLE: {
            zu_list_t *items = value->list;
            int64_t i = zu_ops::to_position(key->number, items != nullptr ? items->count : 0);
            if (i < 0) fail_key(state, "tuple index out of range: %s", key);
            return static_cast<zu_value_t *>(items->items[i]);
        }
        default: return nullptr;
        }
    }
    if (key->type == ZU_STRING && value->type == ZU_TABLE) {
        zu_dispatch::Name fresh{key->string};
        zu_dispatch::Name &known = name != nullptr ? *name : fresh;
        zu_locks::lock_value(value);
        auto *item = static_cast<zu_value_t *>(zu_dispatch::table_get(value->table, known));
        zu_locks::unlock_value(value);
        if (item == nullptr) fail_key(state, "no such key: %s", key);
        return item;
    }
    return nullptr;
}

// Replaces an entry that the metatable of [value] already has, so every
// object sharing the metatable sees the change. The metatable field is
// read under the object's lock; the entry is then tested and replaced under
// the metatable's own lock, the lock that method lookup reads it under (one
// lock at a time). False when there is no such entry.
bool set_class_entry(zu_value_t *value, zu_dispatch::Name &name, zu_value_t *item,
                     zu_value_t **previous) {
    zu_value_t *meta = zu_ops::metatable_of(value);
    if (meta == nullptr) return false;
    zu_locks::lock_value(meta);
    auto *old = static_cast<zu_value_t *>(zu_dispatch::table_get(meta->table, name));
    if (old != nullptr) zu_table_set_hashed(meta->table, name.text, item, zu_dispatch::name_hash(name));
    zu_locks::unlock_value(meta);
    *previous = old;
    return old != nullptr;
}

// Stores into a list: a position inside replaces, the position equal to the
// length appends. False (and nothing changed) for any other position.
bool set_list_item(zu_value_t *list, zu_value_t *key, zu_value_t *item, zu_value_t **previous) {
    zu_locks::lock_value(list);
    zu_fast_list_written(list);
    zu_list_t *items = list->list;
    int64_t i = zu_ops::to_int64(key->number);
    if (i < 0) i += static_cast<int64_t>(items->count);
    bool stored = true;
    if (i >= 0 && static_cast<uint64_t>(i) < items->count) {
        *previous = static_cast<zu_value_t *>(items->items[i]);
        items->items[i] = item;
    } else if (i >= 0 && static_cast<uint64_t>(i) == items->count) {
        zu_list_push(items, item);
    } else {
        stored = false;
    }
    zu_locks::unlock_value(list);
    return stored;
}

zu_value_t *set_table_entry(zu_value_t *table, zu_dispatch::Name &name, zu_value_t *item) {
    zu_locks::lock_value(table);
    auto *old = static_cast<zu_value_t *>(zu_dispatch::table_get(table->table, name));
    zu_table_set_hashed(table->table, name.text, item, zu_dispatch::name_hash(name));
    zu_locks::unlock_value(table);
    return old;
}

}  // namespace

extern "C" {

// Method names come first, then __index, then the built-in rules: a
// table's own entry under a method's name cannot be read. A string key is
// hashed once for the metatable and the table itself.
ZU_API zu_value_t *zu_index(zu_state_t *state, zu_value_t *value, zu_value_t *key) {
    zu_dispatch::Name name{key->type == ZU_STRING ? key->string : nullptr};
    if (key->type == ZU_STRING) {
        if (zu_value_t *method = zu_dispatch::get_method(state, value, name))
            return bind_method(state, value, method, key->string);
    }
    static zu_scopes::Symbol *const index_symbol = zu_scopes::symbol_of("__index");
    int declined = 0;
    zu_value_t *answer =
        zu_lacks_dunder(value) ? nullptr : zu_dispatch::call_symbol_meta(state, &declined, value, index_symbol, 2, value, key);
    if (answer != nullptr) return answer;
    if (!declined) {
        if (zu_value_t *item = builtin_index(state, value, key, key->type == ZU_STRING ? &name : nullptr))
            return item;
    }
    fail_types(state, "cannot index %s with %s", value, key);
}

// With [return_new] zero the result is what the index or key held before,
// when it held something; otherwise (and always with [return_new] set) the
// stored item.
ZU_API zu_value_t *zu_index_set(zu_state_t *state, int return_new, zu_value_t *value,
                                zu_value_t *key, zu_value_t *item) {
    zu_value_t *previous = nullptr;
    zu_dispatch::Name name{key->type == ZU_STRING ? key->string : nullptr};
    if (value->type == ZU_TABLE && key->type == ZU_STRING && set_class_entry(value, name, item, &previous))
        return return_new || previous == nullptr ? item : previous;
    static zu_scopes::Symbol *const index_set_symbol = zu_scopes::symbol_of("__index_set");
    int declined = 0;
    zu_value_t *answer = zu_lacks_dunder(value) ? nullptr
                                                : zu_dispatch::call_symbol_meta(state, &declined, value, index_set_symbol, 3,
                                                                  value, key, item);
    if (answer != nullptr) return answer;
    if (declined) fail_types(state, "cannot set index %s with %s", value, key);
    if (value->type == ZU_LIST && key->type == ZU_NUMBER) {
        if (!set_list_item(value, key, item, &previous))
            fail_key(state, "list index out of range: %s", key);
    } else if (value->type == ZU_TABLE && key->type == ZU_STRING) {
        previous = set_table_entry(value, name, item);
    } else {
        fail_types(state, "cannot set index %s with %s", value, key);
    }
    return return_new || previous == nullptr ? item : previous;
}

ZU_API zu_value_t *zu_del(zu_state_t *state, zu_value_t *value, zu_value_t *key) {
    int declined = 0;
    zu_value_t *answer = zu_call_meta(state, &declined, value, "__del", 2, value, key);
    if (answer != nullptr) return answer;
    if (declined) fail_types(state, "cannot delete index %s with %s", value, key);
    if (value->type == ZU_LIST && key->type == ZU_NUMBER) {
        zu_locks::lock_value(value);
        zu_fast_list_written(value);
        int removed = zu_list_delete(value->list, zu_ops::to_int64(key->number));
        zu_locks::unlock_value(value);
        if (!removed) fail_key(state, "list index out of range: %s", key);
        return value;
    }
    if (value->type == ZU_TABLE && key->type == ZU_STRING) {
        zu_locks::lock_value(value);
        int removed = zu_table_delete(value->table, key->string);
        zu_locks::unlock_value(value);
        if (!removed) fail_key(state, "no such key: %s", key);
        return value;
    }
    fail_types(state, "cannot delete index %s with %s", value, key);
}

}  // extern "C"
