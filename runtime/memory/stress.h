// The hooks of collector-stress builds (-DRIRERED_GC_STRESS=ON), which run
// the whole test suite with far more collections than a normal build and
// check the rules of the runtime's locks:
//   - a full collection every few hundred allocations and at every throw,
//     so that a value held only where the collector cannot see it is freed
//     early and the fault shows;
//   - at every throw, at every call of a function value and at every safe
//     point for finalisers, a check that the thread holds no lock of a
//     list, table or scope (a throw with one held leaves it locked forever;
//     a call with one held lets user code deadlock on it).
// In other builds the hooks are empty and vanish.
#pragma once

#ifdef RIRERED_GC_STRESS

extern "C" {
void zu_stress_allocation(void);
void zu_stress_throw(void);
void zu_stress_check_locks(const char *where);
}

#else

inline void zu_stress_allocation(void) {}
inline void zu_stress_throw(void) {}
inline void zu_stress_check_locks(const char *) {}

#endif
