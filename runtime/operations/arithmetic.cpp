// Arithmetic operators (+ - * / // % **) and unary minus and plus: their
// dispatch to user methods and their built-in rules.
#include "operations/internal.h"
#include "operations/number_rules.h"

#include "memory/budget.h"
#include "memory/gc.h"
#include "values/strings.h"

#include <math.h>
#include <string.h>
#include <unistd.h>

namespace {

using zu_ops::binary_operator;
using zu_ops::unary_operator;

const binary_operator kAdd = {"+", "__add", true};
const binary_operator kSub = {"-", "__sub", false};
const binary_operator kMul = {"*", "__mul", true};
const binary_operator kDiv = {"/", "__div", false};
const binary_operator kIdiv = {"//", "__idiv", false};
const binary_operator kMod = {"%", "__mod", false};
const binary_operator kPow = {"**", "__pow", false};
const unary_operator kNegate = {"-", "__negate"};
const unary_operator kPlus = {"+", "__unary_plus"};

bool numbers(const zu_value_t *a, const zu_value_t *b) {
    return a->type == ZU_NUMBER && b->type == ZU_NUMBER;
}

bool one_byte_string(zu_value_t *value) {
    return value->type == ZU_STRING && zu_string_length(value) == 1;
}

// A one-byte string moved [delta] places through the character codes: the
// byte read as signed, the sum truncated to 32 bits, its low byte kept. A
// low byte of 0 (also from a sum that is not finite or beyond 32 bits)
// gives the empty string.
zu_value_t *shift_character(zu_state_t *state, zu_value_t *string, double delta) {
    double sum = static_cast<double>(static_cast<signed char>(string->string[0])) + delta;
    int byte = zu_ops::to_int32(sum) & 0xff;
    if (byte == 0) return state->empty_string;
    char text = static_cast<char>(byte);
    return zu_string_from(state, &text, 1);
}

// A short result is looked up among the interned strings before anything
// is allocated; a long one is written straight into its new value.
zu_value_t *concat_strings(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    uint64_t la = zu_string_length(a);
    uint64_t lb = zu_string_length(b);
    if (la == 0 && lb == 0) return state->empty_string;
    if (la == 0) return b;
    if (lb == 0) return a;
    if (la + lb <= 24) {
        char text[24];
        memcpy(text, a->string, la);
        memcpy(text + la, b->string, lb);
        return zu_string_from(state, text, la + lb);
    }
    zu_value_t *joined = zu_string_blank(la + lb);
    memcpy(joined->string, a->string, la);
    memcpy(joined->string + la, b->string, lb);
    return joined;
}

zu_value_t *concat_bytes(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    uint64_t la = a->bytes != nullptr ? a->bytes->length : 0;
    uint64_t lb = b->bytes != nullptr ? b->bytes->length : 0;
    if (la == 0 && lb == 0) return state->empty_bytes;
    if (la == 0) return b;
    if (lb == 0) return a;
    auto *data = static_cast<char *>(zu_malloc_atomic(la + lb));
    memcpy(data, a->bytes->data, la);
    memcpy(data + la, b->bytes->data, lb);
    return zu_make_bytes(state, data, la + lb);
}

// [xs] followed by [ys] in a new pointer list.
zu_list_t *joined(const zu_list_t *xs, const zu_list_t *ys) {
    uint64_t nx = xs != nullptr ? xs->count : 0;
    uint64_t ny = ys != nullptr ? ys->count : 0;
    zu_list_t *items = zu_list_make();
    if (nx + ny == 0) return items;
    zu_list_resize(items, nx + ny);
    if (nx > 0) memcpy(items->items, xs->items, nx * sizeof(void *));
    if (ny > 0) memcpy(items->items + nx, ys->items, ny * sizeof(void *));
    return items;
}

// Each operand is read from a snapshot taken under its own lock, one lock
// at a time; x + x takes one snapshot, locking x once.
zu_value_t *concat_lists(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    zu_list_t *xs = zu_ops::snapshot_list(a);
    zu_list_t *ys = a == b ? xs : zu_ops::snapshot_list(b);
    return zu_make_list(state, joined(xs, ys));
}

zu_value_t *concat_tuples(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    uint64_t na = a->list != nullptr ? a->list->count : 0;
    uint64_t nb = b->list != nullptr ? b->list->count : 0;
    if (na == 0 && nb == 0) return state->empty_tuple;
    if (na == 0) return b;
    if (nb == 0) return a;
    return zu_make_tuple(state, joined(a->list, b->list));
}

// A new table without metatable: the left entries, then the right ones,
// which win for keys present in both.
zu_value_t *merge_tables(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    zu_ops::table_snapshot xs = zu_ops::snapshot_table(a);
    zu_ops::table_snapshot ys = a == b ? xs : zu_ops::snapshot_table(b);
    zu_table_t *merged = zu_table_make();
    for (uint64_t i = 0; i < xs.count; i++)
        zu_table_set(merged, xs.entries[i].name, xs.entries[i].value);
    for (uint64_t i = 0; i < ys.count; i++)
        zu_table_set(merged, ys.entries[i].name, ys.entries[i].value);
    return zu_make_table(state, merged);
}

// [text] ([length] bytes) [count] times over, in memory that may not be
// available: null when the result cannot be allocated, instead of ending
// the process as exhausted memory does elsewhere.
char *repeated_text(const char *text, uint64_t length, uint64_t count) {
    if (count > (UINT64_MAX - 1) / length) return nullptr;
    uint64_t total = length * count;
    if (total >= static_cast<uint64_t>(PTRDIFF_MAX) || total >= zu_largest_block()) return nullptr;
    auto *out = static_cast<char *>(GC_malloc_atomic(total + 1));
    if (out == nullptr) return nullptr;
    memcpy(out, text, length);
    for (uint64_t done = length; done < total;) {
        uint64_t piece = done < total - done ? done : total - done;
        memcpy(out + done, out, piece);
        done += piece;
    }
    out[total] = 0;
    return out;
}

// A string repeated |n| times (n truncated toward zero; its sign ignored).
// A count that is not finite, or a result that cannot be allocated, fails
// with a thrown message rather than hanging or ending the process.
zu_value_t *repeat_string(zu_state_t *state, zu_value_t *string, zu_value_t *times) {
    double n = times->number;
    if (!isfinite(n))
        zu_throw_format(state, "cannot repeat string %s times: count is not finite",
                        zu_ops::repr_of(state, times));
    double magnitude = fabs(trunc(n));
    if (magnitude == 0) return state->empty_string;
    if (magnitude == 1) return string;
    uint64_t length = zu_string_length(string);
    if (length == 0) return state->empty_string;
    char *text = nullptr;
    if (magnitude < 18446744073709551616.0)
        text = repeated_text(string->string, length, static_cast<uint64_t>(magnitude));
    if (text == nullptr)
        zu_throw_format(state, "cannot repeat string %s times: result too large",
                        zu_ops::repr_of(state, times));
    return zu_make_string(state, text);
}

// The cases of the operators past the rule for two plain numbers, out of
// line: the entries then take that rule as leaf routines.
[[gnu::noinline]] zu_value_t *add_other(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_value_t *answer = zu_ops::offer_binary(state, kAdd, a, b)) return answer;
    if (numbers(a, b)) return zu_make_number(state, a->number + b->number);
    if (a->type == ZU_STRING && b->type == ZU_STRING) return concat_strings(state, a, b);
    if (one_byte_string(a) && b->type == ZU_NUMBER) return shift_character(state, a, b->number);
    if (a->type == ZU_BYTES && b->type == ZU_BYTES) return concat_bytes(state, a, b);
    if (a->type == ZU_LIST && b->type == ZU_LIST) return concat_lists(state, a, b);
    if (a->type == ZU_TUPLE && b->type == ZU_TUPLE) return concat_tuples(state, a, b);
    if (a->type == ZU_TABLE && b->type == ZU_TABLE) return merge_tables(state, a, b);
    zu_ops::fail_binary(state, kAdd, a, b);
}

