/* Unreachable tables given a metatable (through set_meta_table, which arms
** their finaliser) run their __fin method when the finalisers run; a
** __fin that throws is reported and the program goes on. Lists that hold
** themselves are finalised like any other (the collector would otherwise
** warn about each cycle on standard error). */
#include <dovi.h>
#include <gc.h>
#include <stdio.h>

static int fin_calls = 0;

static zu_value_t *fin(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    fin_calls++;
    if (fin_calls == 1) zu_throw(state, zu_make_string(state, "fin failed"));
    return state->nil_value;
}

/* Makes tables that nothing refers to once this function returns. */
static void make_garbage(zu_state_t *state) {
    zu_value_t *meta = zu_make_table(state, NULL);
    zu_table_set(meta->table, "__fin", zu_make_function(state, "__fin", 1, fin, NULL));
    for (int i = 0; i < 2000; i++) {
        zu_list_t *args = zu_list_make();
        zu_list_push(args, zu_make_table(state, NULL));
        zu_list_push(args, meta);
        zu_builtin_set_meta_table(state, 2, args);
    }
    for (int i = 0; i < 2000; i++) {
        zu_value_t *l = zu_make_list(state, NULL);
        zu_list_push(l->list, l);
    }
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    make_garbage(state);
    GC_gcollect();
    zu_finalize();
    printf("finalised: %s\n", fin_calls > 1 ? "yes" : "no");
    zu_exit(state, 0);
}

// What a run prints and its exit status:
// expect: finalised: yes
// expect stderr: Runtime error: uncaught exception in __fin: fin failed
