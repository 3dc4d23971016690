// The state's pools of closed scopes and returned call records, and the
// steps of the call protocol that take from them and give back to them.
// Here, in line, so that the call protocol opens and closes a call within
// its own routine (see recycling.cpp for why the pools exist).
#pragma once

#include <dovi.h>

#include "memory/list.h"
#include "memory/locks.h"
#include "scopes/record.h"

namespace zu_pools {

using zu_scopes::Scope;

// The most records of one kind a state keeps: enough for the scopes and
// calls that a recursion opens and closes again, small enough that a
// state that once went deep does not hold much.
constexpr uint32_t kPoolRoom = 128;

// A bounded stack of records of one kind; its array grows by doubling up
// to kPoolRoom.
struct Pool {
    void **items;
    uint32_t count;
    uint32_t room;
};

// The array of one of the state's stacks as a push last found it, and how
// many items it holds. The array stays the same block of that room while
// the stack's pointer still matches and no list array was released since
// (see memory/list.h): a host may push, pop or resize the stack with the
// list routines, which may move it to another array or release this one.
// The pointer here also keeps the array from being collected, so its
// address can only come back through a release.
//
// A pop that empties the stack would leave it without an array (an empty
// list has none), and the next push would make a new one: a loop at the
// top level that calls a function does so on every iteration. The array is
// kept aside instead ([spare], of [spare_room] items, all null) for the
// next push onto the empty stack; no list holds it meanwhile, so no list
// routine can release it.
struct StackRoom {
    void **items;
    uint64_t room;
    uint64_t released;
    void **spare;
    uint64_t spare_room;
};

struct Reuse {
    zu_state_t *owner;
    StackRoom scopes;
    StackRoom calls;
    Pool frames;   // closed sticky scopes
    Pool blocks;   // closed ordinary scopes
    Pool records;  // returned call records
    // How many call records at the bottom of the call stack a thread clone
    // copied and still sees; a record popped from below this depth is one
    // of them. Trap unwinding pops records without lowering it, which only
    // keeps a record or two from reuse.
    uint64_t shared_calls;
};

// Makes the state's own pools (a copy of a state carries its origin's).
Reuse *make_reuse(zu_state_t *state);

// The state's own pools, made on first use.
inline Reuse *reuse_of(zu_state_t *state) {
    auto *reuse = static_cast<Reuse *>(state->reuse);
    if (__builtin_expect(reuse != nullptr && reuse->owner == state, 1)) return reuse;
    return make_reuse(state);
}

ZU_CALL_STEP void *take(Pool *pool) {
    if (pool->count == 0) return nullptr;
    void *item = pool->items[--pool->count];
    pool->items[pool->count] = nullptr;
    return item;
}

// Grows a full pool's array, unless the pool is at its largest.
bool grow(Pool *pool);

// Keeps [item] unless the pool is full.
ZU_CALL_STEP void keep(Pool *pool, void *item) {
    if (pool->count == pool->room && !grow(pool)) return;
    pool->items[pool->count++] = item;
}

// The fields of a scope that closes while one thread runs and is kept by
// close_frame or close_empty_scope, set again as init_scope left them:
// what they checked (no closing list, counted, nothing removed) needs no
// writing, nor does the mutex, which no one has locked while one thread
// has run since the start.
ZU_CALL_STEP void reset_kept_fields(Scope *record) {
    record->pub.barrier = 0;
    record->pub.symbols = &record->table;
    record->pub.defers = &record->defers;
    record->pub.lock = &record->mutex;
    record->defers = zu_list_t{};
}

// The rest of push_onto: an array other than the remembered one, or full.
void push_onto_slowly(zu_list_t *stack, StackRoom *known, void *item);

// Pushes [item] onto [stack], a stack of the state whose room [known]
// remembers; asks the collector for the room only when the array is not
// the one remembered, or is full. An empty stack takes the array set
// aside when it last emptied (a call at the top level empties the call
// stack on every return).
ZU_CALL_STEP void push_onto(zu_list_t *stack, StackRoom *known, void *item) {
    if (stack->items == known->items && stack->count < known->room &&
        known->released == zu_lists::released_arrays()) {
        stack->items[stack->count++] = item;
        return;
    }
    if (stack->items == nullptr && stack->count == 0 && known->spare != nullptr) {
        stack->items = known->spare;
        known->items = known->spare;
        known->room = known->spare_room;
        known->released = zu_lists::released_arrays();
        known->spare = nullptr;
        stack->items[stack->count++] = item;
        return;
    }
    push_onto_slowly(stack, known, item);
}

// Drops the top item of [stack]. Above the bottom item the array keeps its
// room (the general pop asks the collector for the array's size each time
// to decide whether to shrink it); the last item leaves the remembered
// array aside. The freed slot is cleared so that the collector no longer
// sees the item.
ZU_CALL_STEP void pop_from(zu_list_t *stack, StackRoom *known) {
    if (stack->count > 1) {
        stack->items[--stack->count] = nullptr;
        return;
    }
    if (stack->count == 1 && stack->items == known->items && known->room > 0 &&
        known->released == zu_lists::released_arrays()) {
        stack->items[0] = nullptr;
        known->spare = stack->items;
        known->spare_room = known->room;
        known->items = nullptr;
        known->room = 0;
        stack->items = nullptr;
        stack->count = 0;
        return;
    }
    zu_list_pop(stack);
}

// Pushes the call record of [function] called at [site]: a returned one
// when the pool has one.
ZU_CALL_STEP void push_record(zu_state_t *state, Reuse *reuse, zu_value_t *function,
                                               const char *site) {
    auto *record = static_cast<zu_list_t *>(take(&reuse->records));
    if (record == nullptr) record = zu_list_make_n(2);
    record->items[0] = function;
    record->items[1] = const_cast<char *>(site);
    push_onto(state->call_stack, &reuse->calls, record);
}

// Pops the innermost call record (the stack holds one) and keeps it, unless
// a thread clone's copy of the stack still holds it or a host changed it:
// only a record as push_record made it (two items in its own block) is
// reused.
ZU_CALL_STEP void pop_record(zu_state_t *state, Reuse *reuse) {
    zu_list_t *stack = state->call_stack;
    auto *record = static_cast<zu_list_t *>(stack->items[stack->count - 1]);
    pop_from(stack, &reuse->calls);
    if (stack->count < reuse->shared_calls) {
        reuse->shared_calls = stack->count;
        return;
    }
    if (record->count != 2 || record->items != reinterpret_cast<void **>(record + 1)) return;
    record->items[0] = nullptr;
    record->items[1] = nullptr;
    keep(&reuse->records, record);
}

// The steps of _zu_old_scope for a scope without deferred actions while
// one thread runs (uncount_locked, the pop, recycle_scope), fused for the
// one shape every call of translated code leaves; any other scope takes
// them one by one.
ZU_CALL_STEP bool close_frame(zu_state_t *state, Reuse *reuse, zu_scope_t *scope) {
    if (zu_locks::shared() || zu_scopes::innermost(state) != scope || scope->closing != nullptr ||
        scope->defers->count != 0)
        return false;
    Scope *record = zu_scopes::record_of(scope);
    if (record->pinned || record->shared || !record->counted) return false;
    if (reuse->frames.count == kPoolRoom || !zu_scopes::keep_call_layout(record, true)) return false;
    pop_from(state->scopes, &reuse->scopes);
    reset_kept_fields(record);
    keep(&reuse->frames, record);
    return true;
}

}  // namespace zu_pools

