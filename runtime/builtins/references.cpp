// References: deref and ref_set.
#include "memory/gc.h"

#include "builtins/args.h"

using namespace zu_builtins;

extern "C" {

// Only reference values pass, although zu_deref also serves tables with a
// __deref method.
ZU_API zu_value_t *zu_builtin_deref(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *ref = expect(state, arg(state, argc, args, 0), ZU_REFERENCE, FIRST);
    return zu_deref(state, ref);
}

// Yields the value the variable held before the assignment.
ZU_API zu_value_t *zu_builtin_ref_set(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *ref = expect(state, arg(state, argc, args, 0), ZU_REFERENCE, FIRST);
    return zu_set_ref(state, 0, ref, arg(state, argc, args, 1));
}

}
