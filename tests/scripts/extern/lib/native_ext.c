/* Native functions written against the library, for the native test. */
#include <dovi.h>

/* count_items(list, value): how many elements of the list equal value. */
zu_value_t *count_items(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *list = (zu_value_t *)args->items[0];
    uint64_t i, n = 0;
    (void)argc;
    if (list->type != ZU_LIST)
        zu_throw_format(state, "count_items: expected a list, but got: %s", _zu_type(state, list));
    for (i = 0; i < list->list->count; i++) {
        if (_zu_equals(state, (zu_value_t *)list->list->items[i], (zu_value_t *)args->items[1])) n++;
    }
    return zu_make_number(state, (double)n);
}

/* call_twice(f): calls f with 1 and then 2, and returns the list of results. */
zu_value_t *call_twice(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_list_t *results = zu_list_make();
    int i;
    (void)argc;
    for (i = 1; i <= 2; i++) {
        zu_list_t *call_args = zu_list_make();
        zu_list_push(call_args, zu_make_number(state, i));
        zu_list_push(results, zu_call(state, (zu_value_t *)args->items[0], call_args));
    }
    return zu_make_list(state, results);
}

/* argument_count(...): how many arguments it was given. */
zu_value_t *argument_count(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)args;
    return zu_make_number(state, (double)argc);
}

/* broken(): returns NULL, as a native function must not. */
zu_value_t *broken(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)state;
    (void)argc;
    (void)args;
    return NULL;
}
