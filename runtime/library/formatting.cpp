// Fast path of format. The body in the language builds its result by
// concatenating one character or one value at a time (quadratic in the
// template's length); this builds it once, with the same pieces. Taken when
// every value is a number, string, boolean or nil (whose repr forms no user
// method gives) and the template has no more placeholders than values.
#include "library/loops.h"
#include "library/paths.h"

#include <string.h>

namespace {

using namespace zu_fast;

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
    if (!is_string(s) || placeholders(s->string) + 1 > argc || !allowed(state, kCommon, kFormatGlobals, 3, 4))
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
