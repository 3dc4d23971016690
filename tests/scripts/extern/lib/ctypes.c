/* C functions of every type extern declarations support, for the tests. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

bool both(bool a, bool b) { return a && b; }

/* The sum of the bytes, and their number in the high digits. */
int64_t sum_bytes(const void *data, size_t length) {
    const unsigned char *p = data;
    int64_t sum = 0;
    size_t i;
    if (data == NULL) return -1;
    for (i = 0; i < length; i++) sum += p[i];
    return (int64_t)length * 1000000 + sum;
}

static int64_t boxes[4];

void *make_box(int64_t slot, int64_t value) {
    if (slot < 0 || slot > 3) return NULL;
    boxes[slot] = value;
    return &boxes[slot];
}

int64_t box_value(void *box) { return *(int64_t *)box; }

bool is_null(void *box) { return box == NULL; }

const char *maybe_name(bool give) { return give ? "named" : NULL; }

static int64_t last;

void remember(int64_t n) { last = n; }

int64_t recall(void) { return last; }

int64_t twice(int64_t n) { return 2 * n; }

double scale(double x, int64_t factor) { return x * (double)factor; }
