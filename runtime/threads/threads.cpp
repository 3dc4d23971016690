// Threads: a function run on a new thread over a clone of the state.
#include "threads/threads.h"

#include "memory/gc.h"
#include "scopes/recycling.h"
#include "scopes/scopes.h"
#include "values/state.h"

#include <stdlib.h>
#include <string.h>

namespace {

// A handle is the thread id (first, so the handle reads as a pthread_t *),
// a joined mark and the thread's result. The result is kept here, in
// memory the collector scans, because the system keeps a thread's exit
// value where the collector cannot see it. Joining a thread twice is
// undefined for the system, so the mark turns a second join into a clear
// error.
struct ThreadHandle {
    pthread_t id;
    int joined;
    zu_value_t *result;
    zu_state_t *state; /* the thread's own state, while it runs */
};

// Running threads by id, so zu_thread_exit can find the handle that
// receives its value. Keys are the id's bytes in hexadecimal.
zu_table_t *g_running = nullptr;
pthread_mutex_t g_running_lock = PTHREAD_MUTEX_INITIALIZER;
// How many runtime threads are running (guarded by g_running_lock).
int g_running_count = 0;

// The collected heap a program starts with serves one allocating thread.
// Threads that allocate side by side fill it that many times faster, and
// every collection stops all of them: with a heap of the start size, eight
// busy threads spend most of their time stopped for collections that find
// almost nothing alive. The heap is therefore grown to the start size per
// running thread, up to kHeapThreads of them, unless the program set
// GC_INITIAL_HEAP_SIZE. The heap never shrinks, so the bound comes from
// the running threads at their peak, not from how many were ever started.
constexpr size_t kHeapPerThread = 4u << 20;
constexpr int kHeapThreads = 8;

// Read once at start-up: a program may change its environment while
// threads start, and reading it then would race with the change.
const bool g_heap_size_given = getenv("GC_INITIAL_HEAP_SIZE") != nullptr;

void grow_heap_for(int running) {
    if (running <= 1 || g_heap_size_given) return;
    size_t target = kHeapPerThread * static_cast<size_t>(running < kHeapThreads ? running : kHeapThreads);
    size_t heap = GC_get_heap_size();
    if (heap < target) GC_expand_hp(target - heap);
}

char *thread_key(pthread_t id) {
    auto *key = static_cast<char *>(zu_malloc_atomic(kThreadIdDigits + 1));
    render_thread_id(id, key);
    return key;
}

void remember_running(ThreadHandle *handle) {
    char *key = thread_key(pthread_self());
    pthread_mutex_lock(&g_running_lock);
    if (g_running == nullptr) g_running = zu_table_make();
    if (!zu_table_has(g_running, key)) g_running_count++;
    zu_table_set(g_running, key, handle);
    int running = g_running_count;
    pthread_mutex_unlock(&g_running_lock);
    grow_heap_for(running);
}

// Removes the calling thread from the running table and returns its handle.
ThreadHandle *forget_running() {
    char *key = thread_key(pthread_self());
    pthread_mutex_lock(&g_running_lock);
    ThreadHandle *handle = nullptr;
    if (g_running != nullptr) {
        handle = static_cast<ThreadHandle *>(zu_table_get(g_running, key));
        if (zu_table_delete(g_running, key)) g_running_count--;
    }
    pthread_mutex_unlock(&g_running_lock);
    return handle;
}

// The last steps of a clone, on its own thread: the barrier on top of the
// copied scopes, and the clone's pools (made by the first of these steps),
// which learn that the copied call records are not the clone's to reuse.
void start_clone(zu_state_t *clone) {
    zu_set_barrier(clone);
    zu_scopes::share_call_records(clone);
}

// The entry of a runtime thread. A native built-in opens no call scope, so
// a thread running one would otherwise have the barrier as its innermost
// record; it gets a sticky scope of its own, closed when the call returns.
void *thread_entry(void *arg) {
    auto *pack = static_cast<zu_list_t *>(arg);
    auto *state = static_cast<zu_state_t *>(pack->items[0]);
    start_clone(state);
    auto *function = static_cast<zu_value_t *>(pack->items[1]);
    auto *args = static_cast<zu_list_t *>(pack->items[2]);
    auto *handle = static_cast<ThreadHandle *>(pack->items[3]);
    handle->state = state;
    remember_running(handle);
    if (args != nullptr && args->count == 0) args = nullptr;
    int own_scope = function->type != ZU_FUNCTION || function->is_builtin;
    if (own_scope) zu_new_sticky_scope(state);
    // In a debug state the entry's call record names where the thread was
    // started (the location the starting statement set), as every other
    // call record names its call site.
    const char *site = __debug_enabled ? state->location : nullptr;
    zu_value_t *result = site != nullptr ? zu_call_debug(state, function, args, site) : zu_call(state, function, args);
    if (own_scope) zu_old_scope(state);
    forget_running();
    handle->result = result;
    GC_pthread_exit(result);
    return result;
}

}  // namespace

