// Fast paths of the string functions: str_split, str_replace, str_index,
// the strip functions, the prefix and suffix tests and the case
// conversions. Each is taken when every argument the body checks is a
// string (so no argument error arises) and the shared guards hold; the body
// in the language finds the same matches left to right, one character at a
// time, with slice and concatenation.
#include "library/loops.h"
#include "library/native.h"
#include "library/paths.h"

#include <string.h>

namespace {

using namespace zu_fast;

// The globals the string functions call by name, directly or through
// slice and list_join (slice itself and list_join being the library's),
// and those of the ListIterator class call that list_join's loop makes
// (list and len are among the first): one list, so that each name is
// checked once per call. slice and map call bytes only for bytes, which no
// string fast path takes.
const binding kStringGlobals[] = {
    {"type", zu_builtin_type},     {"len", zu_builtin_len},         {"list", zu_builtin_list},
    {"list_push", zu_builtin_list_push}, {"slice", zu_fast_slice}, {"list_join", zu_fast_list_join},
    {"set_meta_table", zu_builtin_set_meta_table}, {"func_call", zu_builtin_func_call},
};
constexpr int kStringGlobalCount = sizeof kStringGlobals / sizeof kStringGlobals[0];

// Nested calls: str_strip, str_rstrip, slice, list_join, then the
// ListIterator class call with its own four.
constexpr uint64_t kDepth = 12;

// The pseudomethods the string functions call by name: none of their own
// (they read characters by subscripts of numbers), but slice turns its
// pieces of a string back into one with list_join, and the case
// conversions go through map: both loop with for-in.
constexpr uint64_t kStringKeys = kIterationKeys;

bool strings_allowed(zu_state_t *state, const binding *extra, int extras) {
    return allowed(state, kCommon, kStringKeys, kStringGlobals, kStringGlobalCount, kDepth) &&
           (extras == 0 || bound(state, extra, extras)) && iterator_class_plain(state);
}

// The blanks the strip functions remove by default.
const char kBlanks[] = " \t\n\r\x0b\x0c";

// The first position at or after [from] where the [n] bytes of [w] occur
// in [s] of length [ls], or -1.
int64_t find(const char *s, uint64_t ls, const char *w, uint64_t n, uint64_t from) {
    if (n == 0 || n > ls) return -1;
    for (uint64_t i = from; i + n <= ls; i++) {
        const void *hit = memchr(s + i, w[0], ls - n + 1 - i);
        if (hit == nullptr) return -1;
        i = static_cast<uint64_t>(static_cast<const char *>(hit) - s);
        if (memcmp(s + i, w, n) == 0) return static_cast<int64_t>(i);
    }
    return -1;
}

// find for the separators of str_split: a one-byte separator (the common
// case: lines, fields, words) is looked for with memchr alone.
inline int64_t find_separator(const char *s, uint64_t ls, const char *d, uint64_t ld, uint64_t from) {
    if (ld != 1) return find(s, ls, d, ld, from);
    if (from >= ls) return -1;
    const void *hit = memchr(s + from, d[0], ls - from);
    return hit == nullptr ? -1 : static_cast<const char *>(hit) - s;
}

// Whether the character [c] occurs in the text [cs] (the membership test of
// a one-character string in a string).
// The default set is tested without a search.
bool in_set(char c, const char *cs) {
    if (cs == kBlanks) return c == ' ' || (c >= '\t' && c <= '\r');
    return c != 0 && strchr(cs, c) != nullptr;
}

// The string and the strip set of a strip function's call (the blanks
// when the call passes none), or false when the body must run: one of
// them is not a string, or the guards do not hold.
bool strip_arguments(zu_state_t *state, uint64_t argc, zu_list_t *args, zu_value_t **s, const char **set,
                     const binding *extra, int extras) {
    *s = arg(argc, args, 0);
    zu_value_t *cs = argc >= 2 ? arg(argc, args, 1) : nullptr;
    if (!is_string(*s) || (cs != nullptr && !is_string(cs)) || !strings_allowed(state, extra, extras))
        return false;
    *set = cs != nullptr ? cs->string : kBlanks;
    return true;
}

// A field of str_split: the empty string constant, the new one-character
// string the subscript gave, or a new string.
zu_value_t *field(zu_state_t *state, const char *text, uint64_t n) { return joined_chars(state, text, n); }

}  // namespace

