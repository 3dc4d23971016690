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
#include "scopes/pools.h"

#include "memory/gc.h"
#include "memory/list.h"
#include "memory/table.h"
#include "scopes/record.h"
#include "memory/locks.h"

#include <stdlib.h>
#include <string.h>

namespace zu_pools {

Reuse *make_reuse(zu_state_t *state) {
    auto *reuse = static_cast<Reuse *>(zu_malloc(sizeof(Reuse)));
    reuse->owner = state;
    state->reuse = reuse;
    return reuse;
}

[[gnu::noinline]] bool grow(Pool *pool) {
    if (pool->room == kPoolRoom) return false;
    uint32_t room = pool->room == 0 ? 8 : pool->room * 2;
    auto *items = static_cast<void **>(zu_malloc(room * sizeof(void *)));
    if (pool->count > 0) memcpy(items, pool->items, pool->count * sizeof(void *));
    pool->items = items;
    pool->room = room;
    return true;
}

[[gnu::noinline]] void push_onto_slowly(zu_list_t *stack, StackRoom *known, void *item) {
    zu_list_push(stack, item);
    known->items = stack->items;
    known->room = zu_lists::capacity(stack);
    known->released = zu_lists::released_arrays();
}

}  // namespace zu_pools

namespace {

using zu_pools::Pool;
using zu_pools::Reuse;
using zu_pools::kPoolRoom;
using zu_pools::keep;
using zu_pools::pop_from;
using zu_pools::push_onto;
using zu_pools::reset_kept_fields;
using zu_pools::reuse_of;
using zu_pools::take;
using zu_scopes::Scope;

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
    Reuse *reuse = reuse_of(state);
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
    Reuse *reuse = reuse_of(state);
    Pool *pool = scope->sticky ? &reuse->frames : &reuse->blocks;
    if (pool->count == kPoolRoom) return;
    reset_block(record);
    keep(pool, record);
}

void push_new_scope(zu_state_t *state, int sticky) {
    Reuse *reuse = reuse_of(state);
    auto *record = static_cast<Scope *>(take(sticky ? &reuse->frames : &reuse->blocks));
    if (record != nullptr && record->call_layout == kKeptLayout) drop_call_layout(record);
    zu_scope_t *scope = record != nullptr ? &record->pub : make_scope(0, sticky);
    push_onto(state->scopes, &reuse->scopes, scope);
}

zu_scope_t *push_call_scope(zu_state_t *state) {
    Reuse *reuse = reuse_of(state);
    auto *record = static_cast<Scope *>(take(&reuse->frames));
    zu_scope_t *scope = record != nullptr ? &record->pub : make_scope(0, 1);
    push_onto(state->scopes, &reuse->scopes, scope);
    return scope;
}

bool close_call_scope(zu_state_t *state, zu_scope_t *scope) { return zu_pools::close_frame(state, reuse_of(state), scope); }

void push_scope_record(zu_state_t *state, zu_scope_t *scope) {
    push_onto(state->scopes, &reuse_of(state)->scopes, scope);
}

void pop_scope_record(zu_state_t *state) { pop_from(state->scopes, &reuse_of(state)->scopes); }

void pin_scope(zu_scope_t *scope) {
    Scope *record = record_of(scope);
    // A shared scope is never reused anyway, and another thread may be
    // closing it.
    if (!record->shared && !record->pinned) record->pinned = 1;
}

void push_call_record(zu_state_t *state, zu_value_t *function, const char *site) {
    zu_pools::push_record(state, reuse_of(state), function, site);
}

void pop_call_record(zu_state_t *state) {
    if (state->call_stack->count == 0) return;
    zu_pools::pop_record(state, reuse_of(state));
}

void share_call_records(zu_state_t *state) { reuse_of(state)->shared_calls = state->call_stack->count; }

}  // namespace zu_scopes
