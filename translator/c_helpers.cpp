// The C text of the helper routines of translated code.
#include "c_helpers.h"

#include <vector>

namespace zt {

namespace {

struct HelperText {
    Helper helper;
    std::vector<Helper> needs;
    const char *text;
};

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
    {Helper::TypeError, {}, R"C(
/* Throws the message of a wrong argument type, worded as the built-ins
** word it. */
static ZU_NORETURN void zr_type_error(zu_state_t *state, const char *ordinal, const char *expected, zu_value_t *got) {
    zu_throw_format(state, "expected %s argument to be: %s, but got: %s", ordinal, expected, _zu_type(state, got));
}
)C"},
    {Helper::Find, {Helper::TypeError}, R"C(
/* @find(name): true when a variable or constant of that name is visible. */
static zu_value_t *zr_find(zu_state_t *state, zu_value_t *name) {
    if (name->type != ZU_STRING)
        zr_type_error(state, "first", "string", name);
    return zu_find(state, name->string) != NULL ? state->true_value : state->false_value;
}
)C"},
    {Helper::Args, {}, R"C(
static int zr_argc;
static char **zr_argv;

/* @args(): the program's command-line arguments as a new list of strings. */
static zu_value_t *zr_args(zu_state_t *state) {
    zu_list_t *list = zu_list_make();
    int i;
    for (i = 1; i < zr_argc; i++)
        zu_list_push(list, zu_make_string_copy(state, zr_argv[i]));
    return zu_make_list(state, list);
}
)C"},
    {Helper::Exit, {Helper::TypeError}, R"C(
/* @exit(status): ends the program with that status after closing every
** scope, as the end of the program does. */
static zu_value_t *zr_exit(zu_state_t *state, zu_value_t *status) {
    if (status->type != ZU_NUMBER)
        zr_type_error(state, "first", "number", status);
    if (!(status->number >= 0 && status->number <= 255))
        zu_throw_format(state, "exit status out of range: %s", _zu_repr(state, zu_list_make(), status, 1));
    zu_exit(state, (int)status->number);
}
)C"},
    {Helper::Handle, {Helper::TypeError}, R"C(
/* The record behind a handle made by an intrinsic, after checking that
** [value] is a handle of that kind. */
static void *zr_handle(zu_state_t *state, zu_value_t *value, int32_t tag, const char *kind, const char *ordinal) {
    if (value->type != ZU_DATA || value->tag != tag)
        zr_type_error(state, ordinal, kind, value);
    return (void *)(uintptr_t)value->data;
}
)C"},
    {Helper::ThreadStart, {}, R"C(
/* @thread(f, ...): runs f with the further arguments on a new thread. */
static zu_value_t *zr_thread_start(zu_state_t *state, zu_value_t *function, zu_list_t *args) {
    pthread_t *handle = zu_thread_create(state, function, args);
    return zu_make_data(state, 1001, (uint64_t)(uintptr_t)handle);
}
)C"},
    {Helper::ThreadJoin, {Helper::Handle}, R"C(
/* @join(thread): waits for the thread and returns its result. */
static zu_value_t *zr_thread_join(zu_state_t *state, zu_value_t *thread) {
    pthread_t *handle = (pthread_t *)zr_handle(state, thread, 1001, "thread", "first");
    return zu_thread_join(state, handle);
}
)C"},
    {Helper::ThreadExit, {}, R"C(
/* @thread_exit(value): ends the calling thread with that result. */
static zu_value_t *zr_thread_exit(zu_state_t *state, zu_value_t *value) {
    zu_thread_exit(state, value);
}
)C"},
    {Helper::MutexType, {}, R"C(
/* A mutex of the language: the lock and who holds it, so that unlocking a
** mutex one does not hold, or locking one's own mutex again, is a clear
** error rather than undefined behaviour or a hang. */
typedef struct zr_mutex {
    pthread_mutex_t *lock;
    pthread_t owner;
    int held;
} zr_mutex_t;
)C"},
    {Helper::MutexOf, {Helper::MutexType, Helper::Handle}, R"C(
static zr_mutex_t *zr_mutex_of(zu_state_t *state, zu_value_t *value, const char *ordinal) {
    return (zr_mutex_t *)zr_handle(state, value, 1002, "mutex", ordinal);
}
)C"},
    {Helper::MutexMine, {Helper::MutexType}, R"C(
/* Only the holder itself can see its own id in [owner] while [held]. */
static int zr_mutex_mine(zr_mutex_t *m) {
    return m->held && pthread_equal(m->owner, pthread_self());
}
)C"},
    {Helper::MutexTaken, {Helper::MutexType}, R"C(
static void zr_mutex_taken(zr_mutex_t *m) {
    m->owner = pthread_self();
    m->held = 1;
}
)C"},
    {Helper::MutexNew, {Helper::MutexType}, R"C(
/* @mutex(): a new, unlocked mutex. */
static zu_value_t *zr_mutex_new(zu_state_t *state) {
    zr_mutex_t *m = (zr_mutex_t *)zu_malloc(sizeof(zr_mutex_t));
    m->lock = zu_mutex_create();
    if (m->lock == NULL)
        zu_throw_format(state, "cannot create a mutex");
    return zu_make_data(state, 1002, (uint64_t)(uintptr_t)m);
}
)C"},
    {Helper::Lock, {Helper::MutexOf, Helper::MutexMine, Helper::MutexTaken}, R"C(
/* @lock(m): waits for the mutex and holds it. */
static zu_value_t *zr_lock(zu_state_t *state, zu_value_t *value) {
    zr_mutex_t *m = zr_mutex_of(state, value, "first");
    if (zr_mutex_mine(m))
        zu_throw_format(state, "mutex already locked by this thread");
    zu_mutex_lock(m->lock);
    zr_mutex_taken(m);
    return state->nil_value;
}
)C"},
    {Helper::TryLock, {Helper::MutexOf, Helper::MutexMine, Helper::MutexTaken}, R"C(
/* @trylock(m): takes the mutex when it is free; true when it did. */
static zu_value_t *zr_trylock(zu_state_t *state, zu_value_t *value) {
    zr_mutex_t *m = zr_mutex_of(state, value, "first");
    if (zr_mutex_mine(m))
        zu_throw_format(state, "mutex already locked by this thread");
    if (!zu_mutex_trylock(m->lock))
        return state->false_value;
    zr_mutex_taken(m);
    return state->true_value;
}
)C"},
    {Helper::Unlock, {Helper::MutexOf, Helper::MutexMine}, R"C(
/* @unlock(m): releases a mutex the calling thread holds. */
static zu_value_t *zr_unlock(zu_state_t *state, zu_value_t *value) {
    zr_mutex_t *m = zr_mutex_of(state, value, "first");
    if (!zr_mutex_mine(m))
        zu_throw_format(state, "mutex not locked by this thread");
    m->held = 0;
    zu_mutex_unlock(m->lock);
    return state->nil_value;
}
)C"},
    {Helper::CondNew, {}, R"C(
/* @cond(): a new condition variable. */
static zu_value_t *zr_cond_new(zu_state_t *state) {
    pthread_cond_t *cond = zu_cond_create();
    if (cond == NULL)
        zu_throw_format(state, "cannot create a condition variable");
    return zu_make_data(state, 1003, (uint64_t)(uintptr_t)cond);
}
)C"},
    {Helper::Wait, {Helper::MutexOf, Helper::MutexMine, Helper::MutexTaken}, R"C(
/* @wait(c, m): releases m, which the calling thread must hold, waits for a
** signal of c and takes m again. */
static zu_value_t *zr_wait(zu_state_t *state, zu_value_t *cond, zu_value_t *mutex) {
    pthread_cond_t *c = (pthread_cond_t *)zr_handle(state, cond, 1003, "condition", "first");
    zr_mutex_t *m = zr_mutex_of(state, mutex, "second");
    if (!zr_mutex_mine(m))
        zu_throw_format(state, "mutex not locked by this thread");
    m->held = 0;
    zu_cond_wait(c, m->lock);
    zr_mutex_taken(m);
    return state->nil_value;
}
)C"},
    {Helper::Signal, {Helper::Handle}, R"C(
/* @signal(c): wakes one thread waiting on c. */
static zu_value_t *zr_signal(zu_state_t *state, zu_value_t *cond) {
    zu_cond_signal((pthread_cond_t *)zr_handle(state, cond, 1003, "condition", "first"));
    return state->nil_value;
}
)C"},
    {Helper::Broadcast, {Helper::Handle}, R"C(
/* @broadcast(c): wakes every thread waiting on c. */
static zu_value_t *zr_broadcast(zu_state_t *state, zu_value_t *cond) {
    zu_cond_broadcast((pthread_cond_t *)zr_handle(state, cond, 1003, "condition", "first"));
    return state->nil_value;
}
)C"},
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
    if (v->type != ZU_DATA || v->tag != 1004)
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
    return zu_make_data(state, 1004, (uint64_t)(uintptr_t)p);
}
)C"},
};

void add_with_needs(std::set<Helper> &all, Helper h) {
    if (!all.insert(h).second) return;
    for (const HelperText &t : helpers) {
        if (t.helper == h) {
            for (Helper n : t.needs) add_with_needs(all, n);
        }
    }
}

}  // namespace

std::string helper_text(std::set<Helper> wanted) {
    std::set<Helper> all;
    for (Helper h : wanted) add_with_needs(all, h);
    std::string out;
    for (const HelperText &t : helpers) {
        if (all.count(t.helper)) out += t.text;
    }
    return out;
}

}  // namespace zt
