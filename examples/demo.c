/* A small program written the way the translator writes programs: it makes
** a state, builds values, declares and reads variables and prints through
** the library. */
#include <dovi.h>

static zu_list_t *args1(zu_value_t *a) {
    zu_list_t *list = zu_list_make();
    zu_list_resize(list, 1);
    list->items[0] = a;
    return list;
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);

    /* let greeting = "hello from rirered" */
    zu_decl(state, "greeting", zu_make_string(state, "hello from rirered"));
    /* let items = [1, 2.5, "three", (4, ), {"five": 5}] */
    zu_list_t *items = zu_list_make();
    zu_list_push(items, zu_make_number(state, 1));
    zu_list_push(items, zu_make_number(state, 2.5));
    zu_list_push(items, zu_make_string(state, "three"));
    zu_list_push(items, zu_make_tuple(state, args1(zu_make_number(state, 4))));
    zu_value_t *table = zu_make_table(state, NULL);
    zu_index_set(state, 1, table, zu_make_string(state, "five"), zu_make_number(state, 5));
    zu_list_push(items, table);
    zu_decl(state, "items", zu_make_list(state, items));

    /* println(greeting); println(items); println(len(items) + 1) */
    zu_value_t *println = zu_get(state, "println");
    zu_call(state, println, args1(zu_get(state, "greeting")));
    zu_call(state, println, args1(zu_get(state, "items")));
    zu_value_t *count = zu_make_number(state, (double)_zu_length(state, zu_get(state, "items")));
    zu_call(state, println, args1(zu_add(state, count, state->one_value)));

    zu_exit(state, 0);
}
