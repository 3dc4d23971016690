// The finaliser of lists, tables and files, and when it runs.
//
// The collector queues finalisers and runs them only on demand
// (GC_set_finalize_on_demand): by default it would run them inside
// whichever allocation triggered a collection, possibly while that thread
// holds a list, table or scope lock, and a __fin method (user code) would
// then deadlock or see a half-made change. They run instead at safe points
// where the calling thread holds no runtime lock: at the start of every
// call of a function value (translated code and the library never hold a
// runtime lock when they call), in zu_finalize, and on the exit paths
// (zu_exit and the fatal report on the start-up thread).
//
// __fin runs on a private state made for the purpose, over the global scope
// of the state that made the value: the thread that runs the finaliser may
// not be the one that owns that state's stacks. Each __fin call runs under
// a trap of its own, so that a throw is reported and never escapes into
// the collector.
#include "builtins/files.h"
#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "memory/stress.h"
#include "scopes/scopes.h"
#include "values/records.h"
#include "values/state.h"

namespace {

constexpr int kMaxRoots = 16;

// The states made by zu_state_init and their global scopes (static data,
// which the collector scans). Clones share their root's interned table,
// which identifies the root of any state.
zu_state_t *g_roots[kMaxRoots];
zu_scope_t *g_root_globals[kMaxRoots];
int g_root_count = 0;

thread_local int t_running_finalizers = 0;

// The collection callback installed before this file's, called after it.
GC_on_collection_event_proc g_previous_event = nullptr;

// A collection queues finalisers before its reclaim phase ends; from then
// on a safe point must ask again.
void GC_CALLBACK note_collection(GC_EventType event) {
    if (event == GC_EVENT_RECLAIM_END || event == GC_EVENT_END) __atomic_store_n(&zu_finalizers_maybe_pending, 1, __ATOMIC_SEQ_CST);
    zu_pass_collection_event(g_previous_event, event);
}

zu_scope_t *global_scope_of(zu_state_t *state) {
    for (int i = 0; i < g_root_count; i++)
        if (g_roots[i]->interned == state->interned) return g_root_globals[i];
    return nullptr;
}

// A state with the constants and shared tables of [origin], stacks of its
// own, and a scope stack of [global scope, barrier, own sticky scope].
zu_state_t *private_state(zu_state_t *origin, zu_scope_t *global) {
    auto *s = static_cast<zu_state_t *>(zu_malloc(sizeof(zu_state_t)));
    *s = *origin;
    s->traps = zu_list_make();
    s->reuse = nullptr;
    s->call_stack = zu_list_make();
    s->scopes = zu_list_make();
    zu_list_push(s->scopes, global);
    zu_set_barrier(s);
    zu_new_sticky_scope(s);
    return s;
}

// Asks the table's __fin method (metatable entry, else the pseudomethod of
// tables) and drops its result. A throw is reported like an uncaught error,
// but the program goes on.
void run_fin_method(zu_state_t *origin, zu_value_t *value) {
    zu_scope_t *global = global_scope_of(origin);
    if (global == nullptr) return;
    zu_state_t *s = private_state(origin, global);
    if (zu_get_method(s, value, "__fin") == nullptr) return;
    zu_trap_t *trap = zu_set_trap(s, nullptr);
    if (setjmp(trap->jump) == 0) {
        zu_call_meta(s, nullptr, value, "__fin", 1, value);
        zu_unset_trap(s, trap);
        return;
    }
    zu_unset_trap(s, trap);
    zu_trap_t *inner = zu_set_trap(s, nullptr);
    if (setjmp(inner->jump) == 0) {
        const char *text = _zu_repr(s, zu_list_make(), trap->thrown, 0);
        zu_unset_trap(s, inner);
        char message[512];
        snprintf(message, sizeof message, "uncaught exception in __fin: %s", text);
        zu_dispatch::report(s, message);
        return;
    }
    zu_unset_trap(s, inner);
    zu_dispatch::report(s, "uncaught exception in __fin");
}

}  // namespace

zu_state_t *zu_first_root_state() { return g_root_count > 0 ? g_roots[0] : nullptr; }

int zu_running_finalizers() { return t_running_finalizers; }

void zu_remember_root(zu_state_t *state) {
    if (g_root_count == kMaxRoots) return;
    g_roots[g_root_count] = state;
    g_root_globals[g_root_count] = static_cast<zu_scope_t *>(state->scopes->items[0]);
    g_root_count++;
}

void zu_watch_finalizers() {
    static const bool installed = (zu_chain_collection_event(note_collection, &g_previous_event), true);
    (void)installed;
}

// Set when a collection may have queued finalisers, cleared by the safe
// point that goes to ask the collector: the collector queues them only
// while it collects, so between collections every safe point but the first
// costs one load. It starts set, so that the first safe point asks.
int zu_finalizers_maybe_pending = 1;

alignas(64) uint64_t zu_finalizer_rounds = 0;

// A safe point inside a running finaliser leaves the flag set, so that the
// next safe point outside it still asks.
void zu_run_queued_finalizers() {
    if (t_running_finalizers) return;
    __atomic_store_n(&zu_finalizers_maybe_pending, 0, __ATOMIC_SEQ_CST);
    if (!GC_should_invoke_finalizers()) return;
    __atomic_add_fetch(&zu_finalizer_rounds, 1, __ATOMIC_RELAXED);
    t_running_finalizers = 1;
    GC_invoke_finalizers();
    t_running_finalizers = 0;
}

extern "C" {

ZU_API void zu_value_finalizer(void *object, void *client) {
    auto *value = static_cast<zu_value_t *>(object);
    auto *state = static_cast<zu_state_t *>(client);
    if (value->type == ZU_TABLE && state != nullptr) run_fin_method(state, value);
    if (value->type == ZU_FILE && value->is_open && !zu_files::is_standard_stream(value->file)) {
        fclose(value->file);
        value->is_open = 0;
    }
    if ((value->type == ZU_LIST || value->type == ZU_TABLE) && value->lock != nullptr) {
        // A mutex in the record's own block is reclaimed with it.
        if (GC_base(value->lock) == static_cast<void *>(value))
            pthread_mutex_destroy(value->lock);
        else
            zu_mutex_destroy(value->lock);
        value->lock = nullptr;
    }
}

}  // extern "C"
