// Small static C routines that translated code calls, written into a
// translation unit only when the program needs them.
#pragma once

#include <set>
#include <string>

namespace zt {

// What must live in the translated program itself (the run-time logic of
// the intrinsics and of extern calls is in the library, zu_intrinsic_* and
// zu_extern_*). Within each table a helper is written after the ones it
// needs.
enum class Helper {
    IterCall,      // for-in: call __end / __next
    UnpackPair,    // for-in with two variables
    Args,          // the command line, for @args
    Unpack,        // destructuring: the elements of a list or tuple
    LibraryModule, // import of a module the library supplies
    Super,         // super.name(...): the nearest ancestor's method
    Ancestors,     // the parent list of a class: every ancestor in order
};

// The C text of the helpers in [wanted] and of those they need, in order.
std::string helper_text(const std::set<Helper> &wanted);

}  // namespace zt
