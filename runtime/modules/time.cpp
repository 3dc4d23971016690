// The time module: the wall clock, a monotonic clock, sleeping and
// formatting times in UTC or local time.
#include "memory/gc.h"

#include "modules/module.h"

#include <errno.h>
#include <math.h>
#include <string.h>
#include <time.h>

using namespace zu_modules;
using zu_builtins::arg;

namespace {

double seconds_of(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds since 1970-01-01 00:00 UTC, with a fraction.
zu_value_t *time_now(zu_state_t *state, uint64_t, zu_list_t *) {
    return zu_make_number(state, seconds_of(CLOCK_REALTIME));
}

// Seconds from an unspecified start, never going back: for measuring
// intervals, unaffected by changes of the wall clock.
zu_value_t *time_monotonic(zu_state_t *state, uint64_t, zu_list_t *) {
    return zu_make_number(state, seconds_of(CLOCK_MONOTONIC));
}

// Sleeps the whole interval: a signal (the collector stops threads with
// signals) interrupts nanosleep, which then leaves the remaining time to
// sleep again.
zu_value_t *time_sleep(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    double seconds = number_arg(state, argc, args, FIRST);
    if (!(seconds >= 0) || !isfinite(seconds) || seconds > 1e15) {
        zu_throw_format(state, "sleep length must be a non-negative finite number: %s",
                        zu_ops::repr_of(state, arg(state, argc, args, 0)));
    }
    struct timespec left;
    left.tv_sec = static_cast<time_t>(seconds);
    left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
    if (left.tv_nsec > 999999999) left.tv_nsec = 999999999;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return state->nil_value;
}

// The broken-down time of [t] seconds (rounded down to a whole second) in
// UTC or in the local zone (the TZ variable as it is now, read under the
// environment lock since another thread may be changing the environment);
// false when the time lies outside what the C library can represent.
bool broken_down(double t, bool utc, struct tm *out) {
    double whole = floor(t);
    if (!(whole >= -67767976233316800.0 && whole <= 67767976233316800.0)) return false;
    auto seconds = static_cast<time_t>(whole);
    if (utc) return gmtime_r(&seconds, out) != nullptr;
    lock_environment();
    tzset();
    bool converted = localtime_r(&seconds, out) != nullptr;
    unlock_environment();
    return converted;
}

// The most bytes a formatted time may take; a pattern that asks for more
// (a field width such as "%5000000000Y") is refused.
constexpr size_t MAX_FORMATTED = size_t(1) << 24;

// strftime's text of [pattern]. strftime reports both an empty result and
// a buffer too small by returning 0, so it formats the pattern behind one
// plain byte, which makes every result non-empty and leaves the pattern's
// own conversions as they are: 0 then always means the buffer is too
// small, and it grows until the text fits.
char *strftime_text(zu_state_t *state, const char *pattern, const struct tm *when) {
    size_t length = strlen(pattern);
    auto *marked = static_cast<char *>(zu_malloc_atomic(length + 2));
    marked[0] = 'x';
    memcpy(marked + 1, pattern, length + 1);
    for (size_t size = 2 * length + 64; size <= MAX_FORMATTED; size *= 2) {
        auto *out = static_cast<char *>(zu_malloc_atomic(size));
        size_t n = strftime(out, size, marked, when);
        if (n > 0) {
            memmove(out, out + 1, n);
            return out;
        }
    }
    zu_throw_format(state, "formatted time too long: more than %zu bytes", MAX_FORMATTED);
}

// format(t, pattern, zone = "local"): the time [t] written by strftime's
// [pattern], in the local zone or, with "utc", in UTC.
zu_value_t *time_format(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    double t = number_arg(state, argc, args, FIRST);
    const char *pattern = string_arg(state, argc, args, SECOND);
    bool utc = false;
    if (zu_builtins::has_arg(argc, args, 2)) {
        const char *zone = string_arg(state, argc, args, THIRD);
        if (strcmp(zone, "utc") == 0) {
            utc = true;
        } else if (strcmp(zone, "local") != 0) {
            zu_throw_format(state, "unknown time zone: %s (expected \"utc\" or \"local\")",
                            zu_ops::repr_of(state, arg(state, argc, args, 2)));
        }
    }
    struct tm when;
    if (!broken_down(t, utc, &when)) {
        zu_throw_format(state, "time out of range: %s",
                        zu_ops::repr_of(state, arg(state, argc, args, 0)));
    }
    return zu_make_string(state, strftime_text(state, pattern, &when));
}

const Function FUNCTIONS[] = {
    {"now", 0, time_now},
    {"monotonic", 0, time_monotonic},
    {"sleep", 1, time_sleep},
    {"format", 2, time_format},
};

}  // namespace

zu_value_t *zu_module_time(zu_state_t *state) {
    return make_module(state, "time", FUNCTIONS, sizeof FUNCTIONS / sizeof FUNCTIONS[0]);
}
