// The tables of helper texts behind helper_text: the intrinsics' own in
// c_helpers.cpp, and those of destructuring, imports, classes and extern
// functions in c_helpers_features.cpp.
#pragma once

#include "c_helpers.h"

#include <cstddef>
#include <vector>

namespace zt {

struct HelperText {
    Helper helper;
    std::vector<Helper> needs;  // helpers its text calls, written before it
    const char *text;
};

extern const HelperText feature_helpers[];
extern const size_t feature_helper_count;

}  // namespace zt
