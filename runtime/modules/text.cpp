// The text module: byte-wise comparison, fixed-point numbers and padding.
#include "memory/budget.h"
#include "memory/gc.h"

#include "modules/module.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

using namespace zu_modules;
using zu_builtins::arg;
using zu_builtins::has_arg;

namespace {

// The most decimals fixed() writes: more than any double has significant
// digits after the point, which is enough for every exact expansion that
// matters while keeping the result small.
constexpr int64_t MAX_DIGITS = 100;

// -1, 0 or 1 as the first string sorts before, equal to or after the
// second, comparing bytes as unsigned values (so every byte orders, and a
// prefix sorts first).
zu_value_t *text_compare(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    const char *a = string_arg(state, argc, args, FIRST);
    const char *b = string_arg(state, argc, args, SECOND);
    int c = strcmp(a, b);
    return zu_make_number(state, c < 0 ? -1 : c > 0 ? 1 : 0);
}

// [x] with [digits] decimals. The C library's conversion rounds the exact
// binary value correctly (ties of that exact value go to even), so 2.675
// gives 2.67: its double lies below 2.675. NaN and the infinities keep the
// language's own spellings.
zu_value_t *text_fixed(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    double x = number_arg(state, argc, args, FIRST);
    int64_t digits = integer_arg(state, argc, args, SECOND);
    if (digits < 0 || digits > MAX_DIGITS) {
        zu_throw_format(state, "number of digits out of range (0 to %d): %s",
                        static_cast<int>(MAX_DIGITS),
                        zu_ops::repr_of(state, arg(state, argc, args, 1)));
    }
    if (isnan(x)) return zu_make_string_copy(state, "NAN");
    if (isinf(x)) return zu_make_string_copy(state, x > 0 ? "INFINITY" : "-INFINITY");
    // 309 integer digits, a sign, a point and the decimals fit.
    char text[320 + MAX_DIGITS];
    snprintf(text, sizeof text, "%.*f", static_cast<int>(digits), x);
    return zu_make_string_copy(state, text);
}

// The fill character of the pad functions: the third argument, a string of
// one byte, or a blank when absent.
char fill_arg(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    if (!has_arg(argc, args, 2)) return ' ';
    zu_value_t *fill = arg(state, argc, args, 2);
    if (fill->type != ZU_STRING || fill->string[0] == '\0' || fill->string[1] != '\0') {
        zu_builtins::wrong_type(state, THIRD, "string of length 1", fill);
    }
    return fill->string[0];
}

// [s] widened to [width] bytes with the fill byte on the left (or the
// right); a string already as wide is returned unchanged. Width counts
// bytes, as len does.
zu_value_t *pad(zu_state_t *state, uint64_t argc, zu_list_t *args, bool left) {
    zu_value_t *s = zu_builtins::expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST);
    int64_t width = integer_arg(state, argc, args, SECOND);
    char fill = fill_arg(state, argc, args);
    uint64_t length = strlen(s->string);
    if (width <= 0 || static_cast<uint64_t>(width) <= length) return s;
    uint64_t total = static_cast<uint64_t>(width);
    auto *out = total < zu_largest_block()
                    ? static_cast<char *>(GC_malloc_atomic(total + 1))
                    : nullptr;
    if (out == nullptr) {
        zu_throw_format(state, "cannot pad a string to %s bytes: result too large",
                        zu_ops::repr_of(state, arg(state, argc, args, 1)));
    }
    uint64_t gap = total - length;
    char *text = left ? out + gap : out;
    memset(left ? out : out + length, fill, gap);
    memcpy(text, s->string, length);
    out[total] = '\0';
    return zu_make_string(state, out);
}

zu_value_t *text_pad_left(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return pad(state, argc, args, true);
}

zu_value_t *text_pad_right(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return pad(state, argc, args, false);
}

const Function FUNCTIONS[] = {
    {"compare", 2, text_compare},
    {"fixed", 2, text_fixed},
    {"pad_left", 2, text_pad_left},
    {"pad_right", 2, text_pad_right},
};

}  // namespace

zu_value_t *zu_module_text(zu_state_t *state) {
    return make_module(state, "text", FUNCTIONS, sizeof FUNCTIONS / sizeof FUNCTIONS[0]);
}