[[gnu::noinline]] zu_value_t *sub_other(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_value_t *answer = zu_ops::offer_binary(state, kSub, a, b)) return answer;
    if (one_byte_string(a) && b->type == ZU_NUMBER) return shift_character(state, a, -b->number);
    if (numbers(a, b)) return zu_make_number(state, a->number - b->number);
    zu_ops::fail_binary(state, kSub, a, b);
}

[[gnu::noinline]] zu_value_t *mul_other(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_value_t *answer = zu_ops::offer_binary(state, kMul, a, b)) return answer;
    if (numbers(a, b)) return zu_make_number(state, a->number * b->number);
    if (a->type == ZU_STRING && b->type == ZU_NUMBER) return repeat_string(state, a, b);
    zu_ops::fail_binary(state, kMul, a, b);
}

[[gnu::noinline]] zu_value_t *mod_other(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_value_t *answer = zu_ops::offer_binary(state, kMod, a, b)) return answer;
    if (!numbers(a, b)) zu_ops::fail_binary(state, kMod, a, b);
    return zu_make_number(state, zu_ops::remainder_of(a->number, b->number));
}

}  // namespace

extern "C" {

// Each operator takes its numeric rule at once when both operands are
// numbers that no method can claim: the dispatch would find nothing.
ZU_API zu_value_t *zu_add(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::plain_numbers(a, b)) return zu_make_number(state, a->number + b->number);
    return add_other(state, a, b);
}

