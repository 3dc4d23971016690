// Pseudomethod built-ins: set_pseudomethod, has_pseudomethod, unset_pseudomethod.
#include "memory/gc.h"

#include "builtins/args.h"
#include "dispatch/dispatch.h"

using namespace zu_builtins;

namespace {

// Checks the key argument (a string), stores its text in *[key] and runs
// [op] with it on the pseudomethod table, under that table's lock.
int on_key(zu_state_t *state, uint64_t argc, zu_list_t *args, int (*op)(zu_table_t *, const char *),
           const char **key) {
    *key = expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST)->string;
    zu_mutex_lock(state->pseudomethods_lock);
    int result = op(state->pseudomethods, *key);
    zu_mutex_unlock(state->pseudomethods_lock);
    return result;
}

}  // namespace

extern "C" {

// The stored function takes [fn]'s body and minimum count but neither its
// captured variables nor a bound receiver; its name is the key, so that
// calls and tracebacks name it like a native pseudomethod. The key text is
// the string's own (immutable) text, which the table keeps alive.
ZU_API zu_value_t *zu_builtin_set_pseudomethod(zu_state_t *state, uint64_t argc,
                                               zu_list_t *args) {
    zu_value_t *key = expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST);
    zu_value_t *fn = expect(state, arg(state, argc, args, 1), ZU_FUNCTION, SECOND);
    zu_value_t *method = zu_make_function(state, key->string, fn->argc, fn->body, nullptr);
    method->is_pseudomethod = 1;
    zu_note_pseudomethod_key(key->string);
    zu_mutex_lock(state->pseudomethods_lock);
    zu_table_set(state->pseudomethods, key->string, method);
    zu_mutex_unlock(state->pseudomethods_lock);
    return method;
}

// True when the pseudomethod table has an entry for the key.
ZU_API zu_value_t *zu_builtin_has_pseudomethod(zu_state_t *state, uint64_t argc,
                                               zu_list_t *args) {
    const char *key;
    int has = on_key(state, argc, args, zu_table_has, &key);
    return has ? state->true_value : state->false_value;
}

// Removes the entry; a missing one is reported after the unlock.
ZU_API zu_value_t *zu_builtin_unset_pseudomethod(zu_state_t *state, uint64_t argc,
                                                 zu_list_t *args) {
    // Marked before the removal, so that the library's fast paths stop
    // relying on the entry before it is gone.
    zu_value_t *named = argc > 0 ? static_cast<zu_value_t *>(args->items[0]) : nullptr;
    if (named != nullptr && named->type == ZU_STRING) zu_note_pseudomethod_key(named->string);
    const char *key;
    int deleted = on_key(state, argc, args, zu_table_delete, &key);
    if (!deleted) zu_throw_format(state, "no such pseudomethod: '%s'", key);
    return state->nil_value;
}

}
