/* Finalisers queued by any collection -- asked for or started by an
** allocation -- run at the next call of a function value, and a safe point
** inside a running finaliser leaves the queue to the next safe point after
** it. */
#include <dovi.h>
#include <gc.h>
#include <stdio.h>

static int fin_calls = 0;
static int fin_seen_in_body = -1;
static int in_fin = 0;
static int nested_fin = 0;
static zu_value_t *meta;

static zu_value_t *noop(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    return state->nil_value;
}

static zu_value_t *records_fin_calls(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    fin_seen_in_body = fin_calls;
    return state->nil_value;
}

static zu_value_t *make_table_with(zu_state_t *state, zu_value_t *metatable) {
    zu_list_t *args = zu_list_make();
    zu_list_push(args, zu_make_table(state, NULL));
    zu_list_push(args, metatable);
    return zu_builtin_set_meta_table(state, 2, args);
}

static void make_finalised_table(zu_state_t *state) { make_table_with(state, meta); }

static zu_value_t *fin(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    if (in_fin) nested_fin = 1;
    fin_calls++;
    return state->nil_value;
}

/* A finaliser that calls a function (a safe point while finalisers run)
** after making more tables that need finalising. */
static zu_value_t *fin_calling(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    if (in_fin) nested_fin = 1;
    in_fin = 1;
    for (int i = 0; i < 50; i++) make_finalised_table(state);
    GC_gcollect();
    zu_call(state, zu_make_function(state, "noop", 0, noop, NULL), NULL);
    in_fin = 0;
    return state->nil_value;
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    meta = zu_make_table(state, NULL);
    zu_table_set(meta->table, "__fin", zu_make_function(state, "__fin", 1, fin, NULL));
    zu_value_t *recorder = zu_make_function(state, "recorder", 0, records_fin_calls, NULL);

    /* A collection asked for: the next call runs them before its body. */
    for (int i = 0; i < 2000; i++) make_finalised_table(state);
    GC_gcollect();
    zu_call(state, recorder, NULL);
    printf("asked-for collection, finalised before the body: %s\n", fin_seen_in_body > 0 ? "yes" : "no");

    /* Collections started by allocations alone, with a call per round. */
    fin_calls = 0;
    for (int round = 0; round < 200 && fin_calls == 0; round++) {
        for (int i = 0; i < 2000; i++) make_finalised_table(state);
        zu_call(state, recorder, NULL);
    }
    printf("collections of allocations, finalised at calls: %s\n", fin_calls > 0 ? "yes" : "no");

    /* Tables queued while a finaliser runs, which calls a function: they
    ** are finalised at later safe points, never inside it. */
    zu_value_t *calling_meta = zu_make_table(state, NULL);
    zu_table_set(calling_meta->table, "__fin", zu_make_function(state, "__fin", 1, fin_calling, NULL));
    for (int i = 0; i < 10; i++) make_table_with(state, calling_meta);
    fin_calls = 0;
    for (int round = 0; round < 10 && fin_calls < 500; round++) {
        GC_gcollect();
        zu_call(state, recorder, NULL);
    }
    printf("queued inside a finaliser, finalised afterwards: %s, nested: %s\n", fin_calls >= 500 ? "yes" : "no",
           nested_fin ? "yes" : "no");
    zu_exit(state, 0);
}
// expect: asked-for collection, finalised before the body: yes
// expect: collections of allocations, finalised at calls: yes
// expect: queued inside a finaliser, finalised afterwards: yes, nested: no
