// Runtime-error reports and the end of a thread or of the process.
#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "threads/threads.h"
#include "values/state.h"

#include <stdarg.h>
#include <stdlib.h>

namespace {

// One line per call record, oldest first, with its call site when it has one.
void write_traceback(zu_state_t *state) {
    zu_list_t *calls = state->call_stack;
    if (!__debug_enabled || calls->count == 0) return;
    fputs("Traceback (more recent call last):\n", stderr);
    for (uint64_t i = 0; i < calls->count; i++) {
        auto *record = static_cast<zu_list_t *>(calls->items[i]);
        auto *function = static_cast<zu_value_t *>(zu_list_index(record, 0));
        auto *site = static_cast<const char *>(zu_list_index(record, 1));
        const char *name = function != nullptr && function->type == ZU_FUNCTION ? function->name : "?";
        if (site != nullptr) {
            fprintf(stderr, "  %s, call to %s\n", site, name);
        } else {
            fprintf(stderr, "  Call to %s\n", name);
        }
    }
}

}  // namespace

namespace zu_dispatch {

void report(zu_state_t *state, const char *message) {
    // Standard output first, so that a terminal shows the report after what
    // the program printed before it.
    fflush(stdout);
    // One unit: reports of threads that fail together never interleave.
    flockfile(stderr);
    if (state->location != nullptr) fprintf(stderr, "%s:\n  ", state->location);
    if (zu_thread_main(state)) {
        fputs("Runtime error: ", stderr);
    } else {
        char id[kThreadIdDigits + 1];
        render_thread_id(pthread_self(), id);
        fprintf(stderr, "Runtime error (thread 0x%s): ", id);
    }
    fputs(message, stderr);
    fputc('\n', stderr);
    write_traceback(state);
    fflush(stderr);
    funlockfile(stderr);
}

}  // namespace zu_dispatch

extern "C" {

// Off the start-up thread only that thread ends; on it, the pending
// finalisers run and the process exits with status 1.
ZU_API void zu_fatal(zu_state_t *state, const char *format, ...) {
    // The report is never cut: an uncaught message may be long.
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    auto *message = static_cast<char *>(zu_malloc_atomic(n < 0 ? 1 : static_cast<uint64_t>(n) + 1));
    message[0] = 0;
    if (n >= 0) vsnprintf(message, static_cast<size_t>(n) + 1, format, again);
    va_end(again);
    zu_dispatch::report(state, message);
    if (!zu_thread_main(state)) {
        zu_thread_forget_current();
        GC_pthread_exit(nullptr);
    }
    zu_finalize();
    exit(1);
}

}  // extern "C"
