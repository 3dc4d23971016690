/* A debug state prints the call records of an uncaught error, oldest first,
** with the call sites the translated program supplied. */
#include <dovi.h>

static zu_value_t *inner(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    zu_throw_format(state, "failed in %s", "inner");
}

static zu_value_t *outer(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    zu_call(state, zu_get(state, "inner"), NULL);
    return state->nil_value;
}

int main(void) {
    zu_state_t *state;
    zu_state_init_debug(&state);
    zu_decl(state, "inner", zu_make_function(state, "inner", 0, inner, NULL));
    zu_decl(state, "outer", zu_make_function(state, "outer", 0, outer, NULL));
    zu_call_debug(state, zu_get(state, "outer"), NULL, "prog.zu:9");
    return 0;
}

// What a run prints and its exit status:
// expect status: 1
// expect stderr: Runtime error: uncaught exception: failed in inner
// expect stderr: Traceback (more recent call last):
// expect stderr:   prog.zu:9, call to outer
// expect stderr:   Call to inner
