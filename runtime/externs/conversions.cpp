// The checks and conversions of extern functions: the wrapper the
// translator writes for "extern fn NAME(PARAM: TYPE, ...) -> TYPE" calls
// these to turn each argument into its C type and the C result back into a
// value. Every refusal names the function and the parameter.
#include "memory/gc.h"

#include "operations/operations.h"

#include <string.h>

namespace {

// The message of an argument of the wrong type.
[[noreturn]] void wrong_type(zu_state_t *state, const char *function, const char *param,
                             const char *wanted, zu_value_t *got) {
    // zu_throw_format ends in a longjmp or in the fatal uncaught path, so control never comes back
    // here; the [[noreturn]] promise and the callers that go on to read the checked field depend
    // on that. The message is built in a 512-byte buffer, so a very long one is cut.
    zu_throw_format(state, "extern function '%s': parameter '%s' expects %s, but got: %s", function,
                    param, wanted, _zu_type(state, got));
}

}  // namespace

extern "C" {

// The match must be exact: missing arguments are not filled in and extra ones are not dropped.
ZU_API void zu_extern_count(zu_state_t *state, const char *function, uint64_t argc,
                            uint64_t wanted) {
    if (argc == wanted) return;
    // The plural follows the wanted count: wanted 1 and argc 3 gives "takes 1 argument, but got
    // 3", while wanted 0 gives "0 arguments". The casts make the variadic arguments fit %llu
    // whatever type uint64_t is.
    zu_throw_format(state, "extern function '%s' takes %llu argument%s, but got %llu", function,
                    static_cast<unsigned long long>(wanted), wanted == 1 ? "" : "s",
                    static_cast<unsigned long long>(argc));
}

ZU_API double zu_extern_number(zu_state_t *state, const char *function, const char *param,
                               zu_value_t *value) {
    if (value->type != ZU_NUMBER) wrong_type(state, function, param, "a number", value);
    return value->number;
}

// The range test comes first: NaN and the infinities are out of range, and
// converting any out-of-range double to int64_t is undefined.
ZU_API int64_t zu_extern_int(zu_state_t *state, const char *function, const char *param,
                             zu_value_t *value) {
    double x = zu_extern_number(state, function, param, value);
    // Both bounds are exact doubles: -2^63 is a valid int64_t and passes, 2^63 is one past the
    // largest and fails. The test is written as a negated "in range" because every comparison with
    // NaN is false; "x < low || x >= high" would let NaN through to the cast.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) {
        zu_throw_format(state, "extern function '%s': parameter '%s' is out of the range of int: %s",
                        function, param, zu_ops::repr_of(state, value));
    }
    // The cast drops the fraction, so 2.5 becomes 2, differs from x and is refused; -3.0 comes
    // back unchanged and passes.
    if (static_cast<double>(static_cast<int64_t>(x)) != x) {
        zu_throw_format(state, "extern function '%s': parameter '%s' expects an integer, but got %s",
                        function, param, zu_ops::repr_of(state, value));
    }
    return static_cast<int64_t>(x);
}

ZU_API int zu_extern_bool(zu_state_t *state, const char *function, const char *param,
                          zu_value_t *value) {
    // Truthiness plays no part: a number such as 1 is refused, as is nil.
    if (value->type != ZU_BOOLEAN) wrong_type(state, function, param, "a bool", value);
    return value->boolean != 0;
}

// Hands C the value's own characters rather than a copy, so the pointer is good only as long as
// that string is.
ZU_API const char *zu_extern_string(zu_state_t *state, const char *function, const char *param,
                                    zu_value_t *value, int optional) {
    // Without optional, nil falls through to the type test and is refused there.
    if (optional && value->type == ZU_NIL) return nullptr;
    if (value->type != ZU_STRING) {
        wrong_type(state, function, param, optional ? "a string or nil" : "a string", value);
    }
    return value->string;
}

// A string passes its bytes without the terminating zero, as bytes do.
ZU_API const void *zu_extern_bytes(zu_state_t *state, const char *function, const char *param,
                                   zu_value_t *value, int optional, size_t *length) {
    if (optional && value->type == ZU_NIL) {
        *length = 0;
        return nullptr;
    }
    // The stored length is used, so zero bytes inside the data are counted; the string case below
    // stops at the first zero.
    if (value->type == ZU_BYTES) {
        *length = static_cast<size_t>(value->bytes->length);
        return value->bytes->data;
    }
    if (value->type == ZU_STRING) {
        *length = strlen(value->string);
        return value->string;
    }
    wrong_type(state, function, param, optional ? "bytes, a string or nil" : "bytes or a string",
               value);
}

ZU_API void *zu_extern_pointer(zu_state_t *state, const char *function, const char *param,
                               zu_value_t *value, int optional) {
    if (optional && value->type == ZU_NIL) return nullptr;
    // Data values of other kinds share the ZU_DATA type, so the tag must match too before the
    // payload is read as an address.
    if (value->type != ZU_DATA || value->tag != ZU_TAG_POINTER) {
        wrong_type(state, function, param, optional ? "a pointer or nil" : "a pointer", value);
    }
    return reinterpret_cast<void *>(static_cast<uintptr_t>(value->data));
}

ZU_API zu_value_t *zu_extern_result_string(zu_state_t *state, const char *function,
                                           const char *text, int optional) {
    // The text is copied and the C buffer is not freed here, so it remains with whoever owns it.
    if (text != nullptr) return zu_make_string_copy(state, text);
    if (optional) return state->nil_value;
    zu_throw_format(state, "extern function '%s' returned NULL for a string", function);
}

ZU_API zu_value_t *zu_extern_result_pointer(zu_state_t *state, const char *function,
                                            void *pointer, int optional) {
    if (pointer != nullptr) {
        // Stores the address in the form zu_extern_pointer accepts, so a pointer returned by one
        // extern function can be passed to another.
        return zu_make_data(state, ZU_TAG_POINTER,
                            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
    }
    if (optional) return state->nil_value;
    zu_throw_format(state, "extern function '%s' returned a NULL pointer", function);
}

// There is no optional form here: a native function with nothing to return must give the nil value
// itself, since NULL throws.
ZU_API zu_value_t *zu_extern_native_result(zu_state_t *state, const char *function,
                                           zu_value_t *result) {
    if (result != nullptr) return result;
    zu_throw_format(state, "native function '%s' returned NULL", function);
}

}  // extern "C"
