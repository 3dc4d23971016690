// Truth values and lengths of values.
#include "operations/internal.h"

#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "memory/value_lock.h"
#include "values/strings.h"

#include <string.h>

namespace {

// The number of elements of a list or live entries of a table, read under
// its lock.
uint64_t count_locked_container(zu_value_t *value) {
    zu_locks::lock_value(value);
    uint64_t n = value->type == ZU_LIST ? value->list->count : value->table->count;
    zu_locks::unlock_value(value);
    return n;
}

// True when [value] is a table whose metatable is a table with at least one
// entry: an object whose class defines methods is true without fields.
// The metatable field is read under the table's lock and the entry count
// under the metatable's own lock, one lock at a time.
bool has_methods(zu_value_t *value) {
    zu_value_t *meta = zu_ops::metatable_of(value);
    return meta != nullptr && count_locked_container(meta) > 0;
}

}  // namespace

extern "C" {

// Set by the pseudomethod store (methods.cpp) and the fast-path switch
// (library/guards.cpp); read by _zu_truthy_test in translated code.
ZU_API uint32_t zu_truth_asks = 0;

ZU_API int _zu_truthy(zu_state_t *state, zu_value_t *value) {
    if (!zu_lacks_dunder(value)) {
        if (zu_value_t *answer = zu_call_meta(state, nullptr, value, "__bool", 1, value)) {
            if (answer->type != ZU_BOOLEAN)
                zu_throw_format(state, "__bool returned non-boolean value (%s)",
                                _zu_type(state, answer));
            return answer->boolean != 0;
        }
    }
    switch (value->type) {
    case ZU_NIL: return 0;
    case ZU_BOOLEAN: return value->boolean != 0;
    case ZU_NUMBER: return value->number != 0;  // NaN is true, -0 false
    case ZU_STRING:
    case ZU_BYTES:
    case ZU_LIST:
    case ZU_TUPLE: return _zu_length(state, value) != 0;
    case ZU_TABLE: return has_methods(value) || _zu_length(state, value) != 0;
    default: return 1;
    }
}

// A __len method's number is truncated toward zero and wraps modulo 2^64
// when negative (-1 gives 2^64-1).
ZU_API uint64_t _zu_length(zu_state_t *state, zu_value_t *value) {
    int declined = 0;
    zu_value_t *answer =
        zu_lacks_dunder(value) ? nullptr : zu_call_meta(state, &declined, value, "__len", 1, value);
    if (answer != nullptr) {
        if (answer->type != ZU_NUMBER)
            zu_throw_format(state, "__len returned non-number value (%s)", _zu_type(state, answer));
        return zu_ops::to_wrapped_uint64(answer->number);
    }
    if (!declined) {
        if (value == state->empty_string || value == state->empty_bytes ||
            value == state->empty_tuple)
            return 0;
        switch (value->type) {
        case ZU_STRING: return zu_string_length(value);
        case ZU_BYTES: return value->bytes != nullptr ? value->bytes->length : 0;
        case ZU_TUPLE: return value->list != nullptr ? value->list->count : 0;
        case ZU_LIST:
        case ZU_TABLE: return count_locked_container(value);
        default: break;
        }
    }
    zu_throw_format(state, "cannot get length of %s", _zu_type(state, value));
}

}  // extern "C"
