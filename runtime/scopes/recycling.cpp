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
#include "scopes/recycling.h"

#include "memory/gc.h"
#include "scopes/record.h"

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

struct Reuse {
    zu_state_t *owner;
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

void *take(Pool *pool) {
    if (pool->count == 0) return nullptr;
    void *item = pool->items[--pool->count];
    pool->items[pool->count] = nullptr;
    return item;
}

// Keeps [item] unless the pool is full.
void keep(Pool *pool, void *item) {
    if (pool->count == pool->room) {
        if (pool->room == kPoolRoom) return;
        uint32_t room = pool->room == 0 ? 8 : pool->room * 2;
        auto *items = static_cast<void **>(zu_malloc(room * sizeof(void *)));
        if (pool->count > 0) memcpy(items, pool->items, pool->count * sizeof(void *));
        pool->items = items;
        pool->room = room;
    }
    pool->items[pool->count++] = item;
}

// Leaves a closed scope's block as the collector hands out a new one:
// every slot and inline cell a store touched is zeroed, and every field
// that init_scope does not set. Only those few words are written: the whole
// block is larger than what a scope mostly uses.
void clear_block(Scope *record) {
    zu_table_entry_t *slots = zu_scopes::inline_slots(record);
    for (uint8_t i = 0; i < record->slots_room; i++) {
        if (slots[i].name != nullptr) memset(static_cast<void *>(&slots[i]), 0, sizeof slots[i]);
    }
    // The hidden slot after them counts the table's deleted slots.
    slots[record->slots_room].deleted = 0;
    zu_scopes::Cell *cells = zu_scopes::inline_cells(record);
    memset(static_cast<void *>(cells), 0, record->cells_used * sizeof(zu_scopes::Cell));
    record->pub.barrier = 0;
    record->pub.closing = nullptr;
    record->shared = 0;
    record->pinned = 0;
    record->cells_used = 0;
    record->defers = zu_list_t{};
}

}  // namespace

namespace zu_scopes {

zu_scope_t *take_scope(zu_state_t *state, int sticky) {
    Reuse *reuse = reuse_of(state, false);
    if (reuse == nullptr) return nullptr;
    auto *record = static_cast<Scope *>(take(sticky ? &reuse->frames : &reuse->blocks));
    return record != nullptr ? &record->pub : nullptr;
}

// The block is emptied when it is kept, so that a pooled block holds no
// values of the program and the collector can free them.
void recycle_scope(zu_state_t *state, zu_scope_t *scope) {
    Scope *record = record_of(scope);
    if (record->global || record->shared || record->pinned) return;
    int sticky = scope->sticky;
    Reuse *reuse = reuse_of(state, true);
    Pool *pool = sticky ? &reuse->frames : &reuse->blocks;
    if (pool->count == kPoolRoom) return;
    clear_block(record);
    init_scope(record, 0, sticky);
    keep(pool, record);
}

void pin_scope(zu_scope_t *scope) {
    Scope *record = record_of(scope);
    // A shared scope is never reused anyway, and another thread may be
    // closing it.
    if (!record->shared && !record->pinned) record->pinned = 1;
}

void push_call_record(zu_state_t *state, zu_value_t *function, const char *site) {
    Reuse *reuse = reuse_of(state, false);
    auto *record = reuse != nullptr ? static_cast<zu_list_t *>(take(&reuse->records)) : nullptr;
    if (record == nullptr) record = zu_list_make_n(2);
    record->items[0] = function;
    record->items[1] = const_cast<char *>(site);
    zu_list_push(state->call_stack, record);
}

void pop_call_record(zu_state_t *state) {
    zu_list_t *stack = state->call_stack;
    if (stack->count == 0) return;
    auto *record = static_cast<zu_list_t *>(stack->items[stack->count - 1]);
    pop_stack(stack);
    Reuse *reuse = reuse_of(state, true);
    if (stack->count < reuse->shared_calls) {
        reuse->shared_calls = stack->count;
        return;
    }
    // Only a record as push_call_record made it (two items in its own
    // block) is reused.
    if (record->count != 2 || record->items != reinterpret_cast<void **>(record + 1)) return;
    record->items[0] = nullptr;
    record->items[1] = nullptr;
    keep(&reuse->records, record);
}

void share_call_records(zu_state_t *state) { reuse_of(state, true)->shared_calls = state->call_stack->count; }

}  // namespace zu_scopes
