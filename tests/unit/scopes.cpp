// Scopes: declaration, dynamic lookup, assignment and their messages.
#include "fixture.h"

#include <functional>
#include <stdio.h>
#include <string.h>

namespace {

using zu_test::num;
using zu_test::str;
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

// The lookups below go straight to the global scope while no other open
// scope holds the name; every case checks that a shadowing cell made by any
// route is still found first, and that the global is found again once the
// shadow is gone.
zu_value_t *builtin(const char *name, std::initializer_list<zu_value_t *> items) {
    return zu_call(state(), zu_get(state(), name), zu_test::args(items));
}

TEST_F(Scopes, ShadowsOfAGlobalAreFoundUntilEachOneIsGone) {
    zu_state_t *s = state();
    zu_decl(s, "layered", num(0));
    zu_new_scope(s);
    zu_decl(s, "layered", num(1));
    zu_new_scope(s);
    zu_decl(s, "layered", num(2));
    EXPECT_EQ(zu_get(s, "layered")->number, 2);
    // Removing the inner shadow leaves the outer one in force.
    builtin("unset_global", {str("layered"), num(1)});
    EXPECT_EQ(zu_get(s, "layered")->number, 1);
    zu_old_scope(s);
    EXPECT_EQ(zu_get(s, "layered")->number, 1);
    zu_old_scope(s);
    EXPECT_EQ(zu_get(s, "layered")->number, 0);
    EXPECT_EQ(_zu_set(s, 1, 0, "layered", num(9))->number, 9);
    EXPECT_EQ(zu_get(s, "layered")->number, 9);
}

// set_global at a position above the global scope adds a shadow that the
// next read must see; unset_global of the global itself makes the name
// undefined, and a new global of the name is found again.
TEST_F(Scopes, SetAndUnsetGlobalAtPositionsChangeWhatReadsFind) {
    zu_state_t *s = state();
    zu_decl(s, "placed", num(1));
    zu_new_scope(s);
    zu_new_scope(s);
    EXPECT_EQ(zu_get(s, "placed")->number, 1);
    builtin("set_global", {str("placed"), num(2), num(2)});
    EXPECT_EQ(zu_get(s, "placed")->number, 2);
    EXPECT_EQ(zu_make_ref(s, "placed")->scope, s->scopes->items[s->scopes->count - 2]);
    zu_old_scope(s);
    zu_old_scope(s);
    EXPECT_EQ(zu_get(s, "placed")->number, 1);
    builtin("unset_global", {str("placed")});
    EXPECT_STREQ(thrown([&] { zu_get(s, "placed"); }), "undefined symbol: 'placed'");
    EXPECT_EQ(zu_find(s, "placed"), nullptr);
    builtin("set_global", {str("placed"), num(3)});
    EXPECT_EQ(zu_get(s, "placed")->number, 3);
    builtin("unset_global", {str("placed")});
}

// A deferred action may declare into the scope that is closing; the name is
// not left shadowed (or hidden) once that scope is gone.
TEST_F(Scopes, DeclarationsOfAClosingScopeLeaveWithIt) {
    zu_state_t *s = state();
    zu_decl(s, "late", num(1));
    zu_new_scope(s);
    _zu_add_defer(s, -1, [](zu_state_t *st) { zu_decl(st, "late", zu_make_number(st, 2)); }, 1);
    zu_old_scope(s);
    EXPECT_EQ(zu_get(s, "late")->number, 1);
    zu_new_scope(s);
    zu_decl(s, "late", num(3));
    EXPECT_EQ(zu_get(s, "late")->number, 3);
}

// A reference to a closed scope still reads and writes its cell, creates it
// again there after removal, and never becomes visible on the stack.
TEST_F(Scopes, ReferencesToClosedScopesStayOffTheStack) {
    zu_state_t *s = state();
    zu_decl(s, "kept", num(1));
    zu_new_scope(s);
    zu_decl(s, "kept", num(2));
    zu_value_t *ref = zu_make_ref(s, "kept");
    builtin("unset_global", {str("kept"), num(1)});
    EXPECT_EQ(zu_get(s, "kept")->number, 1);
    zu_old_scope(s);
    zu_set_ref(s, 1, ref, num(5));
    EXPECT_EQ(zu_deref(s, ref)->number, 5);
    EXPECT_EQ(zu_get(s, "kept")->number, 1);
}

// A closed scope's record serves the next scope of its kind, as empty as a
// new one: no names (also after its table grew and set_global added one,
// nor the count of the names unset_global removed),
// no deferred actions, nothing left of an action list swapped out while it
// closed. A scope a reference names is never reused.
TEST_F(Scopes, AClosedScopeComesBackEmptyUnlessAReferenceNamesIt) {
    zu_state_t *s = state();
    static int runs = 0;
    for (void (*open)(zu_state_t *) : {zu_new_scope, zu_new_sticky_scope}) {
        open(s);
        auto *first = static_cast<zu_scope_t *>(s->scopes->items[s->scopes->count - 1]);
        zu_decl(s, "closed_gone", num(0));
        uint64_t fresh_capacity = first->symbols->capacity;
        builtin("unset_global", {str("closed_gone"), num(1)});
        static char names[12][16];
        for (int i = 0; i < 12; i++) {
            snprintf(names[i], sizeof names[i], "closed_%d", i);
            zu_decl(s, names[i], num(i));
        }
        builtin("set_global", {str("placed_here"), num(1), num(1)});
        _zu_add_defer(s, -1, [](zu_state_t *) { runs++; }, 1);
        runs = 0;
        zu_old_scope(s);
        open(s);
        auto *again = static_cast<zu_scope_t *>(s->scopes->items[s->scopes->count - 1]);
        EXPECT_EQ(again, first);
        EXPECT_EQ(again->symbols->count, 0u);
        EXPECT_EQ(again->defers->count, 0u);
        EXPECT_EQ(again->closing, nullptr);
        for (int i = 0; i < 12; i++) EXPECT_EQ(zu_find(s, names[i]), nullptr) << names[i];
        EXPECT_EQ(zu_find(s, "placed_here"), nullptr);
        zu_decl(s, "closed_0", num(7));
        EXPECT_EQ(again->symbols->capacity, fresh_capacity);  // no deleted slot carried over
        zu_value_t *ref = zu_make_ref(s, "closed_0");
        zu_old_scope(s);
        EXPECT_EQ(runs, 1);
        open(s);
        EXPECT_NE(s->scopes->items[s->scopes->count - 1], again);
        zu_decl(s, "closed_0", num(8));
        EXPECT_EQ(zu_deref(s, ref)->number, 7);
        zu_old_scope(s);
    }
}

// A deferred action that opens a scope and leaves it open: the close takes
// that scope off, and the scope that was closing stays as it was, never
// handed out again while it is still on the stack.
TEST_F(Scopes, AScopeLeftOpenByAnActionKeepsTheClosingOneIntact) {
    zu_state_t *s = state();
    zu_new_scope(s);
    auto *closing = static_cast<zu_scope_t *>(s->scopes->items[s->scopes->count - 1]);
    zu_decl(s, "left_open", num(1));
    _zu_add_defer(s, -1, [](zu_state_t *st) { zu_new_scope(st); }, 1);
    zu_old_scope(s);
    ASSERT_EQ(s->scopes->items[s->scopes->count - 1], closing);
    zu_new_scope(s);
    EXPECT_NE(s->scopes->items[s->scopes->count - 1], closing);
    EXPECT_NE(zu_table_get(closing->symbols, "left_open"), nullptr);
}

// Names passed in a buffer the caller reuses for other texts.
TEST_F(Scopes, AReusedNameBufferFindsEachText) {
    zu_state_t *s = state();
    zu_decl(s, "buffer_one", num(1));
    zu_new_scope(s);
    zu_decl(s, "buffer_two", num(2));
    char name[32];
    for (int round = 0; round < 3; round++) {
        strcpy(name, "buffer_one");
        EXPECT_EQ(zu_get(s, name)->number, 1);
        strcpy(name, "buffer_two");
        EXPECT_EQ(zu_get(s, name)->number, 2);
        strcpy(name, "buffer_three");
        EXPECT_EQ(zu_find(s, name), nullptr);
    }
}

// A scope holds any number of names: its first slots are part of its own
// block, and growing past them (and removing names) keeps every cell.
TEST_F(Scopes, AScopeGrowsPastItsFirstSlots) {
    zu_state_t *s = state();
    zu_new_scope(s);
    static char names[40][16];
    for (int i = 0; i < 40; i++) {
        snprintf(names[i], sizeof names[i], "many_%d", i);
        zu_decl(s, names[i], num(i));
    }
    for (int i = 0; i < 40; i += 2) builtin("unset_global", {str(names[i]), num(1)});
    for (int i = 0; i < 40; i++) {
        zu_value_t *v = zu_find(s, names[i]);
        if (i % 2 == 0) {
            EXPECT_EQ(v, nullptr) << names[i];
        } else {
            ASSERT_NE(v, nullptr) << names[i];
            EXPECT_EQ(v->number, i);
        }
    }
    auto *top = static_cast<zu_scope_t *>(s->scopes->items[s->scopes->count - 1]);
    EXPECT_EQ(top->symbols->count, 20u);
}

// A binding made by a lexical declaration is used while it is current; each
// route that can put another cell of the name in front of it, or take its
// cell away, must end it, after which reads and assignments through it
// take the dynamic path and see what zu_get sees.
TEST_F(Scopes, EveryRouteToAnotherBindingEndsABinding) {
    struct Case {
        const char *route;
        std::function<void(zu_state_t *)> change;
    };
    const Case cases[] = {
        {"zu_decl in an inner scope", [](zu_state_t *st) { zu_decl(st, "bound_x", num(3)); }},
        {"zu_decl_const in an inner scope", [](zu_state_t *st) { zu_decl_const(st, "bound_x", num(3)); }},
        {"zu_decl_expr in an inner scope", [](zu_state_t *st) { zu_decl_expr(st, "bound_x", num(3)); }},
        {"set_global at a position",
         [](zu_state_t *) { builtin("set_global", {str("bound_x"), num(3), num(1)}); }},
        {"unset_global of the cell", [](zu_state_t *) { builtin("unset_global", {str("bound_x"), num(2)}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        zu_state_t *s = state();
        uint64_t depth = s->scopes->count;
        zu_site_t site = {"bound_x", nullptr};
        zu_site_t other = {"bound_other", nullptr};
        zu_new_sticky_scope(s);
        zu_binding_t b;
        zu_decl_site(s, &site, num(1), 0, &b);
        ASSERT_TRUE(ZU_BOUND(b));
        EXPECT_EQ(zu_set_bound(s, &b, &site, num(2))->number, 1);
        EXPECT_EQ(zu_get(s, "bound_x")->number, 2);
        zu_new_scope(s);
        // A lexical declaration of another name, and a call that declares
        // the name lexically in its own scope, keep it.
        zu_decl_site(s, &other, num(0), 0, nullptr);
        zu_call(s, zu_make_function(s, "f", 0, [](zu_state_t *st, uint64_t, zu_list_t *) {
                    static zu_site_t callee_site = {"bound_x", nullptr};
                    zu_decl_site(st, &callee_site, num(7), 0, nullptr);
                    return st->nil_value;
                }, nullptr), nullptr);
        EXPECT_TRUE(ZU_BOUND(b));
        c.change(s);
        EXPECT_FALSE(ZU_BOUND(b));
        zu_value_t *seen = zu_find(s, "bound_x");
        if (seen == nullptr) {
            EXPECT_STREQ(thrown([&] { zu_get_bound(s, &b, &site); }), "undefined symbol: 'bound_x'");
        } else {
            EXPECT_EQ(zu_get_bound(s, &b, &site), seen);
            const char *refused = thrown([&] { zu_set_bound(s, &b, &site, num(4)); });
            if (refused == nullptr) {
                EXPECT_EQ(zu_get(s, "bound_x")->number, 4);
            } else {
                EXPECT_STREQ(refused, "redeclaration of constant symbol: 'bound_x'");
            }
        }
        while (s->scopes->count > depth) zu_old_scope(s);
    }
}

// Lexical declarations into a block scope, after whatever a host did to
// it: each name is found in the block (in front of a global of the same
// text) until the block closes, a redeclaration replaces the name's one
// cell, a constant refuses it, and the global is found again afterwards.
TEST_F(Scopes, BlockDeclarationsAfterWhatAHostDidToTheBlock) {
    struct Case {
        const char *host;
        std::function<void(zu_state_t *)> before;
        uint64_t names;  // in the block afterwards, the four declared ones included
    };
    const Case cases[] = {
        {"nothing", [](zu_state_t *) {}, 4},
        {"declared one of the names", [](zu_state_t *st) { zu_decl(st, "blk_b", num(-1)); }, 4},
        {"declared another name", [](zu_state_t *st) { zu_decl(st, "blk_host", num(-1)); }, 5},
        {"declared and removed a name",
         [](zu_state_t *st) {
             zu_decl(st, "blk_host", num(-1));
             builtin("unset_global", {str("blk_host"), num(1)});
         },
         4},
    };
    static zu_site_t sites[] = {{"blk_a", nullptr}, {"blk_b", nullptr}, {"blk_g", nullptr}, {"blk_d", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        zu_state_t *s = state();
        zu_decl(s, "blk_g", str("global"));
        zu_new_scope(s);
        c.before(s);
        zu_binding_t bindings[4];
        for (int i = 0; i < 4; i++) zu_decl_site(s, &sites[i], num(i), 0, &bindings[i]);
        // Declared again: the same cell takes the new value.
        zu_binding_t again;
        zu_decl_site(s, &sites[1], num(10), 0, &again);
        EXPECT_EQ(again.cell, bindings[1].cell);
        auto *top = static_cast<zu_scope_t *>(s->scopes->items[s->scopes->count - 1]);
        EXPECT_EQ(top->symbols->count, c.names);
        const double expected[] = {0, 10, 2, 3};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(zu_get(s, sites[i].name)->number, expected[i]) << sites[i].name;
            EXPECT_EQ(zu_get_bound(s, &bindings[i], &sites[i])->number, expected[i]) << sites[i].name;
        }
        zu_old_scope(s);
        EXPECT_STREQ(zu_get(s, "blk_g")->string, "global");
        EXPECT_EQ(zu_find(s, "blk_a"), nullptr);
        EXPECT_EQ(zu_find(s, "blk_host"), nullptr);
    }
    zu_state_t *s = state();
    zu_new_scope(s);
    zu_decl_const(s, "blk_c", num(1));
    static zu_site_t constant = {"blk_c", nullptr};
    EXPECT_STREQ(thrown([&] { zu_decl_site(s, &constant, num(2), 0, nullptr); }),
                 "redeclaration of constant symbol: 'blk_c'");
    EXPECT_EQ(zu_get(s, "blk_c")->number, 1);
    zu_old_scope(s);
}

}  // namespace

namespace {

// A recursion written against the header: each level declares its depth
// first thing in its call scope, and checks after its callee returned that
// both stacks hold what they held before the call.
zu_value_t *host_levels(zu_state_t *s, uint64_t, zu_list_t *list) {
    auto *depth = static_cast<zu_value_t *>(zu_list_index(list, 0));
    zu_decl(s, "host_depth", depth);
    zu_value_t *self = zu_get(s, "it");
    void *frame = zu_list_index(s->scopes, -1);
    void *record = zu_list_index(s->call_stack, -1);
    if (depth->number > 0) zu_call(s, self, zu_test::args({zu_make_number(s, depth->number - 1)}));
    bool same = zu_list_index(s->scopes, -1) == frame && zu_list_index(s->call_stack, -1) == record &&
                static_cast<zu_list_t *>(record)->items[0] == self &&
                zu_get(s, "host_depth") == depth;
    return same ? depth : s->nil_value;
}

}  // namespace

// The runtime remembers the arrays of the scope and call stacks to push
// onto them without asking the collector for their room; a host that
// pushes, pops or resizes them with the list routines between calls (which
// moves or releases those arrays) must find every call still working.
TEST_F(Scopes, AHostMayChangeTheStacksBetweenCalls) {
    zu_state_t *s = state();
    zu_value_t *levels = zu_make_function(s, "levels", 1, host_levels, nullptr);
    struct Case {
        const char *change;
        std::function<void()> apply;
    };
    zu_list_t *record = zu_test::args({levels, nullptr});
    const Case cases[] = {
        {"pushes and pops call records",
         [&] {
             for (int i = 0; i < 100; i++) zu_list_push(s->call_stack, record);
             for (int i = 0; i < 100; i++) zu_list_pop(s->call_stack);
         }},
        {"grows and shrinks the scope stack",
         [&] {
             uint64_t count = s->scopes->count;
             void *top = zu_list_index(s->scopes, -1);
             zu_list_resize(s->scopes, count + 300);
             for (uint64_t i = count; i < count + 300; i++) s->scopes->items[i] = top;
             zu_list_resize(s->scopes, count);
         }},
        {"leaves a call record pushed over an empty call stack",
         [&] { zu_list_push(s->call_stack, record); }},
        {"empties the call stack again", [&] { zu_list_resize(s->call_stack, 0); }},
        {"moves the scope stack to an array of its own",
         [&] {
             uint64_t count = s->scopes->count;
             auto *items = static_cast<void **>(zu_calloc(count + 1, sizeof(void *)));
             memcpy(items, s->scopes->items, count * sizeof(void *));
             s->scopes->items = items;
         }},
    };
    for (const Case &c : cases) {
        c.apply();
        uint64_t scopes = s->scopes->count;
        uint64_t calls = s->call_stack->count;
        for (double depth : {0.0, 40.0, 3.0}) {
            zu_value_t *got = zu_call(s, levels, zu_test::args({num(depth)}));
            EXPECT_TRUE(got->type == ZU_NUMBER && got->number == depth) << c.change << " " << depth;
            EXPECT_EQ(s->scopes->count, scopes) << c.change;
            EXPECT_EQ(s->call_stack->count, calls) << c.change;
        }
        EXPECT_EQ(zu_find(s, "host_depth"), nullptr) << c.change;
    }
}
