// Pseudomethod built-ins: set_pseudomethod, has_pseudomethod, unset_pseudomethod.
#include "memory/gc.h"

#include "builtins/args.h"
#include "dispatch/dispatch.h"

using namespace zu_builtins;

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
    zu_value_t *key = expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST);
    zu_mutex_lock(state->pseudomethods_lock);
    int has = zu_table_has(state->pseudomethods, key->string);
    zu_mutex_unlock(state->pseudomethods_lock);
    return has ? state->true_value : state->false_value;
}

// Removes the entry; a missing one is reported after the unlock.
ZU_API zu_value_t *zu_builtin_unset_pseudomethod(zu_state_t *state, uint64_t argc,
                                                 zu_list_t *args) {
    zu_value_t *key = expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST);
    zu_note_pseudomethod_key(key->string);
    zu_mutex_lock(state->pseudomethods_lock);
    int deleted = zu_table_delete(state->pseudomethods, key->string);
    zu_mutex_unlock(state->pseudomethods_lock);
    if (!deleted) zu_throw_format(state, "no such pseudomethod: '%s'", key->string);
    return state->nil_value;
}

}
