// The value record's constructors and the values they share.
#include "memory/exact_blocks.h"
#include "memory/gc.h"
#include "dispatch/dispatch.h"
#include "values/state.h"
#include "values/records.h"
#include "values/shared_numbers.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

extern "C" {

const char zu_type_names[13][10] = {
    "nil",  "boolean", "number",   "string", "bytes",     "file",  "list",
    "tuple", "table",  "function", "data",   "reference", "object",
};

}

namespace {

// A block of [size] bytes for a record and what shares its block: made
// to the exact size when the size allows.
void *value_block(uint64_t size) { return zu_exact::fits(size) ? zu_exact::scanned(size) : zu_malloc(size); }

// A list or table record with its mutex in the same [block], [lock_at]
// bytes from its start: a fresh default mutex, as zu_mutex_create would
// give.
zu_value_t *make_locked_value(uint32_t type, void *block, uint64_t lock_at) {
    auto *v = static_cast<zu_value_t *>(block);
    v->type = type;
    // A copy of a mutex that was never used is a fresh default mutex, made
    // without the attribute handling of pthread_mutex_init.
    static const pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    auto *mutex = reinterpret_cast<pthread_mutex_t *>(static_cast<char *>(block) + lock_at);
    *mutex = fresh;
    v->lock = mutex;
    return v;
}

// A list or table record followed by its mutex.
zu_value_t *make_locked_record(uint32_t type) {
    uint64_t record = zu_record_size(type);
    return make_locked_value(type, value_block(record + sizeof(pthread_mutex_t)), record);
}

// The second record of the last pair of number records made, not yet
// handed out. Static data, so the collector sees it and keeps the pair's
// block alive until it is taken.
zu_value_t *g_spare_number = nullptr;

// Whether number records may be made in pairs: only with the collector
// taking a pointer anywhere into a block as keeping it alive (the record
// in a pair's second half is such a pointer).
bool pairs_allowed() {
    static const bool allowed = GC_get_all_interior_pointers() != 0;
    return allowed;
}

// The block of a new number record. A record is 24 bytes, and the smallest
// block that holds one alone is 32 (blocks come in 16-byte granules): while
// the start-up thread runs alone, two records share one 48-byte
// pointer-free block instead, a quarter less for every number (a list of
// a million numbers keeps 8 MB less). The block lives while either record
// is reachable; a record handed out alone when the pair's other half is
// dead costs 48 bytes instead of 32, which numbers made at one time, as
// they mostly are, rarely leave behind.
void *number_block() {
    if (!zu_exact::t_owner || zu_locks::shared() || !pairs_allowed()) return zu_exact::ordinary_atomic(kPayloadEnd);
    if (zu_value_t *spare = g_spare_number) {
        g_spare_number = nullptr;
        return spare;
    }
    auto *pair = static_cast<char *>(zu_exact::atomic(2 * kPayloadEnd));
    g_spare_number = reinterpret_cast<zu_value_t *>(pair + kPayloadEnd);
    return pair;
}

}  // namespace

// Copies at most four bytes of a mode text, zero-padding a shorter one; a
// four-byte mode is not terminated.
void copy_mode(char mode[4], const char *text) {
    size_t i = 0;
    for (; i < 4 && text[i] != 0; i++) mode[i] = text[i];
    for (; i < 4; i++) mode[i] = 0;
}

