// Method calls whose argument list has a spare first slot (obj.m(...) in
// translated code): the receiver of a method bound for the call goes into
// that slot, so the call protocol need not copy the list to put it in
// front.
#include "dispatch/dispatch.h"

#include <string.h>

namespace {

// Any other callee gets the arguments without the spare slot, as zu_call
// would have got them (none at all when there are none). Out of line, so
// that the call of a marked copy saves no registers.
__attribute__((noinline)) zu_value_t *call_without_spare(zu_state_t *state, zu_value_t *function, zu_list_t *args,
                                                         uint64_t count, const char *site) {
    if (count <= 1) return _zu_call(state, function, nullptr, site);
    memmove(args->items, args->items + 1, (count - 1) * sizeof(void *));
    args->items[count - 1] = nullptr;
    args->count = count - 1;
    return _zu_call(state, function, args, site);
}

}  // namespace

extern "C" {

// Only a bound copy that zu_member_for_call made for this call carries the
// mark: no other code holds it, so the mark cannot be seen by another call.
// The mark is spent here either way.
ZU_API zu_value_t *zu_call_spare(zu_state_t *state, zu_value_t *function, zu_list_t *args,
                                 const char *site) {
    uint64_t count = args != nullptr ? args->count : 0;
    bool marked = function->type == ZU_FUNCTION && function->text_size == zu_dispatch::kBoundForSpare;
    if (marked) function->text_size = 0;
    if (marked && count > 0 && function->receiver != nullptr) {
        function->text_size = zu_dispatch::kReceiverInList;
        args->items[0] = function->receiver;
        return _zu_call(state, function, args, site);
    }
    return call_without_spare(state, function, args, count, site);
}

}  // extern "C"
