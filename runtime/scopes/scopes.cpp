// The scope stack: declarations, lookup and assignment by name.
//
// Resolution is dynamic: a name is looked up from the innermost record
// outward, passing over barrier records (which sit between a thread's own
// scopes and the ones it shares with its parent). Every access to a scope's
// symbols holds that scope's lock for the access only (while more than one
// thread may touch values), and the lock is released before any message is
// thrown.
//
// A name that no open scope but a global one holds (its symbol has no
// shadows, see cells.cpp) is looked up in the stack's global scope at once:
// the walk would pass every other scope without finding it and end there.
#include "scopes/host_names.h"
#include "scopes/record.h"
#include "scopes/recycling.h"

#include "memory/gc.h"
#include "memory/table.h"
#include "values/state.h"

#include <stdlib.h>
#include <string.h>

namespace zu_scopes {

zu_scope_t *innermost_open(zu_state_t *state) {
    zu_list_t *scopes = state->scopes;
    for (uint64_t i = scopes->count; i > 0; i--) {
        auto *scope = static_cast<zu_scope_t *>(scopes->items[i - 1]);
        if (!scope->barrier) return scope;
    }
    return nullptr;
}

zu_scope_t *global_of(zu_state_t *state) {
    zu_list_t *scopes = state->scopes;
    if (scopes->count == 0) return nullptr;
    auto *bottom = static_cast<zu_scope_t *>(scopes->items[0]);
    return !bottom->barrier && record_of(bottom)->global ? bottom : nullptr;
}

zu_scope_t *make_scope(int global, int sticky) {
    auto *record = static_cast<Scope *>(zu_malloc(zu_own_lines(block_size(sticky ? kFrameShape : kBlockShape))));
    init_scope(record, global, sticky);
    return &record->pub;
}

void init_scope(Scope *record, int global, int sticky) {
    Shape shape = sticky ? kFrameShape : kBlockShape;
    zu_table_init_inline(&record->table, inline_slots(record), shape.slots);
    // A copy of a mutex that was never used is a fresh default mutex, made
    // without the attribute handling of pthread_mutex_init.
    static const pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    record->mutex = fresh;
    record->global = global;
    record->counted = !global;
    record->slots_room = shape.slots;
    record->pub.symbols = &record->table;
    record->pub.defers = &record->defers;
    record->pub.lock = &record->mutex;
    record->pub.sticky = sticky;
}

// The cell of [symbol] in the global scope [global]; the caller holds the
// scope's lock. While one thread runs, the symbol remembers the cell (every
// removal of a cell clears it, see cells.cpp); with more threads the table
// is asked each time.
Cell *global_cell_locked(zu_scope_t *global, const char *name, Symbol *symbol) {
    bool remembered = !zu_locks::shared();
    if (remembered && symbol->global != nullptr && symbol->global_scope == global) return symbol->global;
    Cell *cell = symbol_cell_locked(global, name, symbol);
    if (remembered && cell != nullptr) {
        symbol->global = cell;
        symbol->global_scope = global;
    }
    return cell;
}

// The scope that resolves [name] and its cell, walking from the innermost
// record (or going to the global scope at once when nothing shadows it);
// null when no scope holds the name. The cell is returned with its scope
// locked ([*locked] says so).
Cell *resolve_locking(zu_state_t *state, const char *name, Symbol *symbol, zu_scope_t **where,
                      bool *locked) {
    if (!shadowed(symbol)) {
        if (zu_scope_t *global = global_of(state)) {
            *locked = lock(global);
            Cell *cell = global_cell_locked(global, name, symbol);
            if (cell != nullptr) {
                *where = global;
                return cell;
            }
            unlock(global, *locked);
            return nullptr;
        }
    }
    zu_list_t *scopes = state->scopes;
    for (uint64_t i = scopes->count; i > 0; i--) {
        auto *scope = static_cast<zu_scope_t *>(scopes->items[i - 1]);
        if (scope->barrier) continue;
        *locked = lock(scope);
        Cell *cell = symbol_cell_locked(scope, name, symbol);
        if (cell != nullptr) {
            *where = scope;
            return cell;
        }
        unlock(scope, *locked);
    }
    return nullptr;
}

}  // namespace zu_scopes

