// The routines behind the intrinsic forms: handle checks, the ownership
// rules of the language's mutexes, thread start and join, @find and @exit.
#include "fixture.h"

#include <math.h>
#include <setjmp.h>
#include <string>

namespace {

using zu_test::args;
using zu_test::num;
using zu_test::state;
using zu_test::str;
using zu_test::thrown;

// Every routine that takes a handle refuses a value of another kind (a
// number, or a handle with another tag) with the built-ins' wording, and
// names the argument's position.
TEST(Intrinsics, HandlesOfTheWrongKindAreRefused) {
    zu_state_t *s = state();
    zu_value_t *m = zu_intrinsic_mutex(s);
    zu_value_t *c = zu_intrinsic_cond(s);
    zu_value_t *other = zu_make_data(s, 7, 0);
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {"lock", [&] { zu_intrinsic_lock(s, c); }, "expected first argument to be: mutex, but got: data"},
        {"trylock", [&] { zu_intrinsic_trylock(s, num(1)); }, "expected first argument to be: mutex, but got: number"},
        {"unlock", [&] { zu_intrinsic_unlock(s, other); }, "expected first argument to be: mutex, but got: data"},
        {"wait cond", [&] { zu_intrinsic_wait(s, m, m); }, "expected first argument to be: condition, but got: data"},
        {"wait mutex", [&] { zu_intrinsic_wait(s, c, c); }, "expected second argument to be: mutex, but got: data"},
        {"signal", [&] { zu_intrinsic_signal(s, s->nil_value); }, "expected first argument to be: condition, but got: nil"},
        {"broadcast", [&] { zu_intrinsic_broadcast(s, m); }, "expected first argument to be: condition, but got: data"},
        {"join", [&] { zu_intrinsic_join(s, m); }, "expected first argument to be: thread, but got: data"},
        {"find", [&] { zu_intrinsic_find(s, num(1)); }, "expected first argument to be: string, but got: number"},
        {"exit", [&] { zu_intrinsic_exit(s, str("0")); }, "expected first argument to be: number, but got: string"},
    };
    for (const Case &k : cases) EXPECT_STREQ(thrown(k.call), k.message) << k.what;
}

TEST(Intrinsics, HandlesCarryTheirTags) {
    zu_state_t *s = state();
    EXPECT_EQ(zu_intrinsic_mutex(s)->tag, ZU_TAG_MUTEX);
    EXPECT_EQ(zu_intrinsic_cond(s)->tag, ZU_TAG_COND);
    zu_value_t *t = zu_intrinsic_thread(s, zu_get(s, "len"), args({str("abc")}));
    EXPECT_EQ(t->tag, ZU_TAG_THREAD);
    EXPECT_EQ(zu_intrinsic_join(s, t)->number, 3);
    EXPECT_STREQ(thrown([&] { zu_intrinsic_join(s, t); }), "thread already joined");
}

// The holder's own mistakes: locking again, or waiting on a mutex it does
// not hold, are errors; trying a mutex it holds is a plain "no".
TEST(Intrinsics, MutexOwnershipOfTheCaller) {
    zu_state_t *s = state();
    zu_value_t *m = zu_intrinsic_mutex(s);
    zu_value_t *c = zu_intrinsic_cond(s);
    EXPECT_STREQ(thrown([&] { zu_intrinsic_unlock(s, m); }), "mutex not locked by this thread");
    EXPECT_STREQ(thrown([&] { zu_intrinsic_wait(s, c, m); }), "mutex not locked by this thread");
    EXPECT_EQ(zu_intrinsic_trylock(s, m), s->true_value);
    EXPECT_EQ(zu_intrinsic_trylock(s, m), s->false_value);
    EXPECT_STREQ(thrown([&] { zu_intrinsic_lock(s, m); }), "mutex already locked by this thread");
    // A refused wait leaves the mutex held by the caller.
    EXPECT_NE(thrown([&] { zu_intrinsic_wait(s, m, m); }), nullptr);
    EXPECT_EQ(zu_intrinsic_unlock(s, m), s->nil_value);
    EXPECT_STREQ(thrown([&] { zu_intrinsic_unlock(s, m); }), "mutex not locked by this thread");
    EXPECT_EQ(zu_intrinsic_lock(s, m), s->nil_value);
    EXPECT_EQ(zu_intrinsic_unlock(s, m), s->nil_value);
}

// What [body] threw on the thread of state [s], or null.
const char *thrown_on(zu_state_t *s, zu_value_t *(*body)(zu_state_t *, zu_value_t *), zu_value_t *arg) {
    zu_trap_t *trap = zu_set_trap(s, nullptr);
    if (setjmp(trap->jump) == 0) {
        body(s, arg);
        zu_unset_trap(s, trap);
        return nullptr;
    }
    zu_unset_trap(s, trap);
    return trap->thrown->string;
}

