/*
** dovi.h: the public interface of the rirered run-time library.
**
** Translated programs and host programs include this header alone. It
** declares the records whose layouts are part of the interface (lists,
** tables, values, scopes, traps and the runtime state) and every exported
** routine. It is valid C11 and valid C++; everything is extern "C".
**
** Rules that hold for every routine below unless its comment says more:
** - Memory comes from the collector; nothing is ever freed by the caller.
**   Keep pointers to runtime objects where the collector sees them (the
**   collected heap, the stack, registers, static data), never in malloc'd
**   memory or thread-local storage.
** - Routines that can fail in the language throw: the thrown value (a
**   message string for the runtime's own errors) goes by longjmp to the
**   innermost trap (zu_set_trap), or, with none, is reported as an
**   uncaught error. A frame a throw can cross must own
**   nothing with a destructor, and must hold no lock.
** - The container routines (zu_list_*, zu_table_*) never throw and take no
**   lock: they refuse by returning 0 or null, and a caller touching the
**   payload of a shared list or table value holds that value's `lock`.
**   The value operations take those locks themselves, for single accesses,
**   and release them before they run user code.
** - [state] is the state of the calling thread: zu_state_init's, or the
**   clone a thread of the language was started with.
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

/* The version of this header: the project's one version, from which the
** build takes the library's. A program can compare ZU_VERSION with what
** zu_version() says to find that it runs on a different build. */
#define ZU_VERSION_MAJOR 0
#define ZU_VERSION_MINOR 1
#define ZU_VERSION_PATCH 0
#define ZU_VERSION_TEXT_(a, b, c) #a "." #b "." #c
#define ZU_VERSION_TEXT(a, b, c) ZU_VERSION_TEXT_(a, b, c)
#define ZU_VERSION ZU_VERSION_TEXT(ZU_VERSION_MAJOR, ZU_VERSION_MINOR, ZU_VERSION_PATCH)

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

/* Rows 0..11 name the type codes ("nil" ... "reference"); row 12 is
** "object", the type name of a table with a metatable. */
ZU_API extern const char zu_type_names[13][10];

/* ------------------------------------------------------------------------
** Shared records
** --------------------------------------------------------------------- */

typedef struct zu_value zu_value_t;
typedef struct zu_state zu_state_t;

/* A growable array of untyped pointers: argument lists, list and tuple
** payloads, the state's stacks. `items` is null when `count` is 0.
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

/* Open-addressing hash table keyed by zero-terminated names (MurmurHash3
** with ZU_HASH_SEED). `count` is the number of live entries. Names are kept
** by pointer, not copied: a name must stay unchanged while it is a key.
** A host may read the entries and replace the value of a live one in
** place; keys are added and removed only through the zu_table_* routines,
** which keep data of their own beside the slots. */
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

/* A symbol cell of a scope's table: the variable's value, and whether it
** is a constant (declared by zu_decl_const; it can never be assigned). */
typedef struct zu_symbol {
    zu_value_t *value;
    int is_const;
} zu_symbol_t;

/* The value record. One layout serves every type; see the comments of each
** union member for the type that uses it.
**
** A record holds only the fields its type uses: a number, boolean, string,
** bytes, list or tuple record ends after the payload; a table, file, data
** or reference record after the second word; only functions have the
** fields from `argc` on. Read and write only the fields of a value's own
** type, and never copy a record as a whole.
**
** Strings are immutable once made: their text and `string` never change
** (short strings are interned and shared, and every string caches the byte
** length of its text in `text_size`). A host that makes a string record
** itself with zu_make_value sets `string` once, before the value is used,
** and leaves `text_size` 0 ("not known yet"). */
struct zu_value {
    uint32_t type;
    uint32_t text_size;    /* string: byte length of the text + 1, or 0 */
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
** `thrown` after a throw arrived (null until then). `handler` is the
** finally handler or null; `scope`, `scope_depth` and `call_depth` are the
** innermost scope and the depths of the two stacks when the trap was set,
** to which a throw unwinds. docs/catch-protocol.md is the whole protocol. */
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
** may set `location` (a heading printed before error reports; null for
** none). small_numbers holds -1..-8 at 0..7, then 0..255. A thread of the
** language runs on a clone: the same values and tables, its own `traps`,
** `scopes` (above a barrier record), `call_stack`, `max_depth` (the
** recursion limit, 1000 at start) and `location`. The pseudomethod and
** interned tables are read and written only under their locks.
** The state reuses the record of a scope once it has closed and a call
** record once its call has returned, for later scopes and calls: a host
** must not keep a pointer taken from `scopes` or `call_stack` past the
** close of that scope or the return of that call. */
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
    /* Key "type.method" -> function. Store entries only through
    ** zu_add_pseudomethod (or the set_pseudomethod built-in): method lookup
    ** skips the table for keys that were never stored that way. */
    zu_table_t *pseudomethods;
    pthread_mutex_t *pseudomethods_lock;
    /* The interned short strings, held weakly (a string nothing refers to
    ** is collected). Runtime-internal: as a table it is always empty. */
    zu_table_t *interned;
    pthread_mutex_t *interned_lock;
    zu_list_t *traps;
    /* Read and changed only by the thread that runs on this state: the
    ** runtime takes the lock of a scope only once another thread can reach
    ** it (through a thread clone's copy of the stack or a reference), so a
    ** host must not touch the scopes of a state another thread runs on. */
    zu_list_t *scopes;
    zu_list_t *call_stack;
    uint64_t max_depth;
    const char *location;
    /* Runtime-internal: the closed scope records and returned call records
    ** kept for reuse (null until the first one). */
    void *reuse;
    /* Runtime-internal: counts the runs of function bodies on this state
    ** (every call of a function value, whoever makes it), of deferred
    ** actions and of thread starts: while it stays the same, no code but
    ** the caller's own has run on the state (see _zu_set_bound_number). */
    uint64_t runs;
};

/* ------------------------------------------------------------------------
** Library-wide variables
** --------------------------------------------------------------------- */

/* The seed of every table's hash, set once from the clock at the first
** zu_state_init. */
ZU_API extern uint32_t ZU_HASH_SEED;
/* Nonzero after zu_state_init_debug: reports carry tracebacks. */
ZU_API extern int __debug_enabled;
/* The thread that ran start-up (see zu_thread_main). */
ZU_API extern pthread_t __main_tid;
/* The text of the global constant __RIRERED. */
ZU_API extern const char *RIRERED_INFO;

