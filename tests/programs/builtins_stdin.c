/* Standard input: fgets and fgetc take the first lines, then fread with a
** negative size (and the read method without a size) take the rest. */
#include <dovi.h>

static zu_state_t *state;

static zu_value_t *call(const char *name, int n, zu_value_t *a, zu_value_t *b) {
    zu_list_t *list = zu_list_make();
    if (n > 0) zu_list_push(list, a);
    if (n > 1) zu_list_push(list, b);
    return zu_call(state, zu_get(state, name), list);
}

static void show(zu_value_t *v) { call("println", 1, v, NULL); }

int main(void) {
    zu_state_init(&state);
    zu_value_t *in = state->stdin_file;
    show(call("fgets", 2, in, zu_make_number(state, 100)));
    show(call("fgets", 2, in, zu_make_number(state, 4)));
    show(call("fgetc", 1, in, NULL));
    zu_value_t *rest = call("fread", 2, in, zu_make_number(state, -1));
    show(call("len", 1, rest, NULL));
    show(call("str", 1, rest, NULL));
    show(call("fread", 2, in, zu_make_number(state, -1)));
    zu_list_t *self = zu_list_make();
    zu_list_push(self, in);
    show(zu_call(state, zu_get_method(state, in, "read"), self));
    show(call("fgetc", 1, in, NULL));
    zu_exit(state, 0);
}

// What a run prints and its exit status:
// stdin: first line
// stdin: abcdef
// stdin: second
// stdin: third
// expect: first line
// expect:
// expect: abc
// expect: 100
// expect: 16
// expect: ef
// expect: second
// expect: third
// expect:
// expect: bytes([])
// expect: bytes([])
// expect: -1
