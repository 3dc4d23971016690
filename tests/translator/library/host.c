/* A host program that runs library code translated with --library: the
** top level of library.zu runs in zu_test_library, then the host calls
** what it defined. */
#include <dovi.h>

void zu_test_library(zu_state_t *state);

static zu_value_t *call(zu_state_t *state, zu_value_t *f, zu_value_t *a, zu_value_t *b) {
    zu_list_t *args = zu_list_make();
    zu_list_resize(args, b != NULL ? 2 : 1);
    args->items[0] = a;
    if (b != NULL) args->items[1] = b;
    return zu_call(state, f, args);
}

static void show(zu_state_t *state, zu_value_t *v) {
    call(state, zu_get(state, "println"), v, NULL);
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    zu_test_library(state);
    show(state, zu_get(state, "ANSWER"));
    show(state, call(state, zu_get(state, "double"), zu_make_number(state, 21), NULL));
    show(state, call(state, zu_get(state, "describe"), zu_make_number(state, 5), NULL));
    show(state, call(state, zu_get(state, "describe"), zu_make_number(state, 5),
                     zu_make_string(state, (char *)"five")));
    show(state, call(state, zu_get(state, "helper"), zu_make_number(state, 3), NULL));
    show(state, call(state, zu_index(state, zu_make_number(state, 8), zu_make_string(state, (char *)"twice")),
                     zu_make_number(state, 0), NULL) == NULL ? state->nil_value : state->true_value);
    show(state, zu_find(state, "hidden") == NULL ? state->false_value : state->true_value);
    /* Library functions are ordinary variables: a program may rebind them. */
    _zu_set(state, 0, 0, "double", state->nil_value);
    show(state, zu_get(state, "double"));
    zu_exit(state, 0);
}

// What a run prints and its exit status:
// expect: 42
// expect: 42
// expect: value: 5
// expect: five: 5
// expect: 7
// expect: true
// expect: false
// expect: nil