/* The version of the library actually linked, "MAJOR.MINOR.PATCH": the
** ZU_VERSION the library was built with. */
ZU_API const char *zu_version(void);

/* ------------------------------------------------------------------------
** Allocation, pointer lists and locks
** --------------------------------------------------------------------- */

/* Collected allocation. None returns null: exhausted memory aborts the
** process. zu_malloc gives zero-filled memory the collector scans for
** pointers; zu_malloc_atomic memory it never scans (not cleared: for
** pointer-free data only); zu_realloc keeps the contents up to the smaller
** size ([ptr] may be null); zu_calloc is zu_malloc of [count] * [size],
** aborting on overflow; zu_strdup copies a zero-terminated [text];
** zu_free releases a block at once (it must be unreachable; the record of
** a number may share its block with another and is left to the collector,
** and zu_realloc copies such a record into a new block). */
ZU_API void *zu_malloc(uint64_t size);
ZU_API void *zu_malloc_atomic(uint64_t size);
ZU_API void *zu_realloc(void *ptr, uint64_t size);
ZU_API void *zu_calloc(uint64_t count, uint64_t size);
ZU_API char *zu_strdup(const char *text);
ZU_API void zu_free(void *ptr);

/* A new empty list. */
ZU_API zu_list_t *zu_list_make(void);
/* Sets the count of [list] to [count]; new slots are the caller's to fill,
** surviving elements are kept. Returns [list]. */
ZU_API zu_list_t *zu_list_resize(zu_list_t *list, uint64_t count);
/* A new list of [count] null items, made in one allocation (the list as
** zu_list_make followed by zu_list_resize to [count] would give it); the
** caller fills the items. It behaves as any other list afterwards. */
ZU_API zu_list_t *zu_list_make_n(uint64_t count);
/* The element at [index] (negative: counted from the end once), or null
** when the index lies outside the list. */
ZU_API void *zu_list_index(zu_list_t *list, int64_t index);
/* Appends [item]; returns [list]. */
ZU_API zu_list_t *zu_list_push(zu_list_t *list, void *item);
/* Inserts [item] before [index]: -1 and the count append, other negative
** indices count from the end once. 1 when inserted; 0, the list unchanged,
** for a position outside 0 .. count. */
ZU_API int zu_list_insert(zu_list_t *list, int64_t index, void *item);
/* Removes the element at [index] (negative: from the end); 1 when removed,
** 0 when there is no such element. */
ZU_API int zu_list_delete(zu_list_t *list, int64_t index);
/* Stores [item] at [index] (negative: from the end); the count itself
** appends. 1 when stored, 0, the list unchanged, otherwise. */
ZU_API int zu_list_set(zu_list_t *list, int64_t index, void *item);
/* Removes and returns the last element; null for an empty list. */
ZU_API void *zu_list_pop(zu_list_t *list);
/* 1 when some element is the pointer [item] (identity, not equality). */
ZU_API int zu_list_contains(zu_list_t *list, void *item);
/* A new list of the same element pointers (a shallow copy). */
ZU_API zu_list_t *zu_list_copy(zu_list_t *list);

/* Default (non-recursive) POSIX mutexes and condition variables in
** collected, pointer-free memory. The create routines return null when the
** system refuses; destroy releases the memory too. lock, unlock, wait,
** signal and broadcast return the POSIX result code; zu_mutex_trylock
** returns 1 when it took the mutex, 0 (at once) when it is held. */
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

/* Tells the runtime that a thread the host registered with the collector
** itself may touch values from now on. Call it on that thread (or before
** handing it any value), after GC_register_my_thread; until a second thread
** exists the runtime skips the locks of its containers and scopes. Threads
** started by zu_thread_create need no call. */
ZU_API void zu_thread_attach(void);

/* ------------------------------------------------------------------------
** String-keyed hash tables
** --------------------------------------------------------------------- */

/* A new empty table. */
ZU_API zu_table_t *zu_table_make(void);
/* The value stored under [name], or null when there is no live entry. */
ZU_API void *zu_table_get(zu_table_t *table, const char *name);
/* 1 when a live entry of [name] exists, else 0. */
ZU_API int zu_table_has(zu_table_t *table, const char *name);
/* Creates or replaces the entry of [name] (kept by pointer); returns
** [table]. */
ZU_API zu_table_t *zu_table_set(zu_table_t *table, const char *name, void *value);
/* 1 when a live entry of [name] was removed, 0 when there was none. */
ZU_API int zu_table_delete(zu_table_t *table, const char *name);
/* A new list of the names of the live entries, in slot order. */
ZU_API zu_list_t *zu_table_keys(zu_table_t *table);
/* A new table of the same names and values (a shallow copy). */
ZU_API zu_table_t *zu_table_copy(zu_table_t *table);

/* ------------------------------------------------------------------------
** Values
** --------------------------------------------------------------------- */

/* The constructors never fail (exhausted memory aborts) and may return a
** shared value: values are immutable except the payloads of lists and
** tables, so never write into a value you did not make with zu_make_value. */

