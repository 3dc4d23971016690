// The C text of the helpers of destructuring, library modules, super
// calls, class ancestors and extern functions.
#include "c_helper_table.h"

namespace zt {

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
zu_value_t *zu_library_module(zu_state_t *state, const char *name);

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
    {Helper::ExternCheck, {}, R"C(
/* An extern function takes exactly its declared arguments. */
static void zr_extern_count(zu_state_t *state, const char *function, uint64_t argc, uint64_t wanted) {
    if (argc != wanted)
        zu_throw_format(state, "extern function '%s' takes %llu argument%s, but got %llu", function,
                        (unsigned long long)wanted, wanted == 1 ? "" : "s", (unsigned long long)argc);
}
)C"},
    {Helper::ExternType, {}, R"C(
/* The message of an argument of the wrong type, naming function and
** parameter. */
static ZU_NORETURN void zr_extern_type(zu_state_t *state, const char *function, const char *param, const char *wanted,
                                       zu_value_t *got) {
    zu_throw_format(state, "extern function '%s': parameter '%s' expects %s, but got: %s", function, param, wanted,
                    _zu_type(state, got));
}
)C"},
    {Helper::ExternNumber, {Helper::ExternType}, R"C(
/* Language values to the C types of extern parameters. A '?' type takes nil
** for NULL; every other value of the wrong type is refused. */
static double zr_c_number(zu_state_t *state, const char *function, const char *param, zu_value_t *v) {
    if (v->type != ZU_NUMBER)
        zr_extern_type(state, function, param, "a number", v);
    return v->number;
}
)C"},
    {Helper::ExternInt, {Helper::ExternNumber}, R"C(
/* An int is a number with no fraction inside the range of int64_t. */
static int64_t zr_c_int(zu_state_t *state, const char *function, const char *param, zu_value_t *v) {
    double x = zr_c_number(state, function, param, v);
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        zu_throw_format(state, "extern function '%s': parameter '%s' is out of the range of int: %s", function, param,
                        _zu_repr(state, zu_list_make(), v, 1));
    if ((double)(int64_t)x != x)
        zu_throw_format(state, "extern function '%s': parameter '%s' expects an integer, but got %s", function, param,
                        _zu_repr(state, zu_list_make(), v, 1));
    return (int64_t)x;
}
)C"},
    {Helper::ExternBool, {Helper::ExternType}, R"C(
static _Bool zr_c_bool(zu_state_t *state, const char *function, const char *param, zu_value_t *v) {
    if (v->type != ZU_BOOLEAN)
        zr_extern_type(state, function, param, "a bool", v);
    return v->boolean != 0;
}
)C"},
    {Helper::ExternString, {Helper::ExternType}, R"C(
static const char *zr_c_string(zu_state_t *state, const char *function, const char *param, zu_value_t *v,
                               int optional) {
    if (optional && v->type == ZU_NIL)
        return NULL;
    if (v->type != ZU_STRING)
        zr_extern_type(state, function, param, optional ? "a string or nil" : "a string", v);
    return v->string;
}
)C"},
    {Helper::ExternBytes, {Helper::ExternType}, R"C(
/* Bytes, or a string's bytes, as a pointer and a length. */
static const void *zr_c_bytes(zu_state_t *state, const char *function, const char *param, zu_value_t *v,
                              int optional, size_t *length) {
    if (optional && v->type == ZU_NIL) {
        *length = 0;
        return NULL;
    }
    if (v->type == ZU_BYTES) {
        *length = (size_t)v->bytes->length;
        return v->bytes->data;
    }
    if (v->type == ZU_STRING) {
        const char *s = v->string;
        size_t n = 0;
        while (s[n] != '\0')
            n++;
        *length = n;
        return s;
    }
    zr_extern_type(state, function, param, optional ? "bytes, a string or nil" : "bytes or a string", v);
}
)C"},
    {Helper::ExternPointer, {Helper::ExternType}, R"C(
static void *zr_c_pointer(zu_state_t *state, const char *function, const char *param, zu_value_t *v, int optional) {
    if (optional && v->type == ZU_NIL)
        return NULL;
    if (v->type != ZU_DATA || v->tag != ZU_TAG_POINTER)
        zr_extern_type(state, function, param, optional ? "a pointer or nil" : "a pointer", v);
    return (void *)(uintptr_t)v->data;
}
)C"},
    {Helper::ExternFromString, {}, R"C(
/* C results of extern functions to language values: a string is copied; a
** NULL string or pointer is nil when the type allows it, else an error. */
static zu_value_t *zr_from_c_string(zu_state_t *state, const char *function, const char *s, int optional) {
    if (s == NULL) {
        if (optional)
            return state->nil_value;
        zu_throw_format(state, "extern function '%s' returned NULL for a string", function);
    }
    return zu_make_string_copy(state, s);
}
)C"},
    {Helper::ExternFromPointer, {}, R"C(
/* A NULL pointer is nil when the type allows it, else an error. */
static zu_value_t *zr_from_c_pointer(zu_state_t *state, const char *function, void *p, int optional) {
    if (p == NULL) {
        if (optional)
            return state->nil_value;
        zu_throw_format(state, "extern function '%s' returned a NULL pointer", function);
    }
    return zu_make_data(state, ZU_TAG_POINTER, (uint64_t)(uintptr_t)p);
}
)C"},
};

const size_t feature_helper_count = sizeof feature_helpers / sizeof feature_helpers[0];

}  // namespace zt
