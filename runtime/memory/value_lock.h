// Taking the lock of a list or table value, when it has one: every
// operation that reads or changes a container's payload does it through
// these two, so the rule for values without a lock lives in one place.
#pragma once

#include "memory/locks.h"

#include <dovi.h>
#include <stdint.h>

namespace zu_locks {

// The value locks this thread skipped while only one thread could touch
// values, by the address of their mutex (plain numbers, compared only, never
// followed): unlock_value then skips exactly those, so a switch to shared
// mode inside a section cannot unbalance a mutex. A thread holds at most a
// few value locks at once; when every slot is taken the lock is simply
// taken for real.
constexpr int kSkippedSlots = 4;
extern __thread uintptr_t t_skipped[kSkippedSlots] __attribute__((tls_model("initial-exec")));

// A container that has been finalised has no lock any more, and finalisers
// run in no particular order (the __fin of a table may meet a metatable
// whose own finaliser ran first); values of other types never have one.
// While one thread runs the lock is skipped but still counted as held, so
// the out-of-memory path and the collector-stress checks see it as before.
inline void lock_value(zu_value_t *value) {
    if (value->lock == nullptr) return;
    if (!shared()) {
        for (int i = 0; i < kSkippedSlots; i++) {
            if (t_skipped[i] == 0) {
                t_skipped[i] = reinterpret_cast<uintptr_t>(value->lock);
                t_internal_held++;
                return;
            }
        }
    }
    zu_mutex_lock(value->lock);
}

inline void unlock_value(zu_value_t *value) {
    if (value->lock == nullptr) return;
    uintptr_t key = reinterpret_cast<uintptr_t>(value->lock);
    for (int i = kSkippedSlots - 1; i >= 0; i--) {
        if (t_skipped[i] == key) {
            t_skipped[i] = 0;
            t_internal_held--;
            return;
        }
    }
    zu_mutex_unlock(value->lock);
}

// For a short section that neither allocates, throws nor calls out (a
// lookup, or the replacement of one pointer): while only one thread exists
// no other can touch the value before the section ends, so the lock is not
// taken and not even counted. The result goes to release_briefly.
inline bool hold_briefly(zu_value_t *value) {
    if (!shared()) return false;
    lock_value(value);
    return true;
}

inline void release_briefly(zu_value_t *value, bool held) {
    if (held) unlock_value(value);
}

}  // namespace zu_locks
