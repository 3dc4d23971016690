/*
** dovi.h: the public interface of the rirered run-time library.
**
** Translated programs and host programs include this header alone. It
** declares the records whose layouts are part of the interface (lists,
** tables, values, scopes, traps and the runtime state) and every exported
** routine. It is valid C11 and valid C++; everything is extern "C".
*/
#ifndef DOVI_H
#define DOVI_H

#include <pthread.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32)
#define ZU_API
#elif defined(__GNUC__)
#define ZU_API __attribute__((visibility("default")))
#else
#define ZU_API
#endif

#if defined(__GNUC__)
#define ZU_NORETURN __attribute__((noreturn))
#define ZU_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZU_NORETURN
#define ZU_PRINTF(fmt, args)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
** Type codes
** --------------------------------------------------------------------- */

enum {
    ZU_NIL = 0,
    ZU_BOOLEAN = 1,
    ZU_NUMBER = 2,
    ZU_STRING = 3,
    ZU_BYTES = 4,
    ZU_FILE = 5,
    ZU_LIST = 6,
    ZU_TUPLE = 7,
    ZU_TABLE = 8,
    ZU_FUNCTION = 9,
    ZU_DATA = 10,
    ZU_REFERENCE = 11
};

/* Rows 0..11 name the type codes; row 12 is "object". */
ZU_API extern const char zu_type_names[13][10];

/* ------------------------------------------------------------------------
** Shared records
** --------------------------------------------------------------------- */

typedef struct zu_value zu_value_t;
typedef struct zu_state zu_state_t;

/* A growable array of untyped pointers. `items` is null when `count` is 0.
** Translated code resizes a list and then stores into `items` directly. */
typedef struct zu_list {
    void **items;
    uint64_t count;
} zu_list_t;

/* One slot of a string-keyed hash table. A null `name` marks a slot never
** used; `deleted` marks a tombstone that keeps its old name. */
typedef struct zu_table_entry {
    const char *name;
    void *value;
    int deleted;
} zu_table_entry_t;

/* Open-addressing hash table keyed by zero-terminated names. */
typedef struct zu_table {
    zu_table_entry_t *entries;
    uint64_t count;
    uint64_t capacity;
} zu_table_t;

/* Payload of a bytes value. The length is authoritative. */
typedef struct zu_bytes {
    char *data;
    uint64_t length;
} zu_bytes_t;

/* The body of every function value. `args` may be null when `argc` is 0. */
typedef zu_value_t *(*zu_native_fn)(zu_state_t *state, uint64_t argc, zu_list_t *args);

/* A deferred action: runs when a scope closes. */
typedef void (*zu_defer_fn)(zu_state_t *state);

/* A record of the scope stack: an ordinary scope, a sticky scope (the frame
** of a call, or the global scope) or a barrier record (all pointers null). */
typedef struct zu_scope {
    zu_table_t *symbols;
    zu_list_t *defers;
    int barrier;
    int sticky;
    pthread_mutex_t *lock;
    zu_list_t *closing; /* while it closes: the actions still to run, last first */
} zu_scope_t;

/* A symbol cell of a scope's table. */
typedef struct zu_symbol {
    zu_value_t *value;
    int is_const;
} zu_symbol_t;

/* The value record. One layout serves every type; see the comments of each
** union member for the type that uses it. */
struct zu_value {
    uint32_t type;
    pthread_mutex_t *lock; /* lists and tables */
    union {
        int boolean;          /* boolean: 0 or 1 */
        double number;        /* number */
        char *string;         /* string: zero-terminated text */
        zu_bytes_t *bytes;    /* bytes */
        FILE *file;           /* file: the stdio stream */
        zu_list_t *list;      /* list and tuple */
        zu_table_t *table;    /* table */
        zu_native_fn body;    /* function */
        int32_t tag;          /* data */
        char *symbol;         /* reference: the symbol name */
    };
    union {
        zu_value_t *metatable; /* table: nil constant when it has none; set
                                  it with zu_builtin_set_meta_table, which
                                  also arms the table's finaliser (__fin) */
        struct {
            char mode[4]; /* file: zero-padded, not terminated when full */
            int32_t is_open;
        };
        const char *name;  /* function */
        uint64_t data;     /* data: the 64-bit payload */
        zu_scope_t *scope; /* reference: the scope that held the symbol */
    };
    uint64_t argc;          /* function: minimum positional arguments */
    zu_table_t *env;        /* function: captured variables, or null */
    zu_value_t *receiver;   /* function: bound first argument, or null */
    int is_builtin;         /* function: native built-in (no call scope) */
    int is_pseudomethod;    /* function: stored in the pseudomethod table */
};

