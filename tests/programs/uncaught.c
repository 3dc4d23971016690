/* An uncaught throw: the deferred actions of every open scope run, then the
** report, then exit status 1. */
#include <dovi.h>
#include <stdio.h>

static void global_action(zu_state_t *state) { (void)state; puts("global scope closed"); }
static void inner_action(zu_state_t *state) { (void)state; puts("inner scope closed"); }

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    _zu_add_defer(state, -1, global_action, 0);
    zu_new_scope(state);
    _zu_add_defer(state, -1, inner_action, 1);
    zu_throw(state, zu_make_number(state, 42));
}

// What a run prints and its exit status:
// expect status: 1
// expect: inner scope closed
// expect: global scope closed
// expect stderr: Runtime error: uncaught exception: 42
