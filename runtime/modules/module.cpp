// Module tables and the argument checks of the library modules.
#include "memory/gc.h"

#include "modules/module.h"

#include <math.h>
#include <string.h>

namespace zu_modules {

namespace {

// "[module].[name]" in a new text on the collected heap.
const char *qualified_name(const char *module, const char *name) {
    size_t a = strlen(module), b = strlen(name);
    auto *text = static_cast<char *>(zu_malloc_atomic(a + 1 + b + 1));
    memcpy(text, module, a);
    text[a] = '.';
    memcpy(text + a + 1, name, b + 1);
    return text;
}

}  // namespace

zu_value_t *make_module(zu_state_t *state, const char *module, const Function *functions,
                        size_t count) {
    zu_value_t *table = zu_make_table(state, nullptr);
    for (size_t i = 0; i < count; i++) {
        const Function &row = functions[i];
        zu_value_t *fn = zu_make_builtin_function(state, qualified_name(module, row.name),
                                                  row.argc, row.entry);
        set_entry(table, row.name, fn);
    }
    return table;
}

void set_entry(zu_value_t *module, const char *name, zu_value_t *value) {
    zu_mutex_lock(module->lock);
    zu_table_set(module->table, name, value);
    zu_mutex_unlock(module->lock);
}

double number_arg(zu_state_t *state, uint64_t argc, zu_list_t *args, Position position) {
    zu_value_t *v = zu_builtins::arg(state, argc, args, position);
    return zu_builtins::expect(state, v, ZU_NUMBER, position)->number;
}

const char *string_arg(zu_state_t *state, uint64_t argc, zu_list_t *args, Position position) {
    zu_value_t *v = zu_builtins::arg(state, argc, args, position);
    return zu_builtins::expect(state, v, ZU_STRING, position)->string;
}

// 2^53 bounds the integers a number holds exactly; beyond it neighbouring
// integers share a value and arithmetic on them is no longer exact.
int64_t integer_arg(zu_state_t *state, uint64_t argc, zu_list_t *args, Position position) {
    zu_value_t *v = zu_builtins::arg(state, argc, args, position);
    double x = zu_builtins::expect(state, v, ZU_NUMBER, position)->number;
    if (!(fabs(x) <= 9007199254740992.0) || x != trunc(x)) {
        zu_throw_format(state, "expected %s argument to be an integer, but got: %s",
                        zu_builtins::ordinal(position), zu_ops::repr_of(state, v));
    }
    return static_cast<int64_t>(x);
}

}  // namespace zu_modules
