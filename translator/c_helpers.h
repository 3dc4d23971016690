// Small static C routines that translated code calls, written into a
// translation unit only when the program needs them.
#pragma once

#include <set>
#include <string>

namespace zt {

// In the order they are written out: every helper comes after the ones it
// calls.
enum class Helper {
    IterCall,      // for-in: call __end / __next
    UnpackPair,    // for-in with two variables
    TypeError,     // the "expected ... argument to be" message
    Find,          // @find
    Args,          // @args
    Exit,          // @exit
    Handle,        // payload of a thread, mutex or condition handle
    ThreadStart,   // @thread
    ThreadJoin,    // @join
    ThreadExit,    // @thread_exit
    MutexType,     // the mutex record
    MutexOf,       // a mutex argument
    MutexMine,     // held by the calling thread
    MutexTaken,    // mark a mutex as held
    MutexNew,      // @mutex
    Lock,          // @lock
    TryLock,       // @trylock
    Unlock,        // @unlock
    CondNew,       // @cond
    Wait,          // @wait
    Signal,        // @signal
    Broadcast,     // @broadcast
    Unpack,        // destructuring: the elements of a list or tuple
    LibraryModule, // import of a module the library supplies
    Super,         // super.name(...): the nearest ancestor's method
    Ancestors,     // the parent list of a class: every ancestor in order
    ExternCheck,   // extern functions: the argument count
    ExternType,    // extern functions: the message of a wrong argument type
    ExternNumber,  // extern functions: language values to C types...
    ExternInt,
    ExternBool,
    ExternString,
    ExternBytes,
    ExternPointer,
    ExternFromString,   // ...and C results to language values
    ExternFromPointer,
};

// The C text of the helpers in [wanted] and of those they need, in order.
std::string helper_text(std::set<Helper> wanted);

// Data tags of the handles the intrinsics make.
constexpr int tag_thread = 1001;
constexpr int tag_mutex = 1002;
constexpr int tag_cond = 1003;
constexpr int tag_pointer = 1004;  // a C pointer an extern function returned

}  // namespace zt
