// The record behind every scope that is not a barrier: the public record,
// the bookkeeping of shadow counts, and inline room for a small scope.
#pragma once

#include "scopes/scopes.h"

namespace zu_scopes {

// A small scope -- the frame of most calls: `it`, `arguments` and a few
// parameters -- lives in one block: its table starts on the inline slot
// array (plus the table's hidden slot) and its first cells come from the
// inline pool. The table moves to a heap array when it outgrows the inline
// one; cells past the pool are allocated one by one.
//
// The sizes keep the whole block within the collector's smallest size
// classes, which each thread allocates from without taking a lock.
constexpr int kInlineSlots = 6;
constexpr int kInlineCells = 3;

struct Scope {
    zu_scope_t pub;
    uint8_t global;   // made as the bottom record of an empty stack
    uint8_t counted;  // its live cells count in their symbols' shadows
    uint8_t shared;   // also on a thread clone's stack: counted for good
    uint8_t cells_used;
    zu_table_t table;
    zu_table_entry_t slots[kInlineSlots + 1];
    zu_list_t defers;
    pthread_mutex_t mutex;
    Cell cells[kInlineCells];
};

static_assert(sizeof(Scope) <= 383, "a scope block fits the collector's small size classes");

inline Scope *record_of(zu_scope_t *scope) { return reinterpret_cast<Scope *>(scope); }

// A new scope record; [global] for the bottom record of an empty stack.
zu_scope_t *make_scope(int global, int sticky);

// Takes the cells of a closing scope out of their symbols' shadow counts
// (unless the scope is shared); the caller holds the scope's lock.
void uncount_locked(zu_scope_t *scope);

}  // namespace zu_scopes
