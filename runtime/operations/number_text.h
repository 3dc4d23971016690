// The number a text reads as, as num() and int() read it: the longest
// prefix that strtod accepts, 0 when there is none.
#pragma once

#include <stdint.h>
#include <stdlib.h>

namespace zu_ops {

// Whether [c] is a blank that strtod skips before a number.
inline bool number_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// strtod(text, nullptr). Texts of up to 15 decimal digits (after blanks and
// a sign) that no fraction, exponent or hexadecimal mark follows are read
// here: such an integer is exact as a double, so the result is the one
// strtod gives (-0 included), without its general machinery. Every other
// text goes to strtod.
inline double text_number(const char *text) {
    const char *p = text;
    while (number_blank(*p)) p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int64_t n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits <= 15) {
        n = n * 10 + (*p - '0');
        p++;
        digits++;
    }
    char next = *p;
    bool plain = digits >= 1 && digits <= 15 && !(next >= '0' && next <= '9') && next != '.' && next != 'e' &&
                 next != 'E' && next != 'x' && next != 'X';
    if (!plain) return strtod(text, nullptr);
    double value = static_cast<double>(n);
    return negative ? -value : value;
}

}  // namespace zu_ops
