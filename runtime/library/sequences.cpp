// Fast paths of list_join, slice, reverse and range. The bodies in the
// language read elements one subscript at a time and push them onto a new
// list (or concatenate them); these read the container once under its lock
// and build the result directly, with the same elements, in the same
// kinds of values.
#include "library/loops.h"
#include "library/paths.h"

#include "memory/gc.h"
#include "operations/internal.h"
#include "memory/value_lock.h"

#include <math.h>
#include <string.h>

namespace {

using namespace zu_fast;

// The globals slice, reverse and list_join call by name (list_join for
// the string results, bytes for the bytes results).
const binding kSequenceGlobals[] = {
    {"type", zu_builtin_type},   {"len", zu_builtin_len},           {"list_push", zu_builtin_list_push},
    {"bytes", zu_builtin_bytes}, {"list_join", zu_fast_list_join},
};

// slice or reverse, then list_join, then the ListIterator class call.
constexpr uint64_t kDepth = 10;

// The pseudomethods slice, reverse and list_join call by name: those of
// list_join's for-in loop (slice and reverse of a string end in list_join).
constexpr uint64_t kSequenceKeys = kIterationKeys;

bool sequences_allowed(zu_state_t *state) {
    return allowed(state, kCommon | kBytes, kSequenceKeys, kSequenceGlobals, 5, kDepth) && iteration_plain(state);
}

// The elements of a list value, copied under its lock.
zu_list_t *elements(zu_value_t *list) { return zu_ops::snapshot_list(list); }

// The length slice and reverse see: characters, bytes or elements.
uint64_t length_of(zu_value_t *value) {
    switch (value->type) {
    case ZU_STRING: return strlen(value->string);
    case ZU_BYTES: return value->bytes != nullptr ? value->bytes->length : 0;
    default: {
        zu_locks::lock_value(value);
        uint64_t n = value->list->count;
        zu_locks::unlock_value(value);
        return n;
    }
    }
}

// A new value of [source]'s kind holding the positions [picked] (count
// [n]) of [source]: a string as list_join makes it, bytes as the bytes
// conversion makes it, or a new list.
zu_value_t *rebuilt(zu_state_t *state, zu_value_t *source, const uint64_t *picked, uint64_t n) {
    if (source->type == ZU_STRING) {
        auto *text = static_cast<char *>(zu_malloc_atomic(n + 1));
        for (uint64_t k = 0; k < n; k++) text[k] = source->string[picked[k]];
        text[n] = 0;
        return joined_chars(state, text, n);
    }
    if (source->type == ZU_BYTES) {
        if (n == 0) return state->empty_bytes;
        auto *data = static_cast<char *>(zu_malloc_atomic(n));
        for (uint64_t k = 0; k < n; k++) data[k] = source->bytes->data[picked[k]];
        return zu_make_bytes(state, data, n);
    }
    zu_list_t *items = elements(source);
    zu_list_t *out = zu_list_make();
    zu_list_resize(out, n);
    for (uint64_t k = 0; k < n; k++) out->items[k] = items->items[picked[k]];
    return zu_make_list(state, out);
}

bool sliceable(const zu_value_t *value) {
    return value != nullptr && (value->type == ZU_LIST || value->type == ZU_STRING || value->type == ZU_BYTES);
}

// The positions the body's counting loop visits: from [f] by 1 while below
// the length and (with an end) not past [t], each truncated as a subscript
// truncates. The loop runs on doubles exactly as the body's does.
uint64_t *slice_positions(double f, bool has_end, double t, uint64_t length, uint64_t *n) {
    uint64_t cap = 16, count = 0;
    auto *picked = static_cast<uint64_t *>(zu_malloc_atomic(cap * sizeof(uint64_t)));
    double len = static_cast<double>(length);
    for (double i = f; i < len && (!has_end || i == t || i < t); i = i + 1) {
        if (count == cap) {
            cap *= 2;
            auto *grown = static_cast<uint64_t *>(zu_malloc_atomic(cap * sizeof(uint64_t)));
            memcpy(grown, picked, count * sizeof(uint64_t));
            picked = grown;
        }
        picked[count++] = static_cast<uint64_t>(zu_ops::to_position(i, length));
    }
    *n = count;
    return picked;
}

}  // namespace

zu_fast::original zu_original_list_join;
zu_fast::original zu_original_slice;
zu_fast::original zu_original_reverse;
zu_fast::original zu_original_range;