namespace {

using zu_scopes::Cell;
using zu_scopes::Symbol;

[[noreturn]] void throw_constant(zu_state_t *state, const char *name) {
    zu_throw_format(state, "redeclaration of constant symbol: '%s'", name);
}

// The eight names the state answers, and the fields that hold their values.
constexpr zu_value_t *zu_state_t::*kConstantFields[] = {
    &zu_state_t::nil_value,  &zu_state_t::true_value,  &zu_state_t::false_value, &zu_state_t::nan_value,
    &zu_state_t::inf_value,  &zu_state_t::stdin_file,  &zu_state_t::stdout_file, &zu_state_t::stderr_file,
};

// The index in kConstantFields of a constant name, or -1.
int constant_index(const char *name) {
    using zu_scopes::same_text;
    switch (name[0]) {
        case 'n': return same_text(name, "nil") ? 0 : -1;
        case 't': return same_text(name, "true") ? 1 : -1;
        case 'f': return same_text(name, "false") ? 2 : -1;
        case 'N': return same_text(name, "NAN") ? 3 : -1;
        case 'I': return same_text(name, "INFINITY") ? 4 : -1;
        case 'S':
            if (same_text(name, "STDIN")) return 5;
            if (same_text(name, "STDOUT")) return 6;
            if (same_text(name, "STDERR")) return 7;
            return -1;
        default: return -1;
    }
}

// The state field that answers one of the eight constant names, or null.
zu_value_t *constant_name(zu_state_t *state, const char *name) {
    int index = constant_index(name);
    return index < 0 ? nullptr : state->*kConstantFields[index];
}

// Replaces the value of an existing [cell] of [scope] and releases the
// scope's lock, which the caller holds ([locked]); returns the replaced
// value. A constant cell, or a constant declaration, releases the lock and
// throws.
zu_value_t *replace_unlocking(zu_state_t *state, zu_scope_t *scope, bool locked, zu_symbol_t *cell,
                              const char *name, zu_value_t *value, int is_const) {
    if (is_const || cell->is_const) {
        zu_scopes::unlock(scope, locked);
        throw_constant(state, name);
    }
    zu_value_t *old = zu_scopes::swap_cell_value(cell, value);
    zu_scopes::unlock(scope, locked);
    return old;
}

// Declares [name] in [scope] (not a barrier). Returns the replaced value
// when an existing variable was replaced, else null; *cell (when given)
// receives the name's cell. Throws on constants. A [lexical] declaration
// leaves the binding epoch alone (see zu_decl_site).
//
// A parameter of a call, declared while one thread runs, goes to
// its slot at once (zu_scopes::add_call_name).
zu_value_t *declare_in(zu_state_t *state, zu_scope_t *scope, const char *name, Symbol *symbol,
                       zu_value_t *value, int is_const, bool lexical, zu_symbol_t **made) {
    if (!zu_locks::shared()) {
        if (zu_symbol_t *cell = zu_scopes::add_call_name(scope, name, symbol, value, is_const)) {
            if (!lexical) zu_scopes::bump_epoch();
            if (made != nullptr) *made = cell;
            return nullptr;
        }
    }
    bool locked = zu_scopes::lock(scope);
    if (lexical) {
        bool existed = false;
        Cell *cell = zu_scopes::claim_lexical_cell_locked(scope, name, symbol, value, is_const, &existed);
        if (made != nullptr) *made = &cell->pub;
        if (existed) return replace_unlocking(state, scope, locked, &cell->pub, name, value, is_const);
        zu_scopes::unlock(scope, locked);
        return nullptr;
    }
    Cell *cell = zu_scopes::symbol_cell_locked(scope, name, symbol);
    if (cell != nullptr) {
        if (made != nullptr) *made = &cell->pub;
        return replace_unlocking(state, scope, locked, &cell->pub, name, value, is_const);
    }
    zu_symbol_t *added = zu_scopes::add_symbol_cell_locked(scope, name, symbol, value, is_const, lexical);
    if (made != nullptr) *made = added;
    zu_scopes::unlock(scope, locked);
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

// A scope above the bottom of the stack may be a closed one reused.
void push_scope(zu_state_t *state, int sticky) {
    if (state->scopes->count == 0) {
        zu_scopes::push_scope_record(state, zu_scopes::make_scope(1, sticky));
        return;
    }
    zu_scopes::push_new_scope(state, sticky);
}


// The symbol of a name site, found once and kept in the site.
Symbol *site_symbol(zu_site_t *site) {
    auto *symbol = static_cast<Symbol *>(__atomic_load_n(&site->symbol, __ATOMIC_ACQUIRE));
    if (symbol != nullptr) return symbol;
    symbol = zu_scopes::symbol_of(site->name);
    __atomic_store_n(&site->symbol, static_cast<void *>(symbol), __ATOMIC_RELEASE);
    return symbol;
}

// The cell a lookup of [symbol] would find at once while one thread runs:
// a plain name (no constant) that no open scope but a global one holds, and
// whose global cell the symbol remembers for this stack's global scope.
// Null when any of that does not hold; the full lookup then decides.
inline Cell *remembered_global(zu_state_t *state, Symbol *symbol) {
    if (__atomic_load_n(&symbol->constant, __ATOMIC_RELAXED) != zu_scopes::kPlainName) return nullptr;
    if (zu_scopes::shadowed(symbol) || zu_locks::shared()) return nullptr;
    Cell *cell = symbol->global;
    zu_list_t *scopes = state->scopes;
    if (cell == nullptr || scopes->count == 0 || symbol->global_scope != scopes->items[0]) return nullptr;
    return cell;
}

zu_value_t *get_symbol(zu_state_t *state, const char *name, Symbol *symbol) {
    if (Cell *cell = remembered_global(state, symbol)) return zu_scopes::cell_value(&cell->pub);
    if (zu_scopes::names_constant(symbol)) {
        if (zu_value_t *constant = constant_name(state, name)) return constant;
    }
    zu_scope_t *scope = nullptr;
    bool locked = false;
    Cell *cell = zu_scopes::resolve_locking(state, name, symbol, &scope, &locked);
    if (cell == nullptr) zu_throw_format(state, "undefined symbol: '%s'", name);
    zu_value_t *value = zu_scopes::cell_value(&cell->pub);
    zu_scopes::unlock(scope, locked);
    return value;
}

zu_value_t *set_symbol(zu_state_t *state, int return_new, int is_const, const char *name,
                       Symbol *symbol, zu_value_t *value) {
    if (state->scopes->count > 1) {
        zu_scope_t *scope = nullptr;
        bool locked = false;
        if (Cell *cell = zu_scopes::resolve_locking(state, name, symbol, &scope, &locked)) {
            zu_value_t *old = replace_unlocking(state, scope, locked, &cell->pub, name, value, is_const);
            return return_new ? value : old;
        }
    }
    zu_scope_t *scope = declaration_target(state);
    if (scope == nullptr) return value;
    zu_value_t *old = declare_in(state, scope, name, symbol, value, is_const, false, nullptr);
    return (old != nullptr && !return_new) ? old : value;
}

// The general ways of the by-text entry points, kept out of line so that
// the short ways stay leaf routines. Each lets host_names.cpp learn where
// the name sits; a name it declares is keyed by the symbol's own copy of
// the text (see _zu_decl).
//
// The short way takes only names that are not constant names, which the
// cache learns when it takes a text in.
[[gnu::noinline]] zu_value_t *find_by_text(zu_state_t *state, const char *name) {
    Symbol *symbol = zu_scopes::host_symbol(name);
    zu_scope_t *scope = nullptr;
    bool locked = false;
    Cell *cell = zu_scopes::resolve_locking(state, name, symbol, &scope, &locked);
    if (cell == nullptr) return nullptr;
    zu_value_t *value = zu_scopes::cell_value(&cell->pub);
    zu_scopes::unlock(scope, locked);
    zu_scopes::host_learn(state, name, symbol);
    return value;
}

[[gnu::noinline]] zu_value_t *get_by_text(zu_state_t *state, const char *name) {
    Symbol *symbol = zu_scopes::host_symbol(name);
    zu_value_t *value = get_symbol(state, name, symbol);
    zu_scopes::host_learn(state, name, symbol);
    return value;
}

[[gnu::noinline]] zu_value_t *set_by_text(zu_state_t *state, int return_new, int is_const, const char *name,
                                          zu_value_t *value) {
    Symbol *symbol = zu_scopes::host_symbol(name);
    zu_value_t *result = set_symbol(state, return_new, is_const, symbol->text, symbol, value);
    zu_scopes::host_learn(state, name, symbol);
    return result;
}

// _zu_decl on every other way than its short one; a later parameter of a
// call still goes to its slot straight from here.
[[gnu::noinline]] void declare_by_text(zu_state_t *state, const char *name, zu_value_t *value, int is_const) {
    Symbol *symbol = zu_scopes::host_symbol_fast(name);
    zu_scope_t *top = zu_scopes::innermost(state);
    if (top != nullptr && !top->barrier && !zu_locks::shared() &&
        zu_scopes::add_call_name(top, symbol->text, symbol, value, is_const) != nullptr) {
        zu_scopes::bump_epoch();
        return;
    }
    zu_scope_t *scope = declaration_target(state);
    if (scope == nullptr) return;
    declare_in(state, scope, symbol->text, symbol, value, is_const, false, nullptr);
}

// Whether declarations bind their cells: with RIRERED_NO_FAST_PATHS set,
// every binding is made stale (an epoch the counter never reaches), so
// that each read and assignment of translated code takes the lookup by
// name, which the bound ways must match.
const bool g_bind_declarations = getenv("RIRERED_NO_FAST_PATHS") == nullptr;

// The epoch a binding made now records.
inline uint64_t binding_epoch() { return g_bind_declarations ? zu_scopes::current_epoch() : UINT64_MAX; }

// zu_decl_site for every declaration but the first parameter of a call
// while one thread runs (and a later one, see declare_site_slowly).
[[gnu::noinline]] void declare_site_generally(zu_state_t *state, zu_site_t *site, zu_value_t *value, int is_const,
                                              zu_binding_t *binding) {
    zu_symbol_t *cell = nullptr;
    zu_scopes::declare_lexical(state, site->name, value, is_const, site_symbol(site), &cell);
    if (binding == nullptr) return;
    binding->cell = cell;
    binding->epoch = cell != nullptr ? binding_epoch() : UINT64_MAX;
    binding->scope = declaration_target(state);
}

// Fills [binding] (when given) with [cell], which a lexical declaration
// just added to [scope]: a new cell moves no epoch, so the current one is
// the binding's.
inline void bind_new_cell(zu_binding_t *binding, zu_symbol_t *cell, zu_scope_t *scope) {
    if (binding == nullptr) return;
    binding->cell = cell;
    binding->epoch = binding_epoch();
    binding->scope = scope;
}

// zu_decl_site for every declaration but the first parameter of a call
// while one thread runs: a later parameter still goes to its slot at once
// (zu_scopes::add_call_name), and so does a name of a block scope
// (zu_scopes::add_block_name). Apart, so that the first parameter's way
// calls nothing.
[[gnu::noinline]] void declare_site_slowly(zu_state_t *state, zu_site_t *site, zu_value_t *value, int is_const,
                                           zu_binding_t *binding) {
    zu_scope_t *top = zu_scopes::innermost(state);
    if (top != nullptr && !top->barrier && !zu_locks::shared()) {
        Symbol *symbol = site_symbol(site);
        zu_symbol_t *cell = top->sticky ? zu_scopes::add_call_name(top, site->name, symbol, value, is_const)
                                        : zu_scopes::add_block_name(top, site->name, symbol, value, is_const);
        if (cell != nullptr) {
            bind_new_cell(binding, cell, top);
            return;
        }
    }
    declare_site_generally(state, site, value, is_const, binding);
}

}  // namespace

namespace zu_scopes {

// Learnt once per symbol, so that the names of variables skip the
// comparisons.
bool names_constant(Symbol *symbol) {
    uint8_t kind = __atomic_load_n(&symbol->constant, __ATOMIC_RELAXED);
    if (kind == kConstantUnknown) {
        kind = constant_index(symbol->text) >= 0 ? kConstantName : kPlainName;
        __atomic_store_n(&symbol->constant, kind, __ATOMIC_RELAXED);
    }
    return kind == kConstantName;
}

void declare_lexical(zu_state_t *state, const char *name, zu_value_t *value, int is_const,
                     Symbol *symbol, zu_symbol_t **cell) {
    zu_scope_t *scope = declaration_target(state);
    if (scope == nullptr) return;
    if (symbol == nullptr) symbol = symbol_of(name);
    declare_in(state, scope, name, symbol, value, is_const, true, cell);
}

}  // namespace zu_scopes

extern "C" {

ZU_API void zu_new_scope(zu_state_t *state) { push_scope(state, 0); }

ZU_API void zu_new_sticky_scope(zu_state_t *state) { push_scope(state, 1); }

// Deferred actions run while the record is still on the stack, so they can
// read the closing scope's variables by name. The record leaves the shadow
// counts only after them, since they may still declare into it. Closing a
// scope is a safe point for finalisers (deferred actions, user code, run
// here too), so a loop that makes values and calls nothing still has them
// finalised.
//
// While one thread runs, a scope without deferred actions closes in a few
// plain steps: nothing can run in between, and no lock needs taking.
int _zu_old_scope(zu_state_t *state, int force) {
    zu_scope_t *top = zu_scopes::innermost(state);
    if (top == nullptr) return 0;
    if (top->barrier && !force) return 0;
    if (!top->barrier && !zu_locks::shared() && top->closing == nullptr && top->defers->count == 0) {
        if (zu_scopes::close_empty_scope(state, top)) {
            zu_run_pending_finalizers();
            return 1;
        }
        zu_scopes::uncount_locked(top);
        zu_scopes::pop_scope_record(state);
        zu_scopes::recycle_scope(state, top);
        zu_run_pending_finalizers();
        return 1;
    }
    if (!top->barrier) {
        zu_scope_run_defers(state, top);
        bool locked = zu_scopes::lock(top);
        zu_scopes::uncount_locked(top);
        zu_scopes::unlock(top, locked);
    }
    // A deferred action that opened a scope and left it open has put it on
    // top: that one is taken off instead (as before), and neither is reused.
    bool same = zu_scopes::innermost(state) == top;
    zu_scopes::pop_scope_record(state);
    if (same && !top->barrier) zu_scopes::recycle_scope(state, top);
    zu_run_pending_finalizers();
    return 1;
}

ZU_API int zu_old_scope(zu_state_t *state) { return _zu_old_scope(state, 0); }

void zu_set_barrier(zu_state_t *state) {
    auto *barrier = static_cast<zu_scope_t *>(zu_malloc(sizeof(zu_scope_t)));
    barrier->barrier = 1;
    zu_scopes::push_scope_record(state, barrier);
}

// The by-name entry points try the short way of host_names.cpp first.
ZU_API zu_value_t *zu_find(zu_state_t *state, const char *name) {
    if (Cell *cell = zu_scopes::host_cell(state, name)) return zu_scopes::cell_value(&cell->pub);
    return find_by_text(state, name);
}

ZU_API zu_value_t *zu_get(zu_state_t *state, const char *name) {
    if (Cell *cell = zu_scopes::host_cell(state, name)) return zu_scopes::cell_value(&cell->pub);
    return get_by_text(state, name);
}

// A table keeps its keys by pointer, and a host may pass the same buffer
// with another name later: a name declared by text is keyed by its
// symbol's own copy of the text. The first parameter of a call goes to its
// slot straight from here, as declare_in would put it there, when the
// cache knows the text and the symbol its slot; every other case goes to
// declare_by_text, so that this way saves no registers.
void _zu_decl(zu_state_t *state, const char *name, zu_value_t *value, int is_const) {
    if (zu_scopes::NameEntry *entry = zu_scopes::alone_entry(name)) {
        Symbol *symbol = entry->symbol;
        zu_scope_t *top = zu_scopes::innermost(state);
        if (top != nullptr && !top->barrier && symbol->first_known && symbol->first_seed == ZU_HASH_SEED &&
            zu_scopes::add_first_call_name(top, symbol->text, symbol, value, is_const) != nullptr) {
            zu_scopes::bump_epoch();
            return;
        }
    }
    declare_by_text(state, name, value, is_const);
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
// declared in the innermost scope. The short way replaces a variable's
// value as replace_unlocking does; a constant, or an assignment at the
// bottom of the stack (which declares), takes the general way.
ZU_API zu_value_t *_zu_set(zu_state_t *state, int return_new, int is_const, const char *name,
                           zu_value_t *value) {
    if (!is_const) {
        Cell *cell = zu_scopes::host_cell(state, name);
        if (cell != nullptr && !cell->pub.is_const && state->scopes->count > 1) {
            zu_value_t *old = zu_scopes::swap_cell_value(&cell->pub, value);
            return return_new ? value : old;
        }
    }
    return set_by_text(state, return_new, is_const, name, value);
}

// A global that nothing shadows is read here at once (remembered_global),
// so that the read of a global function by every call is a leaf routine.
ZU_API zu_value_t *zu_get_site(zu_state_t *state, zu_site_t *site) {
    auto *symbol = static_cast<Symbol *>(__atomic_load_n(&site->symbol, __ATOMIC_ACQUIRE));
    if (symbol != nullptr) {
        if (Cell *cell = remembered_global(state, symbol)) return zu_scopes::cell_value(&cell->pub);
    }
    return get_symbol(state, site->name, site_symbol(site));
}

ZU_API zu_value_t *_zu_set_site(zu_state_t *state, int return_new, int is_const, zu_site_t *site,
                                zu_value_t *value) {
    return set_symbol(state, return_new, is_const, site->name, site_symbol(site), value);
}

// A lexical declaration adds its cell without moving the binding epoch:
// its scope is a block or the call scope of the code that declares it,
// which closes that scope before it goes on past the block, and every
// other code that may hold a binding runs below that scope only after it
// has closed (callers resume after their callees return or unwind). The
// declaring code itself binds no name that it declares elsewhere too.
//
// The first parameter of a call, declared while one thread runs, goes to
// its slot straight from here (zu_scopes::add_first_call_name), once its
// site knows the symbol.
ZU_API void zu_decl_site(zu_state_t *state, zu_site_t *site, zu_value_t *value, int is_const,
                         zu_binding_t *binding) {
    zu_scope_t *top = zu_scopes::innermost(state);
    auto *symbol = static_cast<Symbol *>(__atomic_load_n(&site->symbol, __ATOMIC_ACQUIRE));
    if (top != nullptr && symbol != nullptr && !top->barrier && !zu_locks::shared()) {
        // The cell went into [top], the declaration target (no barrier).
        if (zu_symbol_t *cell = zu_scopes::add_first_call_name(top, site->name, symbol, value, is_const)) {
            bind_new_cell(binding, cell, top);
            return;
        }
    }
    declare_site_slowly(state, site, value, is_const, binding);
}

}  // extern "C"
