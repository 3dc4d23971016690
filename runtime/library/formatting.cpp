// Fast paths of format, formatd, hex and oct. The bodies in the language build their
// results by concatenating one character or one value at a time (quadratic
// in the template's length); these build them once, with the same pieces.
// Taken when every value is a number, string, boolean or nil (whose repr
// forms no user method gives) and the template fills without an error.
#include "library/loops.h"
#include "library/paths.h"

#include "operations/internal.h"
#include "memory/value_lock.h"

#include <math.h>
#include <string.h>

namespace {

using namespace zu_fast;

// The bodies walk their templates with counting loops and read values by
// subscripts of numbers: they call no pseudomethod by a constant name.
// formatd's t[k] is looked up field by field (see field_value).
const binding kFormatGlobals[] = {{"type", zu_builtin_type}, {"len", zu_builtin_len}, {"repr", zu_builtin_repr}};

bool scalar(const zu_value_t *v) {
    return v->type == ZU_NIL || v->type == ZU_BOOLEAN || v->type == ZU_NUMBER || v->type == ZU_STRING;
}

// The number of values the template [s] asks for.
uint64_t placeholders(const char *s) {
    uint64_t n = 0;
    for (uint64_t i = 0; s[i] != 0; i++) {
        if (s[i] != '_') continue;
        if (s[i + 1] == '_') i++;
        else n++;
    }
    return n;
}

}  // namespace

zu_fast::original zu_original_format;

extern "C" {

// format(s, ...): each single "_" replaced by the repr form of the next
// value, "__" by "_"; guards: s a string, the values scalars, enough of
// them.
ZU_FAST_PATH(format) {
    zu_value_t *s = arg(argc, args, 0);
    if (!is_string(s) || placeholders(s->string) + 1 > argc || !allowed(state, kCommon, 0, kFormatGlobals, 3, 4))
        return zu_original_format(state, argc, args);
    for (uint64_t a = 1; a < argc; a++)
        if (!scalar(arg(argc, args, a))) return zu_original_format(state, argc, args);
    zu_value_t *underscore = zu_make_string_copy(state, "_");
    const char *t = s->string;
    text_builder out;
    uint64_t n = 1;
    for (uint64_t i = 0; t[i] != 0; i++) {
        if (t[i] != '_') {
            append_char(&out, t[i]);
        } else if (t[i + 1] == '_') {
            append_value(&out, underscore);
            i++;
        } else {
            zu_list_t *one = zu_list_make();
            zu_list_push(one, arg(argc, args, n++));
            append_value(&out, zu_builtin_repr(state, 1, one));
        }
    }
    return finish(state, &out);
}

}  // extern "C"

namespace {

// The value formatd reads for the key [k] (its [n] bytes) of the plain
// table [t], or null when the read could run user code or fail: the key
// names a method (which a subscript would read instead), is missing, or
// holds a value whose repr form a user method could give.
zu_value_t *field_value(zu_state_t *state, zu_value_t *t, const char *k, uint64_t n) {
    auto *key = static_cast<char *>(zu_malloc_atomic(n + 1));
    memcpy(key, k, n);
    key[n] = 0;
    if (zu_get_method(state, t, key) != nullptr) return nullptr;
    zu_locks::lock_value(t);
    auto *value = static_cast<zu_value_t *>(zu_table_get(t->table, key));
    zu_locks::unlock_value(t);
    return value != nullptr && scalar(value) ? value : nullptr;
}

}  // namespace

zu_fast::original zu_original_formatd;

extern "C" {

// formatd(s, t): each field {key} replaced by the repr form of t[key],
// "{{" by "{"; guards: s a string, t a plain table, every field closed and
// named, every key an entry (not a method name) holding a scalar.
ZU_FAST_PATH(formatd) {
    zu_value_t *s = arg(argc, args, 0), *t = arg(argc, args, 1);
    if (!is_string(s) || t == nullptr || t->type != ZU_TABLE || zu_ops::metatable_of(t) != nullptr ||
        !allowed(state, kCommon, 0, kFormatGlobals, 3, 4))
        return zu_original_formatd(state, argc, args);
    zu_value_t *brace = zu_make_string_copy(state, "{");
    const char *text = s->string;
    text_builder out;
    for (uint64_t i = 0; text[i] != 0; i++) {
        if (text[i] == '{' && text[i + 1] == '{') {
            append_value(&out, brace);
            i++;
        } else if (text[i] == '{') {
            uint64_t from = ++i;
            while (text[i] != 0 && text[i] != '}') i++;
            zu_value_t *value = text[i] == '}' && i > from ? field_value(state, t, text + from, i - from) : nullptr;
            if (value == nullptr) return zu_original_formatd(state, argc, args);
            zu_list_t *one = zu_list_make();
            zu_list_push(one, value);
            append_value(&out, zu_builtin_repr(state, 1, one));
        } else {
            append_char(&out, text[i]);
        }
    }
    return finish(state, &out);
}

}  // extern "C"

namespace {

// hex and oct: the digits of the integer part of |x| in base [base], most
// significant first, after [prefix] ("-" before it when x < 0). The loop
// is the body's, on the same operations (% and // of numbers, and the
// comparisons), so every number gives the body's digits; guards: x a
// finite number (an infinite one fails in the body's subscript).
zu_value_t *in_base(zu_state_t *state, uint64_t argc, zu_list_t *args, const original &language, int base,
                    const char *zero, const char *prefix, const char *negative) {
    zu_value_t *x = arg(argc, args, 0);
    if (!is_number(x) || !isfinite(x->number) || !allowed(state, kCommon, 0, kFormatGlobals, 1, 2))
        return language(state, argc, args);
    if (x->number == 0) return zu_make_string_copy(state, zero);
    bool sign = x->number < 0;
    zu_value_t *n = sign ? zu_negate(state, x) : x;
    zu_value_t *b = zu_make_number(state, base);
    char digits[80];
    int count = 0;
    while (_zu_gt(state, n, state->zero_value) && count < 80) {
        int64_t d = zu_ops::to_int64(zu_mod(state, n, b)->number);
        digits[count++] = "0123456789abcdef"[d];
        n = zu_idiv(state, n, b);
    }
    if (count == 80) return language(state, argc, args);
    const char *head = sign ? negative : prefix;
    size_t h = strlen(head);
    if (count == 0) return zu_make_string_copy(state, head);
    auto *text = static_cast<char *>(zu_malloc_atomic(h + count + 1));
    memcpy(text, head, h);
    for (int k = 0; k < count; k++) text[h + k] = digits[count - 1 - k];
    text[h + count] = 0;
    return zu_make_string(state, text);
}

}  // namespace

zu_fast::original zu_original_hex;
zu_fast::original zu_original_oct;

extern "C" {

// hex(x): guards: x a finite number.
ZU_FAST_PATH(hex) { return in_base(state, argc, args, zu_original_hex, 16, "0x0", "0x", "-0x"); }

// oct(x): guards: x a finite number.
ZU_FAST_PATH(oct) { return in_base(state, argc, args, zu_original_oct, 8, "0o0", "0o", "-0o"); }

}  // extern "C"
