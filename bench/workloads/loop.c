/* The numeric loop written against the header by hand, in the style of the
** docs: the variables are globals read and assigned by name. */
#include <dovi.h>

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    zu_decl(state, "acc", zu_make_number(state, 0));
    zu_decl(state, "p", zu_make_number(state, 1000003));
    zu_new_scope(state);
    zu_decl(state, "i", zu_make_number(state, 0));
    while (_zu_lt(state, zu_get(state, "i"), zu_make_number(state, 3000000))) {
        zu_value_t *i = zu_get(state, "i");
        zu_value_t *sum = zu_add(state, zu_get(state, "acc"), zu_mul(state, i, i));
        _zu_set(state, 0, 0, "acc", zu_mod(state, sum, zu_get(state, "p")));
        _zu_set(state, 0, 0, "i", zu_add(state, zu_get(state, "i"), state->one_value));
    }
    zu_old_scope(state);
    zu_list_t *args = zu_list_make();
    zu_list_push(args, zu_get(state, "acc"));
    zu_call(state, zu_get(state, "println"), args);
    zu_exit(state, 0);
}
