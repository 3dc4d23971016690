// The growable pointer list.
//
// A list keeps { items, count } as its whole record. The item array has
// spare room that grows geometrically, so a long run of pushes copies each
// element a bounded number of times; the room is not recorded anywhere but
// read back from the collector (GC_size), and slots past `count` are always
// kept null so that the collector retains nothing through them.
//
// A list made by zu_list_make_n (or a list value made by zu_make_list_n)
// has its first item array inside the header's own block, right after the
// header. Such an array is recognised by its place: an array of its own is
// a separate block, which can never start at the word after a header (that
// word lies inside the header's block, or the record holding the header:
// an ordinary block has at least one byte past what was asked, and in a
// list value's block of the exact size the value's mutex follows the
// header and its items). The inline array is never released on its own,
// only left behind when the list outgrows it or becomes empty.
#include "memory/exact_blocks.h"
#include "memory/gc.h"
#include "memory/list.h"
#include "memory/locks.h"

#include <stdlib.h>
#include <string.h>

namespace zu_lists {
uint64_t g_released_arrays = 0;
}

namespace {

constexpr uint64_t kMinSlots = 4;

bool items_inline(const zu_list_t *list) { return list->items == reinterpret_cast<void *const *>(list + 1); }

// The room of an inline array runs from the header to the end of the
// traced part of the block holding it, which starts before the header when
// the header sits in a list value's block; there the value's mutex follows
// the items and ends the room. A header outside the collected heap (a
// host's own) has no room known beyond its items.
uint64_t inline_capacity(const zu_list_t *list) {
    auto *base = static_cast<const char *>(GC_base(const_cast<zu_list_t *>(list)));
    if (base == nullptr) return list->count;
    auto *room = reinterpret_cast<const char *>(list + 1);
    const char *end = base + zu_exact::traced_bytes(base);
    if (base != reinterpret_cast<const char *>(list)) {
        auto *owner = reinterpret_cast<const zu_value_t *>(base);
        auto *lock = reinterpret_cast<const char *>(owner->lock);
        if (owner->type == ZU_LIST && lock >= room && lock < end) end = lock;
    }
    return static_cast<uint64_t>(end - room) / sizeof(void *);
}

// Number of slots the current item array can hold. An ordinary block has
// one byte more than was asked for (so that a pointer just past an object
// still keeps it alive), and the collector does not scan the word that
// holds it: a pointer kept in the block's last word would be invisible to
// it. The room therefore stops before that word, except in a block made to
// the exact size, which is traced whole.
uint64_t capacity_of(const zu_list_t *list) {
    if (list->items == nullptr) return 0;
    if (items_inline(list)) return inline_capacity(list);
    return zu_exact::traced_bytes(list->items) / sizeof(void *);
}

void release_items(zu_list_t *list) {
    if (list->items == nullptr || items_inline(list)) return;
    __atomic_fetch_add(&zu_lists::g_released_arrays, 1, __ATOMIC_RELAXED);
    zu_free(list->items);
}

// Moves the items into a new array of exactly [slots] slots (at least
// [count] of them) and releases the old one.
void reallocate(zu_list_t *list, uint64_t slots, uint64_t keep) {
    auto *fresh = static_cast<void **>(zu_calloc(slots, sizeof(void *)));
    if (keep > 0) memcpy(fresh, list->items, keep * sizeof(void *));
    release_items(list);
    list->items = fresh;
}

}  // namespace

// The list zu_list_make made last while one thread ran. Static data, so
// the collector keeps it alive while it is remembered: no other block can
// take its address meanwhile (zu_free, which could give it to another,
// forgets it), and a list with that address is the one made here.
zu_list_t *zu_lists::g_fresh_list = nullptr;

uint64_t zu_lists::capacity(const zu_list_t *list) { return capacity_of(list); }

