// Meta tables and methods: set/get/has/delete_meta_table, has_method, delete_method.
#include "memory/gc.h"

#include "builtins/args.h"
#include "values/state.h"

using namespace zu_builtins;

namespace {

// The metatable of [table] when it is a table value, else null. The caller
// holds the table's lock.
zu_value_t *metatable_locked(zu_value_t *table) {
    zu_value_t *meta = table->metatable;
    return meta != nullptr && meta->type == ZU_TABLE ? meta : nullptr;
}

// The metatable of [table] when it is a table value, read under the table's
// own lock, else null.
zu_value_t *metatable_of(zu_value_t *table) {
    lock_value(table);
    zu_value_t *meta = metatable_locked(table);
    unlock_value(table);
    return meta;
}

// What has_method and delete_method share: the checks (a table, then a
// method name, whose text goes to *[name]) and the table's metatable, or
// null when it has none.
zu_value_t *method_table(zu_state_t *state, uint64_t argc, zu_list_t *args, const char **name) {
    zu_value_t *table = expect(state, arg(state, argc, args, 0), ZU_TABLE, FIRST);
    *name = expect(state, arg(state, argc, args, 1), ZU_STRING, SECOND)->string;
    return metatable_of(table);
}

}  // namespace

extern "C" {

// The metatable is the value itself, not a copy: every table sharing it
// sees later changes of its entries.
ZU_API zu_value_t *zu_builtin_set_meta_table(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *table = expect(state, arg(state, argc, args, 0), ZU_TABLE, FIRST);
    zu_value_t *meta = expect(state, arg(state, argc, args, 1), ZU_TABLE, SECOND);
    lock_value(table);
    table->metatable = meta;
    unlock_value(table);
    zu_register_finalizer(state, table);
    return table;
}

// The metatable value, or nil when the table has none.
ZU_API zu_value_t *zu_builtin_get_meta_table(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *table = expect(state, arg(state, argc, args, 0), ZU_TABLE, FIRST);
    lock_value(table);
    zu_value_t *meta = table->metatable;
    unlock_value(table);
    return meta != nullptr ? meta : state->nil_value;
}

// True when the table's metatable is a table value.
ZU_API zu_value_t *zu_builtin_has_meta_table(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *table = expect(state, arg(state, argc, args, 0), ZU_TABLE, FIRST);
    lock_value(table);
    bool has = metatable_locked(table) != nullptr;
    unlock_value(table);
    return has ? state->true_value : state->false_value;
}

// Leaves the table without metatable.
ZU_API zu_value_t *zu_builtin_delete_meta_table(zu_state_t *state, uint64_t argc,
                                                zu_list_t *args) {
    zu_value_t *table = expect(state, arg(state, argc, args, 0), ZU_TABLE, FIRST);
    lock_value(table);
    table->metatable = state->nil_value;
    unlock_value(table);
    return state->nil_value;
}

// Reads the metatable's own entry only (no __index, no metatable of the
// metatable, no pseudomethods). One metatable may be shared by many tables,
// so its entries are read under its own lock (the lock its writers hold),
// taken after the owner's lock is released: never two locks at once.
ZU_API zu_value_t *zu_builtin_has_method(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    const char *name;
    bool has = false;
    if (zu_value_t *meta = method_table(state, argc, args, &name)) {
        lock_value(meta);
        auto *entry = static_cast<zu_value_t *>(zu_table_get(meta->table, name));
        has = entry != nullptr && entry->type == ZU_FUNCTION;
        unlock_value(meta);
    }
    return has ? state->true_value : state->false_value;
}

// Removes the entry whatever its value; a table without metatable is left
// alone silently, a metatable without the entry is an error.
ZU_API zu_value_t *zu_builtin_delete_method(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    const char *name;
    bool missing = false;
    if (zu_value_t *meta = method_table(state, argc, args, &name)) {
        lock_value(meta);
        missing = zu_table_delete(meta->table, name) == 0;
        unlock_value(meta);
    }
    if (missing) zu_throw_format(state, "no such method: '%s'", name);
    return state->nil_value;
}

}
