// Equality and membership.
//
// Equality of nested values is structural. The comparison walks the two
// structures with an explicit stack of frames on the collected heap (one
// per pair of containers being compared element by element), not with C
// recursion, so the nesting limit (the state's max_depth, which a program
// may raise) bounds work, never the C stack. Containers are compared from
// snapshots taken under their locks one at a time (snapshot.cpp): an
// element's __equals runs with no container locked, and two threads
// comparing the same two containers in opposite orders cannot deadlock.
#include "operations/internal.h"

#include "dispatch/dispatch.h"
#include "memory/gc.h"
#include "memory/value_lock.h"
#include "values/strings.h"

#include <string.h>

namespace {

using zu_ops::seen_set;

enum class verdict { unequal, equal, pending };

// A pair of containers whose elements are being compared, in order; for
// tables, the entries of the left one and a lookup copy of the right one.
struct frame {
    zu_list_t *a_items;
    zu_list_t *b_items;
    zu_table_entry_t *a_entries;
    zu_table_t *b_table;
    uint64_t count;
    uint64_t next;
    uint64_t depth;
};

struct comparison {
    zu_state_t *state;
    seen_set *seen;
    zu_list_t *frames;
};

void push_frame(comparison *c, zu_list_t *a_items, zu_list_t *b_items,
                zu_table_entry_t *a_entries, zu_table_t *b_table, uint64_t count,
                uint64_t depth) {
    auto *f = static_cast<frame *>(zu_malloc(sizeof(frame)));
    *f = frame{a_items, b_items, a_entries, b_table, count, 0, depth};
    zu_list_push(c->frames, f);
}

// The answer of a's __equals, else of b's (called as b, a), or null when
// neither has one. Every throw passes through, nil included.
zu_value_t *ask_equals(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_lacks_dunder(a) && zu_lacks_dunder(b)) return nullptr;
    zu_value_t *answer = zu_call_meta(state, nullptr, a, "__equals", 2, a, b);
    if (answer == nullptr) answer = zu_call_meta(state, nullptr, b, "__equals", 2, b, a);
    if (answer != nullptr && answer->type != ZU_BOOLEAN)
        zu_throw_format(state, "__equals returned non-boolean value (%s)", _zu_type(state, answer));
    return answer;
}

// Values of one type that hold no elements.
bool scalars_equal(zu_value_t *a, zu_value_t *b) {
    switch (a->type) {
    case ZU_NIL: return true;
    case ZU_BOOLEAN: return (a->boolean != 0) == (b->boolean != 0);
    case ZU_NUMBER:
        return a->number == b->number || (a->number != a->number && b->number != b->number);
    case ZU_STRING:
        return zu_string_length(a) == zu_string_length(b) && strcmp(a->string, b->string) == 0;
    case ZU_BYTES: {
        uint64_t la = a->bytes != nullptr ? a->bytes->length : 0;
        uint64_t lb = b->bytes != nullptr ? b->bytes->length : 0;
        return la == lb && (la == 0 || memcmp(a->bytes->data, b->bytes->data, la) == 0);
    }
    case ZU_FILE:
        // A closed stream has no descriptor; only identity makes it equal.
        if (!a->is_open || !b->is_open || a->file == nullptr || b->file == nullptr) return false;
        return fileno(a->file) == fileno(b->file);
    case ZU_FUNCTION:
        return a->body == b->body &&
               (a->name == b->name ||
                (a->name != nullptr && b->name != nullptr && strcmp(a->name, b->name) == 0));
    case ZU_DATA: return a->tag == b->tag && a->data == b->data;
    case ZU_REFERENCE: return a->scope == b->scope && strcmp(a->symbol, b->symbol) == 0;
    default: return false;
    }
}

// The seen rule of lists and tables: a pair with an entered member counts
// as equal; otherwise both are entered before anything else is compared.
bool already_entered(seen_set *seen, zu_value_t *a, zu_value_t *b) {
    if (zu_ops::seen_has(seen, a) || zu_ops::seen_has(seen, b)) return true;
    zu_ops::seen_add(seen, a);
    zu_ops::seen_add(seen, b);
    return false;
}

verdict open_lists(comparison *c, zu_value_t *a, zu_value_t *b, uint64_t depth) {
    if (already_entered(c->seen, a, b) || a->list == b->list) return verdict::equal;
    zu_list_t *xs = zu_ops::snapshot_list(a);
    zu_list_t *ys = zu_ops::snapshot_list(b);
    if (xs->count != ys->count) return verdict::unequal;
    if (xs->count == 0) return verdict::equal;
    push_frame(c, xs, ys, nullptr, nullptr, xs->count, depth);
    return verdict::pending;
}

verdict open_tuples(comparison *c, zu_value_t *a, zu_value_t *b, uint64_t depth) {
    if (a->list == b->list) return verdict::equal;
    uint64_t na = a->list != nullptr ? a->list->count : 0;
    uint64_t nb = b->list != nullptr ? b->list->count : 0;
    if (na != nb) return verdict::unequal;
    if (na == 0) return verdict::equal;
    push_frame(c, a->list, b->list, nullptr, nullptr, na, depth);
    return verdict::pending;
}

// Metatables take no part: objects of different classes with equal fields
// are equal.
verdict open_tables(comparison *c, zu_value_t *a, zu_value_t *b, uint64_t depth) {
    if (already_entered(c->seen, a, b) || a->table == b->table) return verdict::equal;
    zu_ops::table_snapshot xs = zu_ops::snapshot_table(a);
    zu_table_t *ys = zu_ops::snapshot_table_lookup(b);
    if (xs.count != ys->count) return verdict::unequal;
    if (xs.count == 0) return verdict::equal;
    push_frame(c, nullptr, nullptr, xs.entries, ys, xs.count, depth);
    return verdict::pending;
}

