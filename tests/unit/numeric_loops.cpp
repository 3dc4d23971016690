// _zu_set_bound_number: the next arithmetic result of a bound variable goes
// into the record the variable holds only while nothing but its cell can
// have seen that record. Whenever anything could have, the record is left
// as it was (whoever kept it sees the old number) and a new one assigned.
#include "operations_support.h"

#include <math.h>

#include <functional>

using namespace zu_test;

extern "C" void zu_fast_paths_enable(int on);

namespace {

zu_site_t g_site = {"reused_x", nullptr};

// A variable declared lexically in a new scope of its own, with the record
// of its loop, as translated code has them.
struct Variable {
    zu_binding_t binding;
    zu_reuse_t reuse = {nullptr, 0};

    explicit Variable(zu_value_t *start) {
        zu_new_sticky_scope(state());
        zu_decl_site(state(), &g_site, start, 0, &binding);
    }
    ~Variable() { zu_old_scope(state()); }

    // Assigns [x] as the slot result of an operator would hand it over.
    void assign(double x) {
        zu_value_t slot;
        zu_value_t *result = _zu_add_slot(state(), &slot, num(x), state()->small_numbers[8]);
        _zu_set_bound_number(state(), &binding, &g_site, &reuse, result);
    }
    zu_value_t *value() { return zu_get_bound(state(), &binding, &g_site); }
};

zu_value_t *does_nothing(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

TEST(NumberReuse, RecordOnlyTheCellSawTakesTheNextResult) {
    Variable x(num(0));
    x.assign(1000.5);
    zu_value_t *first = x.value();
    EXPECT_NE(first->lock, ZU_SLOT_MARK);  // a heap number, never the slot
    EXPECT_EQ(first->number, 1000.5);
    x.assign(-2000.25);
    EXPECT_EQ(x.value(), first);
    EXPECT_EQ(first->number, -2000.25);
}

// Shared values stay the shared records: a cached integer, NaN and the
// infinities are assigned as they are, and the record after them is new.
TEST(NumberReuse, SharedNumbersAreNeverWrittenInto) {
    Variable x(num(0));
    x.assign(1000.5);
    zu_value_t *first = x.value();
    const struct {
        double x;
        zu_value_t *shared;
    } cases[] = {
        {255, state()->small_numbers[255 + 8]},
        {-8, state()->small_numbers[7]},
        {-0.0, state()->small_numbers[8]},
        {NAN, state()->nan_value},
        {INFINITY, state()->inf_value},
        {-INFINITY, state()->neg_inf_value},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        x.assign(c.x);
        EXPECT_EQ(x.value(), c.shared);
        EXPECT_EQ(first->number, 1000.5);
        x.assign(256);
        EXPECT_NE(x.value(), first);
        EXPECT_EQ(x.value()->number, 256);
        first = x.value();
        x.assign(1000.5);
        EXPECT_EQ(x.value(), first);
    }
}

// Every way another party may have obtained the record (or the right to
// read the variable) between two assignments leaves the record as it was.
TEST(NumberReuse, AnythingThatCouldHaveSeenTheRecordKeepsItIntact) {
    zu_state_t *s = state();
    const struct {
        const char *route;
        std::function<void()> between;
    } cases[] = {
        {"a call of a function value",
         [s] { zu_call(s, zu_make_builtin_function(s, "f", 0, does_nothing), nullptr); }},
        {"an operator method", [s] { zu_add(s, object({{"__add", does_nothing}}), num(1)); }},
        {"a reference to the variable", [s] { zu_make_ref(s, "reused_x"); }},
        {"a declaration in front of the binding",
         [s] {
             zu_new_scope(s);
             zu_decl(s, "reused_x", num(3));
             zu_old_scope(s);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        Variable x(num(0));
        x.assign(1000.5);
        zu_value_t *kept = x.value();
        c.between();
        x.assign(2000.5);
        EXPECT_EQ(kept->number, 1000.5);
        EXPECT_EQ(zu_get(s, "reused_x")->number, 2000.5);
    }
}

// With the fast paths off no record is ever remembered.
TEST(NumberReuse, FastPathsOffAssignNewRecords) {
    zu_fast_paths_enable(0);
    Variable x(num(0));
    x.assign(1000.5);
    zu_value_t *kept = x.value();
    x.assign(2000.5);
    EXPECT_EQ(kept->number, 1000.5);
    EXPECT_NE(x.value(), kept);
    zu_fast_paths_enable(1);
}

// A variable of the global scope is written into only while one thread
// runs; a scope that a thread shares, never; a scope opened after the
// thread started belongs to this thread alone.
TEST(NumberReuse, ScopesOtherThreadsCanReachAreLeftAlone) {
    zu_state_t *s = state();
    zu_site_t global_site = {"reused_global", nullptr};
    zu_binding_t global;
    zu_decl_site(s, &global_site, num(0), 0, &global);
    zu_reuse_t global_reuse = {nullptr, 0};
    auto assign_global = [&](double x) {
        zu_value_t slot;
        _zu_set_bound_number(s, &global, &global_site, &global_reuse,
                             _zu_add_slot(s, &slot, num(x), s->small_numbers[8]));
        return zu_get(s, "reused_global");
    };
    zu_value_t *kept = assign_global(1000.5);
    EXPECT_EQ(assign_global(2000.5), kept);

    Variable shared(num(0));
    shared.assign(1000.5);
    zu_value_t *shared_kept = shared.value();
    zu_value_t *function = zu_make_builtin_function(s, "idle", 0, does_nothing);
    zu_thread_join(s, zu_thread_create(s, function, nullptr));
    assign_global(3000.5);  // the first after the thread: a new record in any case
    kept = zu_get(s, "reused_global");
    EXPECT_NE(assign_global(4000.5), kept);
    EXPECT_EQ(kept->number, 3000.5);
    shared.assign(2000.5);
    shared_kept = shared.value();
    shared.assign(3000.5);
    EXPECT_EQ(shared_kept->number, 2000.5);

    Variable own(num(0));
    own.assign(1000.5);
    zu_value_t *own_kept = own.value();
    own.assign(2000.5);
    EXPECT_EQ(own.value(), own_kept);
    EXPECT_EQ(own_kept->number, 2000.5);
}

}  // namespace
