// Built-in iteration without a ListIterator object (see loops.cpp).
#pragma once

#include "library/guards.h"

#include <dovi.h>

namespace zu_fast {

// Whether built-in iteration from here would run only the library's own
// ListIterator: the class unmodified, the globals it calls unshadowed, and
// no pseudomethod registered that its reads by name would find.
// Library bodies that loop over built-in values need this for a fast path.
bool iteration_plain(zu_state_t *state);

// The part of iteration_plain that is not about names: the class is the
// library's own, unmodified. A caller that checks the class's globals
// (kIterationGlobals) and the iteration keys with its own checks needs
// only this.
bool iterator_class_plain(zu_state_t *state);

// The globals the ListIterator class call and its constructor call by
// name.
extern const binding kIterationGlobals[];
constexpr int kIterationGlobalCount = 4;

// The ListIterator object over [value] (a string, list, tuple, bytes or
// plain table) that the class call would make, built directly when the
// call could run nothing but the library's own class; else null.
zu_value_t *make_list_iterator(zu_state_t *state, zu_value_t *value);

// Records the bodies of the library's ListIterator class [cls].
void record_list_iterator(zu_state_t *state, zu_value_t *cls);

}  // namespace zu_fast
