// Calls from the top level and the dead stack below them: words that the
// frames of earlier calls left there must not reach the collector through
// the gaps of the next call's frames.
#include "fixture.h"

#include <stdint.h>

namespace {

using zu_test::state;

constexpr uintptr_t kMarker = 0x5eedf00d5eedf00dULL;
constexpr int kPlantedWords = 4096;  // 32 KiB
constexpr int kScannedWords = 2048;  // 16 KiB below the scanning frame

// Leaves kMarker in the dead stack below the caller, as the frames of a
// finished call leave their words.
__attribute__((noinline)) void plant_markers() {
    volatile uintptr_t words[kPlantedWords];
    for (int i = 0; i < kPlantedWords; i++) words[i] = kMarker;
    __asm__ volatile("" : : "r"(words) : "memory");
}

// How many words of kMarker lie in the dead stack below this frame.
__attribute__((noinline)) int markers_below() {
    char here;
    uintptr_t top = (reinterpret_cast<uintptr_t>(&here) - 512) & ~static_cast<uintptr_t>(7);
    int found = 0;
    for (int i = 0; i < kScannedWords; i++)
        if (*reinterpret_cast<volatile uintptr_t *>(top - 8 * static_cast<uintptr_t>(i)) == kMarker) found++;
    return found;
}

zu_value_t *count_markers(zu_state_t *s, uint64_t, zu_list_t *) {
    return zu_make_number(s, markers_below());
}

zu_value_t *nothing(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

// The functions of the test, made once (static data, seen by the collector).
zu_value_t *g_nothing, *g_loop, *g_count;

// Many calls within one call, as a walk of a large structure makes them;
// they are nested two deep, so that none of them is an outer call.
zu_value_t *many_calls(zu_state_t *s, uint64_t, zu_list_t *) {
    for (int i = 0; i < 20000; i++) zu_call(s, g_nothing, nullptr);
    return s->nil_value;
}

zu_value_t *busy(zu_state_t *s, uint64_t, zu_list_t *) { return zu_call(s, g_loop, nullptr); }

// As a program's main function: the many calls, then the counting call,
// both made from one call below the top level.
zu_value_t *busy_then_count(zu_state_t *s, uint64_t, zu_list_t *) {
    zu_call(s, g_loop, nullptr);
    plant_markers();
    return zu_call(s, g_count, nullptr);
}

// The scan sees planted words where nothing cleared them (so that the
// other checks mean something); an outer call after many calls, from the
// top level or from a function called there, finds none below its body.
TEST(OuterCalls, DeadStackBelowAnOuterCallIsClearedAfterManyCalls) {
    zu_state_t *s = state();
    g_nothing = zu_make_function(s, "nothing", 0, nothing, nullptr);
    g_loop = zu_make_function(s, "loop", 0, many_calls, nullptr);
    g_count = zu_make_function(s, "count", 0, count_markers, nullptr);
    plant_markers();
    EXPECT_GT(markers_below(), kScannedWords / 2);

    zu_call(s, zu_make_function(s, "busy", 0, busy, nullptr), nullptr);
    plant_markers();
    EXPECT_EQ(zu_call(s, g_count, nullptr)->number, 0) << "from the top level";

    zu_value_t *main_fn = zu_make_function(s, "main", 0, busy_then_count, nullptr);
    EXPECT_EQ(zu_call(s, main_fn, nullptr)->number, 0) << "from a function called at the top level";
}

}  // namespace
