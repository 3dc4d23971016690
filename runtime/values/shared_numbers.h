// The test behind zu_make_number for the numbers every state shares: the
// integers -8..255 (negative zero among them, as zero), NaN and the
// infinities. Inline, because every arithmetic result passes through it.
#pragma once

#include <dovi.h>

// Whether [x] lies where the small integers -8..255 lie; the conversion
// of such an [x] to int is safe.
inline bool zu_small_range(double x) { return x >= -8.0 && x < 256.0; }

// The place of the integer [n] (-8..255) in small_numbers, which holds
// -1..-8 first, then 0..255: n + 8, reflected within 0..7 for a negative n.
inline int zu_small_slot(int n) { return (n + 8) ^ ((n >> 31) & 7); }

// The shared value for NaN and the infinities, else null.
inline zu_value_t *zu_special_number(zu_state_t *state, double x) {
    if (x != x) return state->nan_value;
    if (x == __builtin_inf()) return state->inf_value;
    if (x == -__builtin_inf()) return state->neg_inf_value;
    return nullptr;
}

// The shared value for [x], or null when [x] needs a record of its own. One
// range test covers the small integers; NaN and the infinities are sorted
// out only after it failed.
inline zu_value_t *zu_shared_number(zu_state_t *state, double x) {
    if (zu_small_range(x)) {
        int n = static_cast<int>(x);
        return static_cast<double>(n) == x ? state->small_numbers[zu_small_slot(n)] : nullptr;
    }
    return zu_special_number(state, x);
}
