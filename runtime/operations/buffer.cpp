// The text buffer.
//
// The room grows geometrically (at least doubling, 32 bytes to start), so
// building a text of n bytes one byte at a time costs O(n) copying in all,
// not O(n^2). The bytes live in pointer-free collected memory: a buffer
// holds text only, and the collector need not scan it.
#include "operations/buffer.h"

#include "memory/gc.h"

#include <stdlib.h>
#include <string.h>

namespace {

constexpr uint64_t kFirstRoom = 32;

// Makes room for [extra] more bytes. An overflowing request is exhausted
// memory: the allocation layer aborts the process.
void reserve(zu_buffer_t *buffer, uint64_t extra) {
    uint64_t need = buffer->length + extra;
    if (need < buffer->length) abort();
    if (need <= buffer->capacity) return;
    uint64_t room = buffer->capacity < kFirstRoom ? kFirstRoom : buffer->capacity;
    while (room < need) {
        uint64_t doubled = room * 2;
        room = doubled > room ? doubled : need;
    }
    if (buffer->data == nullptr) {
        buffer->data = static_cast<char *>(zu_malloc_atomic(room));
    } else {
        buffer->data = static_cast<char *>(zu_realloc(buffer->data, room));
    }
    buffer->capacity = room;
}

}  // namespace

extern "C" {

zu_buffer_t *zu_buffer_make(void) {
    return static_cast<zu_buffer_t *>(zu_malloc(sizeof(zu_buffer_t)));
}

void zu_buffer_append(zu_buffer_t *buffer, char c) {
    reserve(buffer, 1);
    buffer->data[buffer->length++] = c;
}

void zu_buffer_append_bytes(zu_buffer_t *buffer, const char *data, uint64_t length) {
    if (length == 0) return;
    reserve(buffer, length);
    memcpy(buffer->data + buffer->length, data, length);
    buffer->length += length;
}

void zu_buffer_append_str(zu_buffer_t *buffer, const char *text) {
    zu_buffer_append_bytes(buffer, text, strlen(text));
}

// Copies the runs between escaped bytes in one piece each.
void zu_buffer_append_str_escaped(zu_buffer_t *buffer, const char *text) {
    const char *run = text;
    for (const char *p = text; *p != 0; p++) {
        if (*p != '"' && *p != '\\') continue;
        zu_buffer_append_bytes(buffer, run, static_cast<uint64_t>(p - run));
        zu_buffer_append(buffer, '\\');
        run = p;
    }
    zu_buffer_append_str(buffer, run);
}

char *zu_buffer_read(zu_buffer_t *buffer) {
    if (buffer->length == 0 || buffer->data[buffer->length - 1] != 0) zu_buffer_append(buffer, 0);
    return buffer->data;
}

}  // extern "C"
