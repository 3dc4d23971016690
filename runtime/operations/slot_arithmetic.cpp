// The arithmetic entries of translated expressions: the operators of
// arithmetic.cpp, with the result of an inner operator kept in a record of
// the program's frame (a slot) instead of a new heap number. See the stack
// records of number_rules.h.
//
// Each entry takes the numeric rule itself only when the plain operator
// would take it without asking anything (plain_numbers); every other case
// goes to the plain operator with its slot operands made heap numbers
// first, so methods, other rules and messages see what they always see.
#include "operations/number_rules.h"


namespace {

using zu_ops::number_into;
using zu_ops::plain_numbers;
using zu_ops::unslotted;

using binary_fn = zu_value_t *(*)(zu_state_t *, zu_value_t *, zu_value_t *);
using rule_fn = double (*)(double, double);

// One binary entry: the rule into [slot], or [general] on heap operands.
// The left operand is made a heap number before the right one; neither
// step can be observed.
inline zu_value_t *binary(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b,
                          rule_fn rule, binary_fn general) {
    if (plain_numbers(a, b)) return number_into(state, slot, rule(a->number, b->number));
    zu_value_t *left = unslotted(state, a);
    return general(state, left, unslotted(state, b));
}

double sum(double x, double y) { return x + y; }
double difference(double x, double y) { return x - y; }
double product(double x, double y) { return x * y; }

}  // namespace

extern "C" {

ZU_API zu_value_t *_zu_add_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b) {
    return binary(state, slot, a, b, sum, zu_add);
}

ZU_API zu_value_t *_zu_sub_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b) {
    return binary(state, slot, a, b, difference, zu_sub);
}

ZU_API zu_value_t *_zu_mul_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b) {
    return binary(state, slot, a, b, product, zu_mul);
}

ZU_API zu_value_t *_zu_div_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b) {
    return binary(state, slot, a, b, zu_ops::quotient, zu_div);
}

ZU_API zu_value_t *_zu_idiv_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b) {
    return binary(state, slot, a, b, zu_ops::int_quotient, zu_idiv);
}

ZU_API zu_value_t *_zu_mod_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b) {
    return binary(state, slot, a, b, zu_ops::remainder_of, zu_mod);
}

ZU_API zu_value_t *_zu_pow_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b) {
    return binary(state, slot, a, b, zu_ops::power, zu_pow);
}

ZU_API zu_value_t *_zu_negate_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a) {
    if (a->type == ZU_NUMBER && !zu_type_may_have_dunder(ZU_NUMBER))
        return number_into(state, slot, -a->number);
    return zu_negate(state, unslotted(state, a));
}

// The comparisons take slot operands too (a comparison ends an arithmetic
// expression): numbers compare at once, anything else as _zu_lt, _zu_gt
// or _zu_equals.
ZU_API int _zu_lt_slot(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (plain_numbers(a, b)) return a->number < b->number;
    zu_value_t *left = unslotted(state, a);
    return _zu_lt(state, left, unslotted(state, b));
}

ZU_API int _zu_gt_slot(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (plain_numbers(a, b)) return a->number > b->number;
    zu_value_t *left = unslotted(state, a);
    return _zu_gt(state, left, unslotted(state, b));
}

// Equality of two numbers as _zu_equals has it at once (NaN equals NaN);
// it takes that path only with a positive depth limit.
ZU_API int _zu_equals_slot(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (plain_numbers(a, b) && state->max_depth > 0)
        return a->number == b->number || (a->number != a->number && b->number != b->number);
    zu_value_t *left = unslotted(state, a);
    return _zu_equals(state, left, unslotted(state, b));
}

}  // extern "C"
