// The thread, mutex and condition-variable intrinsics of the language
// (@thread, @join, @mutex, @lock, @wait, ...): handles as data values with
// the tags of dovi.h, and the ownership rules of the language's mutexes.
#include "memory/gc.h"

// The language's mutexes belong to the program: collector-stress builds
// count only the library's own locks (lock_count.h).
#ifdef RIRERED_GC_STRESS
#define RIRERED_UNCOUNTED_LOCKS
#include "memory/lock_count.h"
#endif

#include "builtins/args.h"

#include <atomic>
#include <new>

using zu_builtins::FIRST;
using zu_builtins::Position;
using zu_builtins::SECOND;

namespace {

// A mutex of the language: the lock and who holds it, so that unlocking a
// mutex one does not hold, or locking one's own mutex again, is a clear
// error rather than undefined behaviour or a hang. Threads that do not hold
// the lock read [held] and [owner] while the holder writes them, so both are
// atomic: the holder stores [owner] before it releases [held] = 1, and
// clears [held] before it lets the lock go.
struct LangMutex {
    pthread_mutex_t *lock;
    std::atomic<pthread_t> owner;
    std::atomic<int> held;
};

// The payload of [value] after checking that it is a handle with [tag];
// otherwise the argument-type message naming [kind].
void *handle_of(zu_state_t *state, zu_value_t *value, int32_t tag, const char *kind, Position position) {
    if (value->type != ZU_DATA || value->tag != tag) zu_builtins::wrong_type(state, position, kind, value);
    return reinterpret_cast<void *>(static_cast<uintptr_t>(value->data));
}

LangMutex *mutex_of(zu_state_t *state, zu_value_t *value, Position position) {
    return static_cast<LangMutex *>(handle_of(state, value, ZU_TAG_MUTEX, "mutex", position));
}

pthread_cond_t *cond_of(zu_state_t *state, zu_value_t *value) {
    return static_cast<pthread_cond_t *>(handle_of(state, value, ZU_TAG_COND, "condition", FIRST));
}

// True only for the holder: another thread may see [held] set, but never
// its own id in [owner] while it is, since only a holder stores its id.
bool held_by_me(LangMutex *m) {
    return m->held.load(std::memory_order_acquire) &&
           pthread_equal(m->owner.load(std::memory_order_relaxed), pthread_self());
}

// Records the calling thread as holder; the lock itself is already taken.
void mark_taken(LangMutex *m) {
    m->owner.store(pthread_self(), std::memory_order_relaxed);
    m->held.store(1, std::memory_order_release);
}

// Clears the holder mark; the caller lets the lock go right after.
void mark_released(LangMutex *m) { m->held.store(0, std::memory_order_release); }

}  // namespace

extern "C" {

ZU_API zu_value_t *zu_intrinsic_thread(zu_state_t *state, zu_value_t *function, zu_list_t *args) {
    pthread_t *handle = zu_thread_create(state, function, args);
    return zu_make_data(state, ZU_TAG_THREAD, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
}

ZU_API zu_value_t *zu_intrinsic_join(zu_state_t *state, zu_value_t *thread) {
    auto *handle = static_cast<pthread_t *>(handle_of(state, thread, ZU_TAG_THREAD, "thread", FIRST));
    return zu_thread_join(state, handle);
}

ZU_API zu_value_t *zu_intrinsic_thread_exit(zu_state_t *state, zu_value_t *value) {
    zu_thread_exit(state, value);
}

ZU_API zu_value_t *zu_intrinsic_mutex(zu_state_t *state) {
    auto *m = new (zu_malloc(sizeof(LangMutex))) LangMutex();
    m->lock = zu_mutex_create();
    if (m->lock == nullptr) zu_throw_format(state, "cannot create a mutex");
    return zu_make_data(state, ZU_TAG_MUTEX, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m)));
}

ZU_API zu_value_t *zu_intrinsic_lock(zu_state_t *state, zu_value_t *mutex) {
    LangMutex *m = mutex_of(state, mutex, FIRST);
    if (held_by_me(m)) zu_throw_format(state, "mutex already locked by this thread");
    zu_mutex_lock(m->lock);
    mark_taken(m);
    return state->nil_value;
}

// A mutex the caller already holds is not free, so the answer is false at
// once, as for a mutex another thread holds.
ZU_API zu_value_t *zu_intrinsic_trylock(zu_state_t *state, zu_value_t *mutex) {
    LangMutex *m = mutex_of(state, mutex, FIRST);
    if (held_by_me(m) || !zu_mutex_trylock(m->lock)) return state->false_value;
    mark_taken(m);
    return state->true_value;
}

ZU_API zu_value_t *zu_intrinsic_unlock(zu_state_t *state, zu_value_t *mutex) {
    LangMutex *m = mutex_of(state, mutex, FIRST);
    if (!held_by_me(m)) zu_throw_format(state, "mutex not locked by this thread");
    mark_released(m);
    zu_mutex_unlock(m->lock);
    return state->nil_value;
}

ZU_API zu_value_t *zu_intrinsic_cond(zu_state_t *state) {
    pthread_cond_t *cond = zu_cond_create();
    if (cond == nullptr) zu_throw_format(state, "cannot create a condition variable");
    return zu_make_data(state, ZU_TAG_COND, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cond)));
}

// Both handles are checked before anything changes, so a wrong second
// argument leaves the mutex held.
ZU_API zu_value_t *zu_intrinsic_wait(zu_state_t *state, zu_value_t *cond, zu_value_t *mutex) {
    pthread_cond_t *c = cond_of(state, cond);
    LangMutex *m = mutex_of(state, mutex, SECOND);
    if (!held_by_me(m)) zu_throw_format(state, "mutex not locked by this thread");
    mark_released(m);
    zu_cond_wait(c, m->lock);
    mark_taken(m);
    return state->nil_value;
}

ZU_API zu_value_t *zu_intrinsic_signal(zu_state_t *state, zu_value_t *cond) {
    zu_cond_signal(cond_of(state, cond));
    return state->nil_value;
}

ZU_API zu_value_t *zu_intrinsic_broadcast(zu_state_t *state, zu_value_t *cond) {
    zu_cond_broadcast(cond_of(state, cond));
    return state->nil_value;
}

}  // extern "C"
