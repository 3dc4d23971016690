/* print and println: blanks between arguments, strings plain at the top
** level and quoted inside containers, and output that interleaves with
** writes to STDOUT in call order and survives zu_exit unflushed. */
#include <dovi.h>

static zu_state_t *state;

static zu_list_t *args3(zu_value_t *a, zu_value_t *b, zu_value_t *c) {
    zu_list_t *list = zu_list_make();
    if (a) zu_list_push(list, a);
    if (b) zu_list_push(list, b);
    if (c) zu_list_push(list, c);
    return list;
}

static zu_value_t *call(const char *name, zu_value_t *a, zu_value_t *b, zu_value_t *c) {
    return zu_call(state, zu_get(state, name), args3(a, b, c));
}

static zu_value_t *s(const char *text) { return zu_make_string_copy(state, text); }

int main(void) {
    zu_state_init(&state);
    zu_value_t *n1 = zu_make_number(state, 1);

    call("print", s("a"), n1, s("b"));
    call("println", s(""), NULL, NULL);
    call("println", zu_make_list(state, args3(s("a"), n1, NULL)), NULL, NULL);
    call("println", zu_make_tuple(state, args3(s("x"), NULL, NULL)), state->nil_value,
         state->true_value);
    call("println", s("tab\tand \"quotes\""), NULL, NULL);
    call("println", zu_make_number(state, 0.1), zu_make_number(state, 1e20), state->nan_value);

    /* print, fputs and fwrite on STDOUT share one stream. */
    call("print", s("one"), NULL, NULL);
    call("fputs", state->stdout_file, s("-two-"), NULL);
    call("print", s("three"), NULL, NULL);
    call("fwrite", state->stdout_file, s("-four\n"), NULL);
    call("fputc", state->stdout_file, zu_make_number(state, 'Z'), NULL);
    call("println", zu_get(state, "print"), NULL, NULL);

    /* No newline and no flush: zu_exit must still deliver this text. */
    call("print", s("unflushed end"), NULL, NULL);
    zu_exit(state, 0);
}

// What a run prints and its exit status:
// expect: a 1 b
// expect: ["a", 1]
// expect: ("x", ) nil true
// expect: tab	and "quotes"
// expect: 0.1 1e+20 NAN
// expect: one-two-three-four
// expect: Z<built-in function print>
// expect: unflushed end
// expect no final newline
