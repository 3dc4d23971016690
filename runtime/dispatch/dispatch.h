// Internal routines of traps, calls and method lookup.
#pragma once

#include <dovi.h>

#include <atomic>
#include <stdarg.h>

namespace zu_scopes {
struct Symbol;
}

extern "C" {

// The call protocol behind zu_call and zu_call_debug.
zu_value_t *_zu_call(zu_state_t *state, zu_value_t *function, zu_list_t *args, const char *site);

// Throws a message when the running thread's machine stack is nearly
// exhausted (see stack_guard.cpp). Called at the start of every call.
void zu_check_c_stack(zu_state_t *state);

// Lets the deferred actions of an uncaught error use most of the stack's
// reserve (the thread ends after them).
void zu_c_stack_open_reserve(void);

// True once a "table.__fin" pseudomethod was registered: from then on every
// new table carries a finaliser.
int zu_tables_have_fin_pseudomethod(void);

// The pseudomethod "type.name" of [value]'s built-in type, or null.
zu_value_t *zu_get_pseudomethod(zu_state_t *state, zu_value_t *value, const char *name);

// Records that a pseudomethod is stored under [key]. Every store into the
// pseudomethod table goes through this, so that lookups of "__" methods
// can skip the table for types that have none (see methods.cpp).
void zu_note_pseudomethod_key(const char *key);

// State set-up brackets its registrations with +1 and -1, so that the
// pseudomethods it stores do not count as a program's own.
void zu_pseudomethods_registering(int delta);

// One bit per type code: a pseudomethod of that type whose name begins
// with "__" was ever stored (or removed).
uint32_t zu_pseudomethod_dunder_types(void);

// Whether a call of [function] skips its call scope although the function
// is no built-in: its body is a native fast path of a library function
// that reads nothing of that scope, and it captured nothing. The fast path
// opens the scope itself before it runs the body written in the language
// (library/unscoped.cpp).
int zu_fast_unscoped_lookup(const zu_value_t *function);

// The body a call last found not registered (a recursion asks for the same
// one on every call); a registration clears it.
extern std::atomic<zu_native_fn> zu_last_scoped_body __attribute__((visibility("hidden")));

// zu_fast_unscoped_lookup, with the answer for a function that captured
// nothing and whose body was the last one found scoped given inline.
inline int zu_fast_unscoped(const zu_value_t *function) {
    if (function->env != nullptr && function->env->count != 0) return 0;
    if (function->body == zu_last_scoped_body.load(std::memory_order_relaxed)) return 0;
    return zu_fast_unscoped_lookup(function);
}

// The bookkeeping action of a trap: pops the innermost trap and runs its
// handler. Runs when the trap's scope closes while the trap is active.
void __zu_unset_trap(zu_state_t *state);
}

// One bit per built-in type: set once a pseudomethod whose method name
// begins with "__" has been stored for the type (methods.cpp).
extern std::atomic<uint32_t> zu_dunder_types __attribute__((visibility("hidden")));

inline bool zu_type_may_have_dunder(uint32_t type) {
    return type <= ZU_REFERENCE && ((zu_dunder_types.load(std::memory_order_acquire) >> type) & 1) != 0;
}

// True when method lookup of any "__" name on [value] must find nothing:
// it is no table (so has no metatable) and its type has no "__"
// pseudomethod. Operations then go straight to their built-in rules.
inline bool zu_lacks_dunder(const zu_value_t *value) {
    return value->type != ZU_TABLE && !zu_type_may_have_dunder(value->type);
}

namespace zu_dispatch {

// Opens the call scope of a call of [function] with the argument list
// [list] (the receiver in front): `it`, `arguments` and the captured
// variables. The caller closes it with zu_old_scope. Returns the scope.
zu_scope_t *declare_call_scope(zu_state_t *state, zu_value_t *function, zu_list_t *list);

// A name looked up in several tables (a metatable, then the table itself):
// its hash is computed at the first lookup that needs it and kept for the
// others. A name whose hash is known is made with it.
struct Name {
    const char *text;
    uint64_t hash = 0;
    bool hashed = false;
};

// The hash of [name], computed once.
uint64_t name_hash(Name &name);

// The entry [name] of [table], as zu_table_get.
void *table_get(zu_table_t *table, Name &name);

// zu_get_method for a name whose hash may be known.
zu_value_t *get_method(zu_state_t *state, zu_value_t *value, Name &name);

// get_method of [name]; when [value] has no such method, *[fallback] is
// get_method of [dunder] (a "__" name; null when [value] has none).
zu_value_t *get_method_or(zu_state_t *state, zu_value_t *value, Name &name, Name &dunder,
                          zu_value_t **fallback);

// call_method with the [n] arguments that follow.
zu_value_t *call_found(zu_state_t *state, int *declined, zu_value_t *function, int n, ...);

// zu_call_meta for a method name known by its symbol.
zu_value_t *call_symbol_meta(zu_state_t *state, int *declined, zu_value_t *value,
                             zu_scopes::Symbol *symbol, int n, ...);

// The call of zu_call_meta once the method was found (not null).
zu_value_t *call_method(zu_state_t *state, int *declined, zu_value_t *function, int n, va_list ap);

// Writes the heading and the error line of a runtime-error report (the
// location, the "Runtime error" prefix with the thread id off the start-up
// thread, the message) and, in debug states, the traceback.
void report(zu_state_t *state, const char *message);

}  // namespace zu_dispatch

namespace zu_dispatch {

// Marks kept in the text_size field of a bound method (a field that
// function values do not use otherwise). zu_member_for_call marks the
// bound copy it makes kBoundForSpare; zu_call_spare, the only code that can
// reach that copy next, turns the mark into kReceiverInList when it has put
// the receiver into its list's spare slot, and the call protocol then takes
// the list as it is instead of copying it with the receiver in front (and
// clears the mark, so every later call of the value copies as usual).
constexpr uint32_t kBoundForSpare = 0x53504152u;
constexpr uint32_t kReceiverInList = 0x5245434cu;

}  // namespace zu_dispatch
