// Registration glue of the standard library, which is written in the language.
#include "stdlib/registration.h"

#include "library/guards.h"

// The top level of each translated stdlib/NAME.zu. Each binds its functions
// and classes in the innermost scope, which during set-up is the global one.
extern "C" {
void zu_std_sequences(zu_state_t *state);
void zu_std_console(zu_state_t *state);
void zu_std_lists(zu_state_t *state);
void zu_std_strings(zu_state_t *state);
void zu_std_higher_order(zu_state_t *state);
void zu_std_classes(zu_state_t *state);
void zu_std_formatting(zu_state_t *state);
void zu_std_list_iterator(zu_state_t *state);
void zu_std_ordered_table(zu_state_t *state);
void zu_std_pseudomethods(zu_state_t *state);
}

namespace {

// In the order the library's names first appear in its registration table.
// The classes come after classes.zu, whose __class_wrapper builds them (and
// whose Error is AssertionError's parent); the pseudomethods come last,
// since they copy the functions as they are bound at that moment, and
// declare SEEK_END, SEEK_CUR, SEEK_SET and __slice between them.
void (*const kModules[])(zu_state_t *) = {
    zu_std_sequences,
    zu_std_console,
    zu_std_lists,
    zu_std_strings,
    zu_std_higher_order,
    zu_std_classes,
    zu_std_formatting,
    zu_std_list_iterator,
    zu_std_ordered_table,
    zu_std_pseudomethods,
};

}  // namespace

// The native fast paths go in before the pseudomethods copy the functions.
void zu_init_std(zu_state_t *state) {
    for (auto module : kModules) {
        if (module == zu_std_pseudomethods) zu_install_fast_paths(state);
        module(state);
    }
}
