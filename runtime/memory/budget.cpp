// The largest single block a program may ask for.
#include "memory/budget.h"

#include <unistd.h>

uint64_t zu_largest_block() {
    static const uint64_t bytes = [] {
        long pages = sysconf(_SC_PHYS_PAGES);
        long size = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || size <= 0) return static_cast<uint64_t>(1) << 32;
        return static_cast<uint64_t>(pages) / 4 * static_cast<uint64_t>(size);
    }();
    return bytes;
}
