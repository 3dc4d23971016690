/* An uncaught throw on a thread reports with the thread's id, closes that
** thread's scopes only, and ends that thread alone: joining gives nil and
** the process goes on. */
#include <dovi.h>
#include <stdio.h>

static void thread_action(zu_state_t *state) { (void)state; puts("thread scope closed"); }

static zu_value_t *fails(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    _zu_add_defer(state, -1, thread_action, 0);
    zu_throw(state, zu_make_string(state, "bad"));
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    pthread_t *h = zu_thread_create(state, zu_make_function(state, "fails", 0, fails, NULL), NULL);
    zu_value_t *result = zu_thread_join(state, h);
    printf("joined: %s\n", result == state->nil_value ? "nil" : "something");
    printf("scopes: %lu\n", (unsigned long)state->scopes->count);
    zu_exit(state, 0);
}

// What a run prints and its exit status:
// expect: thread scope closed
// expect: joined: nil
// expect: scopes: 1
// expect stderr match: Runtime error \(thread 0x[0-9a-f]+\): uncaught exception: bad
