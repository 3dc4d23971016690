// The built-in rules of the arithmetic operators on two numbers, as pure
// functions of doubles, and the stack records that translated expressions
// hand from one operator to the next. A result goes through the number
// constructor (or zu_shared_number) afterwards, which turns a NaN or an
// infinity returned here into the state's constant.
#pragma once

#include "dispatch/dispatch.h"
#include "operations/numeric.h"
#include "values/shared_numbers.h"

#include <math.h>

namespace zu_ops {

// True when [a] op [b] takes the numeric rule without asking anything:
// both are numbers and no "__" pseudomethod was ever stored for numbers.
inline bool plain_numbers(const zu_value_t *a, const zu_value_t *b) {
    return a->type == ZU_NUMBER && b->type == ZU_NUMBER && !zu_type_may_have_dunder(ZU_NUMBER);
}

// The division family by zero: 0 / 0 is NaN, anything else (NaN included)
// over zero is +infinity.
inline double over_zero(double x) { return x == 0 ? __builtin_nan("") : __builtin_inf(); }

inline double quotient(double x, double y) { return y == 0 ? over_zero(x) : x / y; }

// The quotient truncated toward zero through a signed 64-bit integer: -7 //
// 2 is -3. A quotient beyond that range (or NaN) gives -2^63.
inline double int_quotient(double x, double y) {
    if (y == 0) return over_zero(x);
    return static_cast<double>(to_int64(x / y));
}

// The remainder of fmod: the sign of the left operand. Integral operands
// below 2^53 take exact double arithmetic instead of the library call: the
// rounded quotient truncates to the exact integer quotient there, its
// product with [y] and the difference are exact, and copysign gives a zero
// remainder the sign fmod gives it (-4 % 2 is -0).
inline double remainder_of(double x, double y) {
    if (y == 0) return over_zero(x);
    if (fabs(x) < 0x1p53 && fabs(y) < 0x1p53 &&
        static_cast<double>(static_cast<int64_t>(x)) == x &&
        static_cast<double>(static_cast<int64_t>(y)) == y) {
        double q = static_cast<double>(static_cast<int64_t>(x / y));
        return copysign(x - q * y, x);
    }
    return fmod(x, y);
}

// Narrows to single precision; magnitudes that round beyond the largest
// float become infinities (the conversion itself is undefined there).
inline float to_float(double x) {
    if (x >= 0x1.ffffffp127) return __builtin_inff();
    if (x <= -0x1.ffffffp127) return -__builtin_inff();
    return static_cast<float>(x);
}

// Power is computed in single precision: 2 ** 0.5 is 1.41421353816986.
inline double power(double x, double y) {
    return static_cast<double>(powf(to_float(x), to_float(y)));
}

// ---- Stack records ------------------------------------------------------
//
// An operator whose result only feeds the next operator of an expression
// may write a number into a record in the translated program's frame (a
// slot) instead of allocating one. A slot is marked by its lock field
// (ZU_SLOT_MARK), which every heap number has null. The mark is a constant
// rather than the address of an object: a program linked against the
// shared library may see such an object at another address than the
// library does. Only the _zu_*_slot entries accept
// one, and they turn it into a heap number before it can reach anything
// else: a method, another rule, a message, a store. A number literal of
// the program may be such a record too, a constant one.

inline pthread_mutex_t *slot_lock() { return ZU_SLOT_MARK; }

inline bool is_slot(const zu_value_t *value) { return value->lock == slot_lock(); }

// [value] as every other routine may see it: a slot becomes a new heap
// number holding the same double (a slot never holds a shared number).
inline zu_value_t *unslotted(zu_state_t *state, zu_value_t *value) {
    return is_slot(value) ? zu_make_number(state, value->number) : value;
}

// The number [x] as an operator's result: a shared value when there is
// one, else written into [slot], or without a slot a new heap number.
inline zu_value_t *number_into(zu_state_t *state, zu_value_t *slot, double x) {
    if (slot == nullptr) return zu_make_number(state, x);
    if (zu_value_t *shared = zu_shared_number(state, x)) return shared;
    slot->type = ZU_NUMBER;
    slot->lock = slot_lock();
    slot->number = x;
    return slot;
}

}  // namespace zu_ops
