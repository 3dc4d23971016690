// Conversions: str, bool, num, int, bytes, list, tuple, table, ref.
#include "memory/gc.h"

#include "builtins/args.h"
#include "dispatch/dispatch.h"
#include "operations/number_text.h"

#include <stdlib.h>

using namespace zu_builtins;

namespace {

// Each conversion built-in is the value conversion to one type, with no
// check of its own; a value of that type comes back as itself.
zu_value_t *convert(zu_state_t *state, uint64_t argc, zu_list_t *args, uint32_t target) {
    return zu_cast(state, target, arg(state, argc, args, 0));
}

}  // namespace

extern "C" {

// The str form (bytes: their text up to the first zero byte).
ZU_API zu_value_t *zu_builtin_str(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return convert(state, argc, args, ZU_STRING);
}

// The true or false constant by truthiness.
ZU_API zu_value_t *zu_builtin_bool(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return convert(state, argc, args, ZU_BOOLEAN);
}

// A number: parsed from a string, 0 or 1 from nil and booleans.
ZU_API zu_value_t *zu_builtin_num(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return convert(state, argc, args, ZU_NUMBER);
}

// Truncates through a signed 64-bit integer into a new (or cached) number;
// the argument, its converted value and the shared constants are never
// written, since zu_cast may hand back the argument itself.
// A string that no "__" method can answer for is parsed here, as the
// conversion would parse it, without the intermediate number it makes.
ZU_API zu_value_t *zu_builtin_int(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *value = arg(state, argc, args, 0);
    if (value->type == ZU_STRING && zu_lacks_dunder(value))
        return zu_make_number(state, static_cast<double>(to_int64(zu_ops::text_number(value->string))));
    zu_value_t *number = convert(state, argc, args, ZU_NUMBER);
    return zu_make_number(state, static_cast<double>(to_int64(number->number)));
}

// Bytes: of a string's text, or one per number of a list.
ZU_API zu_value_t *zu_builtin_bytes(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return convert(state, argc, args, ZU_BYTES);
}

// A list: characters, byte values, a copy of a tuple, or table keys.
ZU_API zu_value_t *zu_builtin_list(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return convert(state, argc, args, ZU_LIST);
}

// A tuple: characters, byte values, or a copy of a list.
ZU_API zu_value_t *zu_builtin_tuple(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return convert(state, argc, args, ZU_TUPLE);
}

// A table from a sequence of (string, value) pairs.
ZU_API zu_value_t *zu_builtin_table(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return convert(state, argc, args, ZU_TABLE);
}

// A reference to the variable named by a string.
ZU_API zu_value_t *zu_builtin_ref(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return convert(state, argc, args, ZU_REFERENCE);
}

}
