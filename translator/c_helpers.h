// Small static C routines that translated code calls, written into a
// translation unit only when the program needs them.
#pragma once

#include <set>
#include <string>

namespace zt {

// In the order they are written out. The run-time logic of the intrinsics
// is in the library (zu_intrinsic_*); these are only what must live in the
// program itself.
enum class Helper {
    IterCall,      // for-in: call __end / __next
    UnpackPair,    // for-in with two variables
    Args,          // the command line, for @args
};

// The C text of the helpers in [wanted], in order.
std::string helper_text(const std::set<Helper> &wanted);

}  // namespace zt