/* A trap: the runtime form of a try block. Translated code calls
** zu_set_trap, fills `jump` with setjmp in its own frame, and reads
** `thrown` after a throw arrived. */
typedef struct zu_trap {
    zu_value_t *thrown;
    zu_defer_fn handler;
    zu_scope_t *scope;
    uint64_t scope_depth;
    uint64_t call_depth;
    jmp_buf jump;
} zu_trap_t;

#define ZU_SMALL_NUMBERS 264

/* The runtime state. Translated code reads the constant fields directly and
** may set `location`. small_numbers holds -1..-8 at 0..7, then 0..255. */
struct zu_state {
    zu_value_t *nil_value;
    zu_value_t *true_value;
    zu_value_t *false_value;
    zu_value_t *zero_value;
    zu_value_t *one_value;
    zu_value_t *nan_value;
    zu_value_t *inf_value;
    zu_value_t *neg_inf_value;
    zu_value_t *empty_string;
    zu_value_t *empty_bytes;
    zu_value_t *empty_tuple;
    zu_value_t *stdin_file;
    zu_value_t *stderr_file;
    zu_value_t *stdout_file;
    zu_value_t *small_numbers[ZU_SMALL_NUMBERS];
    zu_value_t *list_iterator_class;
    zu_table_t *pseudomethods;
    pthread_mutex_t *pseudomethods_lock;
    zu_table_t *interned;
    pthread_mutex_t *interned_lock;
    zu_list_t *traps;
    zu_list_t *scopes;
    zu_list_t *call_stack;
    uint64_t max_depth;
    const char *location;
};

/* ------------------------------------------------------------------------
** Library-wide variables
** --------------------------------------------------------------------- */

ZU_API extern uint32_t ZU_HASH_SEED;
ZU_API extern int __debug_enabled;
ZU_API extern pthread_t __main_tid;
ZU_API extern const char *RIRERED_INFO;

/* ------------------------------------------------------------------------
** Allocation, pointer lists and locks
** --------------------------------------------------------------------- */

ZU_API void *zu_malloc(uint64_t size);
ZU_API void *zu_malloc_atomic(uint64_t size);
ZU_API void *zu_realloc(void *ptr, uint64_t size);
ZU_API void *zu_calloc(uint64_t count, uint64_t size);
ZU_API char *zu_strdup(const char *text);
ZU_API void zu_free(void *ptr);

ZU_API zu_list_t *zu_list_make(void);
ZU_API zu_list_t *zu_list_resize(zu_list_t *list, uint64_t count);
ZU_API void *zu_list_index(zu_list_t *list, int64_t index);
ZU_API zu_list_t *zu_list_push(zu_list_t *list, void *item);
ZU_API int zu_list_insert(zu_list_t *list, int64_t index, void *item);
ZU_API int zu_list_delete(zu_list_t *list, int64_t index);
ZU_API int zu_list_set(zu_list_t *list, int64_t index, void *item);
ZU_API void *zu_list_pop(zu_list_t *list);
ZU_API int zu_list_contains(zu_list_t *list, void *item);
ZU_API zu_list_t *zu_list_copy(zu_list_t *list);

