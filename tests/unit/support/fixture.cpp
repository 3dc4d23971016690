// Shared support of the interface tests.
#include "fixture.h"

#include <setjmp.h>

namespace zu_test {

zu_state_t *state() {
    static zu_state_t *s = nullptr;
    if (s == nullptr) zu_state_init(&s);
    return s;
}

const char *thrown(const std::function<void()> &body) {
    zu_state_t *s = state();
    zu_trap_t *trap = zu_set_trap(s, nullptr);
    // setjmp gives 0 on the first pass and nonzero when a throw jumps back, so the code after this
    // block is the throw path. The trap variable is not changed after setjmp, so its value is
    // still defined after the jump.
    if (setjmp(trap->jump) == 0) {
        body();
        zu_unset_trap(s, trap);
        return nullptr;
    }
    zu_unset_trap(s, trap);
    zu_list_t *seen = zu_list_make();
    return _zu_repr(s, seen, trap->thrown, 0);
}

zu_value_t *num(double x) { return zu_make_number(state(), x); }

zu_value_t *str(const char *text) { return zu_make_string_copy(state(), text); }

zu_list_t *args(std::initializer_list<zu_value_t *> items) {
    zu_list_t *l = zu_list_make();
    for (zu_value_t *v : items) zu_list_push(l, v);
    return l;
}

zu_value_t *list(std::initializer_list<zu_value_t *> items) {
    return zu_make_list(state(), args(items));
}

zu_value_t *tuple(std::initializer_list<zu_value_t *> items) {
    return zu_make_tuple(state(), args(items));
}

// The last argument picks the form: 1 gives repr here, 0 gives str in text() and thrown().
const char *repr(zu_value_t *value) { return _zu_repr(state(), zu_list_make(), value, 1); }

const char *text(zu_value_t *value) { return _zu_repr(state(), zu_list_make(), value, 0); }

}  // namespace zu_test
