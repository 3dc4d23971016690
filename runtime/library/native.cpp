// The text builder and small constructors shared by the fast paths.
#include "library/native.h"

#include "memory/gc.h"
#include "values/strings.h"

#include <string.h>

namespace {

// The string zu_make_string gives for a new buffer holding the [n] bytes
// of [text] (which end at its first zero byte): the same value, interned
// when short, without the buffer's copy and without remembering the
// buffer's address as a literal's (no later call passes it again).
zu_value_t *made_string(zu_state_t *state, const char *text, uint64_t n) { return zu_string_from(state, text, n); }

}  // namespace

namespace zu_fast {

void append_text(text_builder *b, const char *text, uint64_t n) {
    if (b->length + n + 1 > b->capacity) {
        uint64_t capacity = b->capacity < 64 ? 64 : b->capacity;
        while (capacity < b->length + n + 1) capacity *= 2;
        auto *grown = static_cast<char *>(zu_malloc_atomic(capacity));
        if (b->length > 0) memcpy(grown, b->data, b->length);
        b->data = grown;
        b->capacity = capacity;
    }
    memcpy(b->data + b->length, text, n);
    b->length += n;
    b->data[b->length] = 0;
}

void append_value(text_builder *b, zu_value_t *piece) {
    uint64_t n = strlen(piece->string);
    if (n == 0) return;
    if (++b->pieces == 1) b->single = piece;
    append_text(b, piece->string, n);
}

void append_char(text_builder *b, char c) {
    if (++b->pieces == 1) b->single = nullptr;
    append_text(b, &c, 1);
}

zu_value_t *finish(zu_state_t *state, text_builder *b) {
    if (b->pieces == 0) return state->empty_string;
    if (b->pieces == 1) return b->single != nullptr ? b->single : zu_make_char(state, b->data[0]);
    return made_string(state, b->data, strlen(b->data));
}

zu_value_t *joined_chars(zu_state_t *state, const char *text, uint64_t n) {
    if (n == 0) return state->empty_string;
    if (n == 1) return zu_make_char(state, text[0]);
    return made_string(state, text, strnlen(text, n));
}

zu_value_t *list_of(zu_state_t *state, zu_value_t **items, uint64_t count) {
    zu_list_t *list = zu_list_make_n(count);
    if (count > 0) memcpy(list->items, items, count * sizeof(void *));
    return zu_make_list(state, list);
}

}  // namespace zu_fast