zu_fast::original zu_original_str_split;
zu_fast::original zu_original_str_replace;
zu_fast::original zu_original_str_index;
zu_fast::original zu_original_str_lstrip;
zu_fast::original zu_original_str_rstrip;
zu_fast::original zu_original_str_strip;
zu_fast::original zu_original_str_startswith;
zu_fast::original zu_original_str_endswith;
zu_fast::original zu_original_str_toupper;
zu_fast::original zu_original_str_tolower;

extern "C" {

// str_split(s, d): guards: s and d strings (d may be absent or empty: the
// characters of s, as the list conversion gives them).
ZU_FAST_PATH(str_split) {
    static const binding extra[] = {{"str_split", zu_fast_str_split}};
    zu_value_t *s = arg(argc, args, 0);
    zu_value_t *d = arg(argc, args, 1);
    if (!is_string(s) || (argc >= 2 && !is_string(d)) || !strings_allowed(state, extra, 0))
        return zu_original_str_split(state, argc, args);
    if (argc < 2 || d->string[0] == 0) return zu_cast(state, ZU_LIST, s);
    const char *text = s->string;
    uint64_t ls = strlen(text), ld = strlen(d->string);
    // Counted first, so the list is made at its size once.
    uint64_t count = 0, start = 0;
    for (int64_t hit; (hit = find_separator(text, ls, d->string, ld, start)) >= 0; count++)
        start = static_cast<uint64_t>(hit) + ld;
    if (start < ls) count++;
    zu_list_t *fields = zu_list_make_n(count);
    uint64_t k = 0;
    start = 0;
    for (int64_t hit; (hit = find_separator(text, ls, d->string, ld, start)) >= 0;) {
        fields->items[k++] = field(state, text + start, static_cast<uint64_t>(hit) - start);
        start = static_cast<uint64_t>(hit) + ld;
    }
    if (start < ls) fields->items[k] = field(state, text + start, ls - start);
    return zu_make_list(state, fields);
}

// str_replace(s, w, b): guards: all three strings.
ZU_FAST_PATH(str_replace) {
    zu_value_t *s = arg(argc, args, 0), *w = arg(argc, args, 1), *b = arg(argc, args, 2);
    if (!is_string(s) || !is_string(w) || !is_string(b) || !strings_allowed(state, nullptr, 0))
        return zu_original_str_replace(state, argc, args);
    if (w->string[0] == 0) return s;
    const char *text = s->string;
    uint64_t ls = strlen(text), lw = strlen(w->string);
    text_builder out;
    uint64_t start = 0;
    for (int64_t hit; (hit = find(text, ls, w->string, lw, start)) >= 0;) {
        for (uint64_t i = start; i < static_cast<uint64_t>(hit); i++) append_char(&out, text[i]);
        append_value(&out, b);
        start = static_cast<uint64_t>(hit) + lw;
    }
    for (uint64_t i = start; i < ls; i++) append_char(&out, text[i]);
    return finish(state, &out);
}

// str_index(s, w): guards: both strings.
ZU_FAST_PATH(str_index) {
    zu_value_t *s = arg(argc, args, 0), *w = arg(argc, args, 1);
    if (!is_string(s) || !is_string(w) || !strings_allowed(state, nullptr, 0))
        return zu_original_str_index(state, argc, args);
    int64_t hit = find(s->string, strlen(s->string), w->string, strlen(w->string), 0);
    return zu_make_number(state, static_cast<double>(hit));
}

// str_lstrip(s, cs): guards: s and the strip set strings.
ZU_FAST_PATH(str_lstrip) {
    zu_value_t *s;
    const char *set;
    if (!strip_arguments(state, argc, args, &s, &set, nullptr, 0)) return zu_original_str_lstrip(state, argc, args);
    if (s->string[0] == 0) return s;
    uint64_t n = strlen(s->string), i = 0;
    while (i < n && in_set(s->string[i], set)) i++;
    return joined_chars(state, s->string + i, n - i);
}

// str_rstrip(s, cs): guards: s and the strip set strings.
ZU_FAST_PATH(str_rstrip) {
    zu_value_t *s;
    const char *set;
    if (!strip_arguments(state, argc, args, &s, &set, nullptr, 0)) return zu_original_str_rstrip(state, argc, args);
    if (s->string[0] == 0) return s;
    uint64_t n = strlen(s->string), keep = n;
    while (keep > 0 && in_set(s->string[keep - 1], set)) keep--;
    return joined_chars(state, s->string, keep);
}

// str_strip(s, cs): str_lstrip of str_rstrip, both the library's; guards:
// s and the strip set strings.
ZU_FAST_PATH(str_strip) {
    static const binding extra[] = {{"str_lstrip", zu_fast_str_lstrip}, {"str_rstrip", zu_fast_str_rstrip}};
    zu_value_t *s;
    const char *set;
    if (!strip_arguments(state, argc, args, &s, &set, extra, 2)) return zu_original_str_strip(state, argc, args);
    const char *text = s->string;
    uint64_t n = strlen(text), keep = n, from = 0;
    while (keep > 0 && in_set(text[keep - 1], set)) keep--;
    while (from < keep && in_set(text[from], set)) from++;
    return joined_chars(state, text + from, keep - from);
}

// str_startswith(s, p): guards: both strings.
ZU_FAST_PATH(str_startswith) {
    zu_value_t *s = arg(argc, args, 0), *p = arg(argc, args, 1);
    if (!is_string(s) || !is_string(p) || !strings_allowed(state, nullptr, 0))
        return zu_original_str_startswith(state, argc, args);
    size_t ls = strlen(s->string), lp = strlen(p->string);
    bool yes = lp <= ls && memcmp(s->string, p->string, lp) == 0;
    return yes ? state->true_value : state->false_value;
}

// str_endswith(s, p): guards: both strings.
ZU_FAST_PATH(str_endswith) {
    zu_value_t *s = arg(argc, args, 0), *p = arg(argc, args, 1);
    if (!is_string(s) || !is_string(p) || !strings_allowed(state, nullptr, 0))
        return zu_original_str_endswith(state, argc, args);
    size_t ls = strlen(s->string), lp = strlen(p->string);
    bool yes = lp <= ls && memcmp(s->string + ls - lp, p->string, lp) == 0;
    return yes ? state->true_value : state->false_value;
}

}  // extern "C"

