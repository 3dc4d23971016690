/* Stands in for the library's own modules: a table naming the module and
** how many times it was asked for. */
#include <dovi.h>

static int calls;

zu_value_t *zu_library_module(zu_state_t *state, const char *name) {
    zu_table_t *table = zu_table_make();
    calls++;
    zu_table_set(table, "name", zu_make_string_copy(state, name));
    zu_table_set(table, "calls", zu_make_number(state, calls));
    return zu_make_table(state, table);
}
