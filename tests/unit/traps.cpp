// Deferred actions and traps.
#include "fixture.h"

#include <setjmp.h>
#include <string>

namespace {

using zu_test::num;
using zu_test::state;
using zu_test::thrown;

std::string g_log;
void log_a(zu_state_t *) { g_log += "a"; }
void log_b(zu_state_t *) { g_log += "b"; }
void log_c(zu_state_t *) { g_log += "c"; }
void throwing_action(zu_state_t *s) {
    g_log += "!";
    zu_throw(s, zu_make_string_copy(s, "from an action"));
}

struct Defers : ::testing::Test {
    uint64_t depth = 0;
    void SetUp() override {
        g_log.clear();
        depth = state()->scopes->count;
    }
    void TearDown() override {
        while (state()->scopes->count > depth) zu_old_scope(state());
    }
};

// `defer` appends to the nearest sticky scope: the actions run in order
// when the function's frame closes, not at the end of an inner block.
TEST_F(Defers, RunInOrderWhenTheFrameCloses) {
    zu_state_t *s = state();
    zu_new_sticky_scope(s);
    _zu_add_defer(s, -1, log_a, 0);
    zu_new_scope(s);
    _zu_add_defer(s, -1, log_b, 0);
    zu_old_scope(s);
    EXPECT_EQ(g_log, "");
    zu_old_scope(s);
    EXPECT_EQ(g_log, "ab");
}

TEST_F(Defers, PositionZeroRunsFirstAndPopRemoves) {
    zu_state_t *s = state();
    zu_new_scope(s);
    EXPECT_EQ(zu_pop_defer(s, 0), nullptr);
    _zu_add_defer(s, -1, log_a, 1);
    _zu_add_defer(s, -1, log_b, 1);
    _zu_add_defer(s, 0, log_c, 1);
    EXPECT_EQ(zu_pop_defer(s, -1), &log_b);
    zu_old_scope(s);
    EXPECT_EQ(g_log, "ca");
}

// A throwing action does not stop the rest of its list: the trap that
// catches it closes the scope again, and the remaining actions run once.
TEST_F(Defers, ThrowingActionLeavesTheRestToTheUnwinding) {
    zu_state_t *s = state();
    uint64_t scopes = s->scopes->count;
    const char *message = thrown([&] {
        zu_new_scope(s);
        _zu_add_defer(s, -1, log_a, 1);
        _zu_add_defer(s, -1, throwing_action, 1);
        _zu_add_defer(s, -1, log_b, 1);
        zu_old_scope(s);
    });
    EXPECT_STREQ(message, "from an action");
    EXPECT_EQ(g_log, "a!b");
    EXPECT_EQ(s->scopes->count, scopes);
    EXPECT_EQ(s->traps->count, 0u);
}

// A throw from an action run by the unwinding comes back to the same trap:
// the newer value replaces the older, and every action runs exactly once.
TEST_F(Defers, ThrowDuringUnwindingReturnsToTheSameTrap) {
    zu_state_t *s = state();
    const char *message = thrown([&] {
        zu_new_scope(s);
        _zu_add_defer(s, -1, log_a, 1);
        zu_new_scope(s);
        _zu_add_defer(s, -1, throwing_action, 1);
        _zu_add_defer(s, -1, log_b, 1);
        zu_new_scope(s);
        _zu_add_defer(s, -1, log_c, 1);
        zu_throw(s, num(1));
    });
    EXPECT_STREQ(message, "from an action");
    EXPECT_EQ(g_log, "c!ba");
    EXPECT_EQ(s->traps->count, 0u);
}

// After a throw the trap's depths are restored and the scopes opened in the
// guarded code have run their actions.
TEST_F(Defers, TrapUnwindsScopesAndCalls) {
    zu_state_t *s = state();
    uint64_t scopes = s->scopes->count, calls = s->call_stack->count;
    const char *message = thrown([&] {
        zu_new_scope(s);
        _zu_add_defer(s, -1, log_a, 1);
        zu_new_scope(s);
        _zu_add_defer(s, -1, log_b, 1);
        zu_list_push(s->call_stack, zu_list_make());
        zu_throw(s, num(42));
    });
    EXPECT_STREQ(message, "42");
    EXPECT_EQ(g_log, "ba");
    EXPECT_EQ(s->scopes->count, scopes);
    EXPECT_EQ(s->call_stack->count, calls);
    EXPECT_EQ(s->traps->count, 0u);
}

TEST_F(Defers, NestedTrapsCatchInnermostFirst) {
    zu_state_t *s = state();
    zu_trap_t *outer = zu_set_trap(s, nullptr);
    if (setjmp(outer->jump) == 0) {
        zu_new_scope(s);
        zu_trap_t *inner = zu_set_trap(s, log_a);
        if (setjmp(inner->jump) == 0) {
            zu_throw(s, num(1));
        }
        zu_unset_trap(s, inner);
        EXPECT_EQ(inner->thrown->number, 1);
        zu_old_scope(s);
        zu_throw(s, num(2));
    }
    zu_unset_trap(s, outer);
    EXPECT_EQ(outer->thrown->number, 2);
    EXPECT_EQ(g_log, "");  // the inner handler was never armed by the caller
}

TEST_F(Defers, LongMessagesAreCut) {
    zu_state_t *s = state();
    std::string long_text(600, 'x');
    const char *message = thrown([&] { zu_throw_format(s, "%s", long_text.c_str()); });
    EXPECT_EQ(std::string(message), std::string(511, 'x'));
}

// A barrier record on top has no action list: nothing reads through it.
TEST_F(Defers, BarrierOnTopIsNeverWrittenThrough) {
    zu_state_t *s = state();
    zu_list_t *saved = s->scopes;
    s->scopes = zu_list_copy(saved);
    auto *barrier = static_cast<zu_scope_t *>(zu_malloc(sizeof(zu_scope_t)));
    barrier->barrier = 1;
    zu_list_push(s->scopes, barrier);
    _zu_add_defer(s, -1, log_a, 1);
    _zu_add_defer(s, -1, log_a, 0);
    EXPECT_EQ(zu_pop_defer(s, 0), nullptr);
    EXPECT_EQ(zu_old_scope(s), 0);
    EXPECT_EQ(s->scopes->count, saved->count + 1);
    s->scopes = saved;
    EXPECT_EQ(g_log, "");
}

}  // namespace
