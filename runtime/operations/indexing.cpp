// Subscripts and member access: reading (with method binding), assigning
// and deleting.
//
// A list or table is locked only for the one access, never while a user
// method runs; every message is built after the lock is released, since
// quoting a key or naming a type may run user code.
#include "operations/internal.h"
#include "library/ordered_index.h"
#include "operations/member_cache.h"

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
// beginning with "__"); anything else is the found value itself. A copy
// made [for_call] is marked for the zu_call_spare that follows, which may
// then put the receiver into its list's spare slot (see spare_calls.cpp).
zu_value_t *bind_method(zu_state_t *state, zu_value_t *value, zu_value_t *method,
                        const char *name, bool for_call) {
    if (method->type != ZU_FUNCTION || method->is_builtin) return method;
    const char *bound_name = method->is_pseudomethod ? method->name : name;
    zu_value_t *bound = zu_make_function(state, bound_name, method->argc, method->body, method->env);
    if (strncmp(name, "__", 2) != 0) {
        bound->receiver = value;
        if (for_call) bound->text_size = zu_dispatch::kBoundForSpare;
    }
    return bound;
}

// A string key known by its name; the key value itself is made only when
// a method call, a message or a new table entry needs it.
struct NamedKey {
    zu_dispatch::Name name;
    zu_value_t *key;
};

zu_value_t *key_of(zu_state_t *state, NamedKey &named) {
    if (named.key == nullptr) named.key = zu_make_string(state, const_cast<char *>(named.name.text));
    return named.key;
}

// The entry [name] of the table [value], read under its lock, or null.
zu_value_t *table_entry(zu_value_t *value, zu_dispatch::Name &name) {
    bool held = zu_locks::hold_briefly(value);
    auto *item = static_cast<zu_value_t *>(zu_dispatch::table_get(value->table, name));
    zu_locks::release_briefly(value, held);
    return item;
}

// The built-in rules of reading with a number key; null when the pair has
// none (string keys are read by read_named).
zu_value_t *builtin_index(zu_state_t *state, zu_value_t *value, zu_value_t *key) {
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
    return nullptr;
}

// Replaces the entry [name] of [table] when it has one (the entry keeps
// the text it is stored under, so no key value is needed). False, and
// nothing changed, when there is no such entry.
bool replace_table_entry(zu_value_t *table, zu_dispatch::Name &name, zu_value_t *item,
                         zu_value_t **previous) {
    zu_locks::lock_value(table);
    auto *old = static_cast<zu_value_t *>(zu_dispatch::table_get(table->table, name));
    if (old != nullptr) zu_table_set_hashed(table->table, name.text, item, zu_dispatch::name_hash(name));
    zu_locks::unlock_value(table);
    *previous = old;
    return old != nullptr;
}

