/* Errors of the value operations as a translated program meets them: a
** caught failure read back from its trap, a string repetition too large to
** build (refused with a message, nothing written to standard error), and
** finally an uncaught operator failure that ends the program. */
#include <dovi.h>

#include <setjmp.h>
#include <stdio.h>

static void show(zu_state_t *state, zu_value_t *value) {
    printf("%s\n", _zu_repr(state, zu_list_make(), value, 1));
}

static void try_repeat(zu_state_t *state, const char *text, double count) {
    zu_trap_t *trap = zu_set_trap(state, NULL);
    if (setjmp(trap->jump) == 0) {
        zu_value_t *r = zu_mul(state, zu_make_string_copy(state, text), zu_make_number(state, count));
        zu_unset_trap(state, trap);
        printf("%llu bytes\n", (unsigned long long)_zu_length(state, r));
        return;
    }
    zu_unset_trap(state, trap);
    printf("caught: %s\n", _zu_repr(state, zu_list_make(), trap->thrown, 0));
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);

    zu_list_t *items = zu_list_make();
    zu_list_push(items, zu_make_string(state, "a\tb"));
    zu_list_push(items, zu_make_number(state, 0.1));
    zu_value_t *l = zu_make_list(state, items);
    zu_list_push(items, l);
    show(state, l);
    show(state, zu_add(state, zu_make_string(state, "z"), state->one_value));

    try_repeat(state, "ab", 3);
    try_repeat(state, "ab", 1e13);
    try_repeat(state, "ab", 1.0 / 0.0);
    fflush(stdout);

    zu_add(state, state->one_value, zu_make_string(state, "a"));
    printf("not reached\n");
    return 0;
}

// What a run prints and its exit status:
// expect status: 1
// expect: ["a\tb", 0.1, [...]]
// expect: "{"
// expect: 6 bytes
// expect: caught: cannot repeat string 10000000000000 times: result too large
// expect: caught: cannot repeat string INFINITY times: count is not finite
// expect stderr: Runtime error: uncaught exception: unsupported operand types for +: number and string
