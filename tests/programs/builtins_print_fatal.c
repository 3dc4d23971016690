/* Output printed before an uncaught error reaches standard output although
** nothing flushed it; the error report goes to standard error. */
#include <dovi.h>

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    zu_list_t *args = zu_list_make();
    zu_list_push(args, zu_make_string_copy(state, "before the error"));
    zu_call(state, zu_get(state, "print"), args);

    zu_list_t *bad = zu_list_make();
    zu_list_push(bad, zu_make_number(state, 0));
    zu_call(state, zu_get(state, "chr"), bad);
    return 0;
}

// What a run prints and its exit status:
// expect status: 1
// expect: before the error
// expect no final newline
// expect stderr: Runtime error: uncaught exception: illegal character code
