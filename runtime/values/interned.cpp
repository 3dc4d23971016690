// The interned short strings: a weak set, so that a short string nothing
// refers to any more is collected like any other value, while a live one
// stays the single value of its text.
//
// The slots live in one pointer-free block, so the collector does not see
// the strings through them. Each slot is one word: the string's address in
// the low 48 bits and a tag (the top bit set, then 15 bits of the text's
// hash) in the high 16, so that a probe rules out nearly every other text
// without reading its string, and the word never looks like a pointer. A
// word of 0 is a slot never used. User-space addresses on the supported
// 64-bit platforms fit in 48 bits; a string beyond them ends the process
// with a message rather than be stored wrongly.
//
// Weakness costs one pass per collection instead of one registration per
// string: when a collection has finished marking (the world is still
// stopped and the collector holds its allocation lock), a callback clears
// the address of every slot whose string is unmarked, keeping the tag, so
// the slot is a tombstone for probing; stores reuse it. The next sweep
// frees those strings, and no slot points at them any more. The slot array
// is rebuilt when used slots (live and cleared) pass three quarters, sized
// for the live ones, so dropped strings also give back their slots.
//
// A slot's address is turned into a pointer the collector can see only a
// step after it is read. Once a second thread exists, a collection may stop
// this thread in that step, clear the slot and free the string; every read
// of addresses (probes, rebuilds, counts) therefore runs inside
// GC_call_with_alloc_lock, which excludes collections (the callbacks do not
// allocate). Before, collections run only on the one thread, inside
// allocations, never during a read. Stores need no such lock: the string
// stored is held by the storing thread.
//
// state->interned points at the set's first member, an ordinary empty
// table, so the field keeps its type; the strings are not entries of it.
// The callback finds the sets through a chain of small blocks that the
// collector neither scans nor frees, each holding a long link to its set:
// the chain does not keep a dropped state's set alive, and the collector
// clears the link only once nothing, not even an object waiting for its
// finaliser, can reach the set. The callback then unchains the block.
#include "memory/gc.h"
#include "memory/locks.h"
#include "memory/out_of_memory.h"
#include "values/strings.h"

#include <gc/gc_mark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr uint64_t kMinCapacity = 512;
constexpr uint64_t kLiterals = 256;
constexpr int kTagShift = 48;
constexpr uint64_t kAddressBits = (uint64_t{1} << kTagShift) - 1;
constexpr uint64_t kPrefetchAhead = 8;

static_assert(sizeof(void *) == 8, "slots pack an address and a tag into one 64-bit word");

// A text a caller passed to zu_make_string (usually a literal of
// translated code, passed again at every use) and its interned value.
struct literal {
    const char *text;
    zu_value_t *value;
};

// One pointer-free block: the capacity (a power of two), then the slots.
struct slot_array {
    uint64_t capacity;
    uint64_t *slots() { return reinterpret_cast<uint64_t *>(this + 1); }
};

struct intern_set {
    zu_table_t face;       // what state->interned points at: always empty
    slot_array *array;     // replaced whole by a rebuild
    uint64_t used;         // slots ever filled since the last rebuild
    zu_list_t *kept;       // values held strongly for the life of the set
    // The last text seen at each of kLiterals places picked by its address.
    // Holding the value keeps it alive, so it stays the interned value of
    // its text; entries are replaced whole, so readers take no lock.
    literal *literals[kLiterals];
};

// A block of the chain of sets: pointer-free and never collected.
struct chain_link {
    intern_set *set;  // a long link: cleared once the set is gone
    chain_link *next;
};

// The chain of every set; changed only under the allocation lock.
chain_link *g_sets = nullptr;
// The callback that was installed before this file's, called after it.
GC_on_collection_event_proc g_previous_callback = nullptr;

uint64_t literal_place(const char *text) { return (reinterpret_cast<uintptr_t>(text) >> 3) % kLiterals; }

intern_set *set_of(zu_table_t *interned) { return reinterpret_cast<intern_set *>(interned); }

// Runs [fn] under the allocation lock once other threads may collect.
void with_alloc_lock(GC_fn_type fn, void *arg) {
    if (zu_locks::shared()) {
        GC_call_with_alloc_lock(fn, arg);
    } else {
        fn(arg);
    }
}

// Reads 8 or 4 bytes at [p] whatever their alignment.
uint64_t load64(const char *p) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    return word;
}

uint64_t load32(const char *p) {
    uint32_t word;
    memcpy(&word, p, sizeof word);
    return word;
}