void zu_thread_forget_current() { forget_running(); }

// Allocates nothing and never waits: it serves the out-of-memory path.
zu_state_t *zu_thread_current_state() {
    char key[kThreadIdDigits + 1];
    render_thread_id(pthread_self(), key);
    // The table's lock may be the one held where memory ran out.
    if (pthread_mutex_trylock(&g_running_lock) != 0) return nullptr;
    ThreadHandle *handle = nullptr;
    if (g_running != nullptr) handle = static_cast<ThreadHandle *>(zu_table_get(g_running, key));
    pthread_mutex_unlock(&g_running_lock);
    return handle != nullptr ? handle->state : nullptr;
}

void render_thread_id(pthread_t id, char out[kThreadIdDigits + 1]) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(&id);
    for (size_t i = 0; i < sizeof id; i++) snprintf(out + i * 2, 3, "%02x", bytes[i]);
}

extern "C" {

// The records a thread writes on every step (its state, its stacks and
// their arrays, its pools of reused records) would lie side by side with
// the next thread's if the starting thread made them one after another.
// So these get cache lines of their own (zu_own_lines), and the pools are
// made by the new thread itself (see start_clone).
namespace {

void *own_lines(uint64_t size) { return zu_malloc(zu_own_lines(size)); }

zu_list_t *own_list_copy(zu_list_t *list) {
    auto *copy = static_cast<zu_list_t *>(own_lines(sizeof(zu_list_t)));
    if (list->count > 0) {
        copy->items = static_cast<void **>(own_lines(list->count * sizeof(void *)));
        memcpy(copy->items, list->items, list->count * sizeof(void *));
        copy->count = list->count;
    }
    return copy;
}

}  // namespace

zu_state_t *zu_state_clone(zu_state_t *state) {
    auto *clone = static_cast<zu_state_t *>(own_lines(sizeof(zu_state_t)));
    *clone = *state;
    clone->traps = static_cast<zu_list_t *>(own_lines(sizeof(zu_list_t)));  // empty (zeroed)
    clone->reuse = nullptr;
    clone->scopes = own_list_copy(state->scopes);
    zu_scopes::share_scopes(clone->scopes);
    clone->call_stack = own_list_copy(state->call_stack);
    // The copied records are the parent's: neither state reuses them.
    zu_scopes::share_call_records(state);
    return clone;
}

// A thread that cannot be started is reported by a thrown message, never
// by a handle that cannot be joined.
ZU_API pthread_t *zu_thread_create(zu_state_t *state, zu_value_t *function, zu_list_t *args) {
    auto *handle = static_cast<ThreadHandle *>(zu_malloc(sizeof(ThreadHandle)));
    state->runs++;  // the new thread runs code that can read this one's variables
    zu_state_t *clone = zu_state_clone(state);
    zu_list_t *pack = zu_list_make();
    zu_list_push(pack, clone);
    zu_list_push(pack, function);
    zu_list_push(pack, args != nullptr ? args : zu_list_make());
    zu_list_push(pack, handle);
    zu_locks::mark_shared();
    int rc = GC_pthread_create(&handle->id, nullptr, thread_entry, pack);
    if (rc != 0) zu_throw_format(state, "cannot start thread: %s", strerror(rc));
    return &handle->id;
}

ZU_API zu_value_t *zu_thread_join(zu_state_t *state, pthread_t *handle) {
    auto *h = reinterpret_cast<ThreadHandle *>(handle);
    if (__atomic_exchange_n(&h->joined, 1, __ATOMIC_ACQ_REL))
        zu_throw_format(state, "thread already joined");
    int rc = GC_pthread_join(h->id, nullptr);
    if (rc != 0) zu_throw_format(state, "cannot join thread: %s", strerror(rc));
    return h->result != nullptr ? h->result : state->nil_value;
}

ZU_API void zu_thread_exit(zu_state_t *state, zu_value_t *value) {
    if (!zu_thread_main(state)) {
        while (zu_old_scope(state)) {
        }
        if (ThreadHandle *handle = forget_running()) handle->result = value;
        GC_pthread_exit(value);
    }
    GC_pthread_exit(nullptr);
}

}  // extern "C"
