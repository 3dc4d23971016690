// Internal routines of the runtime state.
#pragma once

#include <dovi.h>

#include "memory/stress.h"

extern "C" {

// The set-up steps of a new state, in their order.
void zu_state_setup(zu_state_t *state);

// The common body of zu_state_init and zu_state_init_debug.
void _zu_state_init(zu_state_t **state, int debug);

// A copy of [state] for a new thread: its own trap stack, a copy of the
// scope list, a copy of the call stack. The new thread pushes the barrier
// on top of the scopes itself, first thing (threads.cpp).
zu_state_t *zu_state_clone(zu_state_t *state);

// Registers the finaliser of [value] (a table that gets a metatable, a
// file): only values that can need one carry it, since every registered
// value costs the collector work and outlives one more collection.
void zu_register_finalizer(zu_state_t *state, zu_value_t *value);
}

// Copies at most four bytes of a file mode text, zero-padded.
void copy_mode(char mode[4], const char *text);

// Set while the collector may have queued finalisers (see finalizer.cpp).
extern int zu_finalizers_maybe_pending __attribute__((visibility("hidden")));

// Asks the collector for queued finalisers and runs them, unless the
// calling thread is already running them.
void zu_run_queued_finalizers();

// Runs the finalisers the collector has queued, unless the calling thread
// is already running them. Called only at points where the calling thread
// holds no runtime lock (see finalizer.cpp); between collections one load.
inline void zu_run_pending_finalizers() {
    zu_stress_check_locks("a safe point for finalisers");
    if (__atomic_load_n(&zu_finalizers_maybe_pending, __ATOMIC_ACQUIRE)) zu_run_queued_finalizers();
}

// Has the collector note every collection for zu_run_pending_finalizers
// (once per process, before the first state can register a finaliser).
void zu_watch_finalizers();

// How many times some thread began to run finalisers (user code, which may
// read any global by name) at one of its safe points. Written only then,
// on a cache line of its own: code that must know that no user code ran
// since a moment compares it with what it read then.
extern uint64_t zu_finalizer_rounds;
inline uint64_t zu_finalizer_round() { return __atomic_load_n(&zu_finalizer_rounds, __ATOMIC_RELAXED); }

// The first state made by zu_state_init (the start-up thread's), or null.
zu_state_t *zu_first_root_state();

// True while the calling thread runs finalisers.
int zu_running_finalizers();

// Makes the "out of memory" message beforehand (see out_of_memory.cpp).
void zu_prepare_out_of_memory(zu_state_t *state);

// Remembers a new state's global scope, so that finalisers can run __fin
// on a private state of their own (see finalizer.cpp).
void zu_remember_root(zu_state_t *state);