ZU_API pthread_mutex_t *zu_mutex_create(void);
ZU_API void zu_mutex_destroy(pthread_mutex_t *mutex);
ZU_API int zu_mutex_lock(pthread_mutex_t *mutex);
ZU_API int zu_mutex_unlock(pthread_mutex_t *mutex);
ZU_API int zu_mutex_trylock(pthread_mutex_t *mutex);
ZU_API pthread_cond_t *zu_cond_create(void);
ZU_API void zu_cond_destroy(pthread_cond_t *cond);
ZU_API int zu_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex);
ZU_API int zu_cond_signal(pthread_cond_t *cond);
ZU_API int zu_cond_broadcast(pthread_cond_t *cond);

/* ------------------------------------------------------------------------
** String-keyed hash tables
** --------------------------------------------------------------------- */

ZU_API zu_table_t *zu_table_make(void);
ZU_API void *zu_table_get(zu_table_t *table, const char *name);
ZU_API int zu_table_has(zu_table_t *table, const char *name);
ZU_API zu_table_t *zu_table_set(zu_table_t *table, const char *name, void *value);
ZU_API int zu_table_delete(zu_table_t *table, const char *name);
ZU_API zu_list_t *zu_table_keys(zu_table_t *table);
ZU_API zu_table_t *zu_table_copy(zu_table_t *table);

/* ------------------------------------------------------------------------
** Values
** --------------------------------------------------------------------- */

ZU_API zu_value_t *zu_make_value(uint32_t type);
ZU_API zu_value_t *zu_make_number(zu_state_t *state, double x);
ZU_API zu_value_t *zu_make_string(zu_state_t *state, char *text);
ZU_API zu_value_t *zu_make_string_copy(zu_state_t *state, const char *text);
ZU_API zu_value_t *zu_make_char(zu_state_t *state, int c);
ZU_API zu_value_t *zu_make_bytes(zu_state_t *state, char *data, uint64_t length);
ZU_API zu_value_t *zu_make_file(zu_state_t *state, FILE *stream, const char *mode);
ZU_API zu_value_t *zu_make_list(zu_state_t *state, zu_list_t *list);
ZU_API zu_value_t *zu_make_tuple(zu_state_t *state, zu_list_t *list);
ZU_API zu_value_t *zu_make_table(zu_state_t *state, zu_table_t *table);
ZU_API zu_value_t *zu_make_function(zu_state_t *state, const char *name, uint64_t argc,
                                    zu_native_fn body, zu_table_t *env);
ZU_API zu_value_t *zu_make_builtin_function(zu_state_t *state, const char *name, uint64_t argc,
                                            zu_native_fn body);
ZU_API zu_value_t *zu_make_data(zu_state_t *state, int32_t tag, uint64_t payload);
ZU_API zu_value_t *zu_make_ref(zu_state_t *state, const char *name);
ZU_API void zu_value_finalizer(void *value, void *state);

/* ------------------------------------------------------------------------
** State and process
** --------------------------------------------------------------------- */

ZU_API void zu_state_init(zu_state_t **state);
ZU_API void zu_state_init_debug(zu_state_t **state);
ZU_API int zu_thread_main(zu_state_t *state);
ZU_API void zu_finalize(void);
ZU_API ZU_NORETURN void zu_exit(zu_state_t *state, int status);

/* ------------------------------------------------------------------------
** Scopes, symbols, references and deferred actions
** --------------------------------------------------------------------- */

ZU_API void zu_new_scope(zu_state_t *state);
ZU_API void zu_new_sticky_scope(zu_state_t *state);
ZU_API int zu_old_scope(zu_state_t *state);
ZU_API zu_value_t *zu_find(zu_state_t *state, const char *name);
ZU_API zu_value_t *zu_get(zu_state_t *state, const char *name);
ZU_API void zu_decl(zu_state_t *state, const char *name, zu_value_t *value);
ZU_API void zu_decl_const(zu_state_t *state, const char *name, zu_value_t *value);
ZU_API zu_value_t *zu_decl_expr(zu_state_t *state, const char *name, zu_value_t *value);
ZU_API zu_value_t *_zu_set(zu_state_t *state, int return_new, int is_const, const char *name,
                           zu_value_t *value);

