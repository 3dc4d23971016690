/* Value operations at scale: rendering a long list and a wide table (the
** text buffer's growth and the seen index), a deep structure, equality of
** two large equal lists, string repetition and numeric addition. */
#include <dovi.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* Builds the large inputs before the clock starts, then times one operation on each. The
   renderings pass a new empty list to _zu_repr each time, so no call starts with entries left by
   another. Lengths and results are added to total, which is printed at the end, so the work has a
   visible use. The first list of lists is kept and compared later with a second one built the same
   way. */
static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void report(const char *what, double seconds) { printf("%-44s %8.3f s\n", what, seconds); }

/* A list of n lists [i], so rendering enters n + 1 containers. */
static zu_value_t *list_of_lists(zu_state_t *state, int n) {
    zu_value_t *outer = zu_make_list(state, NULL);
    for (int i = 0; i < n; i++) {
        zu_list_t *inner = zu_list_make();
        zu_list_push(inner, zu_make_number(state, i));
        zu_list_push(outer->list, zu_make_list(state, inner));
    }
    return outer;
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    size_t total = 0;

    zu_value_t *numbers = zu_make_list(state, NULL);
    for (int i = 0; i < 1000000; i++) zu_list_push(numbers->list, zu_make_number(state, i * 0.5));
    double t0 = now();
    total += strlen(_zu_repr(state, zu_list_make(), numbers, 1));
    report("render a list of 1,000,000 numbers", now() - t0);

    zu_value_t *nested = list_of_lists(state, 200000);
    t0 = now();
    total += strlen(_zu_repr(state, zu_list_make(), nested, 1));
    report("render a list of 200,000 lists", now() - t0);

    zu_value_t *table = zu_make_table(state, NULL);
    static char keys[200000][16];
    for (int i = 0; i < 200000; i++) {
        snprintf(keys[i], sizeof keys[i], "key%d", i);
        zu_table_set(table->table, keys[i], zu_make_string(state, keys[i]));
    }
    t0 = now();
    total += strlen(_zu_repr(state, zu_list_make(), table, 1));
    report("render a table of 200,000 entries", now() - t0);

    zu_value_t *deep = zu_make_list(state, NULL);
    /* Wraps the previous list 500,000 times, leaving a chain of 500,001 lists with the empty one
       innermost. */
    for (int i = 0; i < 500000; i++) {
        zu_list_t *holder = zu_list_make();
        zu_list_push(holder, deep);
        deep = zu_make_list(state, holder);
    }
    t0 = now();
    total += strlen(_zu_repr(state, zu_list_make(), deep, 1));
    report("render a list nested 500,000 deep", now() - t0);

    /* Separate lists with equal contents, so the comparison cannot be settled by the two pointers
       being the same. */
    zu_value_t *other = list_of_lists(state, 200000);
    t0 = now();
    total += (size_t)_zu_equals(state, nested, other);
    report("compare two equal lists of 200,000 lists", now() - t0);

    t0 = now();
    /* The result has 3 * 10,000,000 = 30,000,000 bytes, and the strlen below walks them inside the
       timed span. */
    zu_value_t *repeated = zu_mul(state, zu_make_string(state, "abc"), zu_make_number(state, 1e7));
    total += strlen(repeated->string);
    report("repeat a 3-byte string 10,000,000 times", now() - t0);

    t0 = now();
    zu_value_t *sum = state->zero_value;
    for (int i = 0; i < 1000000; i++) sum = zu_add(state, sum, state->one_value);
    /* One million ones added to zero: a double holds that sum exactly, so total grows by
       1,000,000. */
    total += (size_t)sum->number;
    report("1,000,000 additions of numbers", now() - t0);

    printf("(%zu)\n", total);
    return 0;
}
