/* A second state in one process leaves the first one's tables intact: the
** hash seed is set once per process. The pause makes the clock (the seed's
** source) move on between the two set-ups. */
#include <dovi.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
    zu_state_t *first, *second;
    zu_state_init(&first);
    zu_decl(first, "kept_across_states", zu_make_number(first, 42));
    uint32_t seed = ZU_HASH_SEED;
    sleep(1);
    zu_state_init(&second);
    printf("seed unchanged: %s\n", seed == ZU_HASH_SEED ? "yes" : "no");
    printf("first state still finds: %g\n", zu_get(first, "kept_across_states")->number);
    printf("second state has its own globals: %s\n",
           zu_find(second, "kept_across_states") == NULL ? "yes" : "no");
    /* One name, a global in each state: reads alternate between the states
    ** and each finds its own. */
    zu_decl(second, "in_both", zu_make_number(second, 2));
    zu_decl(first, "in_both", zu_make_number(first, 1));
    for (int i = 0; i < 2; i++)
        printf("each finds its own: %g %g\n", zu_get(first, "in_both")->number,
               zu_get(second, "in_both")->number);
    return 0;
}

// What a run prints and its exit status:
// expect: seed unchanged: yes
// expect: first state still finds: 42
// expect: second state has its own globals: yes
// expect: each finds its own: 1 2
// expect: each finds its own: 1 2
