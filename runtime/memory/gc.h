// Collector access for the runtime. Every file that allocates or touches
// threads includes this header: the collector must see GC_THREADS and must
// be included after pthread.h so that it wraps the thread routines.
//
// The interned strings (values/interned.cpp) stay weak through the
// collector's event callback (GC_set_on_collection_event): code that
// installs another callback must call the one it replaces, or dead strings
// stay in the set after they are freed.
#pragma once

#ifndef GC_THREADS
#define GC_THREADS
#endif
#include <pthread.h>
#include <gc.h>

#include <dovi.h>

// Makes [callback] the collector's event callback, keeping the one it
// replaces in [previous]; the callback passes every event on to that one
// (zu_pass_collection_event). Each caller installs its callback once.
inline void zu_chain_collection_event(GC_on_collection_event_proc callback, GC_on_collection_event_proc *previous) {
    *previous = GC_get_on_collection_event();
    GC_set_on_collection_event(callback);
}

inline void zu_pass_collection_event(GC_on_collection_event_proc previous, GC_EventType event) {
    if (previous != nullptr) previous(event);
}

// The size to ask the collector for so that a record of [size] bytes lies
// on 64-byte cache lines of its own. For records that one thread writes all
// the time: beside another thread's busy record, each write would take the
// line from under the other thread. The collector adds a byte to every
// request and places the objects of one size side by side from a block
// boundary, so a request one byte short of a multiple of 64 gets objects
// that fill and start whole lines. It matters most for a thread's first
// records, which the collector hands out from free lists shared by all
// threads.
inline uint64_t zu_own_lines(uint64_t size) { return ((size + 64) & ~uint64_t{63}) - 1; }
