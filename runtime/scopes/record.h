// The record behind every scope that is not a barrier: the public record,
// the bookkeeping of shadow counts, and inline room for a small scope.
#pragma once

#include "scopes/scopes.h"

namespace zu_scopes {

// A small scope lives in one block: the record below, then an inline slot
// array on which its table starts (plus the table's hidden slot), then a
// pool of inline cells. The table moves to a heap array when it outgrows
// the inline one; cells past the pool are allocated one by one. Sticky
// scopes -- the frame of a call, holding `it`, `arguments` and a few
// parameters -- get room for five names and three cells; ordinary scopes,
// the blocks of loops and branches that mostly declare nothing or a few
// names (a loop's variables, the lets of its body), for three of each. A frame whose names outgrow its inline cells gets
// a block of kExtraCells more, made once and kept while the frame is
// reused, so that every name its inline table can hold has a cell that is
// not allocated on each call.
//
// The sizes keep the whole block within the collector's smallest size
// classes, which each thread allocates from without taking a lock.
struct Shape {
    uint8_t slots;  // inline capacity of the table
    uint8_t cells;  // inline cells
};
constexpr Shape kFrameShape = {6, 3};
constexpr Shape kBlockShape = {4, 3};

// The cells of a frame's extra block: with them, a frame has a cell for
// each of the names its inline table can hold (one slot stays empty).
constexpr uint8_t kExtraCells = kFrameShape.slots - 1 - kFrameShape.cells;

// The states of Scope::call_layout: an open call scope whose table holds
// the slots add_call_names copied (kCallLayout), and a closed one kept for
// reuse with those slots and the cells of `it` and `arguments` still in
// place, their values cleared (kKeptLayout; see keep_call_layout).
constexpr uint8_t kCallLayout = 1;
constexpr uint8_t kKeptLayout = 2;

// Where `it` and `arguments` sit in the call layout, and the hash seed it
// was made under; set once, before any call scope is kept.
struct CallLayoutSlots {
    uint32_t seed;
    uint8_t it_slot;
    uint8_t arguments_slot;
};
extern CallLayoutSlots g_call_layout_slots __attribute__((visibility("hidden")));

struct Scope {
    zu_scope_t pub;
    uint8_t global;   // made as the bottom record of an empty stack
    uint8_t counted;  // its live cells count in their symbols' shadows
    uint8_t shared;   // also on a thread clone's stack: counted for good
    uint8_t pinned;   // named by a reference: never reused after it closes
    uint8_t cells_used;   // of the inline cells, then of the extra ones
    uint8_t slots_room;   // the inline slots (the cells follow them)
    uint8_t call_layout;  // kCallLayout, kKeptLayout or 0 (see add_call_names)
    uint8_t removed;      // a cell was removed from its table
    zu_table_t table;
    zu_list_t defers;
    pthread_mutex_t mutex;
    Cell *extra_cells;  // a frame's kExtraCells cells past the inline ones, or null
};

// The flags are read atomically: another thread may read those of a scope
// its stack shares while the owner sets them (each is only ever set once
// before it can be seen elsewhere, and cleared only on a closed scope that
// nothing else can reach).
inline bool reachable_elsewhere(zu_scope_t *scope) {
    Scope *record = reinterpret_cast<Scope *>(scope);
    return record->global || __atomic_load_n(&record->shared, __ATOMIC_RELAXED) ||
           __atomic_load_n(&record->pinned, __ATOMIC_RELAXED);
}

// The bytes of a scope block of [shape].
constexpr uint64_t block_size(Shape shape) {
    return sizeof(Scope) + (shape.slots + 1u) * sizeof(zu_table_entry_t) + shape.cells * sizeof(Cell);
}

static_assert(block_size(kFrameShape) <= 383, "a scope block fits the collector's small size classes");

// The inline slots follow the record; the inline cells follow the slots.
inline zu_table_entry_t *inline_slots(Scope *record) { return reinterpret_cast<zu_table_entry_t *>(record + 1); }
inline Cell *inline_cells(Scope *record) {
    return reinterpret_cast<Cell *>(inline_slots(record) + record->slots_room + 1);
}

// The shape is known by its slots: the two shapes differ in them.
inline bool frame_shaped(Scope *record) { return record->slots_room == kFrameShape.slots; }
inline uint8_t inline_cells_room(Scope *record) {
    return frame_shaped(record) ? kFrameShape.cells : kBlockShape.cells;
}

// Cell [i] of the scope's pool: an inline one, else one of a frame's extra
// block (which must exist).
inline Cell *pooled_cell(Scope *record, uint8_t i) {
    uint8_t room = inline_cells_room(record);
    return i < room ? &inline_cells(record)[i] : &record->extra_cells[i - room];
}

// Zeroes a table slot (with the hash tag the table keeps in its padding)
// or a cell, three words each, with word stores: the assignment of a
// zeroed record, and even a memset of that size, became a string
// instruction that costs more than the three words it clears.
using AliasWord = uint64_t __attribute__((may_alias));
inline void clear_words3(void *record) {
    auto *words = static_cast<AliasWord *>(record);
    words[0] = 0;
    words[1] = 0;
    words[2] = 0;
}
static_assert(sizeof(zu_table_entry_t) == 3 * sizeof(uint64_t), "a table slot is three words");
static_assert(sizeof(Cell) == 3 * sizeof(uint64_t), "a cell is three words");
inline void clear_slot(zu_table_entry_t *slot) { clear_words3(slot); }
inline void clear_cell(Cell *cell) { clear_words3(cell); }

// The inline cells of a scope of the frame shape.
inline Cell *frame_cells(Scope *record) {
    return reinterpret_cast<Cell *>(inline_slots(record) + kFrameShape.slots + 1);
}

// pooled_cell of a scope known to be of the frame shape.
inline Cell *frame_pooled_cell(Scope *record, uint8_t i) {
    return i < kFrameShape.cells ? &frame_cells(record)[i] : &record->extra_cells[i - kFrameShape.cells];
}

inline Scope *record_of(zu_scope_t *scope) { return reinterpret_cast<Scope *>(scope); }

// A new scope record; [global] for the bottom record of an empty stack.
zu_scope_t *make_scope(int global, int sticky);

// Fills a zeroed block of the shape [sticky] selects as a new, empty scope.
void init_scope(Scope *record, int global, int sticky);

// A count that no longer moves: the name takes the walk for good.
constexpr int64_t kShadowedForGood = INT64_MAX / 2;

// A change of a shadow count while one thread runs.
inline void shadow_alone(Symbol *symbol, int64_t delta) {
    int64_t now = __atomic_load_n(&symbol->shadows, __ATOMIC_RELAXED);
    if (now != kShadowedForGood) __atomic_store_n(&symbol->shadows, now + delta, __ATOMIC_RELEASE);
}

// Works out the slot [symbol]'s name takes first in a call scope under the
// current hash seed; false when the call layout was made under another.
bool learn_first_slot_now(Symbol *symbol);

// The part of add_call_name that every call's first parameter takes, in
// line and calling nothing: the first name after the call names, of a
// symbol whose first slot is known under the current seed. Null (nothing
// done) in any other case, which add_call_name may still take.
inline zu_symbol_t *add_first_call_name(zu_scope_t *scope, const char *name, Symbol *symbol, zu_value_t *value,
                                        int is_const) {
    Scope *record = record_of(scope);
    zu_table_t *table = scope->symbols;
    if (record->call_layout != kCallLayout || record->cells_used != 2 || table->count != 2 ||
        table->entries != inline_slots(record) || inline_slots(record)[kFrameShape.slots].deleted != 0)
        return nullptr;
    if (!symbol->first_known || symbol->first_seed != ZU_HASH_SEED) return nullptr;
    uint8_t slot = symbol->first_slot;
    if (slot == kNoFirstSlot) return nullptr;
    zu_table_entry_t *entry = &inline_slots(record)[slot];
    Cell *cell = &frame_cells(record)[2];
    // The whole slot is copied: the table keeps a tag of the hash in it.
    *entry = symbol->first_entry;
    entry->name = name;
    entry->value = cell;
    cell->pub.value = value;
    cell->pub.is_const = is_const;
    cell->symbol = symbol;
    record->cells_used = 3;
    table->count = 3;
    if (record->counted) shadow_alone(symbol, 1);
    return &cell->pub;
}

// The names after the first one that add_call_name adds (out of line).
zu_symbol_t *add_later_call_name(Scope *record, const char *name, Symbol *symbol, zu_value_t *value,
                                 int is_const);

// While one thread runs: a parameter declared into a call scope that holds
// just what add_call_names and the earlier parameters put there (nothing
// else added, every name in a cell of the scope's pool, nothing removed),
// added as a lexical declaration adds it, without probing the table. Null
// (nothing done) when the scope is in any other state, already holds the
// name, or has no pooled cell or inline slot for it. The first parameter
// is learnt about once per symbol and seed.
[[gnu::always_inline]] inline zu_symbol_t *add_call_name(zu_scope_t *scope, const char *name, Symbol *symbol, zu_value_t *value,
                                  int is_const) {
    Scope *record = record_of(scope);
    zu_table_t *table = scope->symbols;
    if (record->call_layout != kCallLayout || table->count != record->cells_used ||
        table->entries != inline_slots(record) || inline_slots(record)[kFrameShape.slots].deleted != 0)
        return nullptr;
    if ((!symbol->first_known || symbol->first_seed != ZU_HASH_SEED) && !learn_first_slot_now(symbol)) return nullptr;
    if (record->cells_used != 2) return add_later_call_name(record, name, symbol, value, is_const);
    return add_first_call_name(scope, name, symbol, value, is_const);
}

// While a closed call scope is kept for reuse: when its inline table holds
// the two call names in their slots, leaves the two in place with their
// values cleared (kKeptLayout), so that the next call fills only the
// values; the names after them go, taken out of their symbols' shadow
// counts first when [uncount] is set (a scope closed without
// uncount_locked). False (nothing done) for a scope in any other state.
//
// The two call names hold the first two inline cells in their layout
// slots, checked (a host may have changed the table); the count covers
// every inline cell (none was removed), and every other live slot holds
// one of the scope's cells. A single third name is mostly in the slot its
// symbol takes first; more names go out of line. In line: every call of
// the call protocol closes its scope here.
void clear_names_after_call_names(Scope *record, bool uncount);

inline bool keep_call_layout(Scope *record, bool uncount) {
    zu_table_entry_t *slots = inline_slots(record);
    zu_table_t *table = &record->table;
    if (record->call_layout != kCallLayout || record->removed || table->entries != slots ||
        table->capacity != kFrameShape.slots || slots[kFrameShape.slots].deleted != 0 ||
        table->count < record->cells_used || record->cells_used < 2)
        return false;
    const CallLayoutSlots &layout = g_call_layout_slots;
    Cell *cells = frame_cells(record);
    if (__atomic_load_n(&layout.seed, __ATOMIC_ACQUIRE) != ZU_HASH_SEED || slots[layout.it_slot].value != &cells[0] ||
        slots[layout.arguments_slot].value != &cells[1])
        return false;
    uint8_t third = table->count == 3 && record->cells_used == 3 ? cells[2].symbol->first_slot : kNoFirstSlot;
    if (third < kFrameShape.slots && slots[third].value == &cells[2]) {
        // The one name after the call names, in its first slot.
        if (uncount) shadow_alone(cells[2].symbol, -1);
        clear_slot(&slots[third]);
        clear_cell(&cells[2]);
    } else if (table->count > 2) {
        clear_names_after_call_names(record, uncount);
    }
    cells[0].pub.value = nullptr;
    cells[1].pub.value = nullptr;
    table->count = 2;
    record->cells_used = 2;
    record->call_layout = kKeptLayout;
    return true;
}

// A kept call scope (kKeptLayout) taken for a new call: while the seed is
// still the layout's, only the values of `it` and `arguments` are filled,
// as add_call_names would fill them; false (nothing done) otherwise. In
// line, for the call protocol's every call.
inline bool refill_kept_call(Scope *record, zu_value_t *function, zu_value_t *arguments) {
    if (record->call_layout != kKeptLayout || __atomic_load_n(&g_call_layout_slots.seed, __ATOMIC_ACQUIRE) != ZU_HASH_SEED)
        return false;
    Cell *cells = frame_cells(record);
    cells[0].pub.value = function;
    cells[1].pub.value = arguments;
    record->call_layout = kCallLayout;
    return true;
}

// Leaves a kept call scope (kKeptLayout) as a new, empty one.
void drop_call_layout(Scope *record);

// Takes the cells of a closing scope out of their symbols' shadow counts
// (unless the scope is shared); the caller holds the scope's lock.
void uncount_locked(zu_scope_t *scope);

}  // namespace zu_scopes