ZU_API zu_value_t *zu_deref(zu_state_t *state, zu_value_t *value);
ZU_API zu_value_t *zu_set_ref(zu_state_t *state, int return_new, zu_value_t *value,
                              zu_value_t *item);

ZU_API void _zu_add_defer(zu_state_t *state, int64_t position, zu_defer_fn action,
                          int into_innermost);
ZU_API zu_defer_fn zu_pop_defer(zu_state_t *state, int64_t position);

/* ------------------------------------------------------------------------
** Traps, throwing and fatal errors
** --------------------------------------------------------------------- */

ZU_API zu_trap_t *zu_set_trap(zu_state_t *state, zu_defer_fn handler);
ZU_API void zu_unset_trap(zu_state_t *state, zu_trap_t *trap);
ZU_API ZU_NORETURN void zu_throw(zu_state_t *state, zu_value_t *value);
ZU_API ZU_NORETURN void zu_throw_format(zu_state_t *state, const char *format, ...)
    ZU_PRINTF(2, 3);
ZU_API ZU_NORETURN void zu_fatal(zu_state_t *state, const char *format, ...) ZU_PRINTF(2, 3);

/* ------------------------------------------------------------------------
** Calls and methods
** --------------------------------------------------------------------- */

ZU_API zu_value_t *zu_call(zu_state_t *state, zu_value_t *function, zu_list_t *args);
ZU_API zu_value_t *zu_call_debug(zu_state_t *state, zu_value_t *function, zu_list_t *args,
                                 const char *site);
ZU_API zu_value_t *zu_call_meta(zu_state_t *state, int *declined, zu_value_t *value,
                                const char *method, int n, ...);

ZU_API zu_value_t *zu_get_method(zu_state_t *state, zu_value_t *value, const char *name);
ZU_API zu_value_t *zu_add_pseudomethod(zu_state_t *state, const char *key, uint64_t extra,
                                       zu_native_fn body);
ZU_API const char *_zu_type(zu_state_t *state, zu_value_t *value);

/* ------------------------------------------------------------------------
** Value operations
** --------------------------------------------------------------------- */

ZU_API char *_zu_repr(zu_state_t *state, zu_list_t *seen, zu_value_t *value, int repr);

ZU_API int _zu_truthy(zu_state_t *state, zu_value_t *value);
ZU_API uint64_t _zu_length(zu_state_t *state, zu_value_t *value);
ZU_API zu_value_t *zu_cast(zu_state_t *state, uint32_t target, zu_value_t *value);

ZU_API int zu_is_iter(zu_state_t *state, zu_value_t *value);
ZU_API zu_value_t *zu_iter(zu_state_t *state, zu_value_t *value);
ZU_API zu_value_t *zu_index(zu_state_t *state, zu_value_t *value, zu_value_t *key);
ZU_API zu_value_t *zu_index_set(zu_state_t *state, int return_new, zu_value_t *value,
                                zu_value_t *key, zu_value_t *item);
ZU_API zu_value_t *zu_del(zu_state_t *state, zu_value_t *value, zu_value_t *key);

