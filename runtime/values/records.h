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

// Lists and tables carry their mutex in their own block, right after the
// record: one allocation instead of two, and no separately rounded block.
inline pthread_mutex_t *zu_inline_lock(zu_value_t *value) {
    return reinterpret_cast<pthread_mutex_t *>(reinterpret_cast<char *>(value) + zu_record_size(value->type));
}

// A list value made with its list header carries the header in the same
// block, after the mutex, followed by the header's first items (see
// zu_make_list_n): one block instead of three for a small list.
constexpr uint64_t kListHeaderAt = kPayloadEnd + sizeof(pthread_mutex_t);
static_assert(kListHeaderAt % alignof(zu_list_t) == 0, "the embedded list header must be aligned");

inline zu_list_t *zu_embedded_list(zu_value_t *value) {
    return reinterpret_cast<zu_list_t *>(reinterpret_cast<char *>(value) + kListHeaderAt);
}
