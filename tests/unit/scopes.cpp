// Scopes: declaration, dynamic lookup, assignment and their messages.
#include "fixture.h"

namespace {

using zu_test::num;
using zu_test::state;
using zu_test::thrown;

// Each test leaves the stack as it found it.
struct Scopes : ::testing::Test {
    uint64_t depth = 0;
    void SetUp() override { depth = state()->scopes->count; }
    void TearDown() override {
        while (state()->scopes->count > depth) zu_old_scope(state());
    }
};

TEST_F(Scopes, InnerDeclarationShadowsUntilClosed) {
    zu_state_t *s = state();
    zu_decl(s, "shadowed", num(1));
    zu_new_scope(s);
    zu_decl(s, "shadowed", num(2));
    EXPECT_EQ(zu_get(s, "shadowed")->number, 2);
    zu_old_scope(s);
    EXPECT_EQ(zu_get(s, "shadowed")->number, 1);
}

// A called function sees the caller's variables (dynamic resolution).
TEST_F(Scopes, CalleeSeesCallerVariables) {
    zu_state_t *s = state();
    auto body = [](zu_state_t *st, uint64_t, zu_list_t *) { return zu_get(st, "callers_y"); };
    zu_value_t *f = zu_make_function(s, "f", 0, body, nullptr);
    zu_new_scope(s);
    zu_decl(s, "callers_y", num(42));
    EXPECT_EQ(zu_call(s, f, nullptr)->number, 42);
}

TEST_F(Scopes, AssignmentToUndeclaredNameCreatesItInnermost) {
    zu_state_t *s = state();
    zu_new_scope(s);
    zu_new_scope(s);
    _zu_set(s, 0, 0, "fresh_z", num(3));
    EXPECT_EQ(zu_get(s, "fresh_z")->number, 3);
    zu_old_scope(s);
    EXPECT_STREQ(thrown([&] { zu_get(s, "fresh_z"); }), "undefined symbol: 'fresh_z'");
}

TEST_F(Scopes, AssignmentResultFollowsReturnNew) {
    zu_state_t *s = state();
    zu_new_scope(s);
    zu_decl(s, "v", num(4));
    zu_new_scope(s);
    EXPECT_EQ(_zu_set(s, 0, 0, "v", num(5))->number, 4);
    EXPECT_EQ(_zu_set(s, 1, 0, "v", num(6))->number, 6);
    EXPECT_EQ(_zu_set(s, 1, 0, "brand_new", num(7))->number, 7);
    EXPECT_EQ(_zu_set(s, 0, 0, "brand_new", num(8))->number, 7);
    zu_old_scope(s);
    EXPECT_EQ(zu_get(s, "v")->number, 6);
}

TEST_F(Scopes, ConstantsRefuseAssignmentAndRedeclaration) {
    zu_state_t *s = state();
    // Built-ins are constants of the global scope: assignment reaches them.
    zu_new_scope(s);
    zu_decl(s, "print", num(1));  // shadowing is allowed
    EXPECT_EQ(zu_get(s, "print")->number, 1);
    zu_old_scope(s);
    zu_new_scope(s);
    zu_decl_const(s, "k", num(1));
    EXPECT_STREQ(thrown([&] { _zu_set(s, 0, 0, "k", num(2)); }), "redeclaration of constant symbol: 'k'");
    EXPECT_STREQ(thrown([&] { zu_decl(s, "k", num(2)); }), "redeclaration of constant symbol: 'k'");
    EXPECT_EQ(zu_get(s, "k")->number, 1);
    zu_decl(s, "var", num(1));
    zu_decl(s, "var", num(2));
    EXPECT_EQ(zu_get(s, "var")->number, 2);
    EXPECT_STREQ(thrown([&] { zu_decl_const(s, "var", num(3)); }),
                 "redeclaration of constant symbol: 'var'");
    EXPECT_STREQ(thrown([&] { _zu_set(s, 0, 1, "var", num(3)); }),
                 "redeclaration of constant symbol: 'var'");
    EXPECT_EQ(zu_decl_expr(s, "e", num(9))->number, 9);
}

// The eight constant names come from the state, whatever a scope declares.
TEST_F(Scopes, ConstantNamesAreAnsweredFromTheState) {
    zu_state_t *s = state();
    zu_new_scope(s);
    zu_decl(s, "nil", num(5));
    EXPECT_EQ(zu_get(s, "nil"), s->nil_value);
    EXPECT_EQ(zu_find(s, "nil")->number, 5);
    EXPECT_EQ(zu_get(s, "INFINITY"), s->inf_value);
    EXPECT_EQ(zu_find(s, "no_such_name_anywhere"), nullptr);
}

TEST_F(Scopes, ALockIsFreeAfterEveryThrow) {
    zu_state_t *s = state();
    zu_new_scope(s);
    zu_decl_const(s, "locked_k", num(1));
    thrown([&] { zu_decl(s, "locked_k", num(2)); });
    auto *top = static_cast<zu_scope_t *>(zu_list_index(s->scopes, -1));
    ASSERT_EQ(zu_mutex_trylock(top->lock), 1);
    zu_mutex_unlock(top->lock);
    thrown([&] { _zu_set(s, 0, 0, "locked_k", num(2)); });
    ASSERT_EQ(zu_mutex_trylock(top->lock), 1);
    zu_mutex_unlock(top->lock);
}

}  // namespace
