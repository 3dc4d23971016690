// Functions and data: func_call, func_name, func_argc, data_tag and "function.call".
#include "memory/gc.h"

#include "builtins/args.h"

using namespace zu_builtins;

extern "C" {

// The items are copied into a fresh argument list (a list under its lock,
// released before the call), so the callee's changes to its arguments never
// reach the caller's sequence; an empty sequence passes no list at all. The
// call protocol then applies as for any call.
ZU_API zu_value_t *zu_builtin_func_call(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *function = expect(state, arg(state, argc, args, 0), ZU_FUNCTION, FIRST);
    zu_value_t *sequence = arg(state, argc, args, 1);
    if (sequence->type != ZU_LIST && sequence->type != ZU_TUPLE) {
        wrong_type(state, SECOND, "list or tuple", sequence);
    }
    lock_value(sequence);
    zu_list_t *items = sequence->list;
    zu_list_t *copy = items != nullptr && items->count > 0 ? zu_list_copy(items) : nullptr;
    unlock_value(sequence);
    return zu_call(state, function, copy);
}

// The name the function value was made with.
ZU_API zu_value_t *zu_builtin_func_name(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *function = expect(state, arg(state, argc, args, 0), ZU_FUNCTION, FIRST);
    if (function->name == nullptr) return state->empty_string;
    return zu_make_string(state, const_cast<char *>(function->name));
}

// The minimum number of positional arguments (a pseudomethod counts its
// receiver).
ZU_API zu_value_t *zu_builtin_func_argc(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *function = expect(state, arg(state, argc, args, 0), ZU_FUNCTION, FIRST);
    return zu_make_number(state, static_cast<double>(function->argc));
}

// The tag read as an unsigned 32-bit integer.
ZU_API zu_value_t *zu_builtin_data_tag(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *data = expect(state, arg(state, argc, args, 0), ZU_DATA, FIRST);
    return zu_make_number(state, static_cast<double>(static_cast<uint32_t>(data->tag)));
}

// The call method: func_call with the receiver as the function.
ZU_API zu_value_t *zu_pseudomethod_func_call(zu_state_t *state, uint64_t argc,
                                             zu_list_t *args) {
    return zu_builtin_func_call(state, argc, args);
}

}
