// Printing: print and println on the process's standard output.
#include "memory/gc.h"

#include "builtins/args.h"

namespace {

// Writes the arguments separated by single blanks: strings in their str
// form, everything else in the repr form. The blank goes out before the
// argument is rendered and each text is rendered completely before it is
// written, so a throw from a __str or __repr method leaves the output of
// the earlier arguments (and the blank) written and nothing of its own.
// Writing goes through stdio's stdout, the stream of the STDOUT value, so
// print and the file built-ins on STDOUT interleave in call order.
void print_arguments(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    uint64_t count = zu_builtins::arg_count(argc, args);
    for (uint64_t i = 0; i < count; i++) {
        zu_value_t *value = zu_builtins::arg(state, argc, args, i);
        if (i > 0) fputc(' ', stdout);
        char *text = _zu_repr(state, zu_list_make(), value, value->type != ZU_STRING);
        fputs(text, stdout);
    }
}

}  // namespace

extern "C" {

// Writes the arguments separated by blanks; nothing is flushed.
ZU_API zu_value_t *zu_builtin_print(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    print_arguments(state, argc, args);
    return state->nil_value;
}

// print, then a line feed.
ZU_API zu_value_t *zu_builtin_println(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    print_arguments(state, argc, args);
    fputc('\n', stdout);
    return state->nil_value;
}

}
