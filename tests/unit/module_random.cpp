// The random module: the generator's sequence for a seed, ranges, choice
// and shuffle, and their errors.
#include "modules.h"

#include <algorithm>
#include <vector>

using namespace zu_test;

namespace {

// Tests the single generator behind the random table: its values for a seed, the ranges of its
// draws, choice, shuffle and use from several threads. The helpers seed and draw act on shared
// state, so a test that needs a known sequence seeds first, and an extra draw in between would
// shift what follows. In the last test draw_row is the body of the threads, and the rows it fills
// in g_drawn are gathered once the threads have been joined.
void seed(double n) { call("random", "seed", {num(n)}); }

double draw() { return call("random", "random", {})->number; }

constexpr int THREADS = 4;
constexpr int DRAWS = 5000;
// Needs no lock: a thread writes just its own row, and the test reads the rows after the joins.
double g_drawn[THREADS][DRAWS];

// A thread's body: DRAWS draws into its row of g_drawn (the row is its
// first argument).
zu_value_t *draw_row(zu_state_t *s, uint64_t, zu_list_t *args) {
    auto row = static_cast<int>(static_cast<zu_value_t *>(args->items[0])->number);
    // Looked up once, with the thread's own state, so that the loop below does little besides
    // drawing.
    zu_value_t *random = zu_index(s, zu_library_module(s, "random"), zu_make_string_copy(s, "random"));
    for (int i = 0; i < DRAWS; i++) g_drawn[row][i] = zu_call(s, random, nullptr)->number;
    return s->nil_value;
}

}  // namespace

// The sequence of a seed is fixed by the documented generator (xoshiro256**
// with its words from splitmix64 over the seed): these values hold on every
// machine.
TEST(Random, ASeedFixesTheSequence) {
    seed(42);
    EXPECT_EQ(draw(), 0.08386297105988216);
    EXPECT_EQ(draw(), 0.3789802506626686);
    EXPECT_EQ(draw(), 0.6800434110281394);
    seed(7);
    const double expected[] = {95, 75, 39, 65, 65, 22, 17, 97};
    // This compares pointers, not numbers. It works because small integers are shared records: two
    // results of 95 are the same object.
    for (double e : expected) EXPECT_EQ(call("random", "int", {num(1), num(100)}), num(e));
    // Seeding again starts the sequence over, however many draws came before.
    seed(42);
    EXPECT_EQ(draw(), 0.08386297105988216);
    // A fractional seed seeds by its bits, differently from its integer part.
    seed(42.5);
    EXPECT_NE(draw(), 0.08386297105988216);
    // Without an argument the clock seeds it afresh.
    EXPECT_EQ(call("random", "seed", {}), state()->nil_value);
    EXPECT_STREQ(thrown([] { call("random", "seed", {str("1")}); }),
                 "expected first argument to be: number, but got: string");
}

TEST(Random, DrawsStayInTheirRanges) {
    seed(1);
    double sum = 0;
    for (int i = 0; i < 10000; i++) {
        double x = draw();
        ASSERT_GE(x, 0);
        ASSERT_LT(x, 1);
        sum += x;
    }
    // The mean of 10000 uniform draws strays by about 0.003, so 0.02 is a wide margin; with the
    // seed fixed the sum is also the same on every run.
    EXPECT_NEAR(sum / 10000, 0.5, 0.02);
    bool hit[3] = {false, false, false};
    for (int i = 0; i < 300; i++) {
        double x = call("random", "int", {num(-1), num(1)})->number;
        ASSERT_TRUE(x == -1 || x == 0 || x == 1) << x;
        // Shifts -1, 0 and 1 to the indexes 0, 1 and 2, to show that both bounds can be drawn as
        // well as the middle.
        hit[static_cast<int>(x) + 1] = true;
    }
    EXPECT_TRUE(hit[0] && hit[1] && hit[2]);
    EXPECT_EQ(call("random", "int", {num(5), num(5)}), num(5));
    // This is 2 to the 53rd. The range from -big to big holds 2 to the 54th plus 1 integers, a
    // count that a double cannot hold exactly.
    double big = 9007199254740992.0;
    double x = call("random", "int", {num(-big), num(big)})->number;
    EXPECT_TRUE(x >= -big && x <= big);
}