/* A bare record of [type] with no lock; the caller fills it. */
ZU_API zu_value_t *zu_make_value(uint32_t type);
/* A number; NaN, the infinities, -8..-1 and 0..255 are shared values. */
ZU_API zu_value_t *zu_make_number(zu_state_t *state, double x);
/* A string whose payload is [text] itself, not copied: [text] must stay
** unchanged. Texts of at most 24 bytes are interned (the same value for
** the same text), the empty text is the state's empty_string. */
ZU_API zu_value_t *zu_make_string(zu_state_t *state, char *text);
/* zu_make_string of a copy of [text]. */
ZU_API zu_value_t *zu_make_string_copy(zu_state_t *state, const char *text);
/* String literal sites: static data of translated code, one per literal
** text. [text] must never change; [known] starts null and belongs to the
** runtime, which keeps there the interned value of a short text for the
** state's interned set (the collector sees it in static data). */
typedef struct zu_literal_site {
    const char *text;
    void *known;
} zu_literal_site_t;
/* Exactly zu_make_string(state, site->text): a text that is interned is
** found in the site while the state's interned set is the one it was made
** for; any other text is made anew at every call, as zu_make_string does. */
ZU_API zu_value_t *zu_make_literal(zu_state_t *state, zu_literal_site_t *site);
/* A new, never interned one-byte string of the low 8 bits of [c]. */
ZU_API zu_value_t *zu_make_char(zu_state_t *state, int c);
/* Bytes over [data] (not copied) of [length] bytes; empty_bytes when the
** length is 0 or [data] null. */
ZU_API zu_value_t *zu_make_bytes(zu_state_t *state, char *data, uint64_t length);
/* An open file over [stream] with the first 4 bytes of [mode]; its
** finaliser closes the stream unless it is a standard stream. */
ZU_API zu_value_t *zu_make_file(zu_state_t *state, FILE *stream, const char *mode);
/* A list over [list] (used, not copied; a new empty one when null), with a
** lock of its own. */
ZU_API zu_value_t *zu_make_list(zu_state_t *state, zu_list_t *list);
/* A new list of [count] null items with a lock of its own, made in one
** allocation (as zu_make_list over zu_list_make_n would give it); the caller
** fills value->list->items. It behaves as any other list afterwards. */
ZU_API zu_value_t *zu_make_list_n(zu_state_t *state, uint64_t count);
/* A tuple over [list] (not copied); empty_tuple when null or empty. */
ZU_API zu_value_t *zu_make_tuple(zu_state_t *state, zu_list_t *list);
/* A table over [table] (used, not copied; new when null), with a lock of
** its own and no metatable. */
ZU_API zu_value_t *zu_make_table(zu_state_t *state, zu_table_t *table);
/* A function of the language: [body] runs in a call scope of its own that
** holds `it`, `arguments` and the captured variables [env] (or null);
** [argc] is the minimum number of positional arguments; [name] shows in
** messages and tracebacks. */
ZU_API zu_value_t *zu_make_function(zu_state_t *state, const char *name, uint64_t argc,
                                    zu_native_fn body, zu_table_t *env);
/* A native built-in: like zu_make_function, but called without a call
** scope and without captured variables. */
ZU_API zu_value_t *zu_make_builtin_function(zu_state_t *state, const char *name, uint64_t argc,
                                            zu_native_fn body);
/* An opaque data value with [tag] and a 64-bit [payload]. */
ZU_API zu_value_t *zu_make_data(zu_state_t *state, int32_t tag, uint64_t payload);
/* A reference to the variable [name], resolved now to the scope holding
** it; reading and writing go to that scope even after it closed. Throws
** "reference to an undefined symbol: '%s'" when no scope holds it. */
ZU_API zu_value_t *zu_make_ref(zu_state_t *state, const char *name);
/* The collector's finaliser of lists, tables and files (registered by the
** constructors): runs a table's __fin, closes a file, destroys the lock.
** Finalisers run only at safe points (a call, zu_finalize, the exits). */
ZU_API void zu_value_finalizer(void *value, void *state);

/* ------------------------------------------------------------------------
** State and process
** --------------------------------------------------------------------- */

/* Starts the collector (first call only), makes a state with the constant
** globals, the native built-ins and the standard library, and stores it in
** *[state]. The calling thread becomes the start-up thread. The _debug
** form also turns tracebacks on (call sites come from zu_call_debug). */
ZU_API void zu_state_init(zu_state_t **state);
ZU_API void zu_state_init_debug(zu_state_t **state);
/* 1 on the thread that ran start-up, else 0; [state] is not read. */
ZU_API int zu_thread_main(zu_state_t *state);
/* Runs the finalisers the collector has queued. Call it holding no lock. */
ZU_API void zu_finalize(void);
/* Closes every scope of [state] innermost first (running deferred
** actions), runs the finalisers and exits the process with [status]. */
ZU_API ZU_NORETURN void zu_exit(zu_state_t *state, int status);

/* ------------------------------------------------------------------------
** Scopes, symbols, references and deferred actions
** --------------------------------------------------------------------- */

/* Names are looked up dynamically: from the innermost scope outward,
** through barrier records, to the global scope. Each scope is locked only
** while its table is read or changed. Names are kept by pointer: pass
** text that stays unchanged (a literal, or a string value's text). */

/* Push an ordinary scope (a block), or a sticky one (a call's frame, where
** deferred actions of the function gather). */
ZU_API void zu_new_scope(zu_state_t *state);
ZU_API void zu_new_sticky_scope(zu_state_t *state);
/* Closes the innermost scope, running its deferred actions; returns 1, or
** 0 with nothing closed when the innermost record is a barrier (the start
** of a thread's own scopes) or the stack is empty. */
ZU_API int zu_old_scope(zu_state_t *state);
/* The value of the innermost visible variable [name], or null. */
ZU_API zu_value_t *zu_find(zu_state_t *state, const char *name);
/* As zu_find, but throws "undefined symbol: '%s'" for a missing name. */
ZU_API zu_value_t *zu_get(zu_state_t *state, const char *name);
/* Declare a variable, or a constant, in the innermost scope, replacing a
** variable of the same name there. Throw "redeclaration of constant symbol:
** '%s'" when the name is a constant of that scope, or a constant is
** declared over a variable there. zu_decl_expr returns [value], for
** declarations used as expressions. */
ZU_API void zu_decl(zu_state_t *state, const char *name, zu_value_t *value);
ZU_API void zu_decl_const(zu_state_t *state, const char *name, zu_value_t *value);
ZU_API zu_value_t *zu_decl_expr(zu_state_t *state, const char *name, zu_value_t *value);
/* Assignment: stores [value] in the innermost visible variable [name], or
** declares it in the innermost scope when no scope has it (as a constant
** when [is_const]). With [return_new] nonzero the result is [value], with
** zero the value replaced (or [value] for a new variable). Throws, leaving
** the variable unchanged, when it is a constant or [is_const] is set. */
ZU_API zu_value_t *_zu_set(zu_state_t *state, int return_new, int is_const, const char *name,
                           zu_value_t *value);

/* Name sites: static data of translated code, one per name text, in which
** the runtime keeps what it has learnt about the name (its hashed form).
** [name] is the name's text and must never change; [symbol] starts null
** and belongs to the runtime. The site routines behave exactly as the
** routines of the same name without "_site" called with [name]. */
typedef struct zu_site {
    const char *name;
    void *symbol;
} zu_site_t;

ZU_API zu_value_t *zu_get_site(zu_state_t *state, zu_site_t *site);
ZU_API zu_value_t *_zu_set_site(zu_state_t *state, int return_new, int is_const, zu_site_t *site,
                                zu_value_t *value);

