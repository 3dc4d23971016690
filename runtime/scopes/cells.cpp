// Symbol cells of scopes, and the shadow counts they feed.
//
// A scope is counted from its making until it closes (unless a thread
// clone shares it). Every live cell of a counted scope is one shadow of its
// symbol; the global scope is never counted. So a symbol without shadows
// has no cell in any open scope but global ones, and a lookup may go to the
// global scope at once. A closing scope takes its cells out again; cells
// added to a closed scope (through a reference) are not counted, since no
// stack can reach that scope any more. A shared scope stays counted: it may
// be closed on one stack while it is still open on another.
#include "scopes/record.h"

#include "memory/gc.h"
#include "memory/table.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" {
ZU_API uint64_t zu_binding_epoch = 0;
}

namespace {

using zu_scopes::Cell;
using zu_scopes::kShadowedForGood;
using zu_scopes::shadow_alone;
using zu_scopes::Scope;
using zu_scopes::Symbol;


// While one thread runs, the count moves exactly. Once several threads may
// run, counting would make every declaration write one shared word from
// all of them; instead the first change marks the name shadowed for good
// (only slower, never wrong), after which the word is only read.
void add_shadow(Symbol *symbol, int64_t delta) {
    int64_t now = __atomic_load_n(&symbol->shadows, __ATOMIC_ACQUIRE);
    if (now == kShadowedForGood) return;
    if (zu_locks::shared()) {
        __atomic_store_n(&symbol->shadows, kShadowedForGood, __ATOMIC_RELEASE);
        return;
    }
    __atomic_store_n(&symbol->shadows, now + delta, __ATOMIC_RELEASE);
}

// The next cell of the scope's pool, not yet counted as used, making a
// frame's extra block when the inline cells are used up; null when the
// pool has none left. The allocation may throw: callers take the cell
// before they change the table.
Cell *next_pooled_cell(Scope *record) {
    uint8_t room = zu_scopes::inline_cells_room(record);
    if (record->cells_used < room) return &zu_scopes::inline_cells(record)[record->cells_used];
    if (!zu_scopes::frame_shaped(record) || record->cells_used >= room + zu_scopes::kExtraCells) return nullptr;
    if (record->extra_cells == nullptr)
        record->extra_cells = static_cast<Cell *>(zu_malloc(zu_scopes::kExtraCells * sizeof(Cell)));
    return &record->extra_cells[record->cells_used - room];
}

// A cell from the scope's pool while it lasts, else a new block.
Cell *allocate_cell(zu_scope_t *scope) {
    Scope *record = zu_scopes::record_of(scope);
    if (Cell *cell = next_pooled_cell(record)) {
        record->cells_used++;
        return cell;
    }
    return static_cast<Cell *>(zu_malloc(sizeof(Cell)));
}

// The slots of an empty call scope's inline table once `it` and then
// `arguments` were stored in it: the same two stores always leave the same
// slots, which depend only on the hash seed. [it_slot] and
// [arguments_slot] say where the two entries landed.
struct CallLayout {
    zu_table_entry_t slots[zu_scopes::kFrameShape.slots + 1];
    uint32_t seed;
    uint8_t it_slot;
    uint8_t arguments_slot;
    uint8_t later_slots[zu_scopes::kFrameShape.slots - 2];  // the other slots
};

// Stores the two names into a table on the stack, marking each entry by a
// value of its own to find it afterwards. The inline table never grows,
// so nothing is allocated.
CallLayout make_call_layout(Symbol *it, Symbol *arguments) {
    CallLayout layout = {};
    static char it_mark;
    static char arguments_mark;
    zu_table_t table;
    zu_table_init_inline(&table, layout.slots, zu_scopes::kFrameShape.slots);
    zu_table_set_hashed(&table, "it", &it_mark, zu_scopes::hash_of(it));
    zu_table_set_hashed(&table, "arguments", &arguments_mark, zu_scopes::hash_of(arguments));
    uint8_t later = 0;
    for (uint8_t i = 0; i < zu_scopes::kFrameShape.slots; i++) {
        if (layout.slots[i].value == &it_mark) {
            layout.it_slot = i;
        } else if (layout.slots[i].value == &arguments_mark) {
            layout.arguments_slot = i;
        } else {
            layout.later_slots[later++] = i;
        }
    }
    layout.seed = ZU_HASH_SEED;
    return layout;
}

// Every call scope holds `it` and `arguments`, so while any call runs
// those names are shadowed anyway; counting them on every call would only
// cost time. They are marked shadowed for good, which leaves every lookup
// of them to the walk (the same result), and their cells are not counted.
Symbol *shadowed_for_good(Symbol *symbol) {
    __atomic_store_n(&symbol->shadows, kShadowedForGood, __ATOMIC_RELEASE);
    return symbol;
}

// Fills one inline cell of a new call scope and points its slot at it.
Cell *fill_call_cell(Scope *record, uint8_t slot, Symbol *symbol, zu_value_t *value, int is_const) {
    Cell *cell = &zu_scopes::inline_cells(record)[record->cells_used++];
    cell->pub.value = value;
    cell->pub.is_const = is_const;
    cell->symbol = symbol;
    zu_scopes::inline_slots(record)[slot].value = cell;
    return cell;
}

// The symbols of the two call names and the layout they leave, made on
// the first call and read on every one after. With RIRERED_NO_FAST_PATHS
// set ([direct] false) no call scope takes the layout, so that each of
// its names, and the scope's closing and reuse, take the ordinary way:
// the same program then shows what the direct way must match.
struct CallNames {
    Symbol *it;
    Symbol *arguments;
    CallLayout layout;
    bool direct;
};

CallNames *g_call_names = nullptr;

[[gnu::noinline]] CallNames *make_call_names() {
    static CallNames names = [] {
        CallNames made = {};
        made.it = shadowed_for_good(zu_scopes::symbol_of("it"));
        made.arguments = shadowed_for_good(zu_scopes::symbol_of("arguments"));
        made.layout = make_call_layout(made.it, made.arguments);
        made.direct = getenv("RIRERED_NO_FAST_PATHS") == nullptr;
        zu_scopes::g_call_layout_slots.it_slot = made.layout.it_slot;
        zu_scopes::g_call_layout_slots.arguments_slot = made.layout.arguments_slot;
        __atomic_store_n(&zu_scopes::g_call_layout_slots.seed, made.layout.seed, __ATOMIC_RELEASE);
        return made;
    }();
    __atomic_store_n(&g_call_names, &names, __ATOMIC_RELEASE);
    return &names;
}

inline const CallNames &call_names() {
    CallNames *names = __atomic_load_n(&g_call_names, __ATOMIC_ACQUIRE);
    return *(names != nullptr ? names : make_call_names());
}

// Works out where [symbol]'s name lands when it is claimed first in a
// table holding the call layout: claimed in a copy of that table on the
// stack, which has room, so nothing is allocated.
void learn_first_slot(Symbol *symbol, const CallLayout &layout) {
    zu_table_entry_t slots[zu_scopes::kFrameShape.slots + 1];
    memcpy(static_cast<void *>(slots), layout.slots, sizeof slots);
    zu_table_t table = {slots, 2, zu_scopes::kFrameShape.slots};
    int added = 0;
    zu_table_entry_t *entry = zu_table_claim_hashed(&table, symbol->text, zu_scopes::hash_of(symbol), &added);
    symbol->first_slot = added ? static_cast<uint8_t>(entry - slots) : zu_scopes::kNoFirstSlot;
    symbol->first_home = static_cast<uint8_t>(zu_scopes::hash_of(symbol) % zu_scopes::kFrameShape.slots);
    if (added) symbol->first_entry = *entry;
    symbol->first_seed = ZU_HASH_SEED;
    symbol->first_known = 1;
}


// The names after the call names of a call scope being kept, when every
// live entry is one of its pooled cells (cells_used of them): the cells
// are emptied and every slot but the call names' goes. No slot holds a
// tombstone, so the other slots hold those names or nothing.
[[gnu::noinline]] void clear_pooled_names(Scope *record, const CallLayout &layout, bool uncount) {
    uint8_t used = record->cells_used;
    for (uint8_t i = 2; i < used; i++) {
        Cell *cell = zu_scopes::frame_pooled_cell(record, i);
        if (uncount) shadow_alone(cell->symbol, -1);
        zu_scopes::clear_cell(cell);
    }
    zu_table_entry_t *slots = zu_scopes::inline_slots(record);
    for (uint8_t slot : layout.later_slots) zu_scopes::clear_slot(&slots[slot]);
}

// The names after the call names of a call scope being kept, when some
// are in cells of their own: every other slot goes. Apart, so that the
// one-name case keeps few registers.
[[gnu::noinline]] void clear_later_names(Scope *record, const CallLayout &layout, bool uncount) {
    zu_table_entry_t *slots = zu_scopes::inline_slots(record);
    for (uint8_t i = 0; i < zu_scopes::kFrameShape.slots; i++) {
        if (i == layout.it_slot || i == layout.arguments_slot || slots[i].name == nullptr) continue;
        if (uncount) shadow_alone(static_cast<Cell *>(slots[i].value)->symbol, -1);
        zu_scopes::clear_slot(&slots[i]);
    }
    for (uint8_t i = 2; i < record->cells_used; i++) zu_scopes::clear_cell(zu_scopes::pooled_cell(record, i));
}

// Works out where [symbol]'s name lands in an empty inline table of a
// block scope under the current seed: claimed in such a table on the
// stack, so nothing is allocated.
void learn_block_slot(Symbol *symbol) {
    zu_table_entry_t slots[zu_scopes::kBlockShape.slots + 1] = {};
    zu_table_t table;
    zu_table_init_inline(&table, slots, zu_scopes::kBlockShape.slots);
    int added = 0;
    zu_table_entry_t *entry = zu_table_claim_hashed(&table, symbol->text, zu_scopes::hash_of(symbol), &added);
    symbol->block_home = static_cast<uint8_t>(entry - slots);
    symbol->block_entry = *entry;
    symbol->block_seed = ZU_HASH_SEED;
    symbol->block_known = 1;
}

// Whether block scopes take their names directly (add_block_name): off
// with RIRERED_NO_FAST_PATHS, so that the same program shows what the
// table's own stores give.
const bool g_block_names_directly = getenv("RIRERED_NO_FAST_PATHS") == nullptr;

}  // namespace

