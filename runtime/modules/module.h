// What the library modules share: building a module table from a table of
// functions, and the argument checks their functions make.
#pragma once

#include "builtins/args.h"

#include <stddef.h>

namespace zu_modules {

using zu_builtins::FIRST;
using zu_builtins::Position;
using zu_builtins::SECOND;
using zu_builtins::THIRD;

// One function of a module: its name inside the module, its minimum number
// of arguments and its entry point.
struct Function {
    const char *name;
    uint64_t argc;
    zu_native_fn entry;
};

// A new table value holding a built-in function value for each row of
// [functions], under the row's name. Each function is named
// "[module].<name>", the name the call protocol's messages show.
zu_value_t *make_module(zu_state_t *state, const char *module, const Function *functions,
                        size_t count);

// Sets the entry [name] of the module table [module] to [value].
void set_entry(zu_value_t *module, const char *name, zu_value_t *value);

// The argument at [position], checked to be a number (the built-ins' type
// message otherwise).
double number_arg(zu_state_t *state, uint64_t argc, zu_list_t *args, Position position);

// The argument at [position], checked to be a string.
const char *string_arg(zu_state_t *state, uint64_t argc, zu_list_t *args, Position position);

// The argument at [position], checked to be a number with an integral value
// of magnitude at most 2^53 (so every such integer is exact): "expected
// <ordinal> argument to be an integer, but got: <repr>" otherwise.
int64_t integer_arg(zu_state_t *state, uint64_t argc, zu_list_t *args, Position position);

// The C library's environment is not safe to change while another thread
// reads it: every reader and writer of it in the modules (os.getenv and
// os.setenv, local time, which reads TZ) takes turns under this lock, a
// leaf held only around the C library's own calls.
void lock_environment();
void unlock_environment();

}  // namespace zu_modules

// The makers of the library modules, one per file of this folder. Each
// returns a new module table; the registry calls each at most once per
// global scope.
zu_value_t *zu_module_math(zu_state_t *state);
zu_value_t *zu_module_random(zu_state_t *state);
zu_value_t *zu_module_time(zu_state_t *state);
zu_value_t *zu_module_os(zu_state_t *state);
zu_value_t *zu_module_json(zu_state_t *state);
zu_value_t *zu_module_text(zu_state_t *state);