/* A binding of a declaration to its cell. While zu_binding_epoch still
** holds the [epoch] recorded with the cell, the cell is the innermost
** binding of the name for the code that made the declaration, so that code
** may read and assign [cell] directly (ZU_BOUND). The epoch moves on every
** event that could put another binding in front of a cell: a cell removed
** from any scope, and a cell added to a scope other than the global one by
** any route but a lexical declaration (zu_decl_site) or the call protocol.
** With several threads, a read or assignment through a binding takes effect
** at the moment its epoch was checked. */
typedef struct zu_binding {
    zu_symbol_t *cell;
    uint64_t epoch;
    zu_scope_t *scope; /* the scope the declaration put [cell] in */
} zu_binding_t;

ZU_API extern uint64_t zu_binding_epoch;

#if defined(__GNUC__)
#define ZU_EPOCH() __atomic_load_n(&zu_binding_epoch, __ATOMIC_ACQUIRE)
#define ZU_CELL_LOAD(cell) __atomic_load_n(&(cell)->value, __ATOMIC_RELAXED)
#define ZU_CELL_SWAP(cell, v) __atomic_exchange_n(&(cell)->value, (v), __ATOMIC_RELAXED)
#else
#define ZU_EPOCH() (zu_binding_epoch)
#define ZU_CELL_LOAD(cell) ((cell)->value)
#define ZU_CELL_SWAP(cell, v) zu_cell_swap_plain(&(cell)->value, (v))
static inline zu_value_t *zu_cell_swap_plain(zu_value_t **slot, zu_value_t *value) {
    zu_value_t *old = *slot;
    *slot = value;
    return old;
}
#endif
#define ZU_BOUND(b) (ZU_EPOCH() == (b).epoch)

/* A lexical declaration: declares [site]'s name in the innermost scope as
** zu_decl (or zu_decl_const when [is_const]) does, and fills [binding]
** (when not null) with the name's cell there. Only for declarations whose
** scope the declaring code closes itself before any code that could rely
** on an outer binding of the name runs again (the blocks and the call
** scope of translated code). A binding is of no use for the eight constant
** names that zu_get answers from the state whatever the scopes hold. */
ZU_API void zu_decl_site(zu_state_t *state, zu_site_t *site, zu_value_t *value, int is_const,
                         zu_binding_t *binding);

/* Reading and assigning a bound name: the cell while the binding is
** current, else the dynamic path. Assignment yields the replaced value. */
static inline zu_value_t *zu_get_bound(zu_state_t *state, zu_binding_t *binding, zu_site_t *site) {
    return ZU_BOUND(*binding) ? ZU_CELL_LOAD(binding->cell) : zu_get_site(state, site);
}

static inline zu_value_t *zu_set_bound(zu_state_t *state, zu_binding_t *binding, zu_site_t *site,
                                       zu_value_t *value) {
    if (ZU_BOUND(*binding) && !binding->cell->is_const) {
        return ZU_CELL_SWAP(binding->cell, value);
    }
    return _zu_set_site(state, 0, 0, site, value);
}

/* Assignment of an arithmetic result to a bound variable whose record
** nothing but its cell can have seen. [result] is what a slot entry returned
** for a slot of the caller's frame; [reuse] is a record of the caller's
** frame, zeroed where the code that may use it begins, that remembers the
** number made for the variable last and the state's run count then. When
** [result] is the slot, the cell still holds that number, the binding is
** current, no function body ran since and no other thread nor reference
** can reach the variable's scope, the number is written into that record;
** otherwise the result is assigned as zu_set_bound assigns it (a slot as a
** new heap number). Only for code that passes the variable's value to
** nothing but the slot entries and the comparisons, and assigns it as a
** statement: then no program can tell the two apart. */
typedef struct zu_reuse {
    zu_value_t *record;
    uint64_t runs;
} zu_reuse_t;

ZU_API void _zu_set_bound_number(zu_state_t *state, zu_binding_t *binding, zu_site_t *site,
                                 zu_reuse_t *reuse, zu_value_t *result);

/* 1 when a step of a translated loop may run without the block scope it
** opens on every step, 0 when it must open it: only while one thread runs,
** no "__" pseudomethod was stored for numbers or booleans, the fast paths
** are on, and each of the [count] [bindings] is current, holds a number and
** lies in a scope nothing else can reach. Only for a step that reads and
** assigns nothing but those variables, with number literals, the slot
** operators and the comparisons: then no user code can run in the step,
** so nothing can tell whether its empty scope was there. */
ZU_API int _zu_plain_step(zu_state_t *state, zu_binding_t *const *bindings, int count);

/* Reads the variable a reference [value] names (or asks a table's
** __deref). Throws "reference to undefined symbol: '%s'" when it was
** removed, "cannot dereference %s" for other values. */
ZU_API zu_value_t *zu_deref(zu_state_t *state, zu_value_t *value);
/* Assigns [item] through the reference [value] (or a table's __set_ref),
** creating the variable again in its scope when it was removed. Returns
** [item] with [return_new] nonzero, else the value replaced. Throws for a
** constant ("redeclaration of constant symbol (by reference): '%s'") and
** "cannot set %s by reference" for other values. */
ZU_API zu_value_t *zu_set_ref(zu_state_t *state, int return_new, zu_value_t *value,
                              zu_value_t *item);

/* Registers [action] to run when a scope closes, inserted at [position] of
** that scope's list as zu_list_insert does (0 first, -1 last; actions run
** from the first). With [into_innermost] nonzero the scope is the innermost
** one; with zero it is the nearest sticky scope (the function's frame), or
** the outermost scope above a barrier. */
ZU_API void _zu_add_defer(zu_state_t *state, int64_t position, zu_defer_fn action,
                          int into_innermost);
/* Removes and returns the action at [position] of the innermost scope's
** list (negative: from the end), or null when there is none. */
ZU_API zu_defer_fn zu_pop_defer(zu_state_t *state, int64_t position);

/* ------------------------------------------------------------------------
** Traps, throwing and fatal errors
** --------------------------------------------------------------------- */

/* Pushes a trap with the finally [handler] (or null) over the innermost
** scope, which must be a scope of the try block's own; the caller then
** fills trap->jump with setjmp in its own frame. */
ZU_API zu_trap_t *zu_set_trap(zu_state_t *state, zu_defer_fn handler);
/* Leaves [trap], the innermost one: on the normal path after the guarded
** code, or first thing after a throw resumed it, when it also closes the
** scopes and call records opened since the trap was set. */
ZU_API void zu_unset_trap(zu_state_t *state, zu_trap_t *trap);
/* Throws [value] to the innermost trap. With none, closes the scopes and
** reports "uncaught exception: <str form>" as zu_fatal does. */
ZU_API ZU_NORETURN void zu_throw(zu_state_t *state, zu_value_t *value);
/* Throws a string made with printf rules, cut to 511 bytes. */
ZU_API ZU_NORETURN void zu_throw_format(zu_state_t *state, const char *format, ...)
    ZU_PRINTF(2, 3);
