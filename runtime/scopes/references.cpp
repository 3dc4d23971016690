// References: values that name a variable of a particular scope.
#include "memory/gc.h"
#include "scopes/recycling.h"
#include "scopes/scopes.h"

extern "C" {

// The name is resolved once, here, to the scope that holds it; every later
// use goes to that scope's table, even after the scope has closed (so the
// scope is never reused). The reference keeps the symbol's own copy of the
// name: the caller's text may be a buffer that later holds another name.
ZU_API zu_value_t *zu_make_ref(zu_state_t *state, const char *name) {
    zu_scope_t *scope = nullptr;
    bool locked = false;
    zu_scopes::Symbol *symbol = zu_scopes::symbol_of(name);
    if (zu_scopes::resolve_locking(state, name, symbol, &scope, &locked) == nullptr)
        zu_throw_format(state, "reference to an undefined symbol: '%s'", name);
    zu_scopes::pin_scope(scope);
    zu_scopes::unlock(scope, locked);
    zu_value_t *ref = zu_make_value(ZU_REFERENCE);
    ref->symbol = symbol->text;
    ref->scope = scope;
    return ref;
}

ZU_API zu_value_t *zu_deref(zu_state_t *state, zu_value_t *value) {
    int declined = 0;
    if (zu_value_t *result = zu_call_meta(state, &declined, value, "__deref", 1, value))
        return result;
    if (!declined && value->type == ZU_REFERENCE) {
        zu_scope_t *scope = value->scope;
        bool locked = zu_scopes::lock(scope);
        zu_symbol_t *cell = zu_scopes::cell_locked(scope, value->symbol);
        zu_value_t *current = cell != nullptr ? zu_scopes::cell_value(cell) : nullptr;
        zu_scopes::unlock(scope, locked);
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
    bool locked = zu_scopes::lock(scope);
    zu_symbol_t *cell = zu_scopes::cell_locked(scope, value->symbol);
    if (cell == nullptr) {
        zu_scopes::add_cell_locked(scope, value->symbol, item, 0);
        zu_scopes::unlock(scope, locked);
        return item;
    }
    if (cell->is_const) {
        zu_scopes::unlock(scope, locked);
        zu_throw_format(state, "redeclaration of constant symbol (by reference): '%s'", value->symbol);
    }
    zu_value_t *old = zu_scopes::swap_cell_value(cell, item);
    zu_scopes::unlock(scope, locked);
    return return_new ? item : old;
}

}  // extern "C"
