// Internal locking of containers and scopes that costs nothing while only
// one thread can touch values.
//
// The runtime starts in single-thread mode: no other thread can reach a
// value, so the locks of lists, tables and scopes protect nothing and are
// skipped. The mode ends for good (zu_locks::mark_shared) before a second
// thread can touch a value: zu_thread_create sets it before the new thread
// starts, an exported mutex routine called from another thread than the
// start-up one sets it, and so does zu_thread_attach, which hosts call for
// the threads they register themselves.
#pragma once

#include <pthread.h>

namespace zu_locks {

// Whether a second thread ever started. Hidden, like the library's other
// flags read on every operation: its own code then reads it in one
// instruction rather than through the table of exported symbols.
extern int g_shared __attribute__((visibility("hidden")));

// The internal locks the calling thread holds (a plain number): a throw
// with one held would leave it locked, which the out-of-memory path and the
// collector-stress checks must know.
extern __thread int t_internal_held __attribute__((tls_model("initial-exec")));

// Whether more than one thread may touch values.
inline bool shared() { return __atomic_load_n(&g_shared, __ATOMIC_ACQUIRE) != 0; }

// Ends single-thread mode; from now on every internal lock is taken.
void mark_shared();

// Locks [m] when more than one thread may touch values. The result says
// whether it locked and goes to unlock_if: a switch of mode between the two
// calls can then never unbalance the mutex.
inline bool lock_if_shared(pthread_mutex_t *m) {
    if (!shared()) return false;
    pthread_mutex_lock(m);
    t_internal_held++;
    return true;
}

inline void unlock_if(pthread_mutex_t *m, bool locked) {
    if (!locked) return;
    t_internal_held--;
    pthread_mutex_unlock(m);
}

}  // namespace zu_locks
