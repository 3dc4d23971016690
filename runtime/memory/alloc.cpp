// Allocation on the collected heap.
#include "memory/gc.h"
#include "memory/list.h"
#include "memory/out_of_memory.h"
#include "memory/stress.h"
#include "values/records.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Every allocating routine throws "out of memory" when the collector has
// no memory left and a throw is safe, else ends the process, so callers
// never see a null result.
void *checked(void *p) {
    zu_stress_allocation();
    if (p == nullptr) {
        zu_out_of_memory();
        abort();
    }
    return p;
}

// Whether [ptr], in the collected block at [base], may be a number record
// that shares the block with another (numbers are made in pairs while one
// thread runs): a pointer into the middle of a block (the second record),
// or the start of a block large enough for a pair that holds a number.
bool shares_block(void *ptr, void *base) {
    if (base != ptr) return true;
    return static_cast<zu_value_t *>(ptr)->type == ZU_NUMBER && GC_size(ptr) >= 2 * kPayloadEnd;
}

}  // namespace

extern "C" {

ZU_API void *zu_malloc(uint64_t size) { return checked(GC_malloc(size)); }

ZU_API void *zu_malloc_atomic(uint64_t size) { return checked(GC_malloc_atomic(size)); }

// The collector's resize frees the old block when it moves one, and takes
// a pointer for the start of its block: a block that may hold two records
// (see shares_block) is copied into a new one instead and left as it is.
ZU_API void *zu_realloc(void *ptr, uint64_t size) {
    void *base = ptr != nullptr ? GC_base(ptr) : nullptr;
    if (base != nullptr && shares_block(ptr, base)) {
        uint64_t room = GC_size(base) - (static_cast<char *>(ptr) - static_cast<char *>(base));
        void *fresh = zu_malloc(size);
        memcpy(fresh, ptr, room < size ? room : size);
        return fresh;
    }
    zu_lists::forget_fresh_list(ptr);
    return checked(GC_realloc(ptr, size));
}

// The product is checked for overflow: a wrapped size would hand out a
// block smaller than the caller believes it has.
ZU_API void *zu_calloc(uint64_t count, uint64_t size) {
    uint64_t total;
    if (__builtin_mul_overflow(count, size, &total)) abort();
    return checked(GC_malloc(total));
}

ZU_API char *zu_strdup(const char *text) { return static_cast<char *>(checked(GC_strdup(text))); }

// Freeing a block that may hold two number records would free one that
// is still reachable: such a block is left to the collector instead.
ZU_API void zu_free(void *ptr) {
    if (ptr == nullptr) return;
    void *base = GC_base(ptr);
    if (base == nullptr || shares_block(ptr, base)) return;
    zu_lists::forget_fresh_list(ptr);
    GC_free(ptr);
}

}  // extern "C"