extern "C" {

// The header's block has room for one item after it (in the collector's
// smallest size class either way), which the list's first resize to one
// item takes instead of an array of its own: a host that makes an
// argument list this way costs one allocation, as zu_list_make_n(1) does.
ZU_API zu_list_t *zu_list_make(void) {
    auto *list = static_cast<zu_list_t *>(zu_malloc(sizeof(zu_list_t) + sizeof(void *)));
    if (!zu_locks::shared()) __atomic_store_n(&zu_lists::g_fresh_list, list, __ATOMIC_RELAXED);
    return list;
}

// One block holds the header and room for [count] items, all null. It is
// an ordinary block even when its size is whole granules: loops over the
// items make pointers just past the last one, which in a block of the
// exact size would point at the next block and keep it (and all it holds)
// alive. Nor from the block caches (zu_exact::ordinary): refilled in whole
// batches, they made the trees benchmark's heap half as large again.
ZU_API zu_list_t *zu_list_make_n(uint64_t count) {
    if (count == 0) return zu_list_make();
    uint64_t bytes;
    if (__builtin_mul_overflow(count, sizeof(void *), &bytes) ||
        __builtin_add_overflow(bytes, sizeof(zu_list_t), &bytes))
        abort();
    auto *list = static_cast<zu_list_t *>(zu_malloc(bytes));
    list->items = reinterpret_cast<void **>(list + 1);
    list->count = count;
    return list;
}

namespace {

// Growth doubles the room; shrinking below a quarter of it halves the room,
// so alternating pushes and pops at a boundary never reallocate each time.
[[gnu::noinline]] zu_list_t *resize_generally(zu_list_t *list, uint64_t count) {
    if (count == 0) {
        release_items(list);
        list->items = nullptr;
        list->count = 0;
        return list;
    }
    uint64_t room = capacity_of(list);
    if (count > room) {
        uint64_t slots = room * 2;
        if (slots < count) slots = count;
        if (slots < kMinSlots) slots = kMinSlots;
        reallocate(list, slots, list->count);
    } else if (count < list->count) {
        memset(list->items + count, 0, (list->count - count) * sizeof(void *));
        if (room > kMinSlots && count < room / 4) {
            uint64_t slots = count * 2 < kMinSlots ? kMinSlots : count * 2;
            reallocate(list, slots, count);
        }
    }
    list->count = count;
    return list;
}

}  // namespace

// The first item of a list zu_list_make just made goes into its header's
// block; that case, and a count that does not change, stay a leaf routine.
ZU_API zu_list_t *zu_list_resize(zu_list_t *list, uint64_t count) {
    if (count == list->count) return list;
    if (count == 1 && list->items == nullptr && list->count == 0 &&
        list == __atomic_load_n(&zu_lists::g_fresh_list, __ATOMIC_RELAXED)) {
        list->items = reinterpret_cast<void **>(list + 1);
        list->items[0] = nullptr;
        list->count = 1;
        return list;
    }
    return resize_generally(list, count);
}

// A negative index counts from the end; one that is still negative after
// that wraps to a position past any count, so one comparison refuses both.
ZU_API void *zu_list_index(zu_list_t *list, int64_t index) {
    if (list == nullptr) return nullptr;
    uint64_t count = list->count;
    uint64_t at = static_cast<uint64_t>(index);
    if (index < 0) at += count;
    if (at >= count) return nullptr;
    return list->items[at];
}

ZU_API zu_list_t *zu_list_push(zu_list_t *list, void *item) {
    zu_list_resize(list, list->count + 1);
    list->items[list->count - 1] = item;
    return list;
}

// -1 appends; any other negative index counts from the end once.
ZU_API int zu_list_insert(zu_list_t *list, int64_t index, void *item) {
    if (index == -1) {
        zu_list_push(list, item);
        return 1;
    }
    int64_t count = static_cast<int64_t>(list->count);
    if (index < 0) index += count;
    if (index < 0 || index > count) return 0;
    zu_list_resize(list, list->count + 1);
    memmove(list->items + index + 1, list->items + index,
            static_cast<uint64_t>(count - index) * sizeof(void *));
    list->items[index] = item;
    return 1;
}

ZU_API int zu_list_delete(zu_list_t *list, int64_t index) {
    int64_t count = static_cast<int64_t>(list->count);
    if (count == 0) return 0;
    if (index < 0) index += count;
    if (index < 0 || index >= count) return 0;
    memmove(list->items + index, list->items + index + 1,
            static_cast<uint64_t>(count - index - 1) * sizeof(void *));
    zu_list_resize(list, list->count - 1);
    return 1;
}

ZU_API int zu_list_set(zu_list_t *list, int64_t index, void *item) {
    int64_t count = static_cast<int64_t>(list->count);
    if (index < 0) index += count;
    if (index == count) {
        zu_list_push(list, item);
        return 1;
    }
    if (index < 0 || index > count) return 0;
    list->items[index] = item;
    return 1;
}

ZU_API void *zu_list_pop(zu_list_t *list) {
    if (list->count == 0) return nullptr;
    void *item = list->items[list->count - 1];
    zu_list_resize(list, list->count - 1);
    return item;
}

ZU_API int zu_list_contains(zu_list_t *list, void *item) {
    for (uint64_t i = 0; i < list->count; i++)
        if (list->items[i] == item) return 1;
    return 0;
}

ZU_API zu_list_t *zu_list_copy(zu_list_t *list) {
    zu_list_t *copy = zu_list_make();
    if (list->count > 0) {
        zu_list_resize(copy, list->count);
        memcpy(copy->items, list->items, list->count * sizeof(void *));
    }
    return copy;
}

}  // extern "C"
