// Method lookup through metatables and the pseudomethod table, and type
// names.
//
// One metatable may be shared by many tables, and a table may be its own
// metatable. A lookup reads the owner's metatable field under the owner's
// lock, releases it, and then reads the metatable's entries under the
// metatable's own lock (the lock every write into that table holds), so a
// concurrent store that rehashes the metatable can never hand the lookup a
// released slot array. No two locks are held at once, so no lookup can
// deadlock, also not on a table that is its own metatable.
#include "dispatch/dispatch.h"
#include "library/guards.h"
#include "memory/gc.h"
#include "memory/locks.h"
#include "memory/table.h"
#include "memory/value_lock.h"

#include <atomic>
#include <stdio.h>
#include <string.h>

// Operations ask every operand for a "__" method (__add, __str, __len, …)
// before their built-in rule, and most types never have such a
// pseudomethod. One bit per built-in type tells whether a pseudomethod
// whose method name begins with "__" was ever stored for that type; bits
// are only ever set, so a clear bit proves the lookup would find nothing
// and the locked table can be skipped.
std::atomic<uint32_t> zu_dunder_types{0};

// Set once a "table.__fin" pseudomethod exists (see values.cpp).
std::atomic<int> g_table_fin{0};

namespace {

bool may_have_dunder(uint32_t type) { return zu_type_may_have_dunder(type); }

// Method lookups that find nothing are common (every string key read from
// a table asks for a method of that name first). A filter of 4096 bits over
// the (type, method name) pairs ever stored as pseudomethods lets most of
// them skip the locked table: a clear bit proves the key was never stored.
// Bits are only ever set.
constexpr uint32_t kFilterBits = 4096;
std::atomic<uint64_t> g_stored_names[kFilterBits / 64];

uint32_t filter_bit(uint32_t type, const char *name, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull ^ type;
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<unsigned char>(name[i])) * 0x100000001b3ull;
    return static_cast<uint32_t>((h ^ (h >> 32)) % kFilterBits);
}

void note_stored_name(uint32_t type, const char *name, size_t n) {
    uint32_t bit = filter_bit(type, name, n);
    g_stored_names[bit / 64].fetch_or(1ull << (bit % 64), std::memory_order_acq_rel);
}

bool may_be_stored(uint32_t type, const char *name, size_t n) {
    uint32_t bit = filter_bit(type, name, n);
    return (g_stored_names[bit / 64].load(std::memory_order_acquire) >> (bit % 64)) & 1;
}

// Pseudomethods stored or removed by anything but state set-up (the native
// and the library's own registrations) are reported to the library's fast
// paths, which stop relying on the ones their bodies call. Set-up marks
// itself on its thread while it registers.
thread_local int g_registering = 0;

// The type code named by the part of [key] before its point, or -1.
int key_type(const char *key, const char *point) {
    size_t n = static_cast<size_t>(point - key);
    for (uint32_t type = 0; type <= ZU_REFERENCE; type++) {
        if (strlen(zu_type_names[type]) == n && strncmp(key, zu_type_names[type], n) == 0)
            return static_cast<int>(type);
    }
    return -1;
}

// The metatable field of the table [value], read under its lock.
zu_value_t *metatable_field(zu_value_t *value) {
    bool held = zu_locks::hold_briefly(value);
    zu_value_t *meta = value->metatable;
    zu_locks::release_briefly(value, held);
    return meta;
}

// The entry [name] of [value]'s metatable, or null.
zu_value_t *metatable_entry(zu_value_t *value, zu_dispatch::Name &name) {
    zu_value_t *meta = metatable_field(value);
    if (meta == nullptr || meta->type != ZU_TABLE) return nullptr;
    bool held = zu_locks::hold_briefly(meta);
    auto *entry = static_cast<zu_value_t *>(zu_dispatch::table_get(meta->table, name));
    zu_locks::release_briefly(meta, held);
    return entry;
}

}  // namespace

namespace zu_dispatch {

uint64_t name_hash(Name &name) {
    if (!name.hashed) {
        name.hash = zu_table_hash(name.text);
        name.hashed = true;
    }
    return name.hash;
}

// An empty table is answered without hashing, as zu_table_get does.
void *table_get(zu_table_t *table, Name &name) {
    if (table->count == 0) return nullptr;
    return zu_table_get_hashed(table, name.text, name_hash(name));
}

zu_value_t *get_method(zu_state_t *state, zu_value_t *value, Name &name) {
    if (value->type == ZU_TABLE) {
        if (zu_value_t *entry = metatable_entry(value, name)) return entry;
    }
    return zu_get_pseudomethod(state, value, name.text);
}

// Member access asks for a method of the member's name and, when there is
// none, for the "__" method that takes over the access: both metatable
// entries are read at once, under one lock of the metatable, and the
// second only when the first is missing. The pseudomethods follow in the
// order get_method would ask them.
zu_value_t *get_method_or(zu_state_t *state, zu_value_t *value, Name &name, Name &dunder,
                          zu_value_t **fallback) {
    *fallback = nullptr;
    zu_value_t *meta_dunder = nullptr;
    if (value->type == ZU_TABLE) {
        zu_value_t *meta = metatable_field(value);
        if (meta != nullptr && meta->type == ZU_TABLE) {
            bool held = zu_locks::hold_briefly(meta);
            auto *entry = static_cast<zu_value_t *>(table_get(meta->table, name));
            if (entry == nullptr) meta_dunder = static_cast<zu_value_t *>(table_get(meta->table, dunder));
            zu_locks::release_briefly(meta, held);
            if (entry != nullptr) return entry;
        }
    }
    if (zu_value_t *method = zu_get_pseudomethod(state, value, name.text)) return method;
    if (meta_dunder != nullptr) {
        *fallback = meta_dunder;
    } else if (!zu_lacks_dunder(value)) {
        *fallback = zu_get_pseudomethod(state, value, dunder.text);
    }
    return nullptr;
}

zu_value_t *call_found(zu_state_t *state, int *declined, zu_value_t *function, int n, ...) {
    va_list ap;
    va_start(ap, n);
    zu_value_t *result = call_method(state, declined, function, n, ap);
    va_end(ap);
    return result;
}

}  // namespace zu_dispatch

