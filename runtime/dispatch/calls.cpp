// The call protocol shared by every function value, and the asking of a
// value's method by the operations.
#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "memory/stress.h"
#include "scopes/recycling.h"
#include "scopes/scopes.h"
#include "values/state.h"

#include <stdarg.h>
#include <string.h>

namespace {

// The argument list a body receives: the caller's, or a copy with the
// bound receiver in front (the caller's list is never changed). A list
// that zu_call_spare has already given the receiver is taken as it is.
zu_list_t *with_receiver(zu_value_t *function, zu_list_t *args) {
    if (function->receiver == nullptr) return args;
    if (function->text_size == zu_dispatch::kReceiverInList) {
        function->text_size = 0;
        return args;
    }
    uint64_t count = args != nullptr ? args->count : 0;
    zu_list_t *list = zu_list_make_n(count + 1);
    list->items[0] = function->receiver;
    if (count > 0) memcpy(list->items + 1, args->items, count * sizeof(void *));
    return list;
}

}  // namespace

namespace zu_dispatch {

// Declares it, arguments and the captured variables in the call scope.
// The scope is new and empty and no other code can reach it yet, so `it`
// and `arguments` are added to it directly; the captured variables go
// through the ordinary declaration, which checks them against those two.
// None of them moves the binding epoch: the scope is above every binding of
// running code, and closes before any of that code runs again.
zu_scope_t *declare_call_scope(zu_state_t *state, zu_value_t *function, zu_list_t *list) {
    zu_scope_t *scope;
    if (state->scopes->count == 0) {
        zu_new_sticky_scope(state);
        scope = zu_scopes::innermost(state);
    } else {
        scope = zu_scopes::push_call_scope(state);
    }
    zu_value_t *arguments = list != nullptr ? zu_make_list(state, list) : zu_make_list_n(state, 0);
    zu_scopes::add_call_names(scope, function, arguments);
    zu_table_t *env = function->env;
    if (env == nullptr || env->count == 0) return scope;
    for (uint64_t i = 0; i < env->capacity; i++) {
        zu_table_entry_t *e = &env->entries[i];
        if (e->name != nullptr && !e->deleted)
            zu_scopes::declare_lexical(state, e->name, static_cast<zu_value_t *>(e->value), 0, nullptr, nullptr);
    }
    return scope;
}

}  // namespace zu_dispatch

namespace {

using zu_dispatch::declare_call_scope;

// A value that is not a function is called through its __call method with
// itself and a list value of the arguments.
zu_value_t *call_other(zu_state_t *state, zu_value_t *value, zu_list_t *args) {
    zu_list_t *list = args != nullptr ? args : zu_list_make();
    zu_value_t *result =
        zu_call_meta(state, nullptr, value, "__call", 2, value, zu_make_list(state, list));
    if (result == nullptr) zu_throw_format(state, "cannot call %s", _zu_type(state, value));
    return result;
}

// The method [name] of [value] called as zu_call_meta calls it.
zu_value_t *call_meta_v(zu_state_t *state, int *declined, zu_value_t *value, zu_dispatch::Name &name,
                        int n, va_list ap) {
    zu_value_t *function = zu_dispatch::get_method(state, value, name);
    if (function == nullptr) return nullptr;
    return zu_dispatch::call_method(state, declined, function, n, ap);
}

}  // namespace

