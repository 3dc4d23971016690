// What the value operations offer their neighbours inside the library: the
// text buffer and the number conversions shared with the built-ins.
#pragma once

#include "operations/buffer.h"
#include "operations/numeric.h"

namespace zu_ops {

// The repr form of [value] with a fresh seen list, as error messages quote
// offending values.
char *repr_of(zu_state_t *state, zu_value_t *value);

// The str form of [value] with a fresh seen list.
char *str_of(zu_state_t *state, zu_value_t *value);

}  // namespace zu_ops