/* Reports "Runtime error: <message>" (with the thread's id off the
** start-up thread, the location heading, and the traceback in debug
** states) on standard error; then ends the calling thread, or on the
** start-up thread runs the finalisers and exits with status 1. */
ZU_API ZU_NORETURN void zu_fatal(zu_state_t *state, const char *format, ...) ZU_PRINTF(2, 3);

/* ------------------------------------------------------------------------
** Calls and methods
** --------------------------------------------------------------------- */

/* Calls [function] with the argument list [args] (null for none; the
** callee may keep it). A bound receiver goes first; a function of the
** language runs in a new call scope. A value that is not a function is
** called through its __call method with itself and a list of the
** arguments ("cannot call %s" without one). Throws "max. recursion depth
** limit reached (%zu)" at max_depth call records and "not enough positional
** arguments in call to '%s': need at least %zu, got %zu". Runs pending
** finalisers first, so call it holding no lock. Never returns null.
** zu_call_debug also records [site] ("file:line") for tracebacks. */
ZU_API zu_value_t *zu_call(zu_state_t *state, zu_value_t *function, zu_list_t *args);
ZU_API zu_value_t *zu_call_debug(zu_state_t *state, zu_value_t *function, zu_list_t *args,
                                 const char *site);
/* Calls the method [method] of [value] with the [n] zu_value_t * arguments
** that follow; null when the value has no such method. With [declined]
** non-null the method may decline by throwing nil: *[declined] is set to 1
** and the result is null; any other throw passes on. */
ZU_API zu_value_t *zu_call_meta(zu_state_t *state, int *declined, zu_value_t *value,
                                const char *method, int n, ...);

/* The method [name] of [value]: a table's metatable entry first, else the
** pseudomethod "type.name" of its built-in type; null when neither. */
ZU_API zu_value_t *zu_get_method(zu_state_t *state, zu_value_t *value, const char *name);
/* Stores [body] as the pseudomethod [key] ("type.name"), taking the
** receiver and at least [extra] more arguments; returns the function
** value. Replaces an earlier entry. */
ZU_API zu_value_t *zu_add_pseudomethod(zu_state_t *state, const char *key, uint64_t extra,
                                       zu_native_fn body);
/* The type name of [value]: what its __type method returns (a string that
** names no built-in type, else it throws), "object" for a table with a
** metatable, else the row of zu_type_names. */
ZU_API const char *_zu_type(zu_state_t *state, zu_value_t *value);

/* ------------------------------------------------------------------------
** Value operations
** --------------------------------------------------------------------- */

/* Every operation first offers itself to the value's method of a fixed
** name (__str, __len, __index, __add, ...) through zu_get_method, and
** otherwise applies the built-in rule or throws the operation's message;
** messages name types by _zu_type. Container locks are held only while
** the payload is read, never while a method runs. */

/* The repr form ([repr] nonzero: strings quoted) or the str form of
** [value], through __repr / __str. [seen] is a fresh empty list (it marks
** containers being rendered, so a self-containing one shows "[...]"). */
ZU_API char *_zu_repr(zu_state_t *state, zu_list_t *seen, zu_value_t *value, int repr);

/* 1 when [value] is true (__bool first): false are nil, false, 0 and -0,
** and empty strings, bytes, lists, tuples and tables (a table whose
** metatable has entries is true); NaN and everything else are true. */
ZU_API int _zu_truthy(zu_state_t *state, zu_value_t *value);

/* Nonzero while a condition on a comparison must ask _zu_truthy about the
** boolean the comparison yields: once a "__" pseudomethod was stored for
** booleans (bit 1, never cleared), or while the library's fast paths are
** off (bit 2). */
ZU_API extern uint32_t zu_truth_asks;

/* A condition on a comparison whose C truth value is [test]: the test
** itself, unless a __bool method of booleans may have to be asked. */
static inline int _zu_truthy_test(zu_state_t *state, int test) {
#if defined(__GNUC__)
    uint32_t asks = __atomic_load_n(&zu_truth_asks, __ATOMIC_ACQUIRE);
#else
    uint32_t asks = zu_truth_asks;
#endif
    if (asks != 0) return _zu_truthy(state, test ? state->true_value : state->false_value);
    return test;
}
/* The length of [value] (__len first); throws "cannot get length of %s". */
ZU_API uint64_t _zu_length(zu_state_t *state, zu_value_t *value);
/* [value] converted to the type code [target] (through __num, __bytes,
** __list, __tuple, __table, __ref, __str as fits); [value] itself when it
** has that type. Throws "cannot cast %s to %s" and its variants. */
ZU_API zu_value_t *zu_cast(zu_state_t *state, uint32_t target, zu_value_t *value);

/* 1 when [value] is an iterator: it has __begin, __next and __end methods. */
ZU_API int zu_is_iter(zu_state_t *state, zu_value_t *value);
/* An iterator over [value]: its __begin or __iter, else a ListIterator
** for strings, bytes, lists, tuples and tables. Throws "cannot iterate %s". */
ZU_API zu_value_t *zu_iter(zu_state_t *state, zu_value_t *value);
/* For-in loops of translated programs: zu_loop_iter makes what a loop walks
** (an iterator as zu_iter makes it, or for the built-in iteration of a
** string, list, tuple, bytes or table value a loop cursor that takes the
** same steps without an iterator object); zu_loop_end and zu_loop_next take
** the __end and __next steps of either. `site` is the call site text of
** debug builds, or null. */
ZU_API zu_value_t *zu_loop_iter(zu_state_t *state, zu_value_t *value);
ZU_API int zu_loop_end(zu_state_t *state, zu_value_t *iter, const char *site);
ZU_API zu_value_t *zu_loop_next(zu_state_t *state, zu_value_t *iter, const char *site);
/* The element, entry or method of [value] under [key]: a method of that
** name first, then __index, then the built-in rules (negative indices
** count from the end). Throws "list index out of range: %s", "no such key:
** %s", "cannot index %s with %s" and the like. */
ZU_API zu_value_t *zu_index(zu_state_t *state, zu_value_t *value, zu_value_t *key);
/* Stores [item] under [key] (__index_set first). With [return_new] nonzero
** the result is [item]; with zero the value stored there before, when
** there was one, else [item]. */
ZU_API zu_value_t *zu_index_set(zu_state_t *state, int return_new, zu_value_t *value,
                                zu_value_t *key, zu_value_t *item);
