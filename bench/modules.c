/* The library modules: calls of math and random functions through the call
** protocol, text.fixed, and JSON encoding and decoding of a large
** structure. */
#include <dovi.h>
#include <stdio.h>
#include <time.h>

/* Times library functions through the call protocol: member() looks up a function in a module,
   one() wraps its argument in a list, and zu_call() runs it. For the first three functions the
   lookup is done before the clock starts, and the timed loop holds just the repeated calls and the
   making of their arguments. The JSON phases run once each and depend on each other: the records
   are encoded, and the resulting text is what gets decoded. */
static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void report(const char *what, double seconds) { printf("%-40s %8.3f s\n", what, seconds); }

/* Indexes the module with the name as a string value. Each use makes a new string, so the loops
   below look their function up once and keep it. */
static zu_value_t *member(zu_state_t *state, const char *module, const char *name) {
    return zu_index(state, zu_library_module(state, module), zu_make_string_copy(state, name));
}

static zu_list_t *one(zu_value_t *v) {
    zu_list_t *l = zu_list_make();
    zu_list_push(l, v);
    return l;
}

/* A list of [n] records {"id": i, "name": "item i", "tags": ["a", "b"], "score": i / 7}. */
static zu_value_t *records(zu_state_t *state, int n) {
    /* The loop pushes into list->list, so this relies on zu_make_list supplying a list when given
       NULL. */
    zu_value_t *list = zu_make_list(state, NULL);
    for (int i = 0; i < n; i++) {
        char name[32];
        snprintf(name, sizeof name, "item %d", i);
        zu_table_t *t = zu_table_make();
        zu_table_set(t, "id", zu_make_number(state, i));
        zu_table_set(t, "name", zu_make_string_copy(state, name));
        zu_list_t *tags = zu_list_make();
        zu_list_push(tags, zu_make_string_copy(state, "a"));
        zu_list_push(tags, zu_make_string_copy(state, "b"));
        zu_table_set(t, "tags", zu_make_list(state, tags));
        zu_table_set(t, "score", zu_make_number(state, i / 7.0));
        zu_list_push(list->list, zu_make_table(state, t));
    }
    return list;
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);

    zu_value_t *sqrt_fn = member(state, "math", "sqrt");
    double t0 = now();
    /* Each call gets a new one-element list and a new number, so their cost is part of the result. */
    for (int i = 0; i < 1000000; i++) zu_call(state, sqrt_fn, one(zu_make_number(state, i)));
    report("1,000,000 calls of math.sqrt", now() - t0);

    zu_value_t *random_fn = member(state, "random", "random");
    t0 = now();
    for (int i = 0; i < 1000000; i++) zu_call(state, random_fn, NULL);
    report("1,000,000 calls of random.random", now() - t0);

    zu_value_t *fixed_fn = member(state, "text", "fixed");
    t0 = now();
    for (int i = 0; i < 200000; i++) {
        zu_list_t *args = one(zu_make_number(state, i / 3.0));
        zu_list_push(args, zu_make_number(state, 2));
        zu_call(state, fixed_fn, args);
    }
    report("200,000 calls of text.fixed", now() - t0);

    zu_value_t *data = records(state, 100000);
    t0 = now();
    /* The lookup of encode falls inside the timed span here, but it happens once against 100,000
       records. */
    zu_value_t *json = zu_call(state, member(state, "json", "encode"), one(data));
    report("json.encode of 100,000 records", now() - t0);
    t0 = now();
    zu_value_t *back = zu_call(state, member(state, "json", "decode"), one(json));
    report("json.decode of the same text", now() - t0);
    printf("(%llu bytes of JSON, %llu records back)\n",
           (unsigned long long)_zu_length(state, json),
           (unsigned long long)_zu_length(state, back));
    return 0;
}
