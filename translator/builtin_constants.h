// The constants the runtime declares in the global scope before a program
// starts: the constant globals and the native built-ins.
#pragma once

#include <string>

namespace zt {

// True when [name] is one of them. The list is checked against a live
// state by the tests.
bool is_builtin_constant(const std::string &name);

// Every name, in ascending order; [count] receives how many.
const char *const *builtin_constant_names(size_t &count);

}  // namespace zt