extern "C" {

// list_join(l, s): guards: l a list of strings only, s (when given) a
// string; an item of another type would be asked its type name.
ZU_FAST_PATH(list_join) {
    zu_value_t *l = arg(argc, args, 0);
    zu_value_t *s = argc >= 2 ? arg(argc, args, 1) : state->empty_string;
    if (l == nullptr || l->type != ZU_LIST || !is_string(s) ||
        !allowed(state, kCommon, kSequenceKeys, kSequenceGlobals, 2, 6) || !iteration_plain(state))
        return zu_original_list_join(state, argc, args);
    zu_list_t *items = elements(l);
    for (uint64_t k = 0; k < items->count; k++)
        if (static_cast<zu_value_t *>(items->items[k])->type != ZU_STRING)
            return zu_original_list_join(state, argc, args);
    text_builder out;
    bool separated = s->string[0] != 0;
    for (uint64_t k = 0; k < items->count; k++) {
        if (separated && k > 0) append_value(&out, s);
        append_value(&out, static_cast<zu_value_t *>(items->items[k]));
    }
    return finish(state, &out);
}

// slice(l, f, t): guards: l a list, string or bytes value, f and t (when
// given) numbers. A start below 0 counts from the end and stops at 0; an
// end below 0 counts from the end; the end is included.
ZU_FAST_PATH(slice) {
    zu_value_t *l = arg(argc, args, 0);
    zu_value_t *f = arg(argc, args, 1), *t = arg(argc, args, 2);
    if (!sliceable(l) || (argc >= 2 && !is_number(f)) || (argc == 3 && !is_number(t)) ||
        !sequences_allowed(state))
        return zu_original_slice(state, argc, args);
    uint64_t length = length_of(l), n = 0;
    uint64_t *picked = nullptr;
    if (argc == 2 || argc == 3) {
        double len = static_cast<double>(length);
        double from = f->number;
        if (from < 0) {
            from = from + len;
            if (from < 0) from = 0;
        }
        double to = argc == 3 ? t->number : 0;
        if (argc == 3 && to < 0) to = to + len;
        picked = slice_positions(from, argc == 3, to, length, &n);
    }
    return rebuilt(state, l, picked, n);
}

// reverse(x): guards: x a list, string or bytes value.
ZU_FAST_PATH(reverse) {
    zu_value_t *x = arg(argc, args, 0);
    if (!sliceable(x) || !sequences_allowed(state)) return zu_original_reverse(state, argc, args);
    uint64_t n = length_of(x);
    auto *picked = static_cast<uint64_t *>(zu_malloc_atomic((n + 1) * sizeof(uint64_t)));
    for (uint64_t k = 0; k < n; k++) picked[k] = n - 1 - k;
    return rebuilt(state, x, picked, n);
}

}  // extern "C"

namespace {

// The ascending range from [f] below [t] by [s], or null when the body
// would refuse it (a step not above 0, too many elements, a step too small
// for the bounds). The first element is [first], the start value itself.
zu_list_t *ascending(zu_state_t *state, zu_value_t *first, double f, double t, double s) {
    if (f < t) {
        if (s <= 0) return nullptr;
        if ((t - f) / s > 16777216) return nullptr;
        double big = s * 4503599627370496;
        if ((f < 0 ? -f : f) >= big || (t < 0 ? -t : t) >= big) return nullptr;
    }
    zu_list_t *out = zu_list_make();
    for (double i = f; i < t; i = i + s)
        zu_list_push(out, i == f && out->count == 0 ? first : zu_make_number(state, i));
    return out;
}

}  // namespace

extern "C" {

// range(f, t, s): guards: the arguments the body reads are numbers and the
// range is one the body builds (not refused). The body and the reverse it
// calls on its list loop by counting and call no pseudomethod by name. A start above the end gives
// the ascending range from the end, reversed, as reverse(range(t, f, s)).
ZU_FAST_PATH(range) {
    static const binding globals[] = {{"type", zu_builtin_type}, {"len", zu_builtin_len},
                                      {"list_push", zu_builtin_list_push}, {"range", zu_fast_range},
                                      {"reverse", zu_fast_reverse}};
    zu_value_t *f = arg(argc, args, 0), *t = nullptr, *s = nullptr;
    if (argc >= 3) {
        t = arg(argc, args, 1);
        s = arg(argc, args, 2);
    } else if (argc == 2) {
        t = arg(argc, args, 1);
        s = state->one_value;
    } else {
        t = f;
        f = state->zero_value;
        s = state->one_value;
    }
    if (!is_number(f) || !is_number(t) || !is_number(s) || !allowed(state, kCommon, 0, globals, 5, 8))
        return zu_original_range(state, argc, args);
    zu_list_t *out;
    if (f->number > t->number) {
        out = ascending(state, t, t->number, f->number, s->number);
        if (out == nullptr) return zu_original_range(state, argc, args);
        for (uint64_t a = 0, b = out->count; b > a + 1; a++, b--) {
            void *swap = out->items[a];
            out->items[a] = out->items[b - 1];
            out->items[b - 1] = swap;
        }
    } else {
        out = ascending(state, f, f->number, t->number, s->number);
        if (out == nullptr) return zu_original_range(state, argc, args);
    }
    return zu_make_list(state, out);
}

}  // extern "C"
