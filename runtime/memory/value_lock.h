// Taking the lock of a list or table value, when it has one: every
// operation that reads or changes a container's payload does it through
// these two, so the rule for values without a lock lives in one place.
#pragma once

#include <dovi.h>

namespace zu_locks {

// A container that has been finalised has no lock any more, and finalisers
// run in no particular order (the __fin of a table may meet a metatable
// whose own finaliser ran first); values of other types never have one.
inline void lock_value(zu_value_t *value) {
    if (value->lock != nullptr) zu_mutex_lock(value->lock);
}

inline void unlock_value(zu_value_t *value) {
    if (value->lock != nullptr) zu_mutex_unlock(value->lock);
}

}  // namespace zu_locks