// A cheap hash of a short text; nothing outside this file depends on it.
// It mixes a word at a time: texts of 4 to 8 bytes are read as two
// overlapping words, shorter ones by their first, middle and last bytes,
// longer ones in 8-byte steps ending with the last 8 bytes. Together with
// the length every byte is covered, and a final mix spreads the bits for
// the slot index (low bits) and the tag (high bits).
uint64_t hash_text(const char *text, uint64_t n) {
    constexpr uint64_t kMul = 0x9fb21c651e98df25ull;
    uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    if (n > 8) {
        for (uint64_t i = 0; i + 8 < n; i += 8) {
            h = (h ^ load64(text + i)) * kMul;
            h ^= h >> 29;
        }
        h = (h ^ load64(text + n - 8)) * kMul;
    } else if (n >= 4) {
        h = (h ^ (load32(text) << 32 | load32(text + n - 4))) * kMul;
    } else if (n > 0) {
        auto byte = [&](uint64_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(text[i])); };
        h = (h ^ (byte(0) << 16 | byte(n >> 1) << 8 | byte(n - 1))) * kMul;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

uint64_t tag_of(uint64_t hash) { return (uint64_t{0x8000} | (hash >> 49)) << kTagShift; }

zu_value_t *address_of(uint64_t word) { return reinterpret_cast<zu_value_t *>(word & kAddressBits); }

uint64_t load(const uint64_t *slot) { return __atomic_load_n(slot, __ATOMIC_RELAXED); }

void store(uint64_t *slot, uint64_t word) { __atomic_store_n(slot, word, __ATOMIC_RELAXED); }

slot_array *make_array(uint64_t capacity) {
    auto *a = static_cast<slot_array *>(zu_malloc_atomic(sizeof(slot_array) + capacity * sizeof(uint64_t)));
    a->capacity = capacity;
    memset(a->slots(), 0, capacity * sizeof(uint64_t));
    return a;
}

// Clears the address of every slot of [a] whose string the collection
// that just marked found unreachable.
void clear_unmarked(slot_array *a) {
    uint64_t *slots = a->slots();
    for (uint64_t i = 0; i < a->capacity; i++) {
        uint64_t word = slots[i];
        zu_value_t *v = address_of(word);
        if (v != nullptr && !GC_is_marked(v)) slots[i] = word & ~kAddressBits;
    }
}

// The collector's event callback: at the end of every completed marking,
// clears the dead strings of every live set and unchains the dead sets.
// A set whose link is still there has not been swept, even when this
// collection will free it. A block left out of the chain is not released
// (releasing takes the allocation lock, which the collector holds): two
// words per set that ever went away.
void GC_CALLBACK on_collection_event(GC_EventType event) {
    if (event == GC_EVENT_MARK_END) {
        chain_link **link = &g_sets;
        while (*link != nullptr) {
            if ((*link)->set != nullptr) {
                clear_unmarked((*link)->set->array);
                link = &(*link)->next;
            } else {
                *link = (*link)->next;
            }
        }
    }
    zu_pass_collection_event(g_previous_callback, event);
}

// Installs the callback once per process, keeping the one it replaces.
bool install_callback() {
    zu_chain_collection_event(on_collection_event, &g_previous_callback);
    return true;
}

void *chain_locked(void *arg) {
    auto *block = static_cast<chain_link *>(arg);
    block->next = g_sets;
    g_sets = block;
    return nullptr;
}

// Puts [set] on the chain the callback walks.
void chain(intern_set *set) {
    auto *block = static_cast<chain_link *>(GC_malloc_atomic_uncollectable(sizeof(chain_link)));
    if (block == nullptr) {
        zu_out_of_memory();
        abort();
    }
    block->set = set;
    block->next = nullptr;
    GC_register_long_link(reinterpret_cast<void **>(&block->set), set);
    GC_call_with_alloc_lock(chain_locked, block);
}

struct probe {
    slot_array *array;
    const char *text;
    uint64_t n;
    uint64_t hash;
    zu_value_t *found;
};

bool same_text(zu_value_t *value, const char *text, uint64_t n) {
    return value->text_size == n + 1 && memcmp(value->string, text, n) == 0;
}

// Runs under the allocation lock: the live value of the probed text.
void *find_locked(void *arg) {
    auto *p = static_cast<probe *>(arg);
    uint64_t *slots = p->array->slots();
    uint64_t mask = p->array->capacity - 1;
    uint64_t tag = tag_of(p->hash);
    for (uint64_t i = p->hash & mask;; i = (i + 1) & mask) {
        uint64_t word = load(&slots[i]);
        if (word == 0) return nullptr;
        if ((word & ~kAddressBits) != tag) continue;
        zu_value_t *v = address_of(word);
        if (v != nullptr && same_text(v, p->text, p->n)) {
            p->found = v;
            return nullptr;
        }
    }
}

// Stores [value] into the first cleared or never used slot of its probe.
// Only stores (which hold interned_lock) fill slots, and a collection only
// clears them, so a slot seen free stays free.
void place(intern_set *set, slot_array *a, zu_value_t *value, uint64_t hash) {
    auto address = reinterpret_cast<uintptr_t>(value);
    if ((address & ~kAddressBits) != 0) {
        fprintf(stderr, "rirered: a string's address does not fit in 48 bits\n");
        abort();
    }
    uint64_t *slots = a->slots();
    uint64_t mask = a->capacity - 1;
    for (uint64_t i = hash & mask;; i = (i + 1) & mask) {
        uint64_t word = load(&slots[i]);
        if (address_of(word) != nullptr) continue;
        if (word == 0) set->used++;
        store(&slots[i], tag_of(hash) | address);
        return;
    }
}

struct transfer {
    intern_set *set;
    slot_array *from;
    slot_array *to;
    uint64_t count;
};

// Runs under the allocation lock: the number of live strings of the set's
// array, which becomes [from].
void *count_locked(void *arg) {
    auto *t = static_cast<transfer *>(arg);
    t->from = t->set->array;
    const uint64_t *slots = t->from->slots();
    for (uint64_t i = 0; i < t->from->capacity; i++) t->count += address_of(load(&slots[i])) != nullptr;
    return nullptr;
}

// Runs under the allocation lock: moves every live string of the set's
// array into [to], in slot order, and makes [to] the set's array.
void *move_locked(void *arg) {
    auto *t = static_cast<transfer *>(arg);
    const uint64_t *slots = t->from->slots();
    t->set->used = 0;
    uint64_t capacity = t->from->capacity;
    for (uint64_t i = 0; i < capacity; i++) {
        // The strings lie all over the heap: their records are asked for a
        // few slots ahead of their turn.
        if (i + kPrefetchAhead < capacity) {
            if (zu_value_t *ahead = address_of(load(&slots[i + kPrefetchAhead]))) __builtin_prefetch(ahead);
        }
        zu_value_t *v = address_of(load(&slots[i]));
        if (v != nullptr) place(t->set, t->to, v, hash_text(v->string, v->text_size - 1));
    }
    __atomic_store_n(&t->set->array, t->to, __ATOMIC_RELEASE);
    return nullptr;
}

// A fresh slot array sized so that the live strings hold at most half of
// it. Strings may die while it is allocated, never come back, so the count
// taken before is an upper bound. The old array is released at once: every
// other reader of the set's array holds interned_lock, as the caller does,
// or the allocation lock, which releasing takes.
void rebuild(intern_set *set) {
    transfer t = {set, nullptr, nullptr, 0};
    with_alloc_lock(count_locked, &t);
    uint64_t capacity = kMinCapacity;
    while (capacity < t.count * 2) capacity *= 2;
    t.to = make_array(capacity);
    with_alloc_lock(move_locked, &t);
    zu_free(t.from);
}

}  // namespace

