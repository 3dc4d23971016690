// The checks that decide whether a native fast path of a library function
// may run in place of the function's body written in the language.
//
// A fast path must give exactly what the language body gives: the same
// result values, the same thrown messages, the same changes to arguments,
// and no user code skipped. The body can only be steered off its course by
// user code it would call, so a fast path runs only when none could be
// called: no user pseudomethod is registered for the types the body
// touches, every global the body calls by name (also in the functions it
// calls) resolves from here to the library's own function, the call stack
// has room for the body's deepest nested call, and no traceback is kept
// (debug states name the frames of nested calls in their reports).
#pragma once

#include <dovi.h>

#include <atomic>
#include <stdint.h>

namespace zu_fast {

// Type masks for types_plain: one bit per type code.
constexpr uint32_t bit(uint32_t type) { return 1u << type; }
constexpr uint32_t kStrings = bit(ZU_STRING);
constexpr uint32_t kNumbers = bit(ZU_NUMBER);
constexpr uint32_t kLists = bit(ZU_LIST);
constexpr uint32_t kTables = bit(ZU_TABLE);
constexpr uint32_t kTuples = bit(ZU_TUPLE);
constexpr uint32_t kBytes = bit(ZU_BYTES);
constexpr uint32_t kBooleans = bit(ZU_BOOLEAN);
constexpr uint32_t kNil = bit(ZU_NIL);
constexpr uint32_t kFunctions = bit(ZU_FUNCTION);
// The types every library body meets: its own values (numbers for counters
// and lengths, strings for type names and messages, booleans for tests,
// nil, lists for arguments and results, tuples of type names that checks
// test membership in, functions), the ListIterator objects of its loops
// (tables), besides those of its arguments.
constexpr uint32_t kCommon = kStrings | kNumbers | kBooleans | kNil | kLists | kTuples | kTables | kFunctions;

// A global that a body calls by name, with the body of the function the
// library binds to it: a fixed one, or one recorded when the library was
// installed (for library functions without a fast path of their own).
struct binding {
    const char *name;
    zu_native_fn body;
    const std::atomic<zu_native_fn> *recorded = nullptr;
};

// The recorded bodies of library functions that have no fast path.
extern std::atomic<zu_native_fn> g_map_body;
extern std::atomic<zu_native_fn> g_cmp_body;
extern std::atomic<zu_native_fn> g_zip_body;
extern std::atomic<zu_native_fn> g_reduce_body;
extern std::atomic<zu_native_fn> g_min_body;
extern std::atomic<zu_native_fn> g_ordered_type_body;

// Whether fast paths may run at all: not switched off (for the differential
// tests) and no traceback kept.
bool enabled();

// Whether no pseudomethod other than the library's own was ever registered
// or removed for any type in [mask], and no "__" method for them either.
bool types_plain(uint32_t mask);

// Whether each name resolves, from the innermost scope, to a function with
// the given body and no bound receiver.
bool bound(zu_state_t *state, const binding *rows, int count);

// Whether [depth] further nested calls fit under the recursion limit.
bool room(zu_state_t *state, uint64_t depth);

// All four checks together.
bool allowed(zu_state_t *state, uint32_t mask, const binding *rows, int count, uint64_t depth);

}  // namespace zu_fast

extern "C" {

// Switches every fast path off (0) or on again (nonzero); for the tests
// that run each fast path against the language body.
ZU_API void zu_fast_paths_enable(int on);

// Installs the fast paths into the library functions registered so far;
// called by the library's registration before the pseudomethods copy them.
void zu_install_fast_paths(zu_state_t *state);
}
