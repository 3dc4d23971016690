// Conversions of numbers to the integers that the operations work with.
// Every conversion is defined for every double: NaN, the infinities and
// values outside the target range never reach an undefined cast.
#pragma once

#include <math.h>
#include <stdint.h>

namespace zu_ops {

// Truncates toward zero to a signed 32-bit integer; NaN, the infinities and
// values outside -2^31 .. 2^31-1 give -2^31.
inline int32_t to_int32(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Truncates toward zero to a signed 64-bit integer; NaN, the infinities and
// magnitudes of 2^63 and more give -2^63.
inline int64_t to_int64(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// The numeric index of [x] into a sequence of [length] elements: truncated
// toward zero, a negative index counted from the end once. -1 when the
// position lies outside 0 .. length-1.
inline int64_t to_position(double x, uint64_t length) {
    int64_t i = to_int64(x);
    if (i < 0) i += static_cast<int64_t>(length);
    if (i < 0 || static_cast<uint64_t>(i) >= length) return -1;
    return i;
}

// Truncates toward zero to an unsigned 64-bit count, a negative value
// wrapping modulo 2^64 (-1 gives 2^64-1). NaN gives 0; values at or beyond
// +/-2^64 keep only their residue, +infinity gives 2^64-1 and -infinity 0.
inline uint64_t to_wrapped_uint64(double x) {
    if (x != x) return 0;
    if (isinf(x)) return x > 0 ? UINT64_MAX : 0;
    double t = trunc(x);
    if (t >= 0) {
        if (t < 18446744073709551616.0) return static_cast<uint64_t>(t);
        t = fmod(t, 18446744073709551616.0);
        return static_cast<uint64_t>(t);
    }
    if (t < -9223372036854775808.0) {
        t = fmod(t, 18446744073709551616.0);  // in (-2^64, 0], exact
        if (t < -9223372036854775808.0) return static_cast<uint64_t>(t + 18446744073709551616.0);
    }
    return static_cast<uint64_t>(static_cast<int64_t>(t));
}

}  // namespace zu_ops