namespace zu_scopes {

CallLayoutSlots g_call_layout_slots = {};

// Every live entry is a pooled cell (the count matches, nothing was ever
// removed and no slot holds a tombstone), so the name is new when no
// pooled cell has its symbol, and a store's probe would end at the first
// empty slot from the name's home: the entry goes there, with the hash tag
// the table keeps in it. One slot stays empty, as the table keeps it.
zu_symbol_t *add_block_name(zu_scope_t *scope, const char *name, Symbol *symbol, zu_value_t *value, int is_const) {
    Scope *record = record_of(scope);
    zu_table_t *table = scope->symbols;
    zu_table_entry_t *slots = inline_slots(record);
    uint8_t used = record->cells_used;
    if (!g_block_names_directly || record->global || frame_shaped(record) || record->call_layout != 0 ||
        record->removed || table->entries != slots || table->count != used || used >= kBlockShape.cells ||
        used + 2u > kBlockShape.slots || slots[kBlockShape.slots].deleted != 0)
        return nullptr;
    for (uint8_t i = 0; i < used; i++)
        if (inline_cells(record)[i].symbol == symbol) return nullptr;
    if (!symbol->block_known || symbol->block_seed != ZU_HASH_SEED) learn_block_slot(symbol);
    uint8_t slot = symbol->block_home;
    while (slots[slot].name != nullptr) slot = slot + 1 == kBlockShape.slots ? 0 : slot + 1;
    Cell *cell = &inline_cells(record)[used];
    cell->pub.value = value;
    cell->pub.is_const = is_const;
    cell->symbol = symbol;
    zu_table_entry_t *entry = &slots[slot];
    *entry = symbol->block_entry;
    entry->name = name;
    entry->value = cell;
    record->cells_used = used + 1;
    table->count = used + 1;
    if (record->counted) shadow_alone(symbol, 1);
    return &cell->pub;
}

// The table of every new call scope starts alike, so the slots are copied
// from a layout made once instead of being hashed and probed on each call.
// Should a host change the hash seed after the layout was made, the names
// take the ordinary stores.
void add_call_names(zu_scope_t *scope, zu_value_t *function, zu_value_t *arguments) {
    const CallNames &names = call_names();
    const CallLayout &layout = names.layout;
    Scope *record = record_of(scope);
    if (record->call_layout == kKeptLayout) {
        if (layout.seed == ZU_HASH_SEED) {
            Cell *cells = frame_cells(record);
            cells[0].pub.value = function;
            cells[1].pub.value = arguments;
            record->call_layout = kCallLayout;
            return;
        }
        drop_call_layout(record);
    }
    if (!names.direct || layout.seed != ZU_HASH_SEED || record->cells_used != 0 || scope->symbols->count != 0 ||
        record->slots_room != kFrameShape.slots || scope->symbols->entries != inline_slots(record)) {
        add_symbol_cell_locked(scope, "it", names.it, function, 1, true);
        add_symbol_cell_locked(scope, "arguments", names.arguments, arguments, 0, true);
        return;
    }
    memcpy(static_cast<void *>(inline_slots(record)), layout.slots, sizeof layout.slots);
    scope->symbols->count = 2;
    fill_call_cell(record, layout.it_slot, names.it, function, 1);
    fill_call_cell(record, layout.arguments_slot, names.arguments, arguments, 0);
    record->call_layout = kCallLayout;
}

// Which names are where decides how they are cleared: see the callees.
void clear_names_after_call_names(Scope *record, bool uncount) {
    const CallLayout &layout = call_names().layout;
    if (record->table.count == record->cells_used) {
        clear_pooled_names(record, layout, uncount);
    } else {
        clear_later_names(record, layout, uncount);
    }
}

void drop_call_layout(Scope *record) {
    const CallLayout &layout = call_names().layout;
    zu_table_entry_t *slots = inline_slots(record);
    clear_slot(&slots[layout.it_slot]);
    clear_slot(&slots[layout.arguments_slot]);
    Cell *cells = inline_cells(record);
    clear_cell(&cells[0]);
    clear_cell(&cells[1]);
    record->table.count = 0;
    record->cells_used = 0;
    record->call_layout = 0;
}

// A parameter after the first goes where a store would put it: the table
// has no tombstone and, as the name is none of the pooled cells' names
// (nor a call name, which has no first slot), the store's probe ends at
// the first empty slot from the name's home. The frame's extra block must
// exist already; the general way makes it the first time.
zu_symbol_t *add_later_call_name(Scope *record, const char *name, Symbol *symbol, zu_value_t *value,
                                 int is_const) {
    uint8_t used = record->cells_used;
    // One slot stays empty: the table holds at most slots - 1 names inline.
    if (used < 3 || used + 1 >= kFrameShape.slots || symbol->first_slot == kNoFirstSlot) return nullptr;
    if (used >= kFrameShape.cells && record->extra_cells == nullptr) return nullptr;
    for (uint8_t i = 2; i < used; i++)
        if (frame_pooled_cell(record, i)->symbol == symbol) return nullptr;
    zu_table_entry_t *slots = inline_slots(record);
    uint8_t slot = symbol->first_home;
    while (slots[slot].name != nullptr) slot = slot + 1 == kFrameShape.slots ? 0 : slot + 1;
    Cell *cell = frame_pooled_cell(record, used);
    zu_table_entry_t *entry = &slots[slot];
    *entry = symbol->first_entry;
    entry->name = name;
    entry->value = cell;
    cell->pub.value = value;
    cell->pub.is_const = is_const;
    cell->symbol = symbol;
    record->cells_used = used + 1;
    record->table.count = used + 1;
    if (record->counted) shadow_alone(symbol, 1);
    return &cell->pub;
}

// A slot learnt under the current seed was learnt from the layout of that
// seed (the layout is made once).
bool learn_first_slot_now(Symbol *symbol) {
    const CallLayout &layout = call_names().layout;
    if (layout.seed != ZU_HASH_SEED) return false;
    learn_first_slot(symbol, layout);
    return true;
}

zu_symbol_t *cell_locked(zu_scope_t *scope, const char *name) {
    if (scope->symbols->count == 0) return nullptr;
    Cell *cell = symbol_cell_locked(scope, name, symbol_of(name));
    return cell != nullptr ? &cell->pub : nullptr;
}

// In the inline table of a call scope (the only table of that capacity; a
// table of its own has a multiple of 32 slots) a name is mostly found in
// the slot it takes as the first name declared there: that slot is tried
// first. A live entry whose cell belongs to the symbol is the name's one
// entry, wherever the name was declared from.
Cell *symbol_cell_locked(zu_scope_t *scope, const char *name, Symbol *symbol) {
    zu_table_t *table = scope->symbols;
    if (table->capacity == kFrameShape.slots && symbol->first_known && symbol->first_slot < kFrameShape.slots) {
        zu_table_entry_t *e = &table->entries[symbol->first_slot];
        auto *cell = static_cast<Cell *>(e->value);
        if (e->name != nullptr && !e->deleted && cell != nullptr && cell->symbol == symbol) return cell;
    }
    return static_cast<Cell *>(zu_table_get_hashed(table, name, hash_of(symbol)));
}

// The events that move the epoch are rare (declarations of translated code
// and of the call protocol do not), so one shared counter serves all
// threads.
void bump_epoch() { __atomic_add_fetch(&zu_binding_epoch, 1, __ATOMIC_ACQ_REL); }


// A new cell of a scope other than the global one may stand in front of a
// cell that running code holds a binding to, unless the caller knows it
// cannot (a lexical declaration, or a new call scope).
zu_symbol_t *add_cell_locked(zu_scope_t *scope, const char *name, zu_value_t *value, int is_const,
                             bool lexical) {
    return add_symbol_cell_locked(scope, name, symbol_of(name), value, is_const, lexical);
}

zu_symbol_t *add_symbol_cell_locked(zu_scope_t *scope, const char *name, Symbol *symbol,
                                    zu_value_t *value, int is_const, bool lexical) {
    if (!lexical && !record_of(scope)->global) bump_epoch();
    Cell *cell = allocate_cell(scope);
    cell->pub.value = value;
    cell->pub.is_const = is_const;
    cell->symbol = symbol;
    zu_table_set_hashed(scope->symbols, name, cell, hash_of(symbol));
    if (record_of(scope)->counted) add_shadow(symbol, 1);
    return &cell->pub;
}

// A lexical declaration moves no epoch, so finding the name and adding its
// cell can share one probe of the table. A cell past the inline pool is
// allocated before the table changes (an allocation may throw), and is
// left unused when the name turns out to be there already.
Cell *claim_lexical_cell_locked(zu_scope_t *scope, const char *name, Symbol *symbol, zu_value_t *value,
                                int is_const, bool *existed) {
    Scope *record = record_of(scope);
    Cell *cell = next_pooled_cell(record);
    bool pooled = cell != nullptr;
    if (!pooled) cell = static_cast<Cell *>(zu_malloc(sizeof(Cell)));
    int added = 0;
    zu_table_entry_t *entry = zu_table_claim_hashed(scope->symbols, name, hash_of(symbol), &added);
    if (!added) {
        *existed = true;
        return static_cast<Cell *>(entry->value);
    }
    if (pooled) record->cells_used++;
    cell->pub.value = value;
    cell->pub.is_const = is_const;
    cell->symbol = symbol;
    entry->value = cell;
    if (record->counted) add_shadow(symbol, 1);
    *existed = false;
    return cell;
}

void remove_cell_locked(zu_scope_t *scope, const char *name) {
    Symbol *symbol = symbol_of(name);
    Cell *cell = symbol_cell_locked(scope, name, symbol);
    if (cell == nullptr) return;
    zu_table_delete_hashed(scope->symbols, name, hash_of(symbol));
    record_of(scope)->removed = 1;
    bump_epoch();
    if (cell->symbol->global == cell) cell->symbol->global = nullptr;
    if (record_of(scope)->counted) add_shadow(cell->symbol, -1);
}

// While one thread runs and no cell was ever removed from the scope, every
// inline cell it used is a live entry; when those are all its entries
// (none past the pool), the cells alone are visited.
void uncount_locked(zu_scope_t *scope) {
    Scope *record = record_of(scope);
    if (!record->counted || record->shared) return;
    record->counted = 0;
    zu_table_t *table = scope->symbols;
    if (table->count == 0) return;
    if (!zu_locks::shared() && !record->removed && table->count == record->cells_used) {
        // The two call names of a call layout are shadowed for good.
        uint8_t first = record->call_layout == kCallLayout ? 2 : 0;
        for (uint8_t i = first; i < record->cells_used; i++) shadow_alone(pooled_cell(record, i)->symbol, -1);
        return;
    }
    for (uint64_t i = 0; i < table->capacity; i++) {
        zu_table_entry_t *e = &table->entries[i];
        if (e->name != nullptr && !e->deleted) add_shadow(static_cast<Cell *>(e->value)->symbol, -1);
    }
}

void share_scopes(zu_list_t *scopes) {
    for (uint64_t i = 0; i < scopes->count; i++) {
        auto *scope = static_cast<zu_scope_t *>(scopes->items[i]);
        // Written once: another clone may be reading the flag already.
        if (!scope->barrier && !record_of(scope)->shared) record_of(scope)->shared = 1;
    }
}

}  // namespace zu_scopes
