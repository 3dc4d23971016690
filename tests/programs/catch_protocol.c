/* The catch protocol exactly as docs/catch-protocol.md shows it, driven
** through its paths: normal completion, a caught throw, a rethrow to an
** outer trap, handler order, a return from inside a try block, and the
** scope and call depths after each. */
#include <dovi.h>
#include <setjmp.h>
#include <stdio.h>

static void finally_inner(zu_state_t *state) { (void)state; puts("  finally (inner)"); }
static void finally_outer(zu_state_t *state) { (void)state; puts("  finally (outer)"); }
static void deferred_in_try(zu_state_t *state) { (void)state; puts("  deferred action of the try block"); }

static void print_depths(zu_state_t *state, const char *when) {
    printf("  %s: scopes %lu, calls %lu, traps %lu\n", when, (unsigned long)state->scopes->count,
           (unsigned long)state->call_stack->count, (unsigned long)state->traps->count);
}

/* --- the translated form of:
**   try { body(state, mode) } catch (e) { print("caught", e) } finally { ... }
** with a catch clause that rethrows when mode is 2. */
static void body(zu_state_t *state, int mode) {
    zu_new_scope(state); /* an inner block of the try body */
    _zu_add_defer(state, -1, deferred_in_try, 1);
    if (mode >= 1) zu_throw(state, zu_make_string(state, "boom"));
    zu_old_scope(state);
}

static void try_catch_finally(zu_state_t *state, int mode) {
    zu_new_scope(state); /* every try block has a scope of its own */
    zu_trap_t *trap = zu_set_trap(state, finally_inner);
    if (setjmp(trap->jump) == 0) {
        body(state, mode);
        zu_unset_trap(state, trap);
        finally_inner(state);
    } else {
        zu_unset_trap(state, trap); /* unwinds to the depths of zu_set_trap */
        _zu_add_defer(state, 0, finally_inner, 1);
        zu_new_scope(state); /* the catch clause's scope */
        zu_decl(state, "e", trap->thrown);
        printf("  caught: %s\n", zu_get(state, "e")->string);
        if (mode == 2) zu_throw(state, zu_get(state, "e")); /* rethrow */
        zu_old_scope(state);
        zu_pop_defer(state, 0)(state); /* handled: run the finally here */
    }
    zu_old_scope(state);
}
/* --- end of the translated form */

static void outer(zu_state_t *state, int mode) {
    zu_new_scope(state);
    zu_trap_t *trap = zu_set_trap(state, finally_outer);
    if (setjmp(trap->jump) == 0) {
        try_catch_finally(state, mode);
        zu_unset_trap(state, trap);
        finally_outer(state);
    } else {
        zu_unset_trap(state, trap);
        _zu_add_defer(state, 0, finally_outer, 1);
        printf("  outer caught: %s\n", trap->thrown->string);
        zu_pop_defer(state, 0)(state);
    }
    zu_old_scope(state);
}

/* A function whose body returns from inside a try block: the call closes
** the try block's scope, whose bookkeeping action pops the trap and runs
** the finally handler. */
static zu_value_t *returns_from_try(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    zu_new_scope(state);
    zu_trap_t *trap = zu_set_trap(state, finally_inner);
    if (setjmp(trap->jump) == 0) {
        print_depths(state, "inside the try block");
        zu_old_scope(state); /* return: close every scope the body opened */
        return state->one_value;
    }
    zu_unset_trap(state, trap);
    zu_old_scope(state);
    return state->nil_value;
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    const char *titles[] = {"normal path", "caught throw", "rethrow to the outer trap"};
    for (int mode = 0; mode < 3; mode++) {
        printf("%s:\n", titles[mode]);
        outer(state, mode);
        print_depths(state, "after");
    }
    puts("return from a try block:");
    zu_value_t *f = zu_make_function(state, "returns_from_try", 0, returns_from_try, NULL);
    zu_value_t *result = zu_call(state, f, NULL);
    printf("  result %g\n", result->number);
    print_depths(state, "after");
    return 0;
}

// What a run prints and its exit status:
// expect: normal path:
// expect:   deferred action of the try block
// expect:   finally (inner)
// expect:   finally (outer)
// expect:   after: scopes 1, calls 0, traps 0
// expect: caught throw:
// expect:   deferred action of the try block
// expect:   caught: boom
// expect:   finally (inner)
// expect:   finally (outer)
// expect:   after: scopes 1, calls 0, traps 0
// expect: rethrow to the outer trap:
// expect:   deferred action of the try block
// expect:   caught: boom
// expect:   finally (inner)
// expect:   outer caught: boom
// expect:   finally (outer)
// expect:   after: scopes 1, calls 0, traps 0
// expect: return from a try block:
// expect:   inside the try block: scopes 3, calls 1, traps 1
// expect:   finally (inner)
// expect:   result 1
// expect:   after: scopes 1, calls 0, traps 0
