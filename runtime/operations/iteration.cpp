// Iterators: the iterator test and the making of an iterator for a loop.
#include "operations/internal.h"

#include "library/loops.h"
#include "memory/gc.h"

namespace {

bool iterable_builtin(const zu_value_t *value) {
    switch (value->type) {
    case ZU_STRING:
    case ZU_LIST:
    case ZU_TUPLE:
    case ZU_BYTES:
    case ZU_TABLE: return true;
    default: return false;
    }
}

// Built-in iteration belongs to the library's ListIterator class, which
// state set-up keeps in the state once the standard library is registered:
// a new ListIterator over the value (built directly while the class is the
// library's own and unmodified). Before that (inside the library's own
// registration) there is none, and nothing can be iterated.
zu_value_t *list_iterator(zu_state_t *state, zu_value_t *value) {
    zu_value_t *cls = state->list_iterator_class;
    if (cls == nullptr) zu_throw_format(state, "cannot iterate %s", _zu_type(state, value));
    if (zu_value_t *made = zu_fast::make_list_iterator(state, value)) return made;
    zu_list_t *args = zu_list_make();
    zu_list_push(args, value);
    return zu_call(state, cls, args);
}

}  // namespace

extern "C" {

ZU_API int zu_is_iter(zu_state_t *state, zu_value_t *value) {
    return zu_get_method(state, value, "__begin") != nullptr &&
           zu_get_method(state, value, "__next") != nullptr &&
           zu_get_method(state, value, "__end") != nullptr;
}

// An iterator starts again through its __begin; __iter's iterator is taken
// as it is.
ZU_API zu_value_t *zu_iter(zu_state_t *state, zu_value_t *value) {
    if (zu_is_iter(state, value)) return zu_call_meta(state, nullptr, value, "__begin", 1, value);
    int declined = 0;
    zu_value_t *made = zu_call_meta(state, &declined, value, "__iter", 1, value);
    if (made != nullptr) {
        if (!zu_is_iter(state, made))
            zu_throw_format(state, "__iter returned not an iterator (%s)", _zu_type(state, made));
        return made;
    }
    if (!declined && iterable_builtin(value)) return list_iterator(state, value);
    zu_throw_format(state, "cannot iterate %s", _zu_type(state, value));
}

}  // extern "C"
