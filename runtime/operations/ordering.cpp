// Ordering: the < and > comparisons.
#include "operations/internal.h"
#include "operations/number_rules.h"

#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "values/strings.h"

#include <string.h>

namespace {

struct ordering {
    const char *method;  // "__lt" or "__gt"
    const char *symbol;  // "<" or ">"
    bool less;
};

const ordering kLess = {"__lt", "<", true};
const ordering kGreater = {"__gt", ">", false};

[[noreturn]] void fail(zu_state_t *state, const ordering &op, zu_value_t *a, zu_value_t *b) {
    const char *left = _zu_type(state, a);
    zu_throw_format(state, "unsupported operand types for %s: %s and %s", op.symbol, left,
                    _zu_type(state, b));
}

// Only the left operand's method is asked. Numbers compare as doubles (NaN
// orders with nothing); strings of one length compare by their first byte
// alone, read as a signed 8-bit value.
int compare(zu_state_t *state, const ordering &op, zu_value_t *a, zu_value_t *b) {
    if (a->type == ZU_NUMBER && b->type == ZU_NUMBER && zu_lacks_dunder(a))
        return op.less ? a->number < b->number : a->number > b->number;
    int declined = 0;
    zu_value_t *answer =
        zu_lacks_dunder(a) ? nullptr : zu_call_meta(state, &declined, a, op.method, 2, a, b);
    if (answer != nullptr) {
        if (answer->type != ZU_BOOLEAN)
            zu_throw_format(state, "%s returned non-boolean value (%s)", op.method,
                            _zu_type(state, answer));
        return answer->boolean != 0;
    }
    if (declined) fail(state, op, a, b);
    if (a->type == ZU_NUMBER && b->type == ZU_NUMBER)
        return op.less ? a->number < b->number : a->number > b->number;
    if (a->type == ZU_STRING && b->type == ZU_STRING &&
        zu_string_length(a) == zu_string_length(b)) {
        auto x = static_cast<signed char>(a->string[0]);
        auto y = static_cast<signed char>(b->string[0]);
        return op.less ? x < y : x > y;
    }
    fail(state, op, a, b);
}

}  // namespace

extern "C" {

// Two numbers that no method can claim compare at once, as compare would
// compare them.
ZU_API int _zu_lt(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::plain_numbers(a, b)) return a->number < b->number;
    return compare(state, kLess, a, b);
}

ZU_API int _zu_gt(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::plain_numbers(a, b)) return a->number > b->number;
    return compare(state, kGreater, a, b);
}

}  // extern "C"
