// References to variables.
#include "fixture.h"

namespace {

using zu_test::num;
using zu_test::state;
using zu_test::thrown;

// SetUp notes how many scopes are open and TearDown closes those above that count, so a test may
// leave its own scopes open. Names declared at the starting depth are not removed, such as the
// outer shared_x.
struct References : ::testing::Test {
    uint64_t depth = 0;
    void SetUp() override { depth = state()->scopes->count; }
    void TearDown() override {
        while (state()->scopes->count > depth) zu_old_scope(state());
    }
};

TEST_F(References, OutliveTheirScope) {
    zu_state_t *s = state();
    zu_new_sticky_scope(s);
    zu_decl(s, "local_r", num(1));
    zu_value_t *ref = zu_make_ref(s, "local_r");
    zu_old_scope(s);
    EXPECT_EQ(zu_deref(s, ref)->number, 1);
    // The flag after the state picks the result: 0 gives the value that was replaced, 1 the value
    // just stored. The cell goes from 1 to 2 to 3, so the calls return 1 and then 3.
    EXPECT_EQ(zu_set_ref(s, 0, ref, num(2))->number, 1);
    EXPECT_EQ(zu_set_ref(s, 1, ref, num(3))->number, 3);
    EXPECT_EQ(zu_deref(s, ref)->number, 3);
}

TEST_F(References, NameTheInnermostVariable) {
    zu_state_t *s = state();
    zu_decl(s, "shared_x", num(10));
    zu_new_scope(s);
    zu_decl(s, "shared_x", num(20));
    // The reference is tied to the cell holding 20, so 21 lands there and the outer 10 stays.
    zu_value_t *ref = zu_make_ref(s, "shared_x");
    zu_set_ref(s, 1, ref, num(21));
    zu_old_scope(s);
    EXPECT_EQ(zu_get(s, "shared_x")->number, 10);
}

TEST_F(References, Messages) {
    zu_state_t *s = state();
    EXPECT_STREQ(thrown([&] { zu_make_ref(s, "never_declared"); }),
                 "reference to an undefined symbol: 'never_declared'");
    zu_new_scope(s);
    zu_decl_const(s, "fixed", num(1));
    // Taking a reference to a constant succeeds; the assignment through it is what throws.
    zu_value_t *ref = zu_make_ref(s, "fixed");
    EXPECT_STREQ(thrown([&] { zu_set_ref(s, 0, ref, num(2)); }),
                 "redeclaration of constant symbol (by reference): 'fixed'");
    EXPECT_STREQ(thrown([&] { zu_deref(s, num(1)); }), "cannot dereference number");
    EXPECT_STREQ(thrown([&] { zu_set_ref(s, 0, num(1), num(2)); }), "cannot set number by reference");
}

// A variable removed from its scope reads as undefined, and assigning
// through the reference creates it again there.
TEST_F(References, RemovedVariableIsCreatedAgain) {
    zu_state_t *s = state();
    zu_new_scope(s);
    zu_decl(s, "gone", num(1));
    zu_value_t *ref = zu_make_ref(s, "gone");
    auto *scope = static_cast<zu_scope_t *>(zu_list_index(s->scopes, -1));
    zu_table_delete(scope->symbols, "gone");
    EXPECT_STREQ(thrown([&] { zu_deref(s, ref); }), "reference to undefined symbol: 'gone'");
    // With no old value left to return, flag 0 yields the new one.
    EXPECT_EQ(zu_set_ref(s, 0, ref, num(5))->number, 5);
    EXPECT_EQ(zu_get(s, "gone")->number, 5);
}

}  // namespace
