/* Collector-stress builds include this before every source of the library:
** the library's own uses of the mutex routines (the locks of lists, tables,
** scopes and the state's shared tables) go to counting versions, so that a
** thread can be checked to hold none of them where it must hold none. The
** language's own mutexes are not counted: the file that implements them
** undoes the renaming (RIRERED_UNCOUNTED_LOCKS below). C and C++. */
#ifndef RIRERED_LOCK_COUNT_H
#define RIRERED_LOCK_COUNT_H

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif
int zu_counted_mutex_lock(pthread_mutex_t *mutex);
int zu_counted_mutex_unlock(pthread_mutex_t *mutex);
int zu_counted_mutex_trylock(pthread_mutex_t *mutex);
/* The routines themselves, for the files that undo the renaming. */
__attribute__((visibility("default"))) int zu_mutex_lock(pthread_mutex_t *mutex);
__attribute__((visibility("default"))) int zu_mutex_unlock(pthread_mutex_t *mutex);
__attribute__((visibility("default"))) int zu_mutex_trylock(pthread_mutex_t *mutex);
#ifdef __cplusplus
}
#endif

#define zu_mutex_lock zu_counted_mutex_lock
#define zu_mutex_unlock zu_counted_mutex_unlock
#define zu_mutex_trylock zu_counted_mutex_trylock

#endif

/* A file that includes this header again after defining
** RIRERED_UNCOUNTED_LOCKS gets the routines under their own names. */
#ifdef RIRERED_UNCOUNTED_LOCKS
#undef zu_mutex_lock
#undef zu_mutex_unlock
#undef zu_mutex_trylock
#endif