// Compares one pair at [depth]: decided at once, or pending when a frame
// for its elements was pushed.
verdict compare(comparison *c, zu_value_t *a, zu_value_t *b, uint64_t depth) {
    if (zu_value_t *answer = ask_equals(c->state, a, b))
        return answer->boolean ? verdict::equal : verdict::unequal;
    if (depth >= c->state->max_depth)
        zu_throw_format(c->state, "recursion depth exceeded while comparing nested values");
    if (a == b) return verdict::equal;
    if (a->type != b->type) return verdict::unequal;
    switch (a->type) {
    case ZU_LIST: return open_lists(c, a, b, depth);
    case ZU_TUPLE: return open_tuples(c, a, b, depth);
    case ZU_TABLE: return open_tables(c, a, b, depth);
    default: return scalars_equal(a, b) ? verdict::equal : verdict::unequal;
    }
}

// Compares the next pair of the innermost frame (a missing key of a table
// is unequal), or closes the frame when all its pairs were equal.
verdict step(comparison *c) {
    auto *f = static_cast<frame *>(c->frames->items[c->frames->count - 1]);
    if (f->next == f->count) {
        zu_list_pop(c->frames);
        return verdict::equal;
    }
    uint64_t i = f->next++;
    if (f->a_entries == nullptr) {
        return compare(c, static_cast<zu_value_t *>(f->a_items->items[i]),
                       static_cast<zu_value_t *>(f->b_items->items[i]), f->depth + 1);
    }
    auto *other = static_cast<zu_value_t *>(zu_table_get(f->b_table, f->a_entries[i].name));
    if (other == nullptr) return verdict::unequal;
    return compare(c, static_cast<zu_value_t *>(f->a_entries[i].value), other, f->depth + 1);
}

}  // namespace

// A container is equal to another when every pair of its elements is, so
// the first unequal pair anywhere decides the whole comparison.
int _zu_guarded_equals(zu_state_t *state, uint64_t depth, zu_list_t *seen, zu_value_t *a,
                       zu_value_t *b) {
    comparison c;
    c.state = state;
    c.seen = zu_ops::seen_make(seen);
    c.frames = zu_list_make();
    if (compare(&c, a, b, depth) == verdict::unequal) return 0;
    while (c.frames->count > 0) {
        if (step(&c) == verdict::unequal) return 0;
    }
    return 1;
}

namespace {

// True when [item] equals some element, asked in order.
bool any_equal(zu_state_t *state, zu_value_t *item, const zu_list_t *items) {
    if (items == nullptr) return false;
    for (uint64_t i = 0; i < items->count; i++) {
        if (_zu_equals(state, item, static_cast<zu_value_t *>(items->items[i]))) return true;
    }
    return false;
}

// Bytes hold a number when one of them equals its 32-bit integer's low byte.
bool bytes_hold(const zu_bytes_t *bytes, double number) {
    if (bytes == nullptr) return false;
    auto wanted = static_cast<unsigned char>(zu_ops::to_int32(number) & 0xff);
    return memchr(bytes->data, wanted, bytes->length) != nullptr;
}

bool table_has(zu_value_t *table, const char *key) {
    zu_locks::lock_value(table);
    bool found = zu_table_has(table->table, key) != 0;
    zu_locks::unlock_value(table);
    return found;
}

[[noreturn]] void fail_in(zu_state_t *state, zu_value_t *item, zu_value_t *container) {
    const char *left = _zu_type(state, item);
    zu_throw_format(state, "unsupported operand types for in: %s and %s", left,
                    _zu_type(state, container));
}

}  // namespace

extern "C" {

// Two values that cannot have __equals and hold no elements compare at
// once, without the seen list and frames of a nested comparison (tables
// always may have a method, so they never take this path).
ZU_API int _zu_equals(zu_state_t *state, zu_value_t *a, zu_value_t *b) {
    if (zu_lacks_dunder(a) && zu_lacks_dunder(b) && state->max_depth > 0) {
        if (a == b) return 1;
        if (a->type != b->type) return 0;
        if (a->type != ZU_LIST && a->type != ZU_TUPLE) return scalars_equal(a, b);
    }
    return _zu_guarded_equals(state, 0, zu_list_make(), a, b);
}

ZU_API int _zu_in(zu_state_t *state, zu_value_t *item, zu_value_t *container) {
    int declined = 0;
    zu_value_t *answer = zu_call_meta(state, &declined, container, "__in", 2, container, item);
    if (answer != nullptr) {
        if (answer->type != ZU_BOOLEAN)
            zu_throw_format(state, "__in returned non-boolean value (%s)", _zu_type(state, answer));
        return answer->boolean != 0;
    }
    if (declined) fail_in(state, item, container);
    switch (container->type) {
    case ZU_STRING:
        if (item->type == ZU_STRING) return strstr(container->string, item->string) != nullptr;
        break;
    case ZU_BYTES:
        if (item->type == ZU_NUMBER) return bytes_hold(container->bytes, item->number);
        break;
    case ZU_LIST: return any_equal(state, item, zu_ops::snapshot_list(container));
    case ZU_TUPLE: return any_equal(state, item, container->list);
    case ZU_TABLE:
        if (item->type == ZU_STRING) return table_has(container, item->string);
        break;
    default: break;
    }
    fail_in(state, item, container);
}

}  // extern "C"
