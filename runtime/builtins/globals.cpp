// Global-scope built-ins and limits: set/unset/get_global, get_globals, get/set_rlimit.
#include "memory/gc.h"

#include "builtins/args.h"
#include "scopes/scopes.h"

#include <math.h>

using namespace zu_builtins;
using zu_scopes::cell_locked;

namespace {

// Resolves the optional scope index at [position] to a scope record.
// Absent means 0, the bottom (global) scope. A positive index k counts from
// the top of the stack (1 is the caller's scope, since built-ins open
// none). A negative index -k counts from the bottom: it names the scope at
// position k above the global scope, which is what the unsigned wrapping of
// the index gives. Every record counts as a position; NaN, the infinities,
// positions outside the stack and barrier records (which hold no symbols)
// are refused with the index in its repr form. Runs before the name check.
zu_scope_t *selected_scope(zu_state_t *state, uint64_t argc, zu_list_t *args, Position position) {
    zu_value_t *index = has_arg(argc, args, position) ? arg(state, argc, args, position)
                                                      : state->zero_value;
    expect(state, index, ZU_NUMBER, position);
    uint64_t depth = state->scopes->count;
    double k = trunc(index->number);
    uint64_t slot = depth;  // out of range until proven otherwise
    if (k == 0) {
        slot = 0;
    } else if (k > 0 && k <= static_cast<double>(depth)) {
        slot = depth - static_cast<uint64_t>(k);
    } else if (k < 0 && -k < static_cast<double>(depth)) {
        slot = static_cast<uint64_t>(-k);
    }
    zu_scope_t *scope = slot < depth ? static_cast<zu_scope_t *>(state->scopes->items[slot])
                                     : nullptr;
    if (scope == nullptr || scope->barrier || scope->symbols == nullptr) {
        zu_throw_format(state, "illegal scope index: %s", repr_of(state, index));
    }
    return scope;
}

}  // namespace

extern "C" {

// Replacing a variable yields its previous value; a new variable yields the
// value given. A constant is refused before anything changes.
ZU_API zu_value_t *zu_builtin_set_global(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_scope_t *scope = selected_scope(state, argc, args, THIRD);
    zu_value_t *name = expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST);
    zu_value_t *value = arg(state, argc, args, 1);
    bool locked = zu_scopes::lock(scope);
    zu_symbol_t *cell = cell_locked(scope, name->string);
    if (cell != nullptr && cell->is_const) {
        zu_scopes::unlock(scope, locked);
        zu_throw_format(state, "redeclaration of constant symbol: '%s'", name->string);
    }
    zu_value_t *result = value;
    if (cell != nullptr) {
        result = zu_scopes::swap_cell_value(cell, value);
    } else {
        zu_scopes::add_cell_locked(scope, name->string, value, 0);
    }
    zu_scopes::unlock(scope, locked);
    return result;
}

// Removes a variable and yields its last value; a missing name yields nil,
// a constant is refused.
ZU_API zu_value_t *zu_builtin_unset_global(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_scope_t *scope = selected_scope(state, argc, args, SECOND);
    zu_value_t *name = expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST);
    bool locked = zu_scopes::lock(scope);
    zu_symbol_t *cell = cell_locked(scope, name->string);
    if (cell == nullptr) {
        zu_scopes::unlock(scope, locked);
        return state->nil_value;
    }
    if (cell->is_const) {
        zu_scopes::unlock(scope, locked);
        zu_throw_format(state, "cannot unset constant symbol: '%s'", name->string);
    }
    zu_value_t *last = zu_scopes::cell_value(cell);
    zu_scopes::remove_cell_locked(scope, name->string);
    zu_scopes::unlock(scope, locked);
    return last;
}

// The value of the name in the selected scope, or nil.
ZU_API zu_value_t *zu_builtin_get_global(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_scope_t *scope = selected_scope(state, argc, args, SECOND);
    zu_value_t *name = expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST);
    bool locked = zu_scopes::lock(scope);
    zu_symbol_t *cell = cell_locked(scope, name->string);
    zu_value_t *value = cell != nullptr ? zu_scopes::cell_value(cell) : nullptr;
    zu_scopes::unlock(scope, locked);
    return value != nullptr ? value : state->nil_value;
}

// A snapshot of the global scope: name -> current value of every live
// symbol, constants and built-ins included, as a new table without
// metatable.
ZU_API zu_value_t *zu_builtin_get_globals(zu_state_t *state, uint64_t, zu_list_t *) {
    zu_table_t *copy = zu_table_make();
    zu_scope_t *global = state->scopes->count > 0
                             ? static_cast<zu_scope_t *>(state->scopes->items[0])
                             : nullptr;
    if (global != nullptr && global->symbols != nullptr) {
        bool locked = zu_scopes::lock(global);
        zu_table_t *symbols = global->symbols;
        for (uint64_t i = 0; i < symbols->capacity; i++) {
            zu_table_entry_t *entry = &symbols->entries[i];
            if (entry->name == nullptr || entry->deleted) continue;
            auto *cell = static_cast<zu_symbol_t *>(entry->value);
            zu_table_set(copy, entry->name, zu_scopes::cell_value(cell));
        }
        zu_scopes::unlock(global, locked);
    }
    return zu_make_table(state, copy);
}

// The state's recursion limit.
ZU_API zu_value_t *zu_builtin_get_rlimit(zu_state_t *state, uint64_t, zu_list_t *) {
    return zu_make_number(state, static_cast<double>(state->max_depth));
}

// The limit is the number truncated toward zero. A negative number (and
// NaN) gives the largest count, a limit that never triggers: the wrapping
// of a negative number to an unsigned count, without its undefined cast.
ZU_API zu_value_t *zu_builtin_set_rlimit(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *n = expect(state, arg(state, argc, args, 0), ZU_NUMBER, FIRST);
    double x = n->number;
    state->max_depth = (x < 0 || x != x) ? UINT64_MAX : to_count(x);
    return state->nil_value;
}

}
