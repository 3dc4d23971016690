// Every native built-in called with every combination of odd arguments (up
// to two, and a few thirds): each call returns a value or throws a
// message; afterwards no container is locked and the stacks are restored.
#include "fixture.h"
#include "samples.h"

#include <string.h>

#include <string>

namespace {

using namespace zu_test;

// Built-ins left out: their effects reach outside the test process
// (creating files, writing to standard output).
bool left_out(const char *name) {
    const char *names[] = {"print", "println", "fopen", "fputc", "fwrite", "fputs"};
    for (const char *n : names)
        if (strcmp(name, n) == 0) return true;
    return false;
}

void call_with(zu_state_t *s, zu_value_t *fn, std::initializer_list<zu_value_t *> values) {
    zu_list_t *list = args(values);
    thrown([&] { zu_call(s, fn, list->count == 0 ? nullptr : list); });
}

TEST(BuiltinMatrix, EveryBuiltinOnOddArgumentsEndsCleanly) {
    zu_state_t *s = state();
    zu_list_t *values = sample_values();
    zu_value_t *globals = zu_builtin_get_globals(s, 0, nullptr);
    zu_list_t *names = zu_table_keys(globals->table);
    uint64_t scopes = s->scopes->count, depth = s->max_depth;
    int tried = 0;
    for (uint64_t k = 0; k < names->count; k++) {
        auto *name = static_cast<const char *>(names->items[k]);
        auto *fn = static_cast<zu_value_t *>(zu_table_get(globals->table, name));
        if (fn->type != ZU_FUNCTION || !fn->is_builtin || left_out(name)) continue;
        tried++;
        call_with(s, fn, {});
        for (uint64_t i = 0; i < values->count; i++) {
            zu_value_t *a = sample_at(values, i);
            call_with(s, fn, {a});
            for (uint64_t j = 0; j < values->count; j++) {
                zu_value_t *b = sample_at(values, j);
                call_with(s, fn, {a, b});
                if (fn->argc >= 3)
                    for (uint64_t t = 0; t < values->count; t += 5) call_with(s, fn, {a, b, sample_at(values, t)});
            }
            s->max_depth = depth;  // set_rlimit may have changed it
        }
        ASSERT_EQ(s->scopes->count, scopes) << name;
        ASSERT_EQ(s->traps->count, 0u) << name;
        ASSERT_EQ(s->call_stack->count, 0u) << name;
        for (uint64_t j = 0; j < values->count; j++) {
            zu_value_t *v = sample_at(values, j);
            if (v->lock == nullptr) continue;
            ASSERT_EQ(zu_mutex_trylock(v->lock), 1) << name << " left a container locked";
            zu_mutex_unlock(v->lock);
        }
    }
    EXPECT_GT(tried, 40);
}

}  // namespace