/* Member sites: static data of translated code, one per member name
** text, in which the runtime keeps the name's hashed form. [name] must
** never change; [symbol] starts null and belongs to the runtime. */
typedef struct zu_member_site {
    const char *name;
    void *symbol;
} zu_member_site_t;

/* Member access by a name known when the program was written: exactly
** zu_index and zu_index_set with the key zu_make_string(state, site->name),
** with the name hashed once per site and the key made only when a method,
** a message or a table entry needs it. */
ZU_API zu_value_t *zu_member(zu_state_t *state, zu_value_t *value, zu_member_site_t *site);
ZU_API zu_value_t *zu_member_set(zu_state_t *state, int return_new, zu_value_t *value,
                                 zu_member_site_t *site, zu_value_t *item);

/* A method call obj.m(arguments) in two steps, so that the arguments are
** evaluated between the reading of the member and the call, as with
** zu_member and zu_call. zu_member_for_call reads the member as zu_member
** does; its result is only for the zu_call_spare that follows. That call
** takes an argument list whose slot 0 is spare (the arguments start at
** slot 1; count is one more than their number) and belongs to the call:
** the receiver of a method bound by zu_member_for_call is put into the
** spare slot, so that the list is not copied; for any other callee the
** arguments move down by one. Otherwise exactly zu_call (zu_call_debug
** when [site] is not null): the callee sees the same function value, the
** same arguments and the same call record. */
ZU_API zu_value_t *zu_member_for_call(zu_state_t *state, zu_value_t *value, zu_member_site_t *site);
ZU_API zu_value_t *zu_call_spare(zu_state_t *state, zu_value_t *function, zu_list_t *args,
                                 const char *site);
/* Removes the element or entry [key] (__del first); returns [value], or
** what __del returned. */
ZU_API zu_value_t *zu_del(zu_state_t *state, zu_value_t *value, zu_value_t *key);