extern "C" {

int zu_tables_have_fin_pseudomethod(void) { return g_table_fin.load(std::memory_order_acquire); }

void zu_note_pseudomethod_key(const char *key) {
    if (strcmp(key, "table.__fin") == 0) g_table_fin.store(1, std::memory_order_release);
    const char *point = strchr(key, '.');
    if (point == nullptr) return;
    int type = key_type(key, point);
    if (type < 0) return;
    note_stored_name(static_cast<uint32_t>(type), point + 1, strlen(point + 1));
    if (point[1] == '_' && point[2] == '_') {
        zu_dunder_types.fetch_or(1u << type, std::memory_order_acq_rel);
        // Conditions on comparisons ask booleans for __bool from now on.
        if (type == ZU_BOOLEAN) __atomic_fetch_or(&zu_truth_asks, 1u, __ATOMIC_ACQ_REL);
    }
    if (g_registering == 0) zu_fast_note_pseudomethod(key);
}

void zu_pseudomethods_registering(int delta) { g_registering += delta; }

uint32_t zu_pseudomethod_dunder_types(void) { return zu_dunder_types.load(std::memory_order_acquire); }

zu_value_t *zu_get_pseudomethod(zu_state_t *state, zu_value_t *value, const char *name) {
    if (value->type > ZU_REFERENCE) return nullptr;
    if (name[0] == '_' && name[1] == '_' && !may_have_dunder(value->type)) return nullptr;
    // The key "type.name", cut to 63 characters (formatted by hand: this
    // runs for nearly every operation).
    // The filter is asked before the key is formatted.
    char key[64];
    size_t n = strlen(zu_type_names[value->type]) + 1;
    size_t rest = strnlen(name, sizeof key - 1 - n);
    if (!may_be_stored(value->type, name, rest)) return nullptr;
    memcpy(key, zu_type_names[value->type], n - 1);
    key[n - 1] = '.';
    memcpy(key + n, name, rest);
    key[n + rest] = 0;
    bool locked = zu_locks::lock_if_shared(state->pseudomethods_lock);
    auto *method = static_cast<zu_value_t *>(zu_table_get(state->pseudomethods, key));
    zu_locks::unlock_if(state->pseudomethods_lock, locked);
    return method;
}

ZU_API zu_value_t *zu_get_method(zu_state_t *state, zu_value_t *value, const char *name) {
    zu_dispatch::Name known{name};
    return zu_dispatch::get_method(state, value, known);
}

ZU_API zu_value_t *zu_add_pseudomethod(zu_state_t *state, const char *key, uint64_t extra,
                                       zu_native_fn body) {
    zu_value_t *function = zu_make_function(state, key, extra + 1, body, nullptr);
    function->is_pseudomethod = 1;
    zu_note_pseudomethod_key(key);
    bool locked = zu_locks::lock_if_shared(state->pseudomethods_lock);
    zu_table_set(state->pseudomethods, key, function);
    zu_locks::unlock_if(state->pseudomethods_lock, locked);
    return function;
}

// A __type method names the type, but may not claim a built-in name.
ZU_API const char *_zu_type(zu_state_t *state, zu_value_t *value) {
    zu_value_t *named = zu_call_meta(state, nullptr, value, "__type", 1, value);
    if (named != nullptr) {
        if (named->type != ZU_STRING)
            zu_throw_format(state, "__type returned non-string value (%s)", _zu_type(state, named));
        for (const auto &row : zu_type_names) {
            if (strcmp(named->string, row) == 0)
                zu_throw_format(state,
                                "__type returned type name should not match builtin type names (got '%s')",
                                named->string);
        }
        return named->string;
    }
    if (value->type == ZU_TABLE) {
        zu_locks::lock_value(value);
        int object = value->metatable != nullptr && value->metatable->type == ZU_TABLE;
        zu_locks::unlock_value(value);
        if (object) return zu_type_names[12];
    }
    return value->type <= ZU_REFERENCE ? zu_type_names[value->type] : "unknown";
}

}  // extern "C"
