// The runtime state: start-up, set-up and the ends of the process.
#include "values/state.h"
#include "values/strings.h"

#include "builtins/builtins.h"
#include "dispatch/dispatch.h"
#include "memory/exact_blocks.h"
#include "memory/gc.h"
#include "scopes/scopes.h"
#include "stdlib/registration.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

extern "C" {
ZU_API int __debug_enabled = 0;
ZU_API pthread_t __main_tid;

// The version text is defined once, by the build, for the library and the
// command's --version.
ZU_API const char *RIRERED_INFO = RIRERED_INFO_TEXT;
}

namespace {

zu_value_t *number(double x) {
    zu_value_t *v = zu_make_value(ZU_NUMBER);
    v->number = x;
    return v;
}

// Standard-stream values carry no finaliser: those streams stay open.
zu_value_t *standard_stream(FILE *stream, const char *mode) {
    zu_value_t *v = zu_make_value(ZU_FILE);
    v->file = stream;
    copy_mode(v->mode, mode);
    v->is_open = 1;
    return v;
}

// The hash seed is set once per process: re-seeding would strand the
// entries of every table made before.
void seed_hash_once() {
    static int seeded = 0;
    if (seeded) return;
    ZU_HASH_SEED = static_cast<uint32_t>(time(nullptr));
    seeded = 1;
}

void make_constants(zu_state_t *state) {
    state->nil_value = zu_make_value(ZU_NIL);
    state->true_value = zu_make_value(ZU_BOOLEAN);
    state->true_value->boolean = 1;
    state->false_value = zu_make_value(ZU_BOOLEAN);
    state->false_value->boolean = 0;
    state->zero_value = number(0);
    state->one_value = number(1);
    for (int i = 1; i <= 8; i++) state->small_numbers[i - 1] = number(-i);
    state->small_numbers[8] = state->zero_value;
    state->small_numbers[9] = state->one_value;
    for (int i = 2; i <= 255; i++) state->small_numbers[8 + i] = number(i);
}

// Pre-interns the one-byte strings 1..254, held for the life of the state.
void make_interned(zu_state_t *state) {
    state->interned = zu_interned_make();
    state->interned_lock = zu_mutex_create();
    for (uint8_t b = 1; b < 255; b++) {
        char one = static_cast<char>(b);
        zu_interned_add(state->interned, zu_string_fresh(&one, 1), 1, zu_interned_hash(&one, 1));
    }
}

void make_empty_values(zu_state_t *state) {
    state->nan_value = number(NAN);
    state->inf_value = number(INFINITY);
    state->neg_inf_value = number(-INFINITY);
    state->empty_string = zu_string_fresh("", 0);
    state->empty_bytes = zu_make_value(ZU_BYTES);
    auto *bytes = static_cast<zu_bytes_t *>(zu_malloc(sizeof(zu_bytes_t)));
    bytes->data = zu_strdup("");
    bytes->length = 0;
    state->empty_bytes->bytes = bytes;
    state->empty_tuple = zu_make_value(ZU_TUPLE);
    state->empty_tuple->list = zu_list_make();
    state->stdin_file = standard_stream(stdin, "r");
    state->stderr_file = standard_stream(stderr, "w");
    state->stdout_file = standard_stream(stdout, "w");
}

void declare_constant_globals(zu_state_t *state) {
    zu_decl_const(state, "nil", state->nil_value);
    zu_decl_const(state, "true", state->true_value);
    zu_decl_const(state, "false", state->false_value);
    zu_decl_const(state, "NAN", state->nan_value);
    zu_decl_const(state, "INFINITY", state->inf_value);
    zu_decl_const(state, "__RIRERED", zu_make_string(state, const_cast<char *>(RIRERED_INFO)));
    zu_decl_const(state, "STDIN", state->stdin_file);
    zu_decl_const(state, "STDERR", state->stderr_file);
    zu_decl_const(state, "STDOUT", state->stdout_file);
}

}  // namespace

