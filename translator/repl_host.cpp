// The C text of the host process of the interactive prompt.
#include "repl_host.h"

namespace zt {

// The host works in lockstep with run_repl, which writes one line and then blocks until one byte
// comes back. Both output streams are flushed before that byte, so an entry's output appears ahead
// of the next prompt. An entry that fails to load or throws answers '1' and the loop goes on; a
// line without a tab or newline, such as one too long for the buffer, ends the session through
// zu_exit. host_executable hashes this text into the cache key, so a change here builds a new
// host. The raw string ends at its first closing delimiter, which the C code must therefore not
// contain.
const char repl_host_text[] = R"C(/* The host of an interactive session of rirered. */
#include <dovi.h>
#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void (*entry_fn)(zu_state_t *);

/* Reports a value thrown out of an entry as an uncaught error is reported,
** without ending the session. Rendering runs user code (__str), which may
** throw in turn: it runs under a trap of its own. Under --debug the location
** names the line that failed, as in a program's report. */
static void report(zu_state_t *state, zu_value_t *thrown) {
    zu_trap_t *volatile trap = zu_set_trap(state, NULL);
    if (setjmp(trap->jump) == 0) {
        char *text = _zu_repr(state, zu_list_make(), thrown, 0);
        zu_unset_trap(state, trap);
        if (state->location != NULL)
            fprintf(stderr, "%s:\n  ", state->location);
        fprintf(stderr, "Runtime error: uncaught exception: %s\n", text);
    } else {
        zu_unset_trap(state, trap);
        fprintf(stderr, "Runtime error: uncaught exception that cannot be shown\n");
    }
}

/* Runs one entry under a trap of its own: a throw it does not catch unwinds
** its scopes and calls back to the top level, and the session goes on. */
static int run_entry(zu_state_t *state, entry_fn entry) {
    zu_trap_t *volatile trap = zu_set_trap(state, NULL);
    if (setjmp(trap->jump) == 0) {
        entry(state);
        zu_unset_trap(state, trap);
        return 0;
    }
    zu_unset_trap(state, trap);
    report(state, trap->thrown);
    return 1;
}

/* An interrupt (Ctrl-C) while an entry runs ends the session, as it ends a
** program; at the prompt it is ignored, so a stray one loses nothing. The
** command ignores it throughout and reports how the session ended. */
static int run_interruptibly(zu_state_t *state, entry_fn entry) {
    int result;
    signal(SIGINT, SIG_DFL);
    result = run_entry(state, entry);
    signal(SIGINT, SIG_IGN);
    return result;
}

/* Loads the shared object of an entry (kept loaded: the functions it
** defines live on in the state) and runs its entry function. */
static int load_and_run(zu_state_t *state, char *name, char *path) {
    void *object = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    entry_fn entry;
    if (object == NULL) {
        fprintf(stderr, "rirered: cannot load the entry: %s\n", dlerror());
        return 1;
    }
    *(void **)&entry = dlsym(object, name);
    if (entry == NULL) {
        fprintf(stderr, "rirered: the entry has no function %s\n", name);
        return 1;
    }
    return run_interruptibly(state, entry);
}

int main(int argc, char **argv) {
    zu_state_t *state;
    FILE *entries;
    int done_fd;
    char line[8192];
    if (argc != 4)
        return 2;
    entries = fdopen(atoi(argv[1]), "r");
    done_fd = atoi(argv[2]);
    if (entries == NULL)
        return 2;
    if (strcmp(argv[3], "1") == 0)
        zu_state_init_debug(&state);
    else
        zu_state_init(&state);
    while (fgets(line, sizeof line, entries) != NULL) {
        char *tab = strchr(line, '\t');
        char *end = strchr(line, '\n');
        char result;
        if (tab == NULL || end == NULL)
            break;
        *tab = '\0';
        *end = '\0';
        result = load_and_run(state, line, tab + 1) == 0 ? '0' : '1';
        fflush(stdout);
        fflush(stderr);
        if (write(done_fd, &result, 1) != 1)
            break;
    }
    zu_exit(state, 0);
}
)C";

}  // namespace zt