extern "C" {

zu_table_t *zu_interned_make(void) {
    static const bool installed = install_callback();
    (void)installed;
    auto *set = static_cast<intern_set *>(zu_malloc(sizeof(intern_set)));
    set->face = *zu_table_make();
    set->array = make_array(kMinCapacity);
    set->used = 0;
    set->kept = zu_list_make();
    chain(set);
    return &set->face;
}

uint64_t zu_interned_hash(const char *text, uint64_t n) { return hash_text(text, n); }

zu_value_t *zu_interned_find(zu_table_t *interned, const char *text, uint64_t n, uint64_t hash) {
    probe p = {set_of(interned)->array, text, n, hash, nullptr};
    with_alloc_lock(find_locked, &p);
    return p.found;
}

void zu_interned_add(zu_table_t *interned, zu_value_t *value, int keep, uint64_t hash) {
    intern_set *set = set_of(interned);
    if (keep) zu_list_push(set->kept, value);
    if ((set->used + 1) * 4 > set->array->capacity * 3) rebuild(set);
    place(set, set->array, value, hash);
}

zu_value_t *zu_interned_literal(zu_table_t *interned, const char *text) {
    literal *entry = __atomic_load_n(&set_of(interned)->literals[literal_place(text)], __ATOMIC_ACQUIRE);
    if (entry == nullptr || entry->text != text) return nullptr;
    // The caller may have changed the text since: it must still be the
    // value's own.
    zu_value_t *v = entry->value;
    return strcmp(v->string, text) == 0 ? v : nullptr;
}

void zu_interned_remember_literal(zu_table_t *interned, const char *text, zu_value_t *value) {
    auto *entry = static_cast<literal *>(zu_malloc(sizeof(literal)));
    entry->text = text;
    entry->value = value;
    __atomic_store_n(&set_of(interned)->literals[literal_place(text)], entry, __ATOMIC_RELEASE);
}

uint64_t zu_interned_live(zu_table_t *interned) {
    transfer t = {set_of(interned), nullptr, nullptr, 0};
    with_alloc_lock(count_locked, &t);
    return t.count;
}

}  // extern "C"
