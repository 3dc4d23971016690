// Dispatch of the operators to user methods, and their failure messages.
//
// Every operator offers itself first to the left operand's method; the
// symmetric ones (+ * & | ^) then to the right operand's, with the operands
// swapped. A method that declines (throws nil) stops the operator at once
// with its failure message: nothing else is asked.
#include "operations/internal.h"

#include "dispatch/dispatch.h"
#include "memory/gc.h"

namespace zu_ops {

// Operands whose lookup of the method must find nothing (see
// zu_lacks_dunder) are not asked at all.
zu_value_t *offer_binary(zu_state_t *state, const binary_operator &op, zu_value_t *a,
                         zu_value_t *b) {
    if (zu_lacks_dunder(a) && (!op.symmetric || zu_lacks_dunder(b))) return nullptr;
    int declined = 0;
    zu_value_t *answer = zu_call_meta(state, &declined, a, op.method, 2, a, b);
    if (answer == nullptr && !declined && op.symmetric)
        answer = zu_call_meta(state, &declined, b, op.method, 2, b, a);
    if (declined) fail_binary(state, op, a, b);
    return answer;
}

// The type names are taken left first: naming a type may run a __type
// method.
void fail_binary(zu_state_t *state, const binary_operator &op, zu_value_t *a, zu_value_t *b) {
    const char *left = _zu_type(state, a);
    zu_throw_format(state, "unsupported operand types for %s: %s and %s", op.symbol, left,
                    _zu_type(state, b));
}

zu_value_t *offer_unary(zu_state_t *state, const unary_operator &op, zu_value_t *a) {
    if (zu_lacks_dunder(a)) return nullptr;
    int declined = 0;
    zu_value_t *answer = zu_call_meta(state, &declined, a, op.method, 1, a);
    if (declined) fail_unary(state, op, a);
    return answer;
}

void fail_unary(zu_state_t *state, const unary_operator &op, zu_value_t *a) {
    zu_throw_format(state, "unsupported operand type for unary %s: %s", op.symbol,
                    _zu_type(state, a));
}

}  // namespace zu_ops