namespace zu_scopes {

// A call of [function] that captures nothing, on a stack that holds a
// global scope: pushes its call record and its call scope holding `it` and
// [arguments] (push_call_record, push_call_scope, add_call_names) using the
// state's pools [reuse], and returns the scope. A kept frame is refilled
// in line.
ZU_CALL_STEP zu_scope_t *enter_call(zu_state_t *state, zu_pools::Reuse *reuse, zu_value_t *function,
                                                     const char *site, zu_value_t *arguments) {
    zu_pools::push_record(state, reuse, function, site);
    auto *record = static_cast<Scope *>(zu_pools::take(&reuse->frames));
    zu_scope_t *scope = record != nullptr ? &record->pub : make_scope(0, 1);
    zu_pools::push_onto(state->scopes, &reuse->scopes, scope);
    if (record == nullptr || !refill_kept_call(record, function, arguments)) add_call_names(scope, function, arguments);
    return scope;
}

// Closes the call scope [scope] as close_call_scope does and then pops the
// call record; false, with nothing done, when close_call_scope would not.
// [reuse] is what enter_call was given: a state's pools, once made, stay.
ZU_CALL_STEP bool leave_call(zu_state_t *state, zu_pools::Reuse *reuse, zu_scope_t *scope) {
    if (!zu_pools::close_frame(state, reuse, scope)) return false;
    if (state->call_stack->count != 0) zu_pools::pop_record(state, reuse);
    return true;
}

}  // namespace zu_scopes
