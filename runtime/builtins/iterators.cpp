// Iterators: iter, iter_next, iter_end.
#include "memory/gc.h"

#include "builtins/args.h"

using namespace zu_builtins;

namespace {

// The first argument as an iterator: a value on which __begin, __next and
// __end are all found.
zu_value_t *iterator_argument(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *it = arg(state, argc, args, 0);
    if (!zu_is_iter(state, it)) {
        const char *name = _zu_type(state, it);
        zu_throw_format(state, "expected first argument to be an iterator, but got: %s", name);
    }
    return it;
}

// Calls the iterator's method [name] with the iterator as its only
// argument.
zu_value_t *call_protocol_method(zu_state_t *state, zu_value_t *it, const char *name) {
    zu_value_t *method = zu_get_method(state, it, name);
    zu_list_t *call_args = zu_list_make();
    zu_list_push(call_args, it);
    return zu_call(state, method, call_args);
}

}  // namespace

extern "C" {

// An iterator over the value (its __begin, its __iter, or a ListIterator).
ZU_API zu_value_t *zu_builtin_iter(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return zu_iter(state, arg(state, argc, args, 0));
}

// The next item, from the iterator's __next.
ZU_API zu_value_t *zu_builtin_iter_next(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *it = iterator_argument(state, argc, args);
    return call_protocol_method(state, it, "__next");
}

// True when the iterator's __end answers a true value.
ZU_API zu_value_t *zu_builtin_iter_end(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *it = iterator_argument(state, argc, args);
    zu_value_t *end = call_protocol_method(state, it, "__end");
    return _zu_truthy(state, end) ? state->true_value : state->false_value;
}

}
