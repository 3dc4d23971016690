// Calling the functions of the library modules from the interface tests.
#pragma once

#include "fixture.h"

namespace zu_test {

// The library module [name] of the test process's state.
inline zu_value_t *module(const char *name) { return zu_library_module(state(), name); }

// The entry [name] of the module [mod] (a function or a constant).
inline zu_value_t *member(const char *mod, const char *name) {
    return zu_index(state(), module(mod), str(name));
}

// Calls [mod].[name] with [items] through the call protocol.
inline zu_value_t *call(const char *mod, const char *name,
                        std::initializer_list<zu_value_t *> items) {
    return zu_call(state(), member(mod, name), args(items));
}

}  // namespace zu_test
