// The scope stack: declarations, lookup and assignment by name.
//
// Resolution is dynamic: a name is looked up from the innermost record
// outward, passing over barrier records (which sit between a thread's own
// scopes and the ones it shares with its parent). Every access to a scope's
// symbols holds that scope's lock for the access only, and the lock is
// released before any message is thrown.
#include "scopes/scopes.h"

#include "memory/gc.h"
#include "memory/table.h"
#include "values/state.h"

#include <string.h>

namespace zu_scopes {

zu_scope_t *innermost(zu_state_t *state) {
    zu_list_t *scopes = state->scopes;
    return scopes->count == 0 ? nullptr : static_cast<zu_scope_t *>(scopes->items[scopes->count - 1]);
}

zu_scope_t *innermost_open(zu_state_t *state) {
    zu_list_t *scopes = state->scopes;
    for (uint64_t i = scopes->count; i > 0; i--) {
        auto *scope = static_cast<zu_scope_t *>(scopes->items[i - 1]);
        if (!scope->barrier) return scope;
    }
    return nullptr;
}

zu_symbol_t *new_cell(zu_value_t *value, int is_const) {
    auto *cell = static_cast<zu_symbol_t *>(zu_malloc(sizeof(zu_symbol_t)));
    cell->value = value;
    cell->is_const = is_const;
    return cell;
}

zu_symbol_t *cell_locked(zu_scope_t *scope, const char *name) {
    return static_cast<zu_symbol_t *>(zu_table_get(scope->symbols, name));
}

zu_symbol_t *cell_hashed_locked(zu_scope_t *scope, const char *name, uint64_t hash) {
    return static_cast<zu_symbol_t *>(zu_table_get_hashed(scope->symbols, name, hash));
}

}  // namespace zu_scopes

namespace {

using zu_scopes::cell_hashed_locked;
using zu_scopes::cell_locked;
using zu_scopes::new_cell;

zu_scope_t *new_scope_record() {
    auto *scope = static_cast<zu_scope_t *>(zu_malloc(sizeof(zu_scope_t)));
    scope->symbols = zu_table_make();
    scope->defers = zu_list_make();
    scope->lock = zu_mutex_create();
    return scope;
}

[[noreturn]] void throw_constant(zu_state_t *state, const char *name) {
    zu_throw_format(state, "redeclaration of constant symbol: '%s'", name);
}

// The state field that answers one of the eight constant names, or null.
zu_value_t *constant_name(zu_state_t *state, const char *name) {
    switch (name[0]) {
        case 'n': return strcmp(name, "nil") == 0 ? state->nil_value : nullptr;
        case 't': return strcmp(name, "true") == 0 ? state->true_value : nullptr;
        case 'f': return strcmp(name, "false") == 0 ? state->false_value : nullptr;
        case 'N': return strcmp(name, "NAN") == 0 ? state->nan_value : nullptr;
        case 'I': return strcmp(name, "INFINITY") == 0 ? state->inf_value : nullptr;
        case 'S':
            if (strcmp(name, "STDIN") == 0) return state->stdin_file;
            if (strcmp(name, "STDOUT") == 0) return state->stdout_file;
            if (strcmp(name, "STDERR") == 0) return state->stderr_file;
            return nullptr;
        default: return nullptr;
    }
}

// Replaces the value of an existing [cell] of [scope] and releases the
// scope's lock, which the caller holds; returns the replaced value. A
// constant cell, or a constant declaration, releases the lock and throws.
zu_value_t *replace_unlocking(zu_state_t *state, zu_scope_t *scope, zu_symbol_t *cell,
                              const char *name, zu_value_t *value, int is_const) {
    if (is_const || cell->is_const) {
        zu_mutex_unlock(scope->lock);
        throw_constant(state, name);
    }
    zu_value_t *old = cell->value;
    cell->value = value;
    zu_mutex_unlock(scope->lock);
    return old;
}

// Declares [name] in [scope] (not a barrier). Returns the replaced value
// when an existing variable was replaced, else null. Throws on constants.
zu_value_t *declare_in(zu_state_t *state, zu_scope_t *scope, const char *name, zu_value_t *value,
                       int is_const) {
    zu_mutex_lock(scope->lock);
    zu_symbol_t *cell = cell_locked(scope, name);
    if (cell != nullptr) return replace_unlocking(state, scope, cell, name, value, is_const);
    zu_table_set(scope->symbols, name, new_cell(value, is_const));
    zu_mutex_unlock(scope->lock);
    return nullptr;
}

// The innermost record as a declaration target. A barrier on top (a thread
// whose entry pushed no scope) has no table: the declaration goes to the
// nearest open scope below it instead of through a null table.
zu_scope_t *declaration_target(zu_state_t *state) {
    zu_scope_t *top = zu_scopes::innermost(state);
    if (top != nullptr && top->barrier) return zu_scopes::innermost_open(state);
    return top;
}

void push_scope(zu_state_t *state, int sticky) {
    zu_scope_t *scope = new_scope_record();
    scope->sticky = sticky;
    zu_list_push(state->scopes, scope);
}

}  // namespace

