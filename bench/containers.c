/* Container growth: a million list pushes, a few hundred thousand table
** stores, and as many distinct short strings (each interned). */
#include <dovi.h>
#include <stdio.h>
#include <time.h>

/* Takes a monotonic clock reading before and after each phase and prints the difference on one
   line. The list phase pushes one shared value, so it measures growth and not the making of
   values. The lookups read back the table that the stores have just filled, so those two phases
   must stay in this order. */
static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void report(const char *what, double seconds) { printf("%-36s %8.3f s\n", what, seconds); }

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);

    double t0 = now();
    zu_list_t *list = zu_list_make();
    for (int i = 0; i < 1000000; i++) zu_list_push(list, state->one_value);
    report("1,000,000 list pushes", now() - t0);

    enum { N = 300000 };
    /* About 4.8 MB, too much for many stacks, hence static. */
    static char names[N][16];
    for (int i = 0; i < N; i++) snprintf(names[i], sizeof names[i], "name%d", i);
    t0 = now();
    zu_table_t *table = zu_table_make();
    for (int i = 0; i < N; i++) zu_table_set(table, names[i], state->one_value);
    report("300,000 table stores", now() - t0);
    t0 = now();
    int found = 0;
    for (int i = 0; i < N; i++) found += zu_table_get(table, names[i]) != NULL;
    report("300,000 table lookups", now() - t0);

    t0 = now();
    for (int i = 0; i < N; i++) {
        char text[16];
        /* The formatting is timed along with the string's creation. */
        snprintf(text, sizeof text, "s%d", i);
        zu_make_string_copy(state, text);
    }
    report("300,000 distinct short strings", now() - t0);
    printf("(%d found)\n", found);
    return 0;
}
