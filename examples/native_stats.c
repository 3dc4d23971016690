/* Native functions for native_stats.zu: each is a zu_native_fn, written
** against the library's interface (dovi.h), and bound in the program by
** "extern fn NAME(...) native;". Build: rirered build native_stats.zu
** native_stats.c -o native_stats. */
#include <dovi.h>

/* The numbers of the list [value], or a thrown message naming [who]. */
static zu_list_t *numbers(zu_state_t *state, const char *who, zu_value_t *value) {
    uint64_t i;
    if (value->type != ZU_LIST)
        zu_throw_format(state, "%s: expected a list, but got: %s", who, _zu_type(state, value));
    for (i = 0; i < value->list->count; i++) {
        zu_value_t *item = (zu_value_t *)value->list->items[i];
        if (item->type != ZU_NUMBER)
            zu_throw_format(state, "%s: element %llu is a %s, not a number", who, (unsigned long long)i,
                            _zu_type(state, item));
    }
    return value->list;
}

/* mean(list): the arithmetic mean of a non-empty list of numbers. */
zu_value_t *stats_mean(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_list_t *list = numbers(state, "mean", (zu_value_t *)args->items[0]);
    double sum = 0;
    uint64_t i;
    (void)argc;
    if (list->count == 0)
        zu_throw_format(state, "mean: the list is empty");
    for (i = 0; i < list->count; i++) sum += ((zu_value_t *)list->items[i])->number;
    return zu_make_number(state, sum / (double)list->count);
}

/* span(list): a tuple of the smallest and the largest number. */
zu_value_t *stats_span(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_list_t *list = numbers(state, "span", (zu_value_t *)args->items[0]);
    zu_list_t *pair = zu_list_make();
    double low, high;
    uint64_t i;
    (void)argc;
    if (list->count == 0)
        zu_throw_format(state, "span: the list is empty");
    low = high = ((zu_value_t *)list->items[0])->number;
    for (i = 1; i < list->count; i++) {
        double x = ((zu_value_t *)list->items[i])->number;
        if (x < low) low = x;
        if (x > high) high = x;
    }
    zu_list_push(pair, zu_make_number(state, low));
    zu_list_push(pair, zu_make_number(state, high));
    return zu_make_tuple(state, pair);
}
