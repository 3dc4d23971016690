// Argument access, type checks and number conversions shared by the native built-ins.
#pragma once

#include <dovi.h>

#include <stdint.h>

namespace zu_builtins {

// Argument positions, used for the ordinal word of the type messages.
enum Position { FIRST = 0, SECOND = 1, THIRD = 2 };

// The argument at [index], or the nil constant when the call passed fewer.
// The call protocol guarantees the registered minimum; a host that calls an
// entry point directly with fewer arguments gets nil instead of a stray read.
inline zu_value_t *arg(zu_state_t *state, uint64_t argc, zu_list_t *args, uint64_t index) {
    if (args == nullptr || index >= argc || index >= args->count) return state->nil_value;
    return static_cast<zu_value_t *>(args->items[index]);
}

// The number of arguments actually present: [argc], bounded by the list.
inline uint64_t arg_count(uint64_t argc, zu_list_t *args) {
    if (args == nullptr) return 0;
    return argc < args->count ? argc : args->count;
}

// True when the optional argument at [index] was passed.
inline bool has_arg(uint64_t argc, zu_list_t *args, uint64_t index) {
    return args != nullptr && index < argc && index < args->count;
}

// Throws "expected <ordinal> argument to be: [expected], but got: <type>",
// the placeholder being the type name of [got].
[[noreturn]] void wrong_type(zu_state_t *state, Position position, const char *expected,
                             zu_value_t *got);

// Checks that [value] has the type [type]; throws the type message naming
// that type otherwise.
inline zu_value_t *expect(zu_state_t *state, zu_value_t *value, uint32_t type,
                          Position position) {
    if (value->type != type) wrong_type(state, position, zu_type_names[type], value);
    return value;
}

// The repr form of [value] (for messages that quote an offending value).
const char *quoted(zu_state_t *state, zu_value_t *value);

// Takes and releases the lock of a list or table value, when it has one.
void lock_value(zu_value_t *value);
void unlock_value(zu_value_t *value);

// [x] truncated toward zero to a signed 32-bit integer; NaN and numbers
// outside the 32-bit range give INT32_MIN, as the processor's conversion does.
int32_t to_int32(double x);

// [x] truncated toward zero to a signed 64-bit integer; NaN, both infinities
// and magnitudes of 2^63 and more give INT64_MIN.
int64_t to_int64(double x);

// [x] truncated toward zero to an unsigned count, saturating: NaN and
// negative numbers give 0, numbers of 2^64 and more (and +infinity) give
// UINT64_MAX.
uint64_t to_count(double x);

}  // namespace zu_builtins