extern "C" {

// A record holds the fields of its type only (see dovi.h): the records
// made by the million (numbers, strings, lists) take 24 bytes instead of
// the whole layout's 64. Records of whole granules (a function's 64
// bytes; 32 for files, data and references) are made to the exact size.
ZU_API zu_value_t *zu_make_value(uint32_t type) {
    uint64_t size = zu_record_size(type);
    zu_value_t *v;
    bool atomic = type == ZU_BOOLEAN || type == ZU_NUMBER || type == ZU_FILE;
    if (zu_exact::fits(size)) {
        v = static_cast<zu_value_t *>(atomic ? zu_exact::atomic(size) : zu_exact::scanned(size));
    } else if (atomic) {
        v = static_cast<zu_value_t *>(zu_malloc_atomic(size));
    } else {
        v = static_cast<zu_value_t *>(zu_malloc(size));
    }
    v->type = type;
    v->lock = nullptr;
    return v;
}

namespace {

// The rest of zu_make_number, out of line so that a small integer's way
// saves no registers: NaN and the infinities, else a record of its own.
[[gnu::noinline]] zu_value_t *make_number_slowly(zu_state_t *state, double x) {
    if (!zu_small_range(x)) {
        if (zu_value_t *special = zu_special_number(state, x)) return special;
    }
    auto *v = static_cast<zu_value_t *>(number_block());
    v->type = ZU_NUMBER;
    v->lock = nullptr;
    v->number = x;
    return v;
}

}  // namespace

ZU_API zu_value_t *zu_make_number(zu_state_t *state, double x) {
    if (zu_small_range(x)) {
        int n = static_cast<int>(x);
        if (static_cast<double>(n) == x) return state->small_numbers[zu_small_slot(n)];
    }
    return make_number_slowly(state, x);
}

ZU_API zu_value_t *zu_make_bytes(zu_state_t *state, char *data, uint64_t length) {
    if (length == 0 || data == nullptr) return state->empty_bytes;
    auto *b = static_cast<zu_bytes_t *>(zu_malloc(sizeof(zu_bytes_t)));
    b->data = data;
    b->length = length;
    zu_value_t *v = zu_make_value(ZU_BYTES);
    v->bytes = b;
    return v;
}

// The finaliser runs __fin, closes files and releases locks. Without
// ordering: a table that refers to itself (or sits in any cycle) would
// otherwise never be finalised, never be freed, and make the collector
// warn about each one.
void zu_register_finalizer(zu_state_t *state, zu_value_t *value) {
    GC_register_finalizer_no_order(value, reinterpret_cast<GC_finalization_proc>(zu_value_finalizer),
                                   state, nullptr, nullptr);
}

ZU_API zu_value_t *zu_make_file(zu_state_t *state, FILE *stream, const char *mode) {
    zu_value_t *v = zu_make_value(ZU_FILE);
    v->file = stream;
    copy_mode(v->mode, mode);
    v->is_open = 1;
    zu_register_finalizer(state, v);
    return v;
}

// The record, its list header, the header's first [count] items and its
// mutex share one block; the items are found by the list routines as the
// header's inline array, and move to a block of their own when the list
// outgrows the room (the header stays). An empty list keeps no items.
ZU_API zu_value_t *zu_make_list_n(zu_state_t *, uint64_t count) {
    uint64_t lock_at;
    if (__builtin_mul_overflow(count, sizeof(void *), &lock_at) ||
        __builtin_add_overflow(lock_at, zu_embedded_lock_at(0), &lock_at) ||
        lock_at > UINT64_MAX - sizeof(pthread_mutex_t))
        abort();
    zu_value_t *v = make_locked_value(ZU_LIST, value_block(lock_at + sizeof(pthread_mutex_t)), lock_at);
    zu_list_t *list = zu_embedded_list(v);
    list->items = count > 0 ? reinterpret_cast<void **>(list + 1) : nullptr;
    list->count = count;
    v->list = list;
    return v;
}

ZU_API zu_value_t *zu_make_list(zu_state_t *state, zu_list_t *list) {
    if (list == nullptr) return zu_make_list_n(state, 0);
    zu_value_t *v = make_locked_record(ZU_LIST);
    v->list = list;
    // A list's finaliser would only destroy its mutex, which needs no
    // destruction (a default mutex holds no resources) and is reclaimed with
    // the value: lists, made for every call's `arguments`, skip the cost of
    // a registered finaliser.
    return v;
}

ZU_API zu_value_t *zu_make_tuple(zu_state_t *state, zu_list_t *list) {
    if (list == nullptr || list->count == 0) return state->empty_tuple;
    zu_value_t *v = zu_make_value(ZU_TUPLE);
    v->list = list;
    return v;
}

ZU_API zu_value_t *zu_make_table(zu_state_t *state, zu_table_t *table) {
    zu_value_t *v = make_locked_record(ZU_TABLE);
    v->table = table != nullptr ? table : zu_table_make();
    v->metatable = state->nil_value;
    // A table without metatable needs a finaliser only when tables have a
    // __fin pseudomethod; one that gets a metatable registers it then.
    if (zu_tables_have_fin_pseudomethod()) zu_register_finalizer(state, v);
    return v;
}

ZU_API zu_value_t *zu_make_function(zu_state_t *, const char *name, uint64_t argc,
                                    zu_native_fn body, zu_table_t *env) {
    zu_value_t *v = zu_make_value(ZU_FUNCTION);
    v->name = name;
    v->argc = argc;
    v->body = body;
    v->env = env;
    v->receiver = nullptr;
    v->is_builtin = 0;
    v->is_pseudomethod = 0;
    return v;
}

ZU_API zu_value_t *zu_make_builtin_function(zu_state_t *state, const char *name, uint64_t argc,
                                            zu_native_fn body) {
    zu_value_t *v = zu_make_function(state, name, argc, body, nullptr);
    v->is_builtin = 1;
    return v;
}

ZU_API zu_value_t *zu_make_data(zu_state_t *, int32_t tag, uint64_t payload) {
    zu_value_t *v = zu_make_value(ZU_DATA);
    v->tag = tag;
    v->data = payload;
    return v;
}

}  // extern "C"
