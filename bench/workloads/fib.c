/* fib(30) written against the header by hand, in the style of the docs:
** every name through zu_get / zu_decl, every call through zu_call. */
#include <dovi.h>

/* Computes fib(30) by double recursion, which loads the call path: each level looks up fib and n
   by name and wraps each argument in a new list with args1(). main() must set the name fib before
   the first call, because the function finds itself through it. */
static zu_list_t *args1(zu_value_t *a) {
    zu_list_t *list = zu_list_make();
    zu_list_resize(list, 1);
    list->items[0] = a;
    return list;
}

static zu_value_t *fib(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    zu_decl(state, "n", (zu_value_t *)zu_list_index(args, 0));
    zu_value_t *n = zu_get(state, "n");
    /* Ends the recursion: fib(0) is 0 and fib(1) is 1, which makes fib(30) 832,040. */
    if (_zu_lt(state, n, zu_make_number(state, 2))) return zu_get(state, "n");
    zu_value_t *a = zu_call(state, zu_get(state, "fib"),
                            args1(zu_sub(state, zu_get(state, "n"), zu_make_number(state, 1))));
    zu_value_t *b = zu_call(state, zu_get(state, "fib"),
                            args1(zu_sub(state, zu_get(state, "n"), zu_make_number(state, 2))));
    return zu_add(state, a, b);
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    _zu_set(state, 0, 0, "fib", zu_make_function(state, "fib", 1, fib, NULL));
    zu_value_t *result = zu_call(state, zu_get(state, "fib"), args1(zu_make_number(state, 30)));
    zu_call(state, zu_get(state, "println"), args1(result));
    zu_exit(state, 0);
}
