// Characters and basic queries: chr, ord, len, type, repr.
#include "memory/gc.h"

#include "builtins/args.h"

using namespace zu_builtins;

extern "C" {

// Only the low 8 bits of the 32-bit truncation count; a zero byte is
// refused, and so is every number outside the 32-bit range (its truncation
// is INT32_MIN, whose low byte is zero).
ZU_API zu_value_t *zu_builtin_chr(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *n = expect(state, arg(state, argc, args, 0), ZU_NUMBER, FIRST);
    int byte = to_int32(n->number) & 0xff;
    if (byte == 0) zu_throw_format(state, "illegal character code");
    return zu_make_char(state, byte);
}

// The byte is read as a signed 8-bit value: 0x80..0xff give -128..-1.
ZU_API zu_value_t *zu_builtin_ord(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *s = arg(state, argc, args, 0);
    if (s->type != ZU_STRING || s->string[0] == '\0' || s->string[1] != '\0') {
        wrong_type(state, FIRST, "string of length 1", s);
    }
    return zu_make_number(state, static_cast<signed char>(s->string[0]));
}

// The length of the value (a __len method first) as a number.
ZU_API zu_value_t *zu_builtin_len(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    uint64_t length = _zu_length(state, arg(state, argc, args, 0));
    return zu_make_number(state, static_cast<double>(length));
}

// Type names are static rows or the text a __type method returned; strings
// are immutable, so the text is shared rather than copied.
ZU_API zu_value_t *zu_builtin_type(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    const char *name = _zu_type(state, arg(state, argc, args, 0));
    return zu_make_string(state, const_cast<char *>(name));
}

// The repr form of the value as a string.
ZU_API zu_value_t *zu_builtin_repr(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return zu_make_string(state, repr_of(state, arg(state, argc, args, 0)));
}

}
