// The text buffer: a growable byte string on the collected heap, used by
// rendering, conversions and anything else that builds text piece by piece.
#pragma once

#include <dovi.h>

extern "C" {

// [data] holds [length] bytes written so far in [capacity] allocated bytes;
// [data] is null until the first append. capacity >= length always.
typedef struct zu_buffer {
    char *data;
    uint64_t length;
    uint64_t capacity;
} zu_buffer_t;

// A new, empty buffer.
zu_buffer_t *zu_buffer_make(void);

// Appends one byte.
void zu_buffer_append(zu_buffer_t *buffer, char c);

// Appends [length] bytes from [data] (which may hold zero bytes).
void zu_buffer_append_bytes(zu_buffer_t *buffer, const char *data, uint64_t length);

// Appends a zero-terminated text without its terminator.
void zu_buffer_append_str(zu_buffer_t *buffer, const char *text);

// Appends a zero-terminated text with a backslash put before every double
// quote and every backslash; no other byte is changed.
void zu_buffer_append_str_escaped(zu_buffer_t *buffer, const char *text);

// Zero-terminates the content (appending a terminator unless the last byte
// written already is one, so `length` counts it) and returns `data`.
char *zu_buffer_read(zu_buffer_t *buffer);
}