ZU_API int _zu_equals(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API int _zu_in(zu_state_t *state, zu_value_t *item, zu_value_t *container);
ZU_API int _zu_lt(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API int _zu_gt(zu_state_t *state, zu_value_t *a, zu_value_t *b);

ZU_API zu_value_t *zu_add(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_sub(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_mul(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_div(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_idiv(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_mod(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_pow(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_band(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_bor(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_xor(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_shl(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_shr(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *zu_negate(zu_state_t *state, zu_value_t *a);
ZU_API zu_value_t *zu_unary_plus(zu_state_t *state, zu_value_t *a);
ZU_API zu_value_t *zu_bnot(zu_state_t *state, zu_value_t *a);

/* ------------------------------------------------------------------------
** Threads
** --------------------------------------------------------------------- */

ZU_API pthread_t *zu_thread_create(zu_state_t *state, zu_value_t *function, zu_list_t *args);
ZU_API zu_value_t *zu_thread_join(zu_state_t *state, pthread_t *handle);
ZU_API ZU_NORETURN void zu_thread_exit(zu_state_t *state, zu_value_t *value);

/* ------------------------------------------------------------------------
** Native built-ins and pseudomethods
** --------------------------------------------------------------------- */

#define ZU_BUILTIN(name) \
    ZU_API zu_value_t *zu_builtin_##name(zu_state_t *state, uint64_t argc, zu_list_t *args)

ZU_BUILTIN(print);
ZU_BUILTIN(println);
ZU_BUILTIN(set_meta_table);
ZU_BUILTIN(get_meta_table);
ZU_BUILTIN(has_meta_table);
ZU_BUILTIN(delete_meta_table);
ZU_BUILTIN(has_method);
ZU_BUILTIN(delete_method);
ZU_BUILTIN(set_pseudomethod);
ZU_BUILTIN(has_pseudomethod);
ZU_BUILTIN(unset_pseudomethod);
ZU_BUILTIN(set_global);
ZU_BUILTIN(unset_global);
ZU_BUILTIN(get_global);
ZU_BUILTIN(get_globals);
ZU_BUILTIN(get_rlimit);
ZU_BUILTIN(set_rlimit);
ZU_BUILTIN(fopen);
ZU_BUILTIN(fread);
ZU_BUILTIN(fgets);
ZU_BUILTIN(fgetc);
ZU_BUILTIN(fputc);
ZU_BUILTIN(fwrite);
ZU_BUILTIN(fputs);
ZU_BUILTIN(fseek);
ZU_BUILTIN(ftell);
ZU_BUILTIN(fflush);
ZU_BUILTIN(fclose);
ZU_BUILTIN(fclosed);
ZU_BUILTIN(chr);
ZU_BUILTIN(ord);
ZU_BUILTIN(len);
ZU_BUILTIN(type);
ZU_BUILTIN(list_copy);
ZU_BUILTIN(list_push);
ZU_BUILTIN(list_insert);
ZU_BUILTIN(list_delete);
ZU_BUILTIN(list_pop);
ZU_BUILTIN(table_copy);
ZU_BUILTIN(table_delete);
ZU_BUILTIN(table_get);
ZU_BUILTIN(func_name);
ZU_BUILTIN(func_argc);
ZU_BUILTIN(func_call);
ZU_BUILTIN(data_tag);
ZU_BUILTIN(repr);
ZU_BUILTIN(str);
ZU_BUILTIN(bool);
ZU_BUILTIN(num);
ZU_BUILTIN(int);
ZU_BUILTIN(bytes);
ZU_BUILTIN(list);
ZU_BUILTIN(tuple);
ZU_BUILTIN(table);
ZU_BUILTIN(ref);
ZU_BUILTIN(iter);
ZU_BUILTIN(iter_next);
ZU_BUILTIN(iter_end);
ZU_BUILTIN(deref);
ZU_BUILTIN(ref_set);

#undef ZU_BUILTIN

#define ZU_PSEUDOMETHOD(name) \
    ZU_API zu_value_t *zu_pseudomethod_##name(zu_state_t *state, uint64_t argc, zu_list_t *args)

ZU_PSEUDOMETHOD(file_write);
ZU_PSEUDOMETHOD(file_read);
ZU_PSEUDOMETHOD(file_rewind);
ZU_PSEUDOMETHOD(list_push);
ZU_PSEUDOMETHOD(list_pop);
ZU_PSEUDOMETHOD(table_get);
ZU_PSEUDOMETHOD(func_call);

#undef ZU_PSEUDOMETHOD

ZU_API zu_value_t *zu_copy_object(zu_state_t *state, zu_value_t *value);

#ifdef __cplusplus
}
#endif

#endif /* DOVI_H */
