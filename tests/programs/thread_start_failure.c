/* A thread that the system cannot start is reported by a thrown message,
** not by a handle that cannot be joined. The address space is limited so
** that no thread stack fits. */
#include <dovi.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

static zu_value_t *nothing(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    (void)argc;
    (void)args;
    return state->nil_value;
}

/* The size of the address space in use, from /proc/self/statm (pages). */
static unsigned long long used_bytes(void) {
    unsigned long long pages = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f != NULL) {
        if (fscanf(f, "%llu", &pages) != 1) pages = 0;
        fclose(f);
    }
    return pages * (unsigned long long)sysconf(_SC_PAGESIZE);
}

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    zu_value_t *f = zu_make_function(state, "nothing", 0, nothing, NULL);
    struct rlimit limit = {used_bytes() + (512ull << 10), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    zu_trap_t *trap = zu_set_trap(state, NULL);
    if (setjmp(trap->jump) == 0) {
        zu_thread_create(state, f, NULL);
        zu_unset_trap(state, trap);
        puts("started");
    } else {
        zu_unset_trap(state, trap);
        const char *text = trap->thrown->string;
        printf("%.*s\n", (int)(strchr(text, ':') - text), text);
    }
    return 0;
}

// What a run prints and its exit status:
// expect: cannot start thread