extern "C" {

ZU_API void zu_new_scope(zu_state_t *state) { push_scope(state, 0); }

ZU_API void zu_new_sticky_scope(zu_state_t *state) { push_scope(state, 1); }

// Deferred actions run while the record is still on the stack, so they can
// read the closing scope's variables by name. Closing a scope is a safe
// point for finalisers (deferred actions, user code, run here too), so a
// loop that makes values and calls nothing still has them finalised.
int _zu_old_scope(zu_state_t *state, int force) {
    zu_scope_t *top = zu_scopes::innermost(state);
    if (top == nullptr) return 0;
    if (top->barrier && !force) return 0;
    if (!top->barrier) zu_scope_run_defers(state, top);
    zu_list_pop(state->scopes);
    zu_run_pending_finalizers();
    return 1;
}

ZU_API int zu_old_scope(zu_state_t *state) { return _zu_old_scope(state, 0); }

void zu_set_barrier(zu_state_t *state) {
    auto *barrier = static_cast<zu_scope_t *>(zu_malloc(sizeof(zu_scope_t)));
    barrier->barrier = 1;
    zu_list_push(state->scopes, barrier);
}

// The name is hashed once for the whole walk.
ZU_API zu_value_t *zu_find(zu_state_t *state, const char *name) {
    zu_list_t *scopes = state->scopes;
    uint64_t hash = zu_table_hash(name);
    for (uint64_t i = scopes->count; i > 0; i--) {
        auto *scope = static_cast<zu_scope_t *>(scopes->items[i - 1]);
        if (scope->barrier) continue;
        zu_mutex_lock(scope->lock);
        zu_symbol_t *cell = cell_hashed_locked(scope, name, hash);
        zu_value_t *value = cell != nullptr ? cell->value : nullptr;
        zu_mutex_unlock(scope->lock);
        if (cell != nullptr) return value;
    }
    return nullptr;
}

ZU_API zu_value_t *zu_get(zu_state_t *state, const char *name) {
    if (zu_value_t *constant = constant_name(state, name)) return constant;
    zu_value_t *value = zu_find(state, name);
    if (value == nullptr) zu_throw_format(state, "undefined symbol: '%s'", name);
    return value;
}

void _zu_decl(zu_state_t *state, const char *name, zu_value_t *value, int is_const) {
    zu_scope_t *scope = declaration_target(state);
    if (scope == nullptr) return;
    declare_in(state, scope, name, value, is_const);
}

ZU_API void zu_decl(zu_state_t *state, const char *name, zu_value_t *value) {
    _zu_decl(state, name, value, 0);
}

ZU_API void zu_decl_const(zu_state_t *state, const char *name, zu_value_t *value) {
    _zu_decl(state, name, value, 1);
}

ZU_API zu_value_t *zu_decl_expr(zu_state_t *state, const char *name, zu_value_t *value) {
    _zu_decl(state, name, value, 0);
    return value;
}

// Assignment updates the innermost visible binding; a name bound nowhere is
// declared in the innermost scope.
ZU_API zu_value_t *_zu_set(zu_state_t *state, int return_new, int is_const, const char *name,
                           zu_value_t *value) {
    zu_list_t *scopes = state->scopes;
    if (scopes->count > 1) {
        uint64_t hash = zu_table_hash(name);
        for (uint64_t i = scopes->count; i > 0; i--) {
            auto *scope = static_cast<zu_scope_t *>(scopes->items[i - 1]);
            if (scope->barrier) continue;
            zu_mutex_lock(scope->lock);
            zu_symbol_t *cell = cell_hashed_locked(scope, name, hash);
            if (cell == nullptr) {
                zu_mutex_unlock(scope->lock);
                continue;
            }
            zu_value_t *old = replace_unlocking(state, scope, cell, name, value, is_const);
            return return_new ? value : old;
        }
    }
    zu_scope_t *scope = declaration_target(state);
    if (scope == nullptr) return value;
    zu_value_t *old = declare_in(state, scope, name, value, is_const);
    return (old != nullptr && !return_new) ? old : value;
}

}  // extern "C"
