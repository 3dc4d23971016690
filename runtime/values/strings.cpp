// The string constructors and interning.
//
// A string the runtime copies is one pointer-free block: the record's
// first three fields, then the text (the record points into its own
// block). A string made over a caller's text (zu_make_string) keeps that
// text as its payload and is a scanned record of three fields. Every
// constructor records the text's length in `text_size`.
#include "memory/exact_blocks.h"
#include "memory/gc.h"
#include "memory/locks.h"
#include "values/records.h"
#include "values/strings.h"

#include <string.h>

namespace {

constexpr uint64_t kInternedMax = 24;

uint32_t text_size_of(uint64_t n) { return n < UINT32_MAX ? static_cast<uint32_t>(n + 1) : 0; }

// A record over [text] of [n] bytes, which becomes its payload.
zu_value_t *record_over(char *text, uint64_t n) {
    auto *v = static_cast<zu_value_t *>(zu_malloc(kPayloadEnd));
    v->type = ZU_STRING;
    v->text_size = text_size_of(n);
    v->lock = nullptr;
    v->string = text;
    return v;
}

// Interns a text of at most 24 bytes: its live value, else [make]'s new
// value entered in the set. The lock (taken once a second thread exists)
// spans the lookup and the store, so two threads never make two interned
// values of one text. The text is hashed once for both.
template <typename Make>
zu_value_t *intern(zu_state_t *state, const char *text, uint64_t n, Make make) {
    uint64_t hash = zu_interned_hash(text, n);
    bool locked = zu_locks::lock_if_shared(state->interned_lock);
    zu_value_t *v = zu_interned_find(state->interned, text, n, hash);
    if (v == nullptr) {
        v = make();
        zu_interned_add(state->interned, v, 0, hash);
    }
    zu_locks::unlock_if(state->interned_lock, locked);
    return v;
}

// What a literal site remembers (see zu_make_literal).
struct literal_pair {
    zu_table_t *interned;
    zu_value_t *value;
};

}  // namespace

extern "C" {

zu_value_t *zu_string_blank(uint64_t n) {
    uint64_t size = kPayloadEnd + n + 1;
    void *block = zu_exact::fits(size) ? zu_exact::atomic(size) : zu_malloc_atomic(size);
    auto *v = static_cast<zu_value_t *>(block);
    v->type = ZU_STRING;
    v->text_size = text_size_of(n);
    v->lock = nullptr;
    v->string = reinterpret_cast<char *>(v) + kPayloadEnd;
    v->string[n] = 0;
    return v;
}

zu_value_t *zu_string_fresh(const char *bytes, uint64_t n) {
    zu_value_t *v = zu_string_blank(n);
    memcpy(v->string, bytes, n);
    return v;
}

zu_value_t *zu_string_from(zu_state_t *state, const char *bytes, uint64_t n) {
    if (n == 0) return state->empty_string;
    if (n > kInternedMax) return zu_string_fresh(bytes, n);
    return intern(state, bytes, n, [&] { return zu_string_fresh(bytes, n); });
}

// Translated code passes the same literal text at every use: its interned
// value is remembered by the text's address, and found again without a lock.
ZU_API zu_value_t *zu_make_string(zu_state_t *state, char *text) {
    if (zu_value_t *known = zu_interned_literal(state->interned, text)) return known;
    uint64_t n = strlen(text);
    if (n == 0) return state->empty_string;
    if (n > kInternedMax) return record_over(text, n);
    zu_value_t *v = intern(state, text, n, [&] { return record_over(text, n); });
    zu_interned_remember_literal(state->interned, text, v);
    return v;
}

// A literal site keeps one immutable pair, replaced whole (so readers take
// no lock): the interned set it was made for and the interned value of the
// text there. The pair holds the value, so it stays the interned value of
// its text. A clone of the state shares its interned set and so its pairs.
ZU_API zu_value_t *zu_make_literal(zu_state_t *state, zu_literal_site_t *site) {
    auto *known = static_cast<literal_pair *>(__atomic_load_n(&site->known, __ATOMIC_ACQUIRE));
    if (known != nullptr && known->interned == state->interned) return known->value;
    zu_value_t *v = zu_make_string(state, const_cast<char *>(site->text));
    // Only a text of 1 to 24 bytes is the same (interned) value at every
    // use; a longer one is a new value each time, the empty one is shared.
    if (v->text_size < 2 || v->text_size > kInternedMax + 1) return v;
    auto *pair = static_cast<literal_pair *>(zu_malloc(sizeof(literal_pair)));
    pair->interned = state->interned;
    pair->value = v;
    __atomic_store_n(&site->known, static_cast<void *>(pair), __ATOMIC_RELEASE);
    return v;
}

ZU_API zu_value_t *zu_make_string_copy(zu_state_t *state, const char *text) {
    return zu_string_from(state, text, strlen(text));
}

ZU_API zu_value_t *zu_make_char(zu_state_t *, int c) {
    char byte = static_cast<char>(c & 0xff);
    zu_value_t *v = zu_string_fresh(&byte, 1);
    // The byte 0 makes an empty text, whose length is 0.
    if (byte == 0) v->text_size = 1;
    return v;
}

}  // extern "C"