// Replaces an entry that the metatable of [value] already has, so every
// object sharing the metatable sees the change. The metatable field is
// read under the object's lock; the entry is then tested and replaced under
// the metatable's own lock, the lock that method lookup reads it under (one
// lock at a time). False when there is no such entry; *[dunder_entry] is
// then the metatable's entry [dunder] (null when none), read under the same
// lock, for the "__" method that takes over the assignment.
bool set_class_entry(zu_value_t *value, zu_dispatch::Name &name, zu_value_t *item,
                     zu_value_t **previous, zu_dispatch::Name &dunder, zu_value_t **dunder_entry) {
    *dunder_entry = nullptr;
    zu_value_t *meta = zu_ops::metatable_of(value);
    if (meta == nullptr) return false;
    zu_locks::lock_value(meta);
    auto *old = static_cast<zu_value_t *>(zu_dispatch::table_get(meta->table, name));
    if (old != nullptr) {
        zu_table_set_hashed(meta->table, name.text, item, zu_dispatch::name_hash(name));
    } else {
        *dunder_entry = static_cast<zu_value_t *>(zu_dispatch::table_get(meta->table, dunder));
    }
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

// Stores into a table's own entries; the result is the value the key held
// before, or null.
zu_value_t *set_table_entry(zu_value_t *table, zu_dispatch::Name &name, zu_value_t *item) {
    uint64_t hash = zu_dispatch::name_hash(name);
    zu_locks::lock_value(table);
    auto *old = static_cast<zu_value_t *>(zu_table_exchange_hashed(table->table, name.text, item, hash));
    zu_locks::unlock_value(table);
    return old;
}

// Reading with a string key: method names come first, then __index, then
// the table's own entry: a table's own entry under a method's name cannot
// be read. The name is hashed once for the metatable and the table itself.
zu_value_t *read_named(zu_state_t *state, zu_value_t *value, NamedKey &named, bool for_call) {
    static zu_scopes::Symbol *const index_symbol = zu_scopes::symbol_of("__index");
    zu_dispatch::Name index_name{index_symbol->text, zu_scopes::hash_of(index_symbol), true};
    zu_value_t *index_method = nullptr;
    if (zu_value_t *method = zu_dispatch::get_method_or(state, value, named.name, index_name, &index_method))
        return bind_method(state, value, method, named.name.text, for_call);
    int declined = 0;
    zu_value_t *answer = index_method == nullptr ? nullptr
                                                 : zu_dispatch::call_found(state, &declined, index_method, 2, value,
                                                                           key_of(state, named));
    if (answer != nullptr) return answer;
    if (!declined && value->type == ZU_TABLE) {
        if (zu_value_t *item = table_entry(value, named.name)) return item;
        fail_key(state, "no such key: %s", key_of(state, named));
    }
    fail_types(state, "cannot index %s with %s", value, key_of(state, named));
}

// Assigning with a string key: a class entry first, then __index_set,
// then the table's own entry, stored under the key value's text.
zu_value_t *write_named(zu_state_t *state, int return_new, zu_value_t *value, NamedKey &named,
                        zu_value_t *item) {
    static zu_scopes::Symbol *const index_set_symbol = zu_scopes::symbol_of("__index_set");
    zu_dispatch::Name index_set_name{index_set_symbol->text, zu_scopes::hash_of(index_set_symbol), true};
    zu_value_t *previous = nullptr;
    zu_value_t *index_set = nullptr;
    if (set_class_entry(value, named.name, item, &previous, index_set_name, &index_set))
        return return_new || previous == nullptr ? item : previous;
    // __index_set as method lookup finds it: the metatable's entry, else the
    // pseudomethod of the value's type.
    if (index_set == nullptr && !zu_lacks_dunder(value))
        index_set = zu_get_pseudomethod(state, value, index_set_name.text);
    int declined = 0;
    zu_value_t *answer = index_set == nullptr ? nullptr
                                              : zu_dispatch::call_found(state, &declined, index_set, 3, value,
                                                                        key_of(state, named), item);
    if (answer != nullptr) return answer;
    if (declined || value->type != ZU_TABLE) fail_types(state, "cannot set index %s with %s", value, key_of(state, named));
    // Without a key value yet, an existing entry is replaced without one.
    if (named.key == nullptr && replace_table_entry(value, named.name, item, &previous))
        return return_new ? item : previous;
    zu_dispatch::Name stored{key_of(state, named)->string, zu_dispatch::name_hash(named.name), true};
    previous = set_table_entry(value, stored, item);
    return return_new || previous == nullptr ? item : previous;
}

// A member read: what the site remembers when it proves the answer, else
// the general path (after learning from this value for the next time).
zu_value_t *read_member(zu_state_t *state, zu_value_t *value, zu_member_site_t *site, bool for_call) {
    bool method = false;
    if (zu_table_entry_t *e = zu_ops::quick_entry(state, value, site, false, &method)) {
        auto *answer = static_cast<zu_value_t *>(e->value);
        return method ? bind_method(state, value, answer, site->name, for_call) : answer;
    }
    zu_value_t *found = nullptr;
    switch (zu_ops::remembered_read(state, value, site, &found)) {
    case zu_ops::Remembered::method: return bind_method(state, value, found, site->name, for_call);
    case zu_ops::Remembered::item: return found;
    case zu_ops::Remembered::none: break;
    }
    zu_ops::learn_read(state, value, site);
    NamedKey named{zu_ops::member_name(site), nullptr};
    return read_named(state, value, named, for_call);
}

}  // namespace

extern "C" {

ZU_API zu_value_t *zu_index(zu_state_t *state, zu_value_t *value, zu_value_t *key) {
    if (key->type == ZU_STRING) {
        NamedKey named{zu_dispatch::Name{key->string}, key};
        return read_named(state, value, named, false);
    }
    static zu_scopes::Symbol *const index_symbol = zu_scopes::symbol_of("__index");
    int declined = 0;
    zu_value_t *answer =
        zu_lacks_dunder(value) ? nullptr : zu_dispatch::call_symbol_meta(state, &declined, value, index_symbol, 2, value, key);
    if (answer != nullptr) return answer;
    if (!declined) {
        if (zu_value_t *item = builtin_index(state, value, key)) return item;
    }
    fail_types(state, "cannot index %s with %s", value, key);
}

ZU_API zu_value_t *zu_member(zu_state_t *state, zu_value_t *value, zu_member_site_t *site) {
    return read_member(state, value, site, false);
}

ZU_API zu_value_t *zu_member_for_call(zu_state_t *state, zu_value_t *value, zu_member_site_t *site) {
    return read_member(state, value, site, true);
}

// With [return_new] zero the result is what the index or key held before,
// when it held something; otherwise (and always with [return_new] set) the
// stored item.
ZU_API zu_value_t *zu_index_set(zu_state_t *state, int return_new, zu_value_t *value,
                                zu_value_t *key, zu_value_t *item) {
    if (key->type == ZU_STRING) {
        NamedKey named{zu_dispatch::Name{key->string}, key};
        return write_named(state, return_new, value, named, item);
    }
    zu_value_t *previous = nullptr;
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
    } else {
        fail_types(state, "cannot set index %s with %s", value, key);
    }
    return return_new || previous == nullptr ? item : previous;
}

ZU_API zu_value_t *zu_member_set(zu_state_t *state, int return_new, zu_value_t *value,
                                 zu_member_site_t *site, zu_value_t *item) {
    bool method = false;
    if (zu_table_entry_t *e = zu_ops::quick_entry(state, value, site, true, &method)) {
        auto *previous = static_cast<zu_value_t *>(e->value);
        e->value = item;
        return return_new ? item : previous;
    }
    zu_value_t *previous = nullptr;
    if (zu_ops::remembered_write(state, value, site, item, &previous))
        return return_new || previous == nullptr ? item : previous;
    zu_ops::learn_write(state, value, site);
    NamedKey named{zu_ops::member_name(site), nullptr};
    return write_named(state, return_new, value, named, item);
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