ZU_API zu_value_t *zu_sub(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::plain_numbers(a, b)) return zu_make_number(state, a->number - b->number);
    return sub_other(state, a, b);
}

ZU_API zu_value_t *zu_mul(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::plain_numbers(a, b)) return zu_make_number(state, a->number * b->number);
    return mul_other(state, a, b);
}

ZU_API zu_value_t *zu_div(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::plain_numbers(a, b)) return zu_make_number(state, zu_ops::quotient(a->number, b->number));
    if (zu_value_t *answer = zu_ops::offer_binary(state, kDiv, a, b)) return answer;
    if (!numbers(a, b)) zu_ops::fail_binary(state, kDiv, a, b);
    return zu_make_number(state, zu_ops::quotient(a->number, b->number));
}

// The quotient truncated toward zero through 64 bits (int_quotient).
ZU_API zu_value_t *zu_idiv(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::plain_numbers(a, b)) return zu_make_number(state, zu_ops::int_quotient(a->number, b->number));
    if (zu_value_t *answer = zu_ops::offer_binary(state, kIdiv, a, b)) return answer;
    if (!numbers(a, b)) zu_ops::fail_binary(state, kIdiv, a, b);
    return zu_make_number(state, zu_ops::int_quotient(a->number, b->number));
}

// The remainder of fmod: the sign of the left operand (remainder_of).
ZU_API zu_value_t *zu_mod(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::plain_numbers(a, b)) return zu_make_number(state, zu_ops::remainder_of(a->number, b->number));
    return mod_other(state, a, b);
}

// Power is computed in single precision (power).
ZU_API zu_value_t *zu_pow(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::plain_numbers(a, b)) return zu_make_number(state, zu_ops::power(a->number, b->number));
    if (zu_value_t *answer = zu_ops::offer_binary(state, kPow, a, b)) return answer;
    if (!numbers(a, b)) zu_ops::fail_binary(state, kPow, a, b);
    return zu_make_number(state, zu_ops::power(a->number, b->number));
}

ZU_API zu_value_t *zu_negate(zu_state_t *state, zu_value_t *a) {
    if (zu_value_t *answer = zu_ops::offer_unary(state, kNegate, a)) return answer;
    if (a->type != ZU_NUMBER) zu_ops::fail_unary(state, kNegate, a);
    return zu_make_number(state, -a->number);
}

ZU_API zu_value_t *zu_unary_plus(zu_state_t *state, zu_value_t *a) {
    if (zu_value_t *answer = zu_ops::offer_unary(state, kPlus, a)) return answer;
    if (a->type != ZU_NUMBER) zu_ops::fail_unary(state, kPlus, a);
    return a;
}

}  // extern "C"
