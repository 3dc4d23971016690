// The random module: xoshiro256** seeded through splitmix64, one generator
// for the process.
#include "memory/gc.h"

#include "library/ordered_index.h"
#include "modules/module.h"

#include <math.h>
#include <string.h>
#include <time.h>

using namespace zu_modules;
using zu_builtins::arg;

namespace {

// The generator's four words. The lock is a leaf: it is taken last (inside
// a list's lock by choice and shuffle) and nothing is called under it.
uint64_t g_words[4];
bool g_seeded = false;
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// One step of splitmix64 over [x]: the seed expander its authors advise,
// so that similar seeds still give unrelated generator words.
uint64_t splitmix64(uint64_t *x) {
    uint64_t z = (*x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Expects g_lock to be held.
void seed_locked(uint64_t seed) {
    for (uint64_t &word : g_words) word = splitmix64(&seed);
    g_seeded = true;
}

// The seed a generator starts from when no program seeded it: the clock's
// nanoseconds, so each run differs.
uint64_t clock_seed() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

// The next 64 bits of xoshiro256**. Expects g_lock to be held.
uint64_t next_locked() {
    if (!g_seeded) seed_locked(clock_seed());
    uint64_t result = rotl(g_words[1] * 5, 7) * 9;
    uint64_t t = g_words[1] << 17;
    g_words[2] ^= g_words[0];
    g_words[3] ^= g_words[1];
    g_words[1] ^= g_words[2];
    g_words[0] ^= g_words[3];
    g_words[2] ^= t;
    g_words[3] = rotl(g_words[3], 45);
    return result;
}

// A uniform integer in [0, span), span >= 1, without bias: draws below
// 2^64 mod span are rejected, so every residue has the same number of
// accepted draws. Expects g_lock to be held.
uint64_t below_locked(uint64_t span) {
    uint64_t threshold = (0 - span) % span;
    for (;;) {
        uint64_t r = next_locked();
        if (r >= threshold) return r % span;
    }
}

uint64_t next_bits() {
    pthread_mutex_lock(&g_lock);
    uint64_t r = next_locked();
    pthread_mutex_unlock(&g_lock);
    return r;
}

uint64_t below(uint64_t span) {
    pthread_mutex_lock(&g_lock);
    uint64_t r = below_locked(span);
    pthread_mutex_unlock(&g_lock);
    return r;
}

// The 64-bit seed of a number: an integer of the signed 64-bit range is
// that integer in two's complement, any other number its IEEE-754 bits;
// both are the same on every machine.
uint64_t seed_of(double x) {
    if (x == trunc(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
        return static_cast<uint64_t>(static_cast<int64_t>(x));
    }
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    return bits;
}

// seed(n) restarts the sequence from [n]; seed() from the clock.
zu_value_t *random_seed(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    uint64_t seed = zu_builtins::has_arg(argc, args, 0)
                        ? seed_of(number_arg(state, argc, args, FIRST))
                        : clock_seed();
    pthread_mutex_lock(&g_lock);
    seed_locked(seed);
    pthread_mutex_unlock(&g_lock);
    return state->nil_value;
}

// The top 53 bits as a fraction: every multiple of 2^-53 in [0, 1) is
// equally likely, and 1 never comes.
zu_value_t *random_random(zu_state_t *state, uint64_t, zu_list_t *) {
    return zu_make_number(state, static_cast<double>(next_bits() >> 11) * 0x1.0p-53);
}

// A uniform integer from [lo] to [hi], both included.
zu_value_t *random_int(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    int64_t lo = integer_arg(state, argc, args, FIRST);
    int64_t hi = integer_arg(state, argc, args, SECOND);
    if (lo > hi) {
        zu_throw_format(state, "empty range for random.int: %s > %s",
                        zu_ops::repr_of(state, arg(state, argc, args, 0)),
                        zu_ops::repr_of(state, arg(state, argc, args, 1)));
    }
    uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    return zu_make_number(state, static_cast<double>(lo + static_cast<int64_t>(below(span))));
}

// A uniformly chosen element of a list or tuple. A list is read under its
// lock, so the element drawn is one it holds at that moment.
zu_value_t *random_choice(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *seq = arg(state, argc, args, 0);
    if (seq->type != ZU_LIST && seq->type != ZU_TUPLE) {
        zu_builtins::wrong_type(state, FIRST, "list or tuple", seq);
    }
    zu_builtins::lock_value(seq);
    uint64_t count = seq->list->count;
    zu_value_t *item =
        count > 0 ? static_cast<zu_value_t *>(seq->list->items[below(count)]) : nullptr;
    zu_builtins::unlock_value(seq);
    if (item == nullptr) {
        zu_throw_format(state, "cannot choose from an empty %s", zu_type_names[seq->type]);
    }
    return item;
}

// Shuffles a list in place (Fisher-Yates, from the last element down:
// element i swaps with a uniform j in [0, i]).
zu_value_t *random_shuffle(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *list = zu_builtins::expect(state, arg(state, argc, args, 0), ZU_LIST, FIRST);
    zu_builtins::lock_value(list);
    zu_fast_list_written(list);
    void **items = list->list->items;
    for (uint64_t i = list->list->count; i > 1; i--) {
        uint64_t j = below(i);
        void *swap = items[i - 1];
        items[i - 1] = items[j];
        items[j] = swap;
    }
    zu_builtins::unlock_value(list);
    return state->nil_value;
}

const Function FUNCTIONS[] = {
    {"seed", 0, random_seed},     {"random", 0, random_random},
    {"int", 2, random_int},       {"choice", 1, random_choice},
    {"shuffle", 1, random_shuffle},
};

}  // namespace

zu_value_t *zu_module_random(zu_state_t *state) {
    return make_module(state, "random", FUNCTIONS, sizeof FUNCTIONS / sizeof FUNCTIONS[0]);
}
