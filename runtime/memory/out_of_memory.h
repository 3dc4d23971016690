// Exhausted memory as a message the program can catch.
#pragma once

extern "C" {

// Called when the collector has no memory for a request. Throws "out of
// memory" to the calling thread's innermost trap (or reports it as
// uncaught and ends the thread or the process) when that is safe: the
// thread holds no lock and is not running finalisers. Returns when it is
// not, and the caller then aborts.
void zu_out_of_memory(void);

// The number of mutexes the calling thread holds through zu_mutex_lock and
// zu_mutex_trylock (the library's own and the program's).
int zu_locks_held(void);
}
