/* A host program built against the installed library: it makes a state,
** builds values of every type with their sharing rules, and declares, reads
** and assigns variables in nested scopes. */
#include <dovi.h>
#include <setjmp.h>
#include <stdio.h>

static const char *check(int ok) { return ok ? "yes" : "NO"; }

/* Runs [step] under a trap and returns the thrown message, or "-". */
static const char *message_of(zu_state_t *state, void (*step)(zu_state_t *)) {
    zu_trap_t *trap = zu_set_trap(state, NULL);
    if (setjmp(trap->jump) == 0) {
        step(state);
        zu_unset_trap(state, trap);
        return "-";
    }
    zu_unset_trap(state, trap);
    return trap->thrown->type == ZU_STRING ? trap->thrown->string : "?";
}

static void read_undefined(zu_state_t *state) { zu_get(state, "y"); }
static void assign_constant(zu_state_t *state) { _zu_set(state, 0, 0, "k", state->one_value); }

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);

    printf("cached numbers shared: %s\n",
           check(zu_make_number(state, 255) == zu_make_number(state, 255) &&
                 zu_make_number(state, -0.0) == state->zero_value));
    printf("other numbers fresh: %s\n", check(zu_make_number(state, 256) != zu_make_number(state, 256)));
    char a[] = "short", b[] = "short";
    printf("short strings interned: %s\n", check(zu_make_string(state, a) == zu_make_string(state, b)));
    printf("empty constants: %s\n",
           check(zu_make_string(state, "") == state->empty_string &&
                 zu_make_bytes(state, NULL, 0) == state->empty_bytes &&
                 zu_make_tuple(state, NULL) == state->empty_tuple));
    zu_value_t *values[] = {
        state->nil_value, state->true_value, zu_make_number(state, 2.5), zu_make_string(state, "s"),
        zu_make_bytes(state, "ab", 2), state->stdout_file, zu_make_list(state, NULL),
        zu_make_tuple(state, zu_list_push(zu_list_make(), state->one_value)),
        zu_make_table(state, NULL), zu_make_function(state, "f", 0, NULL, NULL),
        zu_make_data(state, 1, 2),
    };
    for (size_t i = 0; i < sizeof values / sizeof values[0]; i++)
        printf("%s%s", i ? " " : "types: ", zu_type_names[values[i]->type]);
    printf("\n");

    zu_decl(state, "x", zu_make_number(state, 1));
    zu_new_scope(state);
    zu_decl(state, "x", zu_make_number(state, 2));
    _zu_set(state, 0, 0, "y", zu_make_number(state, 3));
    printf("inner x: %g, y: %g\n", zu_get(state, "x")->number, zu_get(state, "y")->number);
    zu_decl_const(state, "k", zu_make_number(state, 4));
    printf("assign constant: %s\n", message_of(state, assign_constant));
    zu_old_scope(state);
    printf("outer x: %g\n", zu_get(state, "x")->number);
    printf("read y: %s\n", message_of(state, read_undefined));
    return 0;
}

// What a run prints and its exit status:
// expect: cached numbers shared: yes
// expect: other numbers fresh: yes
// expect: short strings interned: yes
// expect: empty constants: yes
// expect: types: nil boolean number string bytes file list tuple table function data
// expect: inner x: 2, y: 3
// expect: assign constant: redeclaration of constant symbol: 'k'
// expect: outer x: 1
// expect: read y: undefined symbol: 'y'
