// Argument checks and number conversions shared by the native built-ins.
#include "memory/gc.h"

#include "builtins/args.h"

#include <math.h>

namespace zu_builtins {

// The type name is looked up before the message is built: a __type method
// may run (and throw) here, which is harmless because no check has changed
// anything yet.
void wrong_type(zu_state_t *state, Position position, const char *expected, zu_value_t *got) {
    const char *name = _zu_type(state, got);
    zu_throw_format(state, "expected %s argument to be: %s, but got: %s", ordinal(position),
                    expected, name);
}

zu_value_t *delete_checked(zu_state_t *state, uint64_t argc, zu_list_t *args, uint32_t container,
                           uint32_t key) {
    zu_value_t *target = expect(state, arg(state, argc, args, 0), container, FIRST);
    zu_del(state, target, expect(state, arg(state, argc, args, 1), key, SECOND));
    return target;
}

// Converting an out-of-range double to an integer is undefined in C++, so
// the range is tested first.
uint64_t to_count(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(x);
}

}  // namespace zu_builtins
