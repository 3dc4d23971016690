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

}  // namespace

extern "C" {

ZU_API void *zu_malloc(uint64_t size) { return checked(GC_malloc(size)); }

ZU_API void *zu_malloc_atomic(uint64_t size) { return checked(GC_malloc_atomic(size)); }

ZU_API void *zu_realloc(void *ptr, uint64_t size) {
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

// A number record may share its block with another one (numbers are made
// in pairs while one thread runs): freeing it would free a record that is
// still reachable, so a block that holds a number, or a pointer into the
// middle of a block, is left to the collector instead.
ZU_API void zu_free(void *ptr) {
    if (ptr == nullptr) return;
    void *base = GC_base(ptr);
    if (base != ptr) return;
    if (static_cast<zu_value_t *>(ptr)->type == ZU_NUMBER && GC_size(ptr) >= 2 * kPayloadEnd) return;
    zu_lists::forget_fresh_list(ptr);
    GC_free(ptr);
}

}  // extern "C"
