// Tables: table_copy, zu_copy_object, table_delete, table_get and "table.get".
#include "memory/gc.h"

#include "builtins/args.h"
#include "library/native.h"
#include "values/state.h"

using namespace zu_builtins;

namespace {

// A key naming a table value by its address, for the map from the tables
// of a metatable chain to their copies.
const char *address_key(const zu_value_t *value) {
    char text[2 + 2 * sizeof(void *) + 1];
    snprintf(text, sizeof text, "%p", static_cast<const void *>(value));
    return zu_strdup(text);
}

// A copy of [table]'s entries (the values shared) in a new table value
// without metatable, and [table]'s metatable when it is a table (else
// null), both read under [table]'s lock alone.
zu_value_t *copy_entries(zu_state_t *state, zu_value_t *table, zu_value_t **meta) {
    lock_value(table);
    zu_table_t *entries = zu_table_copy(table->table);
    zu_value_t *m = table->metatable;
    unlock_value(table);
    *meta = m != nullptr && m->type == ZU_TABLE ? m : nullptr;
    return zu_make_table(state, entries);
}

}  // namespace

extern "C" {

// Copies a table and, link by link, its chain of metatables, so the copy
// owns private metatables. The chain is walked iteratively (a long chain
// cannot exhaust the stack) and each table is locked alone while its
// entries are copied: locking a metatable inside its owner could deadlock
// against a thread copying the same tables in the other order, and would
// deadlock at once on a table that is its own metatable. A metatable met
// again closes the cycle in the copy the same way: a table that is its own
// metatable copies into a table that is its own metatable, and A -> B -> A
// into A' -> B' -> A'.
ZU_API zu_value_t *zu_copy_object(zu_state_t *state, zu_value_t *value) {
    if (value->type != ZU_TABLE) return value;
    zu_table_t *copies = zu_table_make();
    zu_value_t *meta = nullptr;
    zu_value_t *root = copy_entries(state, value, &meta);
    zu_table_set(copies, address_key(value), root);
    zu_value_t *last = root;
    while (meta != nullptr) {
        const char *key = address_key(meta);
        if (auto *seen = static_cast<zu_value_t *>(zu_table_get(copies, key))) {
            last->metatable = seen;
            zu_register_finalizer(state, last);
            break;
        }
        zu_value_t *next_meta = nullptr;
        zu_value_t *copy = copy_entries(state, meta, &next_meta);
        zu_table_set(copies, key, copy);
        last->metatable = copy;
        zu_register_finalizer(state, last);
        last = copy;
        meta = next_meta;
    }
    return root;
}

// A copy of the table with private metatables (see zu_copy_object).
ZU_API zu_value_t *zu_builtin_table_copy(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *table = expect(state, arg(state, argc, args, 0), ZU_TABLE, FIRST);
    return zu_copy_object(state, table);
}

// Deletion is the value operation (a __del method, else removal of the
// key); the result is the table whatever that operation returns.
ZU_API zu_value_t *zu_builtin_table_delete(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return delete_checked(state, argc, args, ZU_TABLE, ZU_STRING);
}

// Reads the table's own entry only: no metatable, no __index, no
// pseudomethods. A key that is not a string is converted to one first (so
// 1 reads the entry "1"), outside the lock since the conversion may run
// user code.
ZU_API zu_value_t *zu_builtin_table_get(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *table = expect(state, arg(state, argc, args, 0), ZU_TABLE, FIRST);
    zu_value_t *key = arg(state, argc, args, 1);
    if (key->type != ZU_STRING) key = zu_cast(state, ZU_STRING, key);
    lock_value(table);
    auto *entry = static_cast<zu_value_t *>(zu_table_get(table->table, key->string));
    unlock_value(table);
    if (entry != nullptr) return entry;
    return has_arg(argc, args, 2) ? arg(state, argc, args, 2) : state->nil_value;
}

// The get method: table_get with the receiver as the table. Its calls
// skip the call scope (library/unscoped.cpp); a key that is not a string
// may run user code in its conversion, so that call gets its scope after
// all.
ZU_API zu_value_t *zu_pseudomethod_table_get(zu_state_t *state, uint64_t argc,
                                             zu_list_t *args) {
    if (arg(state, argc, args, 1)->type != ZU_STRING)
        return zu_fast::run_language(state, zu_builtin_table_get, argc, args);
    return zu_builtin_table_get(state, argc, args);
}

}
