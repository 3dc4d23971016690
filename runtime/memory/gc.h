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
