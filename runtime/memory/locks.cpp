// Mutexes and condition variables in pointer-free collected memory, and the
// switch that ends single-thread mode (see locks.h).
#include "memory/locks.h"

#include "memory/gc.h"
#include "memory/out_of_memory.h"

// Collector-stress builds rename the library's uses of these routines to
// counting versions (lock_count.h); here they are the routines themselves.
#ifdef RIRERED_GC_STRESS
#define RIRERED_UNCOUNTED_LOCKS
#include "memory/lock_count.h"
#endif

namespace zu_locks {

int g_shared = 0;

__thread int t_internal_held __attribute__((tls_model("initial-exec"))) = 0;

void mark_shared() { __atomic_store_n(&g_shared, 1, __ATOMIC_RELEASE); }

}  // namespace zu_locks

namespace {

// A host thread that locks a runtime mutex shares values with the start-up
// thread: from then on the internal locks must be taken too.
void note_calling_thread() {
    if (!zu_locks::shared() && !pthread_equal(pthread_self(), __main_tid)) zu_locks::mark_shared();
}

}  // namespace

extern "C" {

ZU_API void zu_thread_attach(void) { zu_locks::mark_shared(); }

ZU_API pthread_mutex_t *zu_mutex_create(void) {
    auto *m = static_cast<pthread_mutex_t *>(zu_malloc_atomic(sizeof(pthread_mutex_t)));
    if (pthread_mutex_init(m, nullptr) != 0) {
        zu_free(m);
        return nullptr;
    }
    return m;
}

ZU_API void zu_mutex_destroy(pthread_mutex_t *mutex) {
    pthread_mutex_destroy(mutex);
    zu_free(mutex);
}

// The mutexes the calling thread holds through these routines (the
// program's own and the library's), so that running out of memory can tell
// whether a throw would leave one locked (out_of_memory.h). Plain numbers,
// not runtime objects.
thread_local int t_locks_held __attribute__((tls_model("initial-exec"))) = 0;

int zu_locks_held(void) { return t_locks_held + zu_locks::t_internal_held; }

ZU_API int zu_mutex_lock(pthread_mutex_t *mutex) {
    note_calling_thread();
    int result = pthread_mutex_lock(mutex);
    if (result == 0) t_locks_held++;
    return result;
}

ZU_API int zu_mutex_unlock(pthread_mutex_t *mutex) {
    note_calling_thread();
    int result = pthread_mutex_unlock(mutex);
    if (result == 0) t_locks_held--;
    return result;
}

ZU_API int zu_mutex_trylock(pthread_mutex_t *mutex) {
    note_calling_thread();
    int locked = pthread_mutex_trylock(mutex) == 0;
    if (locked) t_locks_held++;
    return locked;
}

ZU_API pthread_cond_t *zu_cond_create(void) {
    auto *c = static_cast<pthread_cond_t *>(zu_malloc_atomic(sizeof(pthread_cond_t)));
    if (pthread_cond_init(c, nullptr) != 0) {
        zu_free(c);
        return nullptr;
    }
    return c;
}

ZU_API void zu_cond_destroy(pthread_cond_t *cond) {
    pthread_cond_destroy(cond);
    zu_free(cond);
}

ZU_API int zu_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex) {
    note_calling_thread();
    return pthread_cond_wait(cond, mutex);
}

ZU_API int zu_cond_signal(pthread_cond_t *cond) { return pthread_cond_signal(cond); }

ZU_API int zu_cond_broadcast(pthread_cond_t *cond) { return pthread_cond_broadcast(cond); }

}  // extern "C"