TEST(Random, IntRefusesBadBounds) {
    // 1e300 has no fraction and is still refused, so a bound must pass a limit on size as well as
    // being whole.
    const struct {
        zu_value_t *lo, *hi;
        const char *message;
    } cases[] = {
        {num(3), num(2), "empty range for random.int: 3 > 2"},
        {num(0.5), num(2), "expected first argument to be an integer, but got: 0.5"},
        {num(0), num(1e300), "expected second argument to be an integer, but got: 1e+300"},
        {num(0), state()->inf_value, "expected second argument to be an integer, but got: INFINITY"},
        {str("0"), num(2), "expected first argument to be: number, but got: string"},
        {num(0), state()->nil_value, "expected second argument to be: number, but got: nil"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(thrown([&] { call("random", "int", {c.lo, c.hi}); }), c.message);
    }
}

TEST(Random, ChoiceTakesAnElement) {
    seed(3);
    zu_value_t *l = list({str("a"), str("b"), str("c")});
    zu_value_t *t = tuple({num(1), num(2)});
    for (int i = 0; i < 50; i++) {
        zu_value_t *x = call("random", "choice", {l});
        EXPECT_TRUE(zu_list_contains(l->list, x));
        EXPECT_TRUE(zu_list_contains(t->list, call("random", "choice", {t})));
    }
    EXPECT_STREQ(thrown([] { call("random", "choice", {list({})}); }),
                 "cannot choose from an empty list");
    EXPECT_STREQ(thrown([] { call("random", "choice", {state()->empty_tuple}); }),
                 "cannot choose from an empty tuple");
    EXPECT_STREQ(thrown([] { call("random", "choice", {str("abc")}); }),
                 "expected first argument to be: list or tuple, but got: string");
    // A result of 1 means that the lock was obtained, so choice did not leave the list locked. It
    // is released at once to leave the list as it was.
    EXPECT_EQ(zu_mutex_trylock(l->lock), 1);
    zu_mutex_unlock(l->lock);
}

TEST(Random, ShufflePermutesInPlace) {
    auto numbers = [] {
        zu_value_t *l = list({});
        for (int i = 0; i < 20; i++) zu_list_push(l->list, num(i));
        return l;
    };
    // Copies the numbers out, so that the comparisons below are by value and a later change to the
    // list does not affect them.
    auto order = [](zu_value_t *l) {
        std::vector<double> xs;
        for (uint64_t i = 0; i < l->list->count; i++)
            xs.push_back(static_cast<zu_value_t *>(l->list->items[i])->number);
        return xs;
    };
    zu_value_t *a = numbers(), *b = numbers();
    seed(9);
    EXPECT_EQ(call("random", "shuffle", {a}), state()->nil_value);
    seed(9);
    call("random", "shuffle", {b});
    std::vector<double> shuffled = order(a);
    EXPECT_EQ(shuffled, order(b));
    // Guards against a shuffle that does nothing, which the comparison of a with b would not
    // notice.
    EXPECT_NE(shuffled, order(numbers()));
    // Sorted, the numbers must be 0 to 19 again: none lost and none doubled.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, order(numbers()));
    zu_value_t *empty = list({});
    call("random", "shuffle", {empty});
    EXPECT_EQ(empty->list->count, 0u);
    EXPECT_STREQ(thrown([] { call("random", "shuffle", {tuple({num(1), num(2)})}); }),
                 "expected first argument to be: list, but got: tuple");
}

// Threads take turns at the one generator: together they draw exactly the
// values one thread draws alone from the same seed, none lost or repeated.
TEST(Random, ThreadsShareTheSequence) {
    seed(5);
    std::vector<double> alone;
    for (int i = 0; i < THREADS * DRAWS; i++) alone.push_back(draw());
    seed(5);
    pthread_t *handles[THREADS];
    zu_value_t *body = zu_make_function(state(), "draw_row", 1, draw_row, nullptr);
    for (int t = 0; t < THREADS; t++) handles[t] = zu_thread_create(state(), body, args({num(t)}));
    for (pthread_t *h : handles) zu_thread_join(state(), h);
    std::vector<double> together;
    for (const auto &row : g_drawn) together.insert(together.end(), row, row + DRAWS);
    // Which thread gets which draw depends on scheduling, so the two sets are compared in sorted
    // order.
    std::sort(alone.begin(), alone.end());
    std::sort(together.begin(), together.end());
    EXPECT_EQ(together, alone);
}