extern "C" {

// A call is a safe point for finalisers: translated code and the library
// hold no runtime lock when they call a function value.
//
// A function that captures nothing, called on a stack with a global scope
// (every call of translated code), opens and closes its call in one step
// each (zu_scopes::enter_call, leave_call); any other call takes the steps
// one by one.
zu_value_t *_zu_call(zu_state_t *state, zu_value_t *function, zu_list_t *args, const char *site) {
    state->runs++;  // before finalisers and bodies: see _zu_set_bound_number
    zu_run_pending_finalizers();
    zu_check_c_stack(state);
    if (function->type != ZU_FUNCTION) return call_other(state, function, args);
    if (state->call_stack->count >= state->max_depth)
        zu_throw_format(state, "max. recursion depth limit reached (%zu)",
                        static_cast<size_t>(state->max_depth));
    zu_list_t *list = with_receiver(function, args);
    uint64_t count = list != nullptr ? list->count : 0;
    if (count < function->argc)
        zu_throw_format(state, "not enough positional arguments in call to '%s': need at least %zu, got %zu",
                        function->name, static_cast<size_t>(function->argc),
                        static_cast<size_t>(count));
    int scoped = !function->is_builtin && !zu_fast_unscoped(function);
    zu_scope_t *scope = nullptr;
    if (scoped && (function->env == nullptr || function->env->count == 0) && state->scopes->count != 0) {
        zu_value_t *arguments = list != nullptr ? zu_make_list(state, list) : zu_make_list_n(state, 0);
        scope = zu_scopes::enter_call(state, function, site, arguments);
    } else {
        zu_scopes::push_call_record(state, function, site);
        if (scoped) scope = declare_call_scope(state, function, list);
    }
    zu_stress_check_locks("a call");
    zu_value_t *result = function->body(state, count, list);
    zu_stress_check_locks("a return");
    if (scoped && zu_scopes::leave_call(state, scope)) {
        zu_run_pending_finalizers();
    } else {
        if (scoped) zu_old_scope(state);
        zu_scopes::pop_call_record(state);
    }
    return result != nullptr ? result : state->nil_value;
}

ZU_API zu_value_t *zu_call(zu_state_t *state, zu_value_t *function, zu_list_t *args) {
    return _zu_call(state, function, args, nullptr);
}

ZU_API zu_value_t *zu_call_debug(zu_state_t *state, zu_value_t *function, zu_list_t *args,
                                 const char *site) {
    return _zu_call(state, function, args, site);
}

// Asks [value] for [method] and calls it (see call_method); null when the
// value has no such method.
ZU_API zu_value_t *zu_call_meta(zu_state_t *state, int *declined, zu_value_t *value,
                                const char *method, int n, ...) {
    zu_dispatch::Name name{method};
    va_list ap;
    va_start(ap, n);
    zu_value_t *result = call_meta_v(state, declined, value, name, n, ap);
    va_end(ap);
    return result;
}

}  // extern "C"

namespace zu_dispatch {

// With a declined flag the method runs under a trap: a throw of nil is the
// method declining the operation (flag set, null result); any other throw
// is passed on after the trap has unwound.
zu_value_t *call_method(zu_state_t *state, int *declined, zu_value_t *function, int n, va_list ap) {
    zu_list_t *args = zu_list_make_n(n > 0 ? static_cast<uint64_t>(n) : 0);
    for (int i = 0; i < n; i++) args->items[i] = va_arg(ap, zu_value_t *);
    if (declined == nullptr) return zu_call(state, function, args);
    zu_trap_t *trap = zu_set_trap(state, nullptr);
    if (setjmp(trap->jump) == 0) {
        zu_value_t *result = zu_call(state, function, args);
        zu_unset_trap(state, trap);
        return result;
    }
    zu_unset_trap(state, trap);
    if (trap->thrown != state->nil_value) zu_throw(state, trap->thrown);
    *declined = 1;
    return nullptr;
}

// The hash of the method's name is kept with its symbol.
zu_value_t *call_symbol_meta(zu_state_t *state, int *declined, zu_value_t *value,
                             zu_scopes::Symbol *symbol, int n, ...) {
    Name name{symbol->text, zu_scopes::hash_of(symbol), true};
    va_list ap;
    va_start(ap, n);
    zu_value_t *result = call_meta_v(state, declined, value, name, n, ap);
    va_end(ap);
    return result;
}

}  // namespace zu_dispatch
