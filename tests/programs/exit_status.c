/* zu_exit runs the deferred actions of every open scope, innermost first,
** and exits with the given status. */
#include <dovi.h>
#include <stdio.h>

static void first(zu_state_t *state) { (void)state; puts("innermost"); }
static void second(zu_state_t *state) { (void)state; puts("middle"); }
static void third(zu_state_t *state) { (void)state; puts("global"); }

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    _zu_add_defer(state, -1, third, 0);
    zu_new_sticky_scope(state);
    _zu_add_defer(state, -1, second, 0);
    zu_new_scope(state);
    _zu_add_defer(state, -1, first, 1);
    printf("exiting\n");
    zu_exit(state, 3);
}

// What a run prints and its exit status:
// expect status: 3
// expect: exiting
// expect: innermost
// expect: middle
// expect: global
