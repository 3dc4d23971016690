// Argument checks and number conversions shared by the native built-ins.
#include "memory/gc.h"

#include "builtins/args.h"

#include <math.h>

namespace zu_builtins {

namespace {

const char *const ORDINALS[] = {"first", "second", "third"};

}  // namespace

// The type name is looked up before the message is built: a __type method
// may run (and throw) here, which is harmless because no check has changed
// anything yet.
void wrong_type(zu_state_t *state, Position position, const char *expected, zu_value_t *got) {
    const char *name = _zu_type(state, got);
    zu_throw_format(state, "expected %s argument to be: %s, but got: %s", ORDINALS[position],
                    expected, name);
}

const char *quoted(zu_state_t *state, zu_value_t *value) {
    return _zu_repr(state, zu_list_make(), value, 1);
}

void lock_value(zu_value_t *value) {
    if (value->lock != nullptr) zu_mutex_lock(value->lock);
}

void unlock_value(zu_value_t *value) {
    if (value->lock != nullptr) zu_mutex_unlock(value->lock);
}

// Converting an out-of-range double to an integer is undefined in C++, so
// the range is tested first and the processor's "indefinite" result is
// given explicitly.
int32_t to_int32(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

int64_t to_int64(double x) {
    if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(x);
}

uint64_t to_count(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(x);
}

}  // namespace zu_builtins
