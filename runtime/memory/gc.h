// Collector access for the runtime. Every file that allocates or touches
// threads includes this header: the collector must see GC_THREADS and must
// be included after pthread.h so that it wraps the thread routines.
#pragma once

#ifndef GC_THREADS
#define GC_THREADS
#endif
#include <pthread.h>
#include <gc.h>

#include <dovi.h>
