// Internal routines and records of the scope stack.
#pragma once

#include <dovi.h>

#include "memory/locks.h"

extern "C" {

// Closes the innermost record, running its deferred actions first; refuses
// a barrier record unless [force] is set. 1 when a record was closed.
int _zu_old_scope(zu_state_t *state, int force);

// Pushes a barrier record: no symbols, no actions, no lock.
void zu_set_barrier(zu_state_t *state);

// The common body of zu_decl, zu_decl_const and zu_decl_expr.
void _zu_decl(zu_state_t *state, const char *name, zu_value_t *value, int is_const);

// Runs a closing scope's deferred actions (the list is swapped out under
// the scope's lock and run without it).
void zu_scope_run_defers(zu_state_t *state, zu_scope_t *scope);
}

namespace zu_scopes {

// The process-wide record of one name text. [shadows] counts the live cells
// of the name in counted scopes (see cells.cpp): while it is 0, no scope on
// any stack but a global scope holds the name, and a lookup goes straight
// to the global scope. [global] remembers the name's cell in the global
// scope [global_scope]; it is kept and trusted only while one thread runs
// (a removal of the cell clears it).
//
// [first_entry] is the slot the name takes when it is declared first into
// a call scope that holds just `it` and `arguments` (see add_call_names),
// at index [first_slot], worked out under the hash seed [first_seed] once
// [first_known] is set; [first_slot] is kNoFirstSlot for those two names.
// [first_home] is where the name's probe starts in such a table: a later
// parameter takes the first empty slot from there.
struct Symbol {
    char *text;
    uint64_t hash;  // of [text] under [seed]
    uint32_t seed;
    int64_t shadows;
    struct Cell *global;
    zu_scope_t *global_scope;
    uint32_t first_seed;
    uint8_t first_known;
    uint8_t first_slot;
    uint8_t first_home;
    uint8_t constant;  // kConstantUnknown, kPlainName or kConstantName
    zu_table_entry_t first_entry;
    // The same for a block scope's inline table ([block_home] its first
    // slot when empty), learnt under [block_seed] once [block_known] is set
    // (see add_block_name).
    uint32_t block_seed;
    uint8_t block_known;
    uint8_t block_home;
    zu_table_entry_t block_entry;
};

// Whether a symbol's text is one of the eight names the state answers
// (nil, true, false, NAN, INFINITY, STDIN, STDOUT, STDERR), learnt once.
constexpr uint8_t kConstantUnknown = 0;
constexpr uint8_t kPlainName = 1;
constexpr uint8_t kConstantName = 2;

constexpr uint8_t kNoFirstSlot = 0xFF;

// A symbol cell: the public record first, then the cell's symbol.
struct Cell {
    zu_symbol_t pub;
    Symbol *symbol;
};

// A cell's value, read and replaced atomically: translated code reads and
// assigns bound cells without the scope's lock (see zu_binding_t), so the
// runtime's own accesses under the lock are atomic too, and a replacement
// yields exactly the value it replaced.
inline zu_value_t *cell_value(zu_symbol_t *cell) { return __atomic_load_n(&cell->value, __ATOMIC_RELAXED); }
inline zu_value_t *swap_cell_value(zu_symbol_t *cell, zu_value_t *value) {
    return __atomic_exchange_n(&cell->value, value, __ATOMIC_RELAXED);
}

// Whether two name texts are equal; names are short, so a plain loop beats
// a call of strcmp.
inline bool same_text(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// The symbol of [name]: found through the cache keyed by the name's
// pointer (checked against the text, since a caller may reuse a buffer;
// host_names.cpp), else through the process-wide table of name texts.
Symbol *symbol_of(const char *name);

// The symbol of [name] from the table of name texts, made when it is new.
Symbol *symbol_by_text(const char *name);

// Whether the symbol's text is one of the constant names (learnt once).
bool names_constant(Symbol *symbol);

// The hash of the symbol's text for the tables of the scopes.
uint64_t hash_of(Symbol *symbol);

// Whether a scope other than a global one may hold the name.
inline bool shadowed(Symbol *symbol) { return __atomic_load_n(&symbol->shadows, __ATOMIC_ACQUIRE) != 0; }

// The innermost record of the stack, or null when the stack is empty.
inline zu_scope_t *innermost(zu_state_t *state) {
    zu_list_t *scopes = state->scopes;
    return scopes->count == 0 ? nullptr : static_cast<zu_scope_t *>(scopes->items[scopes->count - 1]);
}

// The innermost record that is not a barrier, or null.
zu_scope_t *innermost_open(zu_state_t *state);

// The global scope of the state's stack (its bottom record, when that was
// made as a global scope), or null.
zu_scope_t *global_of(zu_state_t *state);

// Whether a thread other than the one whose stack holds [scope] may reach
// it (record.h): a global scope, a scope copied onto a thread clone's
// stack, a scope named by a reference.
bool reachable_elsewhere(zu_scope_t *scope);

// A scope's lock, taken only while more than one thread may touch values
// and the scope is one another thread can reach. A scope no other thread
// can reach becomes reachable only through its own thread (starting a
// thread or making a reference), never inside a locked section, so the
// result goes to unlock: the pair stays balanced whatever changes between.
inline bool lock(zu_scope_t *scope) {
    if (!zu_locks::shared() || !reachable_elsewhere(scope)) return false;
    return zu_locks::lock_if_shared(scope->lock);
}
inline void unlock(zu_scope_t *scope, bool locked) { zu_locks::unlock_if(scope->lock, locked); }

// The cell of [name] in [scope]; the caller holds the scope's lock.
zu_symbol_t *cell_locked(zu_scope_t *scope, const char *name);

// The same for a name whose symbol is known.
Cell *symbol_cell_locked(zu_scope_t *scope, const char *name, Symbol *symbol);

// Adds a new cell for [name] to [scope] (which must not hold one); the
// caller holds the scope's lock. The table keeps the [name] pointer. The
// binding epoch moves unless the scope is global or the caller says the
// cell is [lexical] (see zu_decl_site in the header).
zu_symbol_t *add_cell_locked(zu_scope_t *scope, const char *name, zu_value_t *value, int is_const,
                             bool lexical = false);

// Declares [name] in the innermost scope as zu_decl does, without moving
// the binding epoch (a lexical declaration or one into a new call scope);
// [symbol] may be null, *cell (when given) receives the name's cell.
void declare_lexical(zu_state_t *state, const char *name, zu_value_t *value, int is_const,
                     Symbol *symbol, zu_symbol_t **cell);

// The same for a name whose symbol is known.
zu_symbol_t *add_symbol_cell_locked(zu_scope_t *scope, const char *name, Symbol *symbol,
                                    zu_value_t *value, int is_const, bool lexical);

// Declares `it` (a constant holding [function]) and `arguments` in a new,
// empty call scope, as two lexical declarations would.
void add_call_names(zu_scope_t *scope, zu_value_t *function, zu_value_t *arguments);

// add_call_name (record.h): the parameters of a new call scope.

// Moves the binding epoch on.
void bump_epoch();

// The epoch a binding made now records.
inline uint64_t current_epoch() { return __atomic_load_n(&zu_binding_epoch, __ATOMIC_ACQUIRE); }

// The cell that resolves [name] (whose symbol is [symbol]) on the state's
// stack, the innermost one, or null when no scope holds it. A cell is
// returned with its scope (*where) locked as *locked says.
Cell *resolve_locking(zu_state_t *state, const char *name, Symbol *symbol, zu_scope_t **where,
                      bool *locked);

// The cell of [name] in [scope] (*existed set), or else a new cell of it
// holding [value], added as a lexical declaration adds it; the caller
// holds the scope's lock.
Cell *claim_lexical_cell_locked(zu_scope_t *scope, const char *name, Symbol *symbol, zu_value_t *value,
                                int is_const, bool *existed);

// While one thread runs: a lexical declaration into a block scope (not a
// global one, nor a frame) whose inline table holds only names in cells of
// the scope's pool, with no slot ever deleted, a pooled cell left and room
// for one more name: the name's cell is added where the table's store
// would put it, without hashing or comparing texts. Null (nothing done)
// when the scope is in any other state, already holds the name, or the
// fast paths are off (RIRERED_NO_FAST_PATHS).
zu_symbol_t *add_block_name(zu_scope_t *scope, const char *name, Symbol *symbol, zu_value_t *value, int is_const);

// Removes the cell of [name] from [scope]; the caller holds the lock.
void remove_cell_locked(zu_scope_t *scope, const char *name);

// Marks every scope of [scopes] as shared with a thread clone: its cells
// then count as shadows for good, whichever stack closes it.
void share_scopes(zu_list_t *scopes);

}  // namespace zu_scopes

// The lock decision reads the flags of the scope's record.
#include "scopes/record.h"
