// Internal routines of string values: the cached length of a text, and
// string values made from bytes the runtime has in hand.
#pragma once

#include <dovi.h>

#include <string.h>

// The byte length of a string value's text. Every constructor caches it in
// `text_size`; a record a host made itself learns it on first use (strings
// never change, so every thread computes the same length).
inline uint64_t zu_string_length(zu_value_t *string) {
    uint32_t size = __atomic_load_n(&string->text_size, __ATOMIC_RELAXED);
    if (size != 0) return size - 1;
    uint64_t n = strlen(string->string);
    if (n < UINT32_MAX) __atomic_store_n(&string->text_size, static_cast<uint32_t>(n + 1), __ATOMIC_RELAXED);
    return n;
}

extern "C" {

// What zu_make_string gives for a text of [n] bytes that the caller still
// owns: the empty string, the interned value of a short text, or a new
// value holding a copy. Never uses [bytes] as the payload.
zu_value_t *zu_string_from(zu_state_t *state, const char *bytes, uint64_t n);

// A new string value, never interned, holding a copy of [n] bytes.
zu_value_t *zu_string_fresh(const char *bytes, uint64_t n);

// A new string value, never interned, with room for a text of [n] bytes
// (terminated) that the caller fills before the value is used.
zu_value_t *zu_string_blank(uint64_t n);

// The weak set of short strings behind state->interned (interned.cpp).
// Interning holds state->interned_lock around a lookup and the store that
// follows, so one text never has two live interned values.
zu_table_t *zu_interned_make(void);
// The hash the set files a text of [n] bytes under: computed once by the
// caller for the lookup and the store that may follow it.
uint64_t zu_interned_hash(const char *text, uint64_t n);
// The live interned value of the text (whose zu_interned_hash is [hash]),
// or null. Needs interned_lock.
zu_value_t *zu_interned_find(zu_table_t *interned, const char *text, uint64_t n, uint64_t hash);
// Enters [value] (a string whose text is not interned yet; [hash] is the
// zu_interned_hash of its text). Needs interned_lock. The set holds it
// weakly unless [keep].
void zu_interned_add(zu_table_t *interned, zu_value_t *value, int keep, uint64_t hash);
// The interned value last remembered for the text at [text]'s address, when
// that memory still holds the value's text; else null. Lock-free.
zu_value_t *zu_interned_literal(zu_table_t *interned, const char *text);
// Remembers [value] as the interned value of the text at [text].
void zu_interned_remember_literal(zu_table_t *interned, const char *text, zu_value_t *value);
// The number of live values in the set, for tests.
uint64_t zu_interned_live(zu_table_t *interned);
}
