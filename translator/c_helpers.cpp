// The C text of the helper routines of translated code.
#include "c_helper_table.h"

namespace zt {

namespace {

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
};

// Both tables, this file's and the language features', in writing order.
template <typename Visit>
void each_helper(Visit visit) {
    for (const HelperText &t : helpers) visit(t);
    for (size_t i = 0; i < feature_helper_count; ++i) visit(feature_helpers[i]);
}

void add_with_needs(std::set<Helper> &all, Helper h) {
    if (!all.insert(h).second) return;
    each_helper([&](const HelperText &t) {
        if (t.helper == h) {
            for (Helper n : t.needs) add_with_needs(all, n);
        }
    });
}

}  // namespace

std::string helper_text(std::set<Helper> wanted) {
    std::set<Helper> all;
    for (Helper h : wanted) add_with_needs(all, h);
    std::string out;
    each_helper([&](const HelperText &t) {
        if (all.count(t.helper)) out += t.text;
    });
    return out;
}

}  // namespace zt
