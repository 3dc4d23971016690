// References: values that name a variable of a particular scope.
#include "memory/gc.h"
#include "scopes/scopes.h"

extern "C" {

// The name is resolved once, here, to the scope that holds it; every later
// use goes to that scope's table, even after the scope has closed.
ZU_API zu_value_t *zu_make_ref(zu_state_t *state, const char *name) {
    zu_list_t *scopes = state->scopes;
    for (uint64_t i = scopes->count; i > 0; i--) {
        auto *scope = static_cast<zu_scope_t *>(scopes->items[i - 1]);
        if (scope->barrier) continue;
        zu_mutex_lock(scope->lock);
        int found = zu_table_has(scope->symbols, name);
        zu_mutex_unlock(scope->lock);
        if (found) {
            zu_value_t *ref = zu_make_value(ZU_REFERENCE);
            ref->symbol = const_cast<char *>(name);
            ref->scope = scope;
            return ref;
        }
    }
    zu_throw_format(state, "reference to an undefined symbol: '%s'", name);
}

ZU_API zu_value_t *zu_deref(zu_state_t *state, zu_value_t *value) {
    int declined = 0;
    if (zu_value_t *result = zu_call_meta(state, &declined, value, "__deref", 1, value))
        return result;
    if (!declined && value->type == ZU_REFERENCE) {
        zu_scope_t *scope = value->scope;
        zu_mutex_lock(scope->lock);
        zu_symbol_t *cell = zu_scopes::cell_locked(scope, value->symbol);
        zu_value_t *current = cell != nullptr ? cell->value : nullptr;
        zu_mutex_unlock(scope->lock);
        if (cell == nullptr) zu_throw_format(state, "reference to undefined symbol: '%s'", value->symbol);
        return current;
    }
    zu_throw_format(state, "cannot dereference %s", _zu_type(state, value));
}

// A referenced variable that has disappeared is created again in its scope.
ZU_API zu_value_t *zu_set_ref(zu_state_t *state, int return_new, zu_value_t *value,
                              zu_value_t *item) {
    int declined = 0;
    if (zu_value_t *result = zu_call_meta(state, &declined, value, "__set_ref", 2, value, item))
        return result;
    if (declined || value->type != ZU_REFERENCE)
        zu_throw_format(state, "cannot set %s by reference", _zu_type(state, value));
    zu_scope_t *scope = value->scope;
    zu_mutex_lock(scope->lock);
    zu_symbol_t *cell = zu_scopes::cell_locked(scope, value->symbol);
    if (cell == nullptr) {
        zu_table_set(scope->symbols, value->symbol, zu_scopes::new_cell(item, 0));
        zu_mutex_unlock(scope->lock);
        return item;
    }
    if (cell->is_const) {
        zu_mutex_unlock(scope->lock);
        zu_throw_format(state, "redeclaration of constant symbol (by reference): '%s'", value->symbol);
    }
    zu_value_t *old = cell->value;
    cell->value = item;
    zu_mutex_unlock(scope->lock);
    return return_new ? item : old;
}

}  // extern "C"
