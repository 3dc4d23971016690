/* The state's location is the heading of a runtime-error report. */
#include <dovi.h>

int main(void) {
    zu_state_t *state;
    zu_state_init(&state);
    state->location = "prog";
    zu_get(state, "missing_name");
    return 0;
}

// What a run prints and its exit status:
// expect status: 1
// expect stderr: prog:
// expect stderr:   Runtime error: uncaught exception: undefined symbol: 'missing_name'
