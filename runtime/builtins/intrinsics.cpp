// The intrinsics of the language that are not about threads: @find (a
// lookup without a throw), @exit (the exit status) and @args (the command
// line).
#include "memory/gc.h"

#include "builtins/args.h"

using zu_builtins::FIRST;

extern "C" {

ZU_API zu_value_t *zu_intrinsic_find(zu_state_t *state, zu_value_t *name) {
    zu_builtins::expect(state, name, ZU_STRING, FIRST);
    return zu_find(state, name->string) != nullptr ? state->true_value : state->false_value;
}

// The status is checked before any scope closes, so a bad status is an
// error the program can catch with everything still open.
ZU_API zu_value_t *zu_intrinsic_exit(zu_state_t *state, zu_value_t *status) {
    zu_builtins::expect(state, status, ZU_NUMBER, FIRST);
    if (!(status->number >= 0 && status->number <= 255))
        zu_throw_format(state, "exit status out of range: %s", zu_ops::repr_of(state, status));
    zu_exit(state, static_cast<int>(status->number));
}

ZU_API zu_value_t *zu_intrinsic_args(zu_state_t *state, int argc, char **argv) {
    zu_list_t *list = zu_list_make();
    for (int i = 1; i < argc; i++) zu_list_push(list, zu_make_string_copy(state, argv[i]));
    return zu_make_list(state, list);
}

}  // extern "C"
