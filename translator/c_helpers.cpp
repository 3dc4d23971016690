// The C text of the helper routines of translated code.
#include "c_helper_table.h"

namespace zt {

namespace {

// Holds the C source of the loop and command-line helpers and assembles the helper text of a
// translated program. helper_text widens the wanted set through add_with_needs, then walks both
// tables with each_helper and appends the text of every selected entry. The output follows table
// order, not the order of the request, so an entry must stand after those it needs.
const HelperText helpers[] = {
    {Helper::IterCall, {}, R"C(
/* Calls the iterator method [name] of [iter] with the iterator as its only
** argument: a for-in loop asks __end and __next at every step. */
static zu_value_t *zr_iter_call(zu_state_t *state, zu_value_t *iter, const char *name, const char *site) {
    zu_value_t *method = zu_get_method(state, iter, name);
    zu_list_t *args;
    if (method == NULL)
        zu_throw_format(state, "iterator has no %s method", name);
    args = zu_list_make();
    zu_list_resize(args, 1);
    args->items[0] = iter;
    return site != NULL ? zu_call_debug(state, method, args, site) : zu_call(state, method, args);
}
)C"},
    {Helper::UnpackPair, {}, R"C(
/* Splits the item of a for-in loop with two variables: it must be a list or
** a tuple of exactly two elements. */
static void zr_unpack_pair(zu_state_t *state, zu_value_t *item, zu_value_t **first, zu_value_t **second) {
    uint64_t n;
    if (item->type != ZU_LIST && item->type != ZU_TUPLE)
        zu_throw_format(state, "cannot unpack %s into two loop variables", _zu_type(state, item));
    n = _zu_length(state, item);
    if (n != 2)
        zu_throw_format(state, "cannot unpack %s of %llu elements into two loop variables",
                        _zu_type(state, item), (unsigned long long)n);
    *first = zu_index(state, item, state->zero_value);
    *second = zu_index(state, item, state->one_value);
}
)C"},
    {Helper::Args, {}, R"C(
static int zr_argc;
static char **zr_argv;
)C"},
};

// Both tables, this file's and the language features', in writing order.
template <typename Visit>
void each_helper(Visit visit) {
    for (const HelperText &t : helpers) visit(t);
    // These come second, so a feature helper may call one of the table above; the reverse would
    // use a C function before its definition.
    for (size_t i = 0; i < feature_helper_count; ++i) visit(feature_helpers[i]);
}

void add_with_needs(std::set<Helper> &all, Helper h) {
    // A helper already in the set ends the recursion, so one needed twice is expanded once and a
    // cycle of needs would still terminate.
    if (!all.insert(h).second) return;
    each_helper([&](const HelperText &t) {
        if (t.helper == h) {
            for (Helper n : t.needs) add_with_needs(all, n);
        }
    });
}

}  // namespace

std::string helper_text(const std::set<Helper> &wanted) {
    std::string out;
    std::set<Helper> all;
    for (Helper h : wanted) add_with_needs(all, h);
    each_helper([&](const HelperText &t) {
        // Asking for Unpack and IterCall gives IterCall's text first, as its table is visited
        // first.
        if (all.count(t.helper)) out += t.text;
    });
    return out;
}

}  // namespace zt
