// Bitwise operators (& | ^ << >> and unary ~) on 32-bit integers.
//
// Every operand is truncated toward zero to a signed 32-bit integer (NaN,
// the infinities and values beyond the range give -2^31); the operation is
// done in 32 bits and its signed result converted back to a number.
#include "operations/internal.h"

#include "memory/gc.h"

namespace {

using zu_ops::binary_operator;
using zu_ops::unary_operator;

const binary_operator kAnd = {"&", "__band", true};
const binary_operator kOr = {"|", "__bor", true};
const binary_operator kXor = {"^", "__xor", true};
const binary_operator kShl = {"<<", "__shl", false};
const binary_operator kShr = {">>", "__shr", false};
const unary_operator kNot = {"~", "__bnot"};

enum class bitwise { band, bor, bxor, shl, shr };

int32_t apply(bitwise op, int32_t x, int32_t y) {
    auto ux = static_cast<uint32_t>(x);
    auto uy = static_cast<uint32_t>(y);
    unsigned count = uy & 31;
    switch (op) {
    case bitwise::band: return static_cast<int32_t>(ux & uy);
    case bitwise::bor: return static_cast<int32_t>(ux | uy);
    case bitwise::bxor: return static_cast<int32_t>(ux ^ uy);
    case bitwise::shl: return static_cast<int32_t>(ux << count);
    case bitwise::shr: return x >> count;  // arithmetic: the sign bit is copied
    }
    return 0;
}

zu_value_t *operate(zu_state_t *state, const binary_operator &op, bitwise kind, zu_value_t *a,
                    zu_value_t *b) {
    if (zu_value_t *answer = zu_ops::offer_binary(state, op, a, b)) return answer;
    if (a->type != ZU_NUMBER || b->type != ZU_NUMBER) zu_ops::fail_binary(state, op, a, b);
    int32_t x = zu_ops::to_int32(a->number);
    int32_t y = zu_ops::to_int32(b->number);
    return zu_make_number(state, apply(kind, x, y));
}

}  // namespace

extern "C" {

ZU_API zu_value_t *zu_band(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    return operate(state, kAnd, bitwise::band, a, b);
}

ZU_API zu_value_t *zu_bor(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    return operate(state, kOr, bitwise::bor, a, b);
}

ZU_API zu_value_t *zu_xor(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    return operate(state, kXor, bitwise::bxor, a, b);
}

ZU_API zu_value_t *zu_shl(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    return operate(state, kShl, bitwise::shl, a, b);
}

ZU_API zu_value_t *zu_shr(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    return operate(state, kShr, bitwise::shr, a, b);
}

ZU_API zu_value_t *zu_bnot(zu_state_t *state, zu_value_t *a) {
    if (zu_value_t *answer = zu_ops::offer_unary(state, kNot, a)) return answer;
    if (a->type != ZU_NUMBER) zu_ops::fail_unary(state, kNot, a);
    return zu_make_number(state, ~zu_ops::to_int32(a->number));
}

}  // extern "C"
