// The test behind zu_make_number for the numbers every state shares: the
// integers -8..255 (negative zero among them, as zero), NaN and the
// infinities. Inline, because every arithmetic result passes through it.
#pragma once

#include <dovi.h>

// The shared value for [x], or null when [x] needs a record of its own. One
// range test covers the small integers; NaN and the infinities are sorted
// out only after it failed.
inline zu_value_t *zu_shared_number(zu_state_t *state, double x) {
    if (x >= -8.0 && x < 256.0) {
        int n = static_cast<int>(x);
        if (static_cast<double>(n) != x) return nullptr;
        // small_numbers holds -1..-8 first, then 0..255.
        return state->small_numbers[n >= 0 ? n + 8 : -n - 1];
    }
    if (x != x) return state->nan_value;
    if (x == __builtin_inf()) return state->inf_value;
    if (x == -__builtin_inf()) return state->neg_inf_value;
    return nullptr;
}