namespace {

// str_toupper and str_tolower: map over the characters with the library's
// lambda, whose letters from [low] to [high] move by [delta]; guards: s a
// string, map the library's, and chr, ord and tuple (which map calls) the
// built-ins.
zu_value_t *change_case(zu_state_t *state, uint64_t argc, zu_list_t *args, const original &language,
                        char low, char high, int delta) {
    static const binding extra[] = {{"map", nullptr, &g_map_body}, {"chr", zu_builtin_chr},
                                    {"ord", zu_builtin_ord}, {"tuple", zu_builtin_tuple}};
    zu_value_t *s = arg(argc, args, 0);
    if (!is_string(s) || !strings_allowed(state, extra, 4)) return language(state, argc, args);
    uint64_t n = strlen(s->string);
    if (n == 0) return s;
    auto *text = static_cast<char *>(zu_malloc_atomic(n + 1));
    for (uint64_t i = 0; i < n; i++) {
        auto c = static_cast<signed char>(s->string[i]);
        text[i] = static_cast<char>(c >= low && c <= high ? c + delta : c);
    }
    text[n] = 0;
    return n == 1 ? zu_make_char(state, text[0]) : zu_make_string(state, text);
}

}  // namespace

extern "C" {

ZU_FAST_PATH(str_toupper) {
    return change_case(state, argc, args, zu_original_str_toupper, 'a', 'z', -32);
}

ZU_FAST_PATH(str_tolower) {
    return change_case(state, argc, args, zu_original_str_tolower, 'A', 'Z', 32);
}

}  // extern "C"
