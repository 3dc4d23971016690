// The hooks of collector-stress builds (see stress.h).
#ifdef RIRERED_GC_STRESS

#include "memory/stress.h"

#include "memory/gc.h"
#include "memory/locks.h"

#include <stdio.h>
#include <stdlib.h>

// The routines themselves, under their own names (lock_count.h renames
// them in the rest of the library).
#define RIRERED_UNCOUNTED_LOCKS
#include "memory/lock_count.h"

namespace {

// How many allocations pass between two forced collections: a few hundred
// in a small heap, more in a large one (one more per 16 KiB of heap), so
// that a test with a large heap does not become quadratic.
constexpr unsigned long kCollectEvery = 300;
constexpr unsigned long kBytesPerExtra = 16 * 1024;

// Plain counters of the calling thread, not runtime objects.
thread_local unsigned long t_allocations = 0;
thread_local unsigned long t_next_collection = kCollectEvery;
thread_local int t_locks_held = 0;
thread_local int t_collecting = 0;

void collect() {
    if (t_collecting) return;
    t_collecting = 1;
    GC_gcollect();
    t_collecting = 0;
}

}  // namespace

// The same as zu_mutex_lock, zu_mutex_unlock and zu_mutex_trylock, with
// the count kept.
extern "C" {

int zu_counted_mutex_lock(pthread_mutex_t *mutex) {
    int result = zu_mutex_lock(mutex);
    if (result == 0) t_locks_held++;
    return result;
}

int zu_counted_mutex_unlock(pthread_mutex_t *mutex) {
    int result = zu_mutex_unlock(mutex);
    if (result == 0) t_locks_held--;
    return result;
}

int zu_counted_mutex_trylock(pthread_mutex_t *mutex) {
    int locked = zu_mutex_trylock(mutex);
    if (locked) t_locks_held++;
    return locked;
}

void zu_stress_allocation(void) {
    if (++t_allocations < t_next_collection) return;
    t_allocations = 0;
    collect();
    t_next_collection = kCollectEvery + GC_get_heap_size() / kBytesPerExtra;
}

void zu_stress_throw(void) {
    zu_stress_check_locks("a throw");
    collect();
}

// A broken rule is a fault of the runtime: the report names the place and
// the process aborts, which fails the test that got there.
void zu_stress_check_locks(const char *where) {
    int held = t_locks_held + zu_locks::t_internal_held;
    if (held == 0) return;
    fprintf(stderr, "collector stress: %d container lock(s) held at %s\n", held, where);
    abort();
}

}  // extern "C"

#endif
