// Helpers of the value-operation tests: objects whose methods are native
// bodies, and methods that answer fixed values or decline.
#pragma once

#include "fixture.h"

#include <string.h>

#include <string>
#include <utility>

namespace zu_test {

struct method {
    const char *name;
    zu_native_fn body;
};

// A table whose metatable holds the given native methods (argc 1).
inline zu_value_t *object(std::initializer_list<method> methods) {
    zu_state_t *s = state();
    zu_value_t *meta = zu_make_table(s, nullptr);
    for (const method &m : methods)
        zu_table_set(meta->table, m.name, zu_make_function(s, m.name, 1, m.body, nullptr));
    zu_value_t *t = zu_make_table(s, nullptr);
    t->metatable = meta;
    return t;
}

// A table of entries (key, value).
inline zu_value_t *table(std::initializer_list<std::pair<const char *, zu_value_t *>> entries) {
    zu_value_t *t = zu_make_table(state(), nullptr);
    for (const auto &e : entries) zu_table_set(t->table, e.first, e.second);
    return t;
}

// Bytes holding the given byte values.
inline zu_value_t *bytes(std::initializer_list<int> values) {
    auto *data = static_cast<char *>(zu_malloc_atomic(values.size() + 1));
    size_t n = 0;
    for (int v : values) data[n++] = static_cast<char>(v);
    return zu_make_bytes(state(), data, n);
}

// The i-th argument of a native body.
inline zu_value_t *arg(zu_list_t *args, int64_t i) {
    return static_cast<zu_value_t *>(zu_list_index(args, i));
}

// Bodies that every test file uses.
inline zu_value_t *declines(zu_state_t *s, uint64_t, zu_list_t *) { zu_throw(s, s->nil_value); }
inline zu_value_t *throws_boom(zu_state_t *s, uint64_t, zu_list_t *) {
    zu_throw_format(s, "boom");
}
inline zu_value_t *returns_five(zu_state_t *s, uint64_t, zu_list_t *) {
    return zu_make_number(s, 5);
}
inline zu_value_t *returns_true(zu_state_t *s, uint64_t, zu_list_t *) { return s->true_value; }
inline zu_value_t *returns_false(zu_state_t *s, uint64_t, zu_list_t *) { return s->false_value; }
inline zu_value_t *returns_nil(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

// Registers a pseudomethod (key "type.name") for the life of the guard;
// tests share one state, so each takes its pseudomethods away again.
class pseudomethod_guard {
  public:
    pseudomethod_guard(const char *key, zu_native_fn body) : key_(key) {
        zu_add_pseudomethod(state(), key, 0, body);
    }
    ~pseudomethod_guard() {
        zu_state_t *s = state();
        zu_mutex_lock(s->pseudomethods_lock);
        zu_table_delete(s->pseudomethods, key_);
        zu_mutex_unlock(s->pseudomethods_lock);
    }
    pseudomethod_guard(const pseudomethod_guard &) = delete;
    pseudomethod_guard &operator=(const pseudomethod_guard &) = delete;

  private:
    const char *key_;
};

// True when the container's lock is free now (taken and given back).
inline bool unlocked(zu_value_t *container) {
    if (!zu_mutex_trylock(container->lock)) return false;
    zu_mutex_unlock(container->lock);
    return true;
}

}  // namespace zu_test
