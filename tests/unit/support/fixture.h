// Shared support of the interface tests: one runtime state per test
// process, a way to run code under a trap and read what it threw, and
// short constructors for values.
#pragma once

#include <dovi.h>

#include <functional>
#include <gtest/gtest.h>

namespace zu_test {

// The process's state, made on first use. A process makes one state.
zu_state_t *state();

// Runs [body] under a trap. Returns the str form of the thrown value, or
// nullptr when [body] returned normally. [body] must call only C routines:
// a throw leaves its frames by longjmp.
const char *thrown(const std::function<void()> &body);

zu_value_t *num(double x);
zu_value_t *str(const char *text);
// A list value of the given elements.
zu_value_t *list(std::initializer_list<zu_value_t *> items);
// A tuple value of the given elements.
zu_value_t *tuple(std::initializer_list<zu_value_t *> items);
// An argument list of the given values.
zu_list_t *args(std::initializer_list<zu_value_t *> items);
// The repr form of a value.
const char *repr(zu_value_t *value);
// The str form of a value.
const char *text(zu_value_t *value);

}  // namespace zu_test
