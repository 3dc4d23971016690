// The interned short strings: a weak set, so that a short string nothing
// refers to any more is collected like any other value, while a live one
// stays the single value of its text.
//
// The slot array is pointer-free memory, so the collector does not see its
// pointers; each occupied slot carries a disappearing link that the
// collector clears when the string becomes unreachable. A cleared slot
// keeps its tag and is a tombstone for probing; stores reuse it. The slot
// array is rebuilt when used slots (live and cleared) pass three quarters,
// sized for the live ones, so dropped strings also give back their slots.
//
// A pointer read from a slot is only sure to be alive when it was read
// under the collector's allocation lock: a collection decides what is
// unreachable and clears links without stopping other threads in between,
// and both steps hold that lock. Once a second thread exists, every read of
// a slot's pointer therefore runs inside GC_call_with_alloc_lock (the
// callbacks do not allocate); before, collections run only on the one
// thread, never during a read.
//
// state->interned points at the set's first member, an ordinary empty
// table, so the field keeps its type; the strings are not entries of it.
#include "memory/gc.h"
#include "memory/locks.h"
#include "values/strings.h"

#include <string.h>

namespace {

constexpr uint64_t kMinCapacity = 512;
constexpr uint64_t kLiterals = 256;

// A text a caller passed to zu_make_string (usually a literal of
// translated code, passed again at every use) and its interned value.
struct literal {
    const char *text;
    zu_value_t *value;
};

struct intern_set {
    zu_table_t face;       // what state->interned points at: always empty
    zu_value_t **slots;    // pointer-free: weak pointers, each with a link
    uint8_t *tags;         // pointer-free: 0 for a slot never used, else
                           // seven bits of the hash and the top bit set
    uint64_t capacity;     // a power of two
    uint64_t used;         // slots whose tag is set
    zu_list_t *kept;       // values held strongly for the life of the set
    // The last text seen at each of kLiterals places picked by its address.
    // Holding the value keeps it alive, so it stays the interned value of
    // its text; entries are replaced whole, so readers take no lock.
    literal *literals[kLiterals];
};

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


// A cheap hash of a short text; nothing outside this file depends on it.
uint64_t hash_text(const char *text, uint64_t n) {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (uint64_t i = 0; i < n; i++) h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001b3ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

uint8_t tag_of(uint64_t hash) { return static_cast<uint8_t>(0x80 | (hash >> 57)); }

void make_slots(intern_set *set, uint64_t capacity) {
    set->slots = static_cast<zu_value_t **>(zu_malloc_atomic(capacity * sizeof(zu_value_t *)));
    set->tags = static_cast<uint8_t *>(zu_malloc_atomic(capacity));
    memset(set->slots, 0, capacity * sizeof(zu_value_t *));
    memset(set->tags, 0, capacity);
    set->capacity = capacity;
    set->used = 0;
}

struct probe {
    intern_set *set;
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
    intern_set *set = p->set;
    uint64_t mask = set->capacity - 1;
    uint8_t tag = tag_of(p->hash);
    for (uint64_t i = p->hash & mask;; i = (i + 1) & mask) {
        uint8_t t = set->tags[i];
        if (t == 0) return nullptr;
        zu_value_t *v = set->slots[i];
        if (t == tag && v != nullptr && same_text(v, p->text, p->n)) {
            p->found = v;
            return nullptr;
        }
    }
}

// The slot a new entry of [hash] goes to: the first cleared or never used
// slot of its probe. A cleared slot stays cleared (only stores, which hold
// interned_lock, fill slots), so it needs no allocation lock to be read.
uint64_t free_slot(intern_set *set, uint64_t hash) {
    uint64_t mask = set->capacity - 1;
    for (uint64_t i = hash & mask;; i = (i + 1) & mask)
        if (set->tags[i] == 0 || set->slots[i] == nullptr) return i;
}

// Stores [value] into a slot and links the slot to it.
void place(intern_set *set, zu_value_t *value, uint64_t hash) {
    uint64_t i = free_slot(set, hash);
    if (set->tags[i] == 0) set->used++;
    set->tags[i] = tag_of(hash);
    set->slots[i] = value;
    GC_general_register_disappearing_link(reinterpret_cast<void **>(&set->slots[i]), value);
}

struct gather {
    intern_set *set;
    zu_value_t **live;
    uint64_t count;
};

// Runs under the allocation lock: copies the live values into scanned
// memory, where they are held strongly until the rebuild has placed them.
void *gather_locked(void *arg) {
    auto *g = static_cast<gather *>(arg);
    for (uint64_t i = 0; i < g->set->capacity; i++)
        if (g->set->tags[i] != 0 && g->set->slots[i] != nullptr) g->live[g->count++] = g->set->slots[i];
    return nullptr;
}

// A fresh slot array sized for the live values, which then hold at most
// half of it.
void rebuild(intern_set *set) {
    gather g = {set, static_cast<zu_value_t **>(zu_malloc(set->capacity * sizeof(zu_value_t *))), 0};
    with_alloc_lock(gather_locked, &g);
    for (uint64_t i = 0; i < set->capacity; i++)
        if (set->tags[i] != 0 && set->slots[i] != nullptr)
            GC_unregister_disappearing_link(reinterpret_cast<void **>(&set->slots[i]));
    uint64_t capacity = kMinCapacity;
    while (capacity < g.count * 2) capacity *= 2;
    make_slots(set, capacity);
    for (uint64_t i = 0; i < g.count; i++) {
        zu_value_t *v = g.live[i];
        place(set, v, hash_text(v->string, v->text_size - 1));
    }
}

}  // namespace

extern "C" {

zu_table_t *zu_interned_make(void) {
    auto *set = static_cast<intern_set *>(zu_malloc(sizeof(intern_set)));
    set->face = *zu_table_make();
    make_slots(set, kMinCapacity);
    set->kept = zu_list_make();
    return &set->face;
}

zu_value_t *zu_interned_find(zu_table_t *interned, const char *text, uint64_t n) {
    probe p = {set_of(interned), text, n, hash_text(text, n), nullptr};
    with_alloc_lock(find_locked, &p);
    return p.found;
}

void zu_interned_add(zu_table_t *interned, zu_value_t *value, int keep) {
    intern_set *set = set_of(interned);
    if (keep) zu_list_push(set->kept, value);
    if ((set->used + 1) * 4 > set->capacity * 3) rebuild(set);
    place(set, value, hash_text(value->string, value->text_size - 1));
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
    intern_set *set = set_of(interned);
    gather g = {set, static_cast<zu_value_t **>(zu_malloc(set->capacity * sizeof(zu_value_t *))), 0};
    with_alloc_lock(gather_locked, &g);
    return g.count;
}

}  // extern "C"
