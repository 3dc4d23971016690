// The size of each type's value record: the prefix of the public layout
// that holds the fields the type uses.
#pragma once

#include <dovi.h>

#include <stddef.h>

// Records end after the payload (numbers, booleans, strings, bytes, lists,
// tuples, nil), after the second word (tables, files, data, references), or
// hold every field (functions).
constexpr uint64_t kPayloadEnd = offsetof(zu_value_t, metatable);
constexpr uint64_t kSecondWordEnd = offsetof(zu_value_t, argc);

inline uint64_t zu_record_size(uint32_t type) {
    switch (type) {
    case ZU_TABLE:
    case ZU_FILE:
    case ZU_DATA:
    case ZU_REFERENCE: return kSecondWordEnd;
    case ZU_FUNCTION: return sizeof(zu_value_t);
    case ZU_NIL:
    case ZU_BOOLEAN:
    case ZU_NUMBER:
    case ZU_STRING:
    case ZU_BYTES:
    case ZU_LIST:
    case ZU_TUPLE: return kPayloadEnd;
    default: return sizeof(zu_value_t);
    }
}

// Lists and tables carry their mutex in their own block: one allocation
// instead of two, and no separately rounded block. It follows the record,
// or (below) the inline items of a list value made with its header.

// A list value made with its list header carries the header in the same
// block, right after the record, followed by the header's first items and
// then the mutex (see zu_make_list_n): one block instead of three for a
// small list. The items end inside the block, so a pointer just past the
// last item never points at the next block.
constexpr uint64_t kListHeaderAt = kPayloadEnd;
static_assert(kListHeaderAt % alignof(zu_list_t) == 0, "the embedded list header must be aligned");

inline zu_list_t *zu_embedded_list(zu_value_t *value) {
    return reinterpret_cast<zu_list_t *>(reinterpret_cast<char *>(value) + kListHeaderAt);
}

// The offset of the mutex of a list value made with [count] inline items.
constexpr uint64_t zu_embedded_lock_at(uint64_t count) {
    return kListHeaderAt + sizeof(zu_list_t) + count * sizeof(void *);
}
static_assert(zu_embedded_lock_at(0) % alignof(pthread_mutex_t) == 0, "the embedded mutex must be aligned");
