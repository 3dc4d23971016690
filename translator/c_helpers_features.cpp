// The C text of the helpers of destructuring, library modules, super
// calls and class ancestors.
#include "c_helper_table.h"

namespace zt {

// Supplies the C source for destructuring, library imports, super calls and class parent lists,
// which helper_text copies out entry by entry. The class helpers depend on one order: zr_ancestors
// puts grandparents before parents, and zr_super searches such a list from its end. With written
// parents A and B that both descend from R, the list becomes R, A, B, and a search asks B, then A,
// then R. When nothing is found, zr_super returns NULL only for a constructor, and zr_super_call
// turns that NULL into nil, so a class without an ancestor constructor can still call super.
const HelperText feature_helpers[] = {
    {Helper::Unpack, {}, R"C(
/* Destructuring: stores the [count] elements of the list or tuple [value]
** in [out], or throws, naming both lengths, when it has another number. */
static void zr_unpack(zu_state_t *state, zu_value_t *value, uint64_t count, zu_value_t **out) {
    uint64_t n, i;
    if (value->type != ZU_LIST && value->type != ZU_TUPLE)
        zu_throw_format(state, "cannot destructure %s: a list or tuple is needed", _zu_type(state, value));
    n = _zu_length(state, value);
    if (n != count)
        zu_throw_format(state, "cannot destructure %s of %llu elements into %llu names", _zu_type(state, value),
                        (unsigned long long)n, (unsigned long long)count);
    for (i = 0; i < count; i++)
        out[i] = zu_index(state, value, zu_make_number(state, (double)i));
}
)C"},
    {Helper::LibraryModule, {}, R"C(
/* import NAME of a module the library supplies: its table value. */
static zu_value_t *zr_library_module(zu_state_t *state, const char *name) {
    zu_value_t *module = zu_library_module(state, name);
    if (module == NULL)
        zu_throw_format(state, "the library has no module '%s'", name);
    return module;
}
)C"},
    {Helper::Super, {}, R"C(
/* super.NAME(...) in a method of [klass]: the method NAME of the nearest
** ancestor that has one (the parent list runs from the lowest precedence
** to the highest). A class with no ancestor constructor has an empty one. */
static zu_value_t *zr_super(zu_state_t *state, zu_value_t *klass, const char *name, int is_constructor) {
    zu_value_t *key = zu_make_string_copy(state, name);
    zu_value_t *parents = zu_index(state, klass, zu_make_string(state, (char *)"super"));
    uint64_t i = (parents->type == ZU_LIST || parents->type == ZU_TUPLE) ? _zu_length(state, parents) : 0;
    while (i-- > 0) {
        zu_value_t *parent = zu_index(state, parents, zu_make_number(state, (double)i));
        zu_value_t *methods = zu_index(state, parent, zu_make_string(state, (char *)"mt"));
        if (_zu_in(state, key, methods))
            return zu_index(state, methods, key);
    }
    if (is_constructor)
        return NULL;
    zu_throw_format(state, "no ancestor of %s has a method '%s'", _zu_type(state, klass), name);
}

/* Calls the method [method] found by zr_super with the receiver first. */
static zu_value_t *zr_super_call(zu_state_t *state, zu_value_t *method, zu_value_t *receiver, zu_list_t *args,
                                 const char *site) {
    zu_list_t *list = zu_list_make();
    uint64_t i, n = args != NULL ? args->count : 0;
    if (method == NULL)
        return state->nil_value;
    zu_list_resize(list, n + 1);
    list->items[0] = receiver;
    for (i = 0; i < n; i++)
        list->items[i + 1] = args->items[i];
    return site != NULL ? zu_call_debug(state, method, list, site) : zu_call(state, method, list);
}
)C"},
    {Helper::Ancestors, {}, R"C(
/* The parent list of a class declared with the parents [written] (lowest
** precedence first): each parent preceded by its own ancestors, every class
** once, at its first place. The class system merges what the list holds, so
** the members of grandparents are inherited too. */
static zu_value_t *zr_ancestors(zu_state_t *state, const char *name, zu_list_t *written) {
    zu_list_t *all = zu_list_make();
    uint64_t i, j, n = written != NULL ? written->count : 0;
    for (i = 0; i < n; i++) {
        zu_value_t *parent = (zu_value_t *)written->items[i];
        zu_value_t *theirs = state->nil_value;
        uint64_t m;
        if (parent->type != ZU_TABLE)
            zu_throw_format(state, "a parent of class %s is not a class: %s", name, _zu_type(state, parent));
        /* A class keeps its ancestors in its class meta table; a plain
        ** table standing in for a class has none. */
        if (parent->metatable->type == ZU_TABLE &&
            _zu_in(state, zu_make_string(state, (char *)"super"), parent->metatable))
            theirs = zu_index(state, parent->metatable, zu_make_string(state, (char *)"super"));
        m = (theirs->type == ZU_LIST || theirs->type == ZU_TUPLE) ? _zu_length(state, theirs) : 0;
        for (j = 0; j < m; j++) {
            zu_value_t *ancestor = zu_index(state, theirs, zu_make_number(state, (double)j));
            if (!zu_list_contains(all, ancestor))
                zu_list_push(all, ancestor);
        }
        if (!zu_list_contains(all, parent))
            zu_list_push(all, parent);
    }
    return zu_make_list(state, all);
}
)C"},
};

// The size is taken here because the header declares the array without a bound, so sizeof works
// only where the initializer is visible. The header must stay included: its extern declaration
// gives this const external linkage, which a namespace-scope const would otherwise lack, and
// each_helper could not link to it. A new entry is counted without further change. The entries
// hold vectors, so the table may be built during start-up; a call of helper_text from another
// file's static initializer could run before that.
const size_t feature_helper_count = sizeof feature_helpers / sizeof feature_helpers[0];

}  // namespace zt