extern "C" {

void zu_state_setup(zu_state_t *state) {
    seed_hash_once();
    make_constants(state);
    make_interned(state);
    state->pseudomethods = zu_table_make();
    state->pseudomethods_lock = zu_mutex_create();
    make_empty_values(state);
    state->traps = zu_list_make();
    state->scopes = zu_list_make();
    zu_new_sticky_scope(state);
    state->call_stack = zu_list_make();
    state->max_depth = 1000;
    zu_remember_root(state);
    zu_prepare_out_of_memory(state);
    declare_constant_globals(state);
    zu_pseudomethods_registering(1);
    zu_register_builtins(state);
    state->location = nullptr;
    zu_init_std(state);
    zu_pseudomethods_registering(-1);
    // Built-in iteration hands strings, lists, tuples, bytes and tables to
    // the standard library's ListIterator class.
    state->list_iterator_class = zu_get(state, "ListIterator");
}

namespace {

// The collector warns on standard error whenever a program makes several
// very large blocks (a long string, a big list): normal for a program, and
// noise in its output; and when it runs out of memory, which the runtime
// throws as a message. Every other warning still goes out.
void collector_warning(char *message, GC_word argument) {
    if (strstr(message, "very large block") != nullptr) return;
    // Exhausted memory is reported by the runtime itself, as a throw.
    if (strstr(message, "Out of Memory") != nullptr) return;
    fprintf(stderr, message, argument);
}

// Starts the collector. Stopping the other threads for a collection waits
// for each one's acknowledgement; with the collector's retry of lost
// signals switched on (its default) the stopping thread polls for them and
// sleeps 3 ms whenever they are not all in at the first look, which is
// almost always with a second thread running: a program with threads then
// spent about as long waiting as collecting. Linux does not lose these
// signals, so the retry is off unless GC_RETRY_SIGNALS says otherwise. The
// collector reads the variable only while it starts, so the variable is
// set just for that and removed again: the program never sees it.
void start_collector() {
    if (GC_is_init_called()) return;
    bool retry_given = getenv("GC_RETRY_SIGNALS") != nullptr;
    if (!retry_given) setenv("GC_RETRY_SIGNALS", "0", 0);
    GC_init();
    if (!retry_given) unsetenv("GC_RETRY_SIGNALS");
}

}  // namespace

// Finalisers run on demand only (see finalizer.cpp), never inside an
// allocation that may happen while the runtime holds a lock. Threads that
// the host makes itself must register with the collector before they touch
// a value.
//
// The collector marks with one thread unless GC_MARKERS says otherwise: its
// default of one marker per processor makes programs with small heaps
// several times slower (the markers wake for every short collection, and in
// containers with a CPU quota they outnumber the cores they may use).
//
// The heap starts at 4 MB unless GC_INITIAL_HEAP_SIZE says otherwise: from
// the collector's own start of a few hundred KB, a program that allocates
// steadily but keeps little collected thousands of times a second. The
// heap grows with a free-space divisor of 2 (the collector's default is 3)
// unless GC_FREE_SPACE_DIVISOR says otherwise: programs that keep tens of
// MB alive are marked a third less often, for about a tenth more memory.
void _zu_state_init(zu_state_t **state, int debug) {
    constexpr size_t kInitialHeap = 4u << 20;
    if (getenv("GC_MARKERS") == nullptr) GC_set_markers_count(1);
    GC_set_finalize_on_demand(1);
    start_collector();
    GC_set_warn_proc(collector_warning);
    if (getenv("GC_FREE_SPACE_DIVISOR") == nullptr) GC_set_free_space_divisor(2);
    if (getenv("GC_INITIAL_HEAP_SIZE") == nullptr && GC_get_heap_size() < kInitialHeap)
        GC_expand_hp(kInitialHeap - GC_get_heap_size());
    GC_set_java_finalization(1);
    zu_watch_finalizers();
    zu_exact::init();
    GC_allow_register_threads();
    auto *s = static_cast<zu_state_t *>(zu_malloc(sizeof(zu_state_t)));
    *state = s;
    __debug_enabled = debug;
    __main_tid = pthread_self();
    zu_state_setup(s);
}

ZU_API void zu_state_init(zu_state_t **state) { _zu_state_init(state, 0); }

ZU_API void zu_state_init_debug(zu_state_t **state) { _zu_state_init(state, 1); }

ZU_API int zu_thread_main(zu_state_t *) { return pthread_equal(pthread_self(), __main_tid); }

ZU_API void zu_finalize(void) { zu_run_pending_finalizers(); }

// Closes every record, barriers included, innermost first, running the
// deferred actions; then the finalisers; exit() flushes stdio.
ZU_API void zu_exit(zu_state_t *state, int status) {
    while (_zu_old_scope(state, 1)) {
    }
    zu_finalize();
    exit(status);
}

}  // extern "C"
