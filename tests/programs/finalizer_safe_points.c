/* Finalisers run at every safe point, not only when a function value is
** called: closing a scope runs the ones the collector has queued. Tables
** without a metatable carry a finaliser only once tables have a __fin
** pseudomethod. */
#include <dovi.h>
#include <gc.h>
#include <stdio.h>

static int fin_calls = 0;

static zu_value_t *fin(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    fin_calls++;
    return state->nil_value;
}

static void make_tables_with_meta(zu_state_t *state, zu_value_t *meta, int n) {
    for (int i = 0; i < n; i++) {
        zu_list_t *args = zu_list_make();
        zu_list_push(args, zu_make_table(state, NULL));
        zu_list_push(args, meta);
        zu_builtin_set_meta_table(state, 2, args);
    }
}

static void make_plain_tables(zu_state_t *state, int n) {
    for (int i = 0; i < n; i++) zu_make_table(state, NULL);
}

/* Collects, then closes a scope: the only safe point passed. */
static int finalised_at_scope_close(zu_state_t *state) {
    fin_calls = 0;
    GC_gcollect();
    int before = fin_calls;
    zu_new_scope(state);
    zu_old_scope(state);
    printf("  none before the scope closed: %s\n", before == 0 ? "yes" : "no");
    return fin_calls;
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    zu_value_t *meta = zu_make_table(state, NULL);
    zu_table_set(meta->table, "__fin", zu_make_function(state, "__fin", 1, fin, NULL));

    printf("tables with a metatable:\n");
    make_tables_with_meta(state, meta, 2000);
    printf("  finalised at scope close: %s\n", finalised_at_scope_close(state) > 0 ? "yes" : "no");

    printf("plain tables after a __fin pseudomethod:\n");
    zu_add_pseudomethod(state, "table.__fin", 0, fin);
    make_plain_tables(state, 2000);
    printf("  finalised: %s\n", finalised_at_scope_close(state) > 0 ? "yes" : "no");
    zu_exit(state, 0);
}
// expect: tables with a metatable:
// expect:   none before the scope closed: yes
// expect:   finalised at scope close: yes
// expect: plain tables after a __fin pseudomethod:
// expect:   none before the scope closed: yes
// expect:   finalised: yes
