// A varied set of values for tests that apply operations or built-ins to
// every pair of them.
#pragma once

#include <dovi.h>

namespace zu_test {

// Values of every type, odd shapes included: self-containing containers, a
// table that is its own metatable, and objects whose methods (every
// operator, conversion and access method) decline, throw, or answer a
// fixed value of the wrong type. They are kept in a list on the collected
// heap, where the collector sees them; the standard input stream is left
// out, so that nothing waits for input.
zu_list_t *sample_values();

// The i-th value of a sample list.
inline zu_value_t *sample_at(zu_list_t *values, uint64_t i) {
    return static_cast<zu_value_t *>(values->items[i]);
}

}  // namespace zu_test
