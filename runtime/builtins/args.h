// Argument access, type checks and number conversions shared by the native built-ins.
#pragma once

#include "memory/value_lock.h"
#include "operations/operations.h"

#include <dovi.h>

#include <stdint.h>

namespace zu_builtins {

// Argument positions, used for the ordinal word of the type messages.
enum Position { FIRST = 0, SECOND = 1, THIRD = 2 };

// "first", "second" or "third".
inline const char *ordinal(Position position) {
    static const char *const words[] = {"first", "second", "third"};
    return words[position];
}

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

// list_delete and table_delete: checks that the first argument has the
// type [container] and the second the type [key], then deletes through the
// value operation (zu_del); returns the container whatever zu_del returns.
zu_value_t *delete_checked(zu_state_t *state, uint64_t argc, zu_list_t *args, uint32_t container,
                           uint32_t key);

using zu_locks::lock_value;
using zu_locks::unlock_value;

using zu_ops::repr_of;
using zu_ops::to_int32;
using zu_ops::to_int64;

// [x] truncated toward zero to an unsigned count, saturating: NaN and
// negative numbers give 0, numbers of 2^64 and more (and +infinity) give
// UINT64_MAX.
uint64_t to_count(double x);

}  // namespace zu_builtins
