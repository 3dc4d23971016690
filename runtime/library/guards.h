// The checks that decide whether a native fast path of a library function
// may run in place of the function's body written in the language.
//
// A fast path must give exactly what the language body gives: the same
// result values, the same thrown messages, the same changes to arguments,
// and no user code skipped. The body can only be steered off its course by
// user code it would call, so a fast path runs only when none could be
// called: no "__" pseudomethod is registered for the types the body
// touches (operators, len, subscripts, equality, str and repr, iteration
// all ask for one), no pseudomethod that the body calls by name (directly
// or through the library functions it calls) was registered, replaced or
// removed by the program, every global the body calls by name (also in
// the functions it calls) resolves from here to the library's own
// function, the call stack has room for the body's deepest nested call,
// and no traceback is kept (debug states name the frames of nested calls
// in their reports).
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

// The pseudomethods that library bodies with fast paths call by name, one
// bit each. Found by reading every body written in the language (and the
// library functions, class calls and methods it reaches) for each read of
// a member by a constant name on a value of a built-in type, as `x.name`,
// `x.name(...)` or `x["name"]`: a subscript by a string asks the value's
// metatable first and then the pseudomethod "type.name". Reads that a
// metatable always answers (the class value's t, mt and super, an
// OrderedTable's own methods, which the fast paths check) are left out;
// reads by a key that is not a constant (formatd's t[k], table_values'
// t[k]) are made by the fast paths themselves through the same lookup.
enum method_key : uint32_t {
    // The class call's mt["constructor"] on the new instance's metatable,
    // a plain table.
    key_table_constructor,
    // The ListIterator constructor's and methods' this.l, this.i, this.z.
    key_table_l,
    key_table_i,
    key_table_z,
    // OrderedTable's keys.push, values.push, tempstack.push and
    // this.__data__.push.
    key_list_push,
    // OrderedTable's stringify: k.replace(...).replace(...).
    key_string_replace,
    key_count
};
constexpr uint64_t key_bit(method_key k) { return uint64_t{1} << k; }
// Every for-in loop over a built-in value calls the ListIterator class.
constexpr uint64_t kIterationKeys =
    key_bit(key_table_constructor) | key_bit(key_table_l) | key_bit(key_table_i) | key_bit(key_table_z);

// A global that a body calls by name, with the body of the function the
// library binds to it: a fixed one, or one recorded when the library was
// installed (for library functions without a fast path of their own).
struct binding {
    const char *name;
    zu_native_fn body;
    const std::atomic<zu_native_fn> *recorded = nullptr;
    // The name's symbol in the scopes, found at the first check and kept
    // (symbols live as long as the process), so that later checks skip
    // looking the text up.
    mutable std::atomic<void *> symbol{nullptr};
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

// Whether no pseudomethod whose name begins with "__" was ever stored for
// any type in [mask].
bool types_plain(uint32_t mask);

// Whether none of the pseudomethods in [keys] (bits of method_key) was
// ever registered, replaced or removed by the program.
bool keys_plain(uint64_t keys);

// Whether each name resolves, from the innermost scope, to a function with
// the given body and no bound receiver.
bool bound(zu_state_t *state, const binding *rows, int count);

// Whether [depth] further nested calls fit under the recursion limit.
bool room(zu_state_t *state, uint64_t depth);

// All five checks together.
bool allowed(zu_state_t *state, uint32_t mask, uint64_t keys, const binding *rows, int count, uint64_t depth);

}  // namespace zu_fast

extern "C" {

// Switches every fast path off (0) or on again (nonzero); for the tests
// that run each fast path against the language body.
ZU_API void zu_fast_paths_enable(int on);

// Records that the program stored or removed the pseudomethod [key]: the
// fast paths whose bodies call it stop being taken (a bit per method_key;
// other keys no body calls by name).
void zu_fast_note_pseudomethod(const char *key);

// How many times the fast path of the library function [name] ran the
// body written in the language instead (for the tests that check a fast
// path is taken); 0 for a name without a fast path.
ZU_API uint64_t zu_fast_path_fallbacks(const char *name);

// Installs the fast paths into the library functions registered so far;
// called by the library's registration before the pseudomethods copy them.
void zu_install_fast_paths(zu_state_t *state);
}
