// Reuse of closed scope records and returned call records.
//
// Every call opens a frame scope and pushes a call record, and every loop
// iteration opens a block scope; made anew each time, they were most of
// what a program allocated. A state keeps the ones it closed for its next
// scopes and calls, in small pools hung off the state (where the collector
// sees them). A scope is kept only when nothing else can reach it after it
// closed: a reference holds its scope (pinned), a thread clone shares the
// scopes and call records of its parent's stack, and a global scope stays
// reachable through the state's other users. Each state has pools of its
// own, made on first use; a copy of a state (a thread clone, the private
// state of a finaliser) carries its origin's pointer, so a pool belongs to
// the state it names as its owner.
//
// The pools also remember the room of the state's two stacks (its scopes
// and its call records), which rise and fall by one on every call: a push
// then stores into the array without asking the collector for its size.
#include "scopes/recycling.h"

#include "memory/gc.h"
#include "memory/list.h"
#include "memory/table.h"
#include "scopes/record.h"
#include "memory/locks.h"

#include <stdlib.h>
#include <string.h>

namespace {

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

// The state's own pools; null when it has none yet and [make] is false.
Reuse *reuse_of(zu_state_t *state, bool make) {
    auto *reuse = static_cast<Reuse *>(state->reuse);
    if (reuse != nullptr && reuse->owner == state) return reuse;
    if (!make) return nullptr;
    reuse = static_cast<Reuse *>(zu_malloc(sizeof(Reuse)));
    reuse->owner = state;
    state->reuse = reuse;
    return reuse;
}

inline void *take(Pool *pool) {
    if (pool->count == 0) return nullptr;
    void *item = pool->items[--pool->count];
    pool->items[pool->count] = nullptr;
    return item;
}

// Grows a full pool's array, unless the pool is at its largest.
[[gnu::noinline]] bool grow(Pool *pool) {
    if (pool->room == kPoolRoom) return false;
    uint32_t room = pool->room == 0 ? 8 : pool->room * 2;
    auto *items = static_cast<void **>(zu_malloc(room * sizeof(void *)));
    if (pool->count > 0) memcpy(items, pool->items, pool->count * sizeof(void *));
    pool->items = items;
    pool->room = room;
    return true;
}

// Keeps [item] unless the pool is full.
inline void keep(Pool *pool, void *item) {
    if (pool->count == pool->room && !grow(pool)) return;
    pool->items[pool->count++] = item;
}

// Sets again the fields of a closed scope's record that closing or a
// deferred action may have changed, as init_scope left them.
void reset_fields(Scope *record) {
    static const pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    record->mutex = fresh;
    record->pub.barrier = 0;
    record->pub.closing = nullptr;
    record->pub.symbols = &record->table;
    record->pub.defers = &record->defers;
    record->pub.lock = &record->mutex;
    record->counted = 1;
    record->removed = 0;
    record->defers = zu_list_t{};
}

// reset_fields for a scope that closes while one thread runs and is kept
// by close_frame or close_empty_scope: what they checked (no closing list,
// counted, nothing removed) needs no writing, nor does the mutex, which no
// one has locked while one thread has run since the start.
inline void reset_kept_fields(Scope *record) {
    record->pub.barrier = 0;
    record->pub.symbols = &record->table;
    record->pub.defers = &record->defers;
    record->pub.lock = &record->mutex;
    record->defers = zu_list_t{};
}

// Leaves a closed scope's block as init_scope leaves a new one, writing
// only what the scope used: every slot and inline cell a store touched is
// zeroed, and the fields that closing or a deferred action may have
// changed are set again. The whole block is larger than what a scope
// mostly uses. A call scope keeps the slots of its two call names instead
// when it can (zu_scopes::keep_call_layout).
void reset_block(Scope *record) {
    if (zu_scopes::keep_call_layout(record, false)) {
        reset_fields(record);
        return;
    }
    zu_table_entry_t *slots = zu_scopes::inline_slots(record);
    bool moved = record->table.entries != slots;
    // A slot that never held a name is still all zero: only the others are
    // cleared (a whole-array clear costs more than the few slots a frame
    // uses).
    if (moved || record->table.count != 0 || slots[record->slots_room].deleted != 0) {
        for (uint8_t i = 0; i < record->slots_room; i++)
            if (slots[i].name != nullptr) zu_scopes::clear_slot(&slots[i]);
    }
    // The hidden slot after them counts the table's deleted slots.
    slots[record->slots_room].deleted = 0;
    if (moved) {
        zu_table_init_inline(&record->table, slots, record->slots_room);
    } else {
        record->table.count = 0;
    }
    for (uint8_t i = 0; i < record->cells_used; i++) zu_scopes::clear_cell(zu_scopes::pooled_cell(record, i));
    record->call_layout = 0;
    record->cells_used = 0;
    reset_fields(record);
}

// Pushes [item] onto [stack], a stack of the state whose room [known]
// remembers; asks the collector for the room only when the array is not
// the one remembered, or is full.
void push_onto_slowly(zu_list_t *stack, StackRoom *known, void *item);

inline void push_onto(zu_list_t *stack, StackRoom *known, void *item) {
    if (stack->items == known->items && stack->count < known->room &&
        known->released == zu_lists::released_arrays()) {
        stack->items[stack->count++] = item;
        return;
    }
    push_onto_slowly(stack, known, item);
}

// The rest of push_onto: an array other than the remembered one, or full.
[[gnu::noinline]] void push_onto_slowly(zu_list_t *stack, StackRoom *known, void *item) {
    if (stack->items == nullptr && stack->count == 0 && known->spare != nullptr) {
        stack->items = known->spare;
        known->items = known->spare;
        known->room = known->spare_room;
        known->released = zu_lists::released_arrays();
        known->spare = nullptr;
        stack->items[stack->count++] = item;
        return;
    }
    zu_list_push(stack, item);
    known->items = stack->items;
    known->room = zu_lists::capacity(stack);
    known->released = zu_lists::released_arrays();
}

// Drops the top item of [stack]. Above the bottom item the array keeps its
// room (the general pop asks the collector for the array's size each time
// to decide whether to shrink it); the last item leaves the remembered
// array aside. The freed slot is cleared so that the collector no longer
// sees the item.
[[gnu::always_inline]] inline void pop_from(zu_list_t *stack, StackRoom *known) {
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
[[gnu::always_inline]] inline void push_record(zu_state_t *state, Reuse *reuse, zu_value_t *function, const char *site) {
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
[[gnu::always_inline]] inline void pop_record(zu_state_t *state, Reuse *reuse) {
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
[[gnu::always_inline]] inline bool close_frame(zu_state_t *state, Reuse *reuse, zu_scope_t *scope) {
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

}  // namespace

namespace zu_scopes {

// A scope that holds no name leaves nothing to take out of the shadow
// counts nor to clear: only its fields are set again. The checks are
// those of uncount_locked, pop_scope_record and recycle_scope for such a
// scope. RIRERED_NO_FAST_PATHS leaves every scope to those steps, for
// comparing the two ways (read at load; false before, which only takes
// the steps).
const bool g_close_empty_directly = getenv("RIRERED_NO_FAST_PATHS") == nullptr;

bool close_empty_scope(zu_state_t *state, zu_scope_t *scope) {
    Scope *record = record_of(scope);
    if (!g_close_empty_directly || zu_locks::shared() || innermost(state) != scope || scope->closing != nullptr || scope->defers->count != 0)
        return false;
    if (record->global || record->shared || record->pinned || !record->counted || record->removed ||
        record->call_layout != 0 || record->cells_used != 0 || record->table.count != 0 ||
        record->table.entries != inline_slots(record) || inline_slots(record)[record->slots_room].deleted != 0)
        return false;
    Reuse *reuse = reuse_of(state, true);
    Pool *pool = scope->sticky ? &reuse->frames : &reuse->blocks;
    if (pool->count == kPoolRoom) return false;
    pop_from(state->scopes, &reuse->scopes);
    reset_kept_fields(record);
    keep(pool, record);
    return true;
}

// The block is emptied when it is kept, so that a pooled block holds no
// values of the program and the collector can free them.
void recycle_scope(zu_state_t *state, zu_scope_t *scope) {
    Scope *record = record_of(scope);
    if (record->global || record->shared || record->pinned) return;
    Reuse *reuse = reuse_of(state, true);
    Pool *pool = scope->sticky ? &reuse->frames : &reuse->blocks;
    if (pool->count == kPoolRoom) return;
    reset_block(record);
    keep(pool, record);
}

void push_new_scope(zu_state_t *state, int sticky) {
    Reuse *reuse = reuse_of(state, true);
    auto *record = static_cast<Scope *>(take(sticky ? &reuse->frames : &reuse->blocks));
    if (record != nullptr && record->call_layout == kKeptLayout) drop_call_layout(record);
    zu_scope_t *scope = record != nullptr ? &record->pub : make_scope(0, sticky);
    push_onto(state->scopes, &reuse->scopes, scope);
}

zu_scope_t *push_call_scope(zu_state_t *state) {
    Reuse *reuse = reuse_of(state, true);
    auto *record = static_cast<Scope *>(take(&reuse->frames));
    zu_scope_t *scope = record != nullptr ? &record->pub : make_scope(0, 1);
    push_onto(state->scopes, &reuse->scopes, scope);
    return scope;
}

bool close_call_scope(zu_state_t *state, zu_scope_t *scope) { return close_frame(state, reuse_of(state, true), scope); }

void push_scope_record(zu_state_t *state, zu_scope_t *scope) {
    push_onto(state->scopes, &reuse_of(state, true)->scopes, scope);
}

void pop_scope_record(zu_state_t *state) { pop_from(state->scopes, &reuse_of(state, true)->scopes); }

void pin_scope(zu_scope_t *scope) {
    Scope *record = record_of(scope);
    // A shared scope is never reused anyway, and another thread may be
    // closing it.
    if (!record->shared && !record->pinned) record->pinned = 1;
}

void push_call_record(zu_state_t *state, zu_value_t *function, const char *site) {
    push_record(state, reuse_of(state, true), function, site);
}

void pop_call_record(zu_state_t *state) {
    if (state->call_stack->count == 0) return;
    pop_record(state, reuse_of(state, true));
}

// push_call_record, push_call_scope and add_call_names in turn, with the
// state's pools found once; a kept frame is refilled in line.
zu_scope_t *enter_call(zu_state_t *state, zu_value_t *function, const char *site, zu_value_t *arguments) {
    Reuse *reuse = reuse_of(state, true);
    push_record(state, reuse, function, site);
    auto *record = static_cast<Scope *>(take(&reuse->frames));
    zu_scope_t *scope = record != nullptr ? &record->pub : make_scope(0, 1);
    push_onto(state->scopes, &reuse->scopes, scope);
    if (record == nullptr || !refill_kept_call(record, function, arguments)) add_call_names(scope, function, arguments);
    return scope;
}

// close_call_scope, then pop_call_record.
bool leave_call(zu_state_t *state, zu_scope_t *scope) {
    Reuse *reuse = reuse_of(state, true);
    if (!close_frame(state, reuse, scope)) return false;
    if (state->call_stack->count != 0) pop_record(state, reuse);
    return true;
}

void share_call_records(zu_state_t *state) { reuse_of(state, true)->shared_calls = state->call_stack->count; }

}  // namespace zu_scopes