/* Equality (__equals of either operand first; containers compare element
** by element, to a bounded depth), membership (__in of the container),
** and the orderings < and > (the left operand's __lt / __gt; numbers, and
** strings of one length). Each returns 1 or 0; a method answering a
** non-boolean and operands without an order throw. */
ZU_API int _zu_equals(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API int _zu_in(zu_state_t *state, zu_value_t *item, zu_value_t *container);
ZU_API int _zu_lt(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API int _zu_gt(zu_state_t *state, zu_value_t *a, zu_value_t *b);

/* The operators: the left operand's method (__add ... __shr, __negate,
** __unary_plus, __bnot), then for + * & | ^ the right operand's, then the
** built-in rule on numbers (and + joining two strings, bytes, lists or
** tuples, * repeating a string). Never null; a method declining (throwing nil)
** and operands without a rule throw "unsupported operand types for +: %s
** and %s" ("unsupported operand type for unary -: %s"). Bitwise operators
** work on 32-bit truncations; // truncates through 64 bits; % takes the
** sign of the left operand; ** is computed in single precision. */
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

/* The operators as translated expressions call them. An operator whose
** result only feeds the next operator or comparison may pass [slot], a record
** in the program's own frame: a number result that is not a shared value
** (the cached integers, NaN, the infinities) is then written there and the
** slot returned. With [slot] null the result is what the plain operator
** gives. Operands may be slots that these entries returned; they are made
** heap numbers before anything else (a method, a rule that returns an
** operand, a message) could see them. No other routine accepts a slot.
** A slot is a number record whose `lock` is ZU_SLOT_MARK (no mutex lies
** there); a program may also pass a constant record of its own marked so
** (for a number literal that is not a shared value): the entries never
** write into an operand. */
#define ZU_SLOT_MARK ((pthread_mutex_t *)(uintptr_t)1)
ZU_API zu_value_t *_zu_add_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *_zu_sub_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *_zu_mul_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *_zu_div_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *_zu_idiv_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *_zu_mod_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *_zu_pow_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a, zu_value_t *b);
ZU_API zu_value_t *_zu_negate_slot(zu_state_t *state, zu_value_t *slot, zu_value_t *a);
ZU_API int _zu_lt_slot(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API int _zu_gt_slot(zu_state_t *state, zu_value_t *a, zu_value_t *b);
ZU_API int _zu_equals_slot(zu_state_t *state, zu_value_t *a, zu_value_t *b);

/* ------------------------------------------------------------------------
** Threads
** --------------------------------------------------------------------- */

/* Runs [function] with [args] (null or a list) on a new thread over a clone
** of [state] (it shares the values and the scopes open now; see zu_state)
** and returns its handle at once. Throws "cannot start thread: %s" when
** the system refuses. */
ZU_API pthread_t *zu_thread_create(zu_state_t *state, zu_value_t *function, zu_list_t *args);
/* Waits for the thread of [handle] and returns its result (nil when an
** error or a null result ended it). Throws "thread already joined". */
ZU_API zu_value_t *zu_thread_join(zu_state_t *state, pthread_t *handle);
/* Ends the calling thread with result [value] after closing its own scopes
** (down to its barrier). On the start-up thread, ends that thread only;
** the process goes on while other threads run. */
ZU_API ZU_NORETURN void zu_thread_exit(zu_state_t *state, zu_value_t *value);

/* ------------------------------------------------------------------------
** Intrinsics
**
** The run-time side of the language's intrinsic forms (`@thread(f, ...)`,
** `@lock(m)`, ...): translated code calls these routines directly. Thread,
** mutex and condition handles are data values with the tags below. Wrong
** argument types throw "expected first argument to be: mutex, but got: %s"
** (the ordinal and the kind vary), as the native built-ins word it.
** --------------------------------------------------------------------- */

#define ZU_TAG_THREAD 1001
#define ZU_TAG_MUTEX 1002
#define ZU_TAG_COND 1003
#define ZU_TAG_POINTER 1004 /* a C pointer an extern function returned */

/* @find(name): true when a variable or constant [name] (a string) is
** visible from the innermost scope, else false. Throws for a non-string. */
ZU_API zu_value_t *zu_intrinsic_find(zu_state_t *state, zu_value_t *name);

/* @exit(status): ends the program as zu_exit does. Throws, with nothing
** closed yet, unless [status] is a number from 0 to 255. */
ZU_API ZU_NORETURN zu_value_t *zu_intrinsic_exit(zu_state_t *state, zu_value_t *status);

/* @args(): a new list of the strings argv[1] .. argv[argc - 1]. */
ZU_API zu_value_t *zu_intrinsic_args(zu_state_t *state, int argc, char **argv);

/* @thread(f, ...): starts [function] with [args] (null or a list, possibly
** empty) on a new thread as zu_thread_create does; a thread handle. */
ZU_API zu_value_t *zu_intrinsic_thread(zu_state_t *state, zu_value_t *function, zu_list_t *args);

/* @join(t): waits for thread handle [thread] and returns its result (nil
** when an error ended it). Throws for a second join of the same thread. */
ZU_API zu_value_t *zu_intrinsic_join(zu_state_t *state, zu_value_t *thread);

/* @thread_exit(value): zu_thread_exit. Does not return. */
ZU_API ZU_NORETURN zu_value_t *zu_intrinsic_thread_exit(zu_state_t *state, zu_value_t *value);

/* @mutex(): a new, unlocked, non-recursive mutex handle. */
ZU_API zu_value_t *zu_intrinsic_mutex(zu_state_t *state);

/* @lock(m): waits for [mutex] and holds it; returns nil. Throws "mutex
** already locked by this thread" when the caller holds it already. */
ZU_API zu_value_t *zu_intrinsic_lock(zu_state_t *state, zu_value_t *mutex);

/* @trylock(m): takes [mutex] when it is free and returns true; returns
** false at once when any thread, the caller included, holds it. */
ZU_API zu_value_t *zu_intrinsic_trylock(zu_state_t *state, zu_value_t *mutex);

/* @unlock(m): releases [mutex]; returns nil. Throws "mutex not locked by
** this thread" unless the caller holds it. */
ZU_API zu_value_t *zu_intrinsic_unlock(zu_state_t *state, zu_value_t *mutex);

/* @cond(): a new condition-variable handle. */
ZU_API zu_value_t *zu_intrinsic_cond(zu_state_t *state);

/* @wait(c, m): releases [mutex], which the caller must hold ("mutex not
** locked by this thread" otherwise), waits for a signal of [cond] and
** takes [mutex] again before returning nil. Wake-ups may be spurious. */
ZU_API zu_value_t *zu_intrinsic_wait(zu_state_t *state, zu_value_t *cond, zu_value_t *mutex);

/* @signal(c), @broadcast(c): wake one, or every, thread waiting on [cond];
** nil. */
ZU_API zu_value_t *zu_intrinsic_signal(zu_state_t *state, zu_value_t *cond);
ZU_API zu_value_t *zu_intrinsic_broadcast(zu_state_t *state, zu_value_t *cond);

/* ------------------------------------------------------------------------
** Extern functions
**
** The run-time side of `extern fn NAME(PARAM: TYPE, ...) -> TYPE;`: the
** wrapper translated code holds for such a function checks its argument
** count and each argument with these routines, calls the C function and
** turns its result into a value. [function] and [param] are the names the
** program declared; every message names both. None of them locks anything;
** a refusal names the argument's type by _zu_type (so an object's __type
** method may run), and each throws before any effect.
** --------------------------------------------------------------------- */

/* Throws "extern function '%s' takes %llu argument(s), but got %llu" unless
** [argc] equals [wanted], the number of declared parameters. */
ZU_API void zu_extern_count(zu_state_t *state, const char *function, uint64_t argc, uint64_t wanted);

/* A `number` argument: the double of [value]. Throws "extern function '%s':
** parameter '%s' expects a number, but got: %s" (the type) for a
** non-number; the other argument routines word their refusals the same
** way, with "a bool", "a string", "a pointer", "bytes or a string" and, for
** a `?` type, "a string or nil" and so on. */
ZU_API double zu_extern_number(zu_state_t *state, const char *function, const char *param, zu_value_t *value);
/* An `int` argument: a number with no fraction in the range of int64_t.
** Throws "... is out of the range of int: %s" (the repr; NaN and the
** infinities too) or "... expects an integer, but got %s". */
ZU_API int64_t zu_extern_int(zu_state_t *state, const char *function, const char *param, zu_value_t *value);
/* A `bool` argument: 1 for true, 0 for false; any other value throws. */
ZU_API int zu_extern_bool(zu_state_t *state, const char *function, const char *param, zu_value_t *value);
/* A `string` argument: the text of [value], which the call may only read.
** When [optional] is non-zero (`string?`) nil gives NULL. */
ZU_API const char *zu_extern_string(zu_state_t *state, const char *function, const char *param, zu_value_t *value,
                                    int optional);
/* A `bytes` argument: the data of a bytes value, or a string's bytes
** without its terminating zero, with their number stored in *[length]. When
** [optional] is non-zero nil gives NULL and a length of 0. */
ZU_API const void *zu_extern_bytes(zu_state_t *state, const char *function, const char *param, zu_value_t *value,
                                   int optional, size_t *length);
/* A `pointer` argument: the address a data value of tag ZU_TAG_POINTER
** holds. When [optional] is non-zero nil gives NULL. */
ZU_API void *zu_extern_pointer(zu_state_t *state, const char *function, const char *param, zu_value_t *value,
                               int optional);

/* A `string` result: a new string value copied from [text]. NULL is nil
** when [optional] is non-zero, else throws "extern function '%s' returned
** NULL for a string". */
ZU_API zu_value_t *zu_extern_result_string(zu_state_t *state, const char *function, const char *text, int optional);
/* A `pointer` result: a new data value of tag ZU_TAG_POINTER holding
** [pointer]. NULL is nil when [optional] is non-zero, else throws "extern
** function '%s' returned a NULL pointer". */
ZU_API zu_value_t *zu_extern_result_pointer(zu_state_t *state, const char *function, void *pointer, int optional);
/* The result of a native function bound by `extern fn NAME(...) native;`:
** [result] itself, or throws "native function '%s' returned NULL" when it
** is NULL. */
ZU_API zu_value_t *zu_extern_native_result(zu_state_t *state, const char *function, zu_value_t *result);

/* ------------------------------------------------------------------------
** Native built-ins and pseudomethods
** --------------------------------------------------------------------- */

/* Every built-in is a zu_native_fn registered as a constant global of its
** name, callable directly by a host. [args] holds at least the registered
** minimum [argc] values (it may be null when [argc] is 0); the result is
** never null. Wrong types throw "expected first argument to be: table, but
** got: %s" (the ordinal and the expected type vary), before any effect. */
#define ZU_BUILTIN(name) \
    ZU_API zu_value_t *zu_builtin_##name(zu_state_t *state, uint64_t argc, zu_list_t *args)

ZU_BUILTIN(print);               /* str forms of the arguments, separated by blanks; nil */
ZU_BUILTIN(println);             /* print, then a line feed */
ZU_BUILTIN(set_meta_table);      /* (table, meta): meta becomes its metatable, shared */
ZU_BUILTIN(get_meta_table);      /* (table): its metatable, or nil */
ZU_BUILTIN(has_meta_table);      /* (table): true when it has one */
ZU_BUILTIN(delete_meta_table);   /* (table): leaves it without one */
ZU_BUILTIN(has_method);          /* (table, name): the metatable has its own entry name */
ZU_BUILTIN(delete_method);       /* (table, name): removes that metatable entry */
ZU_BUILTIN(set_pseudomethod);    /* ("type.name", fn): stores fn as a pseudomethod */
ZU_BUILTIN(has_pseudomethod);    /* ("type.name"): true when one is stored */
ZU_BUILTIN(unset_pseudomethod);  /* ("type.name"): removes it; an error when missing */
ZU_BUILTIN(set_global);          /* (name, value[, index]): declares or replaces in a scope */
ZU_BUILTIN(unset_global);        /* (name[, index]): removes a variable; its last value */
ZU_BUILTIN(get_global);          /* (name[, index]): the value in the selected scope, or nil */
ZU_BUILTIN(get_globals);         /* (): a new table of the global scope's names and values */
ZU_BUILTIN(get_rlimit);          /* (): the recursion limit */
ZU_BUILTIN(set_rlimit);          /* (n): sets it; a negative n means no limit */
ZU_BUILTIN(fopen);               /* (path, mode): a file; "cannot open file: %s" */
ZU_BUILTIN(fread);               /* (file, size): bytes; a negative size reads everything */
ZU_BUILTIN(fgets);               /* (file, size): a line of at most size - 1 bytes */
ZU_BUILTIN(fgetc);               /* (file): one byte as 0..255, -1 at the end */
ZU_BUILTIN(fputc);               /* (file, byte or one-character string) */
ZU_BUILTIN(fwrite);              /* (file, string, bytes or list of numbers): bytes written */
ZU_BUILTIN(fputs);               /* (file, string): stdio's result as a count */
ZU_BUILTIN(fseek);               /* (file, offset, origin 0/1/2) */
ZU_BUILTIN(ftell);               /* (file): the position */
ZU_BUILTIN(fflush);              /* (file) */
ZU_BUILTIN(fclose);              /* (file): closes it once; not the standard streams */
ZU_BUILTIN(fclosed);             /* (file): true once closed */
ZU_BUILTIN(chr);                 /* (n): a one-byte string of the low 8 bits (not 0) */
ZU_BUILTIN(ord);                 /* (one-byte string): its byte, signed */
ZU_BUILTIN(len);                 /* (v): the length, through __len */
ZU_BUILTIN(type);                /* (v): the type name */
ZU_BUILTIN(list_copy);           /* (list): a shallow copy */
ZU_BUILTIN(list_push);           /* (list, v): appends; the list */
ZU_BUILTIN(list_insert);         /* (list, index, v): inserts before index; the list */
ZU_BUILTIN(list_delete);         /* (list, index): deletion as zu_del; the list */
ZU_BUILTIN(list_pop);            /* (list): removes and returns the last element */
ZU_BUILTIN(table_copy);          /* (table): a copy with private metatables */
ZU_BUILTIN(table_delete);        /* (table, key): deletion as zu_del; the table */
ZU_BUILTIN(table_get);           /* (table, key[, default]): the own entry, no methods asked */
ZU_BUILTIN(func_name);           /* (fn): the name it was made with */
ZU_BUILTIN(func_argc);           /* (fn): its minimum argument count */
ZU_BUILTIN(func_call);           /* (fn, list or tuple): calls fn with those arguments */
ZU_BUILTIN(data_tag);            /* (data): its tag */
ZU_BUILTIN(repr);                /* (v): the repr form as a string */
ZU_BUILTIN(str);                 /* (v): the str form (zu_cast to string) */
ZU_BUILTIN(bool);                /* (v): true or false by truthiness */
ZU_BUILTIN(num);                 /* (v): a number (zu_cast) */
ZU_BUILTIN(int);                 /* (v): a number truncated through 64 bits */
ZU_BUILTIN(bytes);               /* (v): bytes (zu_cast) */
ZU_BUILTIN(list);                /* (v): a list (zu_cast) */
ZU_BUILTIN(tuple);               /* (v): a tuple (zu_cast) */
ZU_BUILTIN(table);               /* (v): a table (zu_cast) */
ZU_BUILTIN(ref);                 /* (name or v): a reference (zu_cast) */
ZU_BUILTIN(iter);                /* (v): an iterator (zu_iter) */
ZU_BUILTIN(iter_next);           /* (it): the next item, from __next */
ZU_BUILTIN(iter_end);            /* (it): true when __end answers true */
ZU_BUILTIN(deref);               /* (reference): the variable's value */
ZU_BUILTIN(ref_set);             /* (reference, v): assigns; the value replaced */

#undef ZU_BUILTIN

/* The native pseudomethods; each forwards its count and list unchanged to
** the built-in named, so the receiver is that built-in's first argument:
** file.write (fwrite), file.read (fread, everything without a size),
** file.rewind (fseek to 0), list.push, list.pop, table.get, function.call
** (func_call). */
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

/* A copy of the table [value] whose chain of metatables is copied link by
** link (cycles closed the same way in the copy), each table locked alone
** while its entries are copied. */
ZU_API zu_value_t *zu_copy_object(zu_state_t *state, zu_value_t *value);

/* ------------------------------------------------------------------------
** Library modules
** --------------------------------------------------------------------- */

/* The table value of the library module NAME (math, random, time, os, json,
** text), made on the first call and the same value afterwards for that state
** (and for the states of its threads), or NULL when the library has no
** module of that name. A program that imports NAME binds it to this value. */
ZU_API zu_value_t *zu_library_module(zu_state_t *state, const char *name);

#ifdef __cplusplus
}
#endif

#endif /* DOVI_H */