// Another thread sees a held mutex as taken and cannot release it.
zu_value_t *try_and_unlock(zu_state_t *s, uint64_t, zu_list_t *a) {
    auto *m = static_cast<zu_value_t *>(a->items[0]);
    zu_value_t *got = zu_intrinsic_trylock(s, m);
    const char *unlock = thrown_on(s, zu_intrinsic_unlock, m);
    return zu_make_string_copy(s, (std::string(got == s->true_value ? "took" : "refused") + ", " +
                                   (unlock ? unlock : "unlocked")).c_str());
}

TEST(Intrinsics, AMutexHeldElsewhereIsNotFree) {
    zu_state_t *s = state();
    zu_value_t *m = zu_intrinsic_mutex(s);
    zu_value_t *f = zu_make_function(s, "try_and_unlock", 1, try_and_unlock, nullptr);
    zu_intrinsic_lock(s, m);
    zu_value_t *t = zu_intrinsic_thread(s, f, args({m}));
    EXPECT_STREQ(zu_intrinsic_join(s, t)->string, "refused, mutex not locked by this thread");
    zu_intrinsic_unlock(s, m);
    // Released, the other thread takes it and gives it back.
    t = zu_intrinsic_thread(s, f, args({m}));
    EXPECT_STREQ(zu_intrinsic_join(s, t)->string, "took, unlocked");
    EXPECT_EQ(zu_intrinsic_trylock(s, m), s->true_value);
    zu_intrinsic_unlock(s, m);
}

// Threads taking turns on one mutex, with trylock and wait mixed in: the
// count is exact and no thread ever sees itself as holder of a mutex it
// does not hold (a stale owner field would make lock throw or unlock pass).
constexpr int kThreads = 6;
constexpr int kRounds = 3000;

zu_value_t *take_turns(zu_state_t *s, uint64_t, zu_list_t *a) {
    auto *m = static_cast<zu_value_t *>(a->items[0]);
    auto *c = static_cast<zu_value_t *>(a->items[1]);
    for (int i = 0; i < kRounds; i++) {
        if (i % 3 == 0) {
            while (zu_intrinsic_trylock(s, m) != s->true_value) {
            }
        } else {
            zu_intrinsic_lock(s, m);
        }
        _zu_set(s, 0, 0, "turns", zu_add(s, zu_get(s, "turns"), s->one_value));
        zu_intrinsic_broadcast(s, c);
        zu_intrinsic_unlock(s, m);
    }
    return s->true_value;
}

TEST(Intrinsics, MutexUnderContention) {
    zu_state_t *s = state();
    zu_decl(s, "turns", s->zero_value);
    zu_value_t *m = zu_intrinsic_mutex(s);
    zu_value_t *c = zu_intrinsic_cond(s);
    zu_value_t *f = zu_make_function(s, "take_turns", 2, take_turns, nullptr);
    zu_value_t *threads[kThreads];
    for (auto &t : threads) t = zu_intrinsic_thread(s, f, args({m, c}));
    // The main thread waits on the condition until every turn is taken.
    zu_intrinsic_lock(s, m);
    while (zu_get(s, "turns")->number < kThreads * kRounds) zu_intrinsic_wait(s, c, m);
    zu_intrinsic_unlock(s, m);
    for (auto *t : threads) EXPECT_EQ(zu_intrinsic_join(s, t), s->true_value);
    EXPECT_EQ(zu_get(s, "turns")->number, kThreads * kRounds);
}

TEST(Intrinsics, FindExitAndArgs) {
    zu_state_t *s = state();
    EXPECT_EQ(zu_intrinsic_find(s, str("len")), s->true_value);
    EXPECT_EQ(zu_intrinsic_find(s, str("no_such_name")), s->false_value);
    for (double bad : {-1.0, 256.0, double(NAN)}) {
        std::string message = thrown([&] { zu_intrinsic_exit(s, num(bad)); });
        EXPECT_EQ(message.rfind("exit status out of range: ", 0), 0u) << message;
    }
    char a0[] = "prog", a1[] = "one", a2[] = "";
    char *argv[] = {a0, a1, a2};
    EXPECT_STREQ(zu_test::repr(zu_intrinsic_args(s, 3, argv)), "[\"one\", \"\"]");
    EXPECT_STREQ(zu_test::repr(zu_intrinsic_args(s, 1, argv)), "[]");
}

}  // namespace
