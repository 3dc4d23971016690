// Shared pieces of the native fast paths: how a fast path falls back to the
// library body written in the language, and the text builder that gives a
// result string the identity the language's concatenations give it.
#pragma once

#include "library/guards.h"

#include <atomic>
#include <stdint.h>

namespace zu_fast {

// Makes calls of the fast-path body [body] skip their call scope (see
// unscoped.cpp): for fast paths that read nothing of it.
void register_unscoped(zu_native_fn body);

// Runs [body] (the body written in the language, or a native one that may
// call user code) for the running call of a body registered above, in the
// call scope the call protocol would have given it.
zu_value_t *run_language(zu_state_t *state, zu_native_fn body, uint64_t argc, zu_list_t *args);

// The body written in the language that a fast path stands in for, kept
// when the fast path is installed (the same code for every state), and how
// many times the fast path ran it (which the tests read to tell that a
// fast path was taken).
struct original {
    std::atomic<zu_native_fn> body{nullptr};
    mutable std::atomic<uint64_t> fallbacks{0};
    zu_value_t *operator()(zu_state_t *state, uint64_t argc, zu_list_t *args) const {
        fallbacks.fetch_add(1, std::memory_order_relaxed);
        return run_language(state, body.load(std::memory_order_relaxed), argc, args);
    }
};

// Argument [i] of a call, or null when the call passed fewer.
inline zu_value_t *arg(uint64_t argc, zu_list_t *args, uint64_t i) {
    return i < argc ? static_cast<zu_value_t *>(args->items[i]) : nullptr;
}

inline bool is_string(const zu_value_t *value) { return value != nullptr && value->type == ZU_STRING; }
inline bool is_number(const zu_value_t *value) { return value != nullptr && value->type == ZU_NUMBER; }

// Collects a string from pieces as the language's "r = r + piece" does.
// Only the final value is observable, and concatenation hands back an
// operand itself when the other one is empty: so the result is the empty
// string constant when every piece was empty, the one non-empty piece
// itself when there was exactly one (a character read by subscript is a
// new one-character string), and otherwise a new string of the text.
struct text_builder {
    char *data = nullptr;
    uint64_t length = 0;
    uint64_t capacity = 0;
    uint64_t pieces = 0;         // non-empty pieces appended
    zu_value_t *single = nullptr;  // the first non-empty piece, if a value
};

void append_text(text_builder *b, const char *text, uint64_t n);
// Appends a piece that is a string value.
void append_value(text_builder *b, zu_value_t *piece);
// Appends a character read by subscript.
void append_char(text_builder *b, char c);
zu_value_t *finish(zu_state_t *state, text_builder *b);

// The string a list of characters read by subscript joins to: the empty
// string constant, a new one-character string, or a new string.
zu_value_t *joined_chars(zu_state_t *state, const char *text, uint64_t n);

// A new list value holding [count] values.
zu_value_t *list_of(zu_state_t *state, zu_value_t **items, uint64_t count);

}  // namespace zu_fast
