// Calls without a call scope for the library functions whose native fast
// paths read nothing of it.
//
// The call protocol gives every function that is no built-in a call scope
// holding `it`, `arguments` and the captured variables. A fast path that
// calls no user code never reads that scope (its guards look up globals by
// names that are neither `it` nor `arguments`, and the library functions
// capture nothing), so making it is pure cost on the calls that a program
// makes per line or per field. The calls of the bodies registered here skip
// it; when the guards send such a call to the body written in the language,
// the scope is opened first, exactly as the call protocol would have.
#include "dispatch/dispatch.h"
#include "library/native.h"

#include <atomic>
#include <stdint.h>

namespace {

// The registered bodies, an open-addressed set keyed by the body's address;
// filled while the library is installed, read by every call.
constexpr uint64_t kSlots = 128;
std::atomic<zu_native_fn> g_bodies[kSlots];


uint64_t slot_of(zu_native_fn body) {
    auto bits = reinterpret_cast<uintptr_t>(body);
    return static_cast<uint64_t>((bits >> 4) ^ (bits >> 11)) & (kSlots - 1);
}

bool registered(zu_native_fn body) {
    for (uint64_t i = slot_of(body), n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), n++) {
        zu_native_fn held = g_bodies[i].load(std::memory_order_relaxed);
        if (held == body) return true;
        if (held == nullptr) return false;
    }
    return false;
}

// The function of the running call: the one in the innermost call record.
zu_value_t *running_function(zu_state_t *state) {
    zu_list_t *stack = state->call_stack;
    if (stack == nullptr || stack->count == 0) return nullptr;
    auto *record = static_cast<zu_list_t *>(stack->items[stack->count - 1]);
    return static_cast<zu_value_t *>(record->items[0]);
}

}  // namespace

namespace zu_fast {

void register_unscoped(zu_native_fn body) {
    if (body == nullptr || registered(body)) return;
    zu_last_scoped_body.store(nullptr, std::memory_order_relaxed);
    for (uint64_t i = slot_of(body), n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), n++) {
        zu_native_fn empty = nullptr;
        if (g_bodies[i].compare_exchange_strong(empty, body, std::memory_order_relaxed) || empty == body) return;
    }
}

zu_value_t *run_language(zu_state_t *state, zu_native_fn body, uint64_t argc, zu_list_t *args) {
    zu_value_t *function = running_function(state);
    if (function == nullptr || !zu_fast_unscoped(function)) return body(state, argc, args);
    zu_dispatch::declare_call_scope(state, function, args);
    zu_value_t *result = body(state, argc, args);
    zu_old_scope(state);
    return result;
}

}  // namespace zu_fast

extern "C" {
std::atomic<zu_native_fn> zu_last_scoped_body{nullptr};
}

extern "C" int zu_fast_unscoped_lookup(const zu_value_t *function) {
    zu_native_fn body = function->body;
    if (registered(body)) return 1;
    zu_last_scoped_body.store(body, std::memory_order_relaxed);
    return 0;
}
