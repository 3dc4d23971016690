// Global-scope built-ins (scope index rules) and the recursion limit.
#include "fixture.h"

#include <math.h>

#include <string>

using namespace zu_test;

namespace {

// Going through zu_call matters for the recursion tests, since the depth limit is enforced by the
// call protocol and a direct call of the C function would bypass it.
zu_value_t *call(const char *name, std::initializer_list<zu_value_t *> items) {
    return zu_call(state(), zu_get(state(), name), args(items));
}

// Opens [n] scopes on top of the global scope for one test and closes
// them again.
struct OpenScopes {
    uint64_t n;
    explicit OpenScopes(uint64_t count) : n(count) {
        for (uint64_t i = 0; i < n; i++) zu_new_scope(state());
    }
    // Runs on every way out of the test body, including the early return of a failed ASSERT, so
    // the scope stack is back at its old height for whatever uses the state next.
    ~OpenScopes() {
        for (uint64_t i = 0; i < n; i++) zu_old_scope(state());
    }
};

}  // namespace

TEST(SetGlobal, NewNameThenExistingVariableThenConstant) {
    zu_state_t *s = state();
    zu_value_t *a = str("first");
    zu_value_t *b = str("second");
    EXPECT_EQ(call("set_global", {str("g_new"), a}), a);
    EXPECT_EQ(zu_get(s, "g_new"), a);
    // For an existing variable the result is the previous value, here a. For a new name, as above,
    // it is the value just stored.
    EXPECT_EQ(call("set_global", {str("g_new"), b}), a);
    EXPECT_EQ(zu_get(s, "g_new"), b);
    EXPECT_STREQ(thrown([] { call("set_global", {str("print"), num(1)}); }),
                 "redeclaration of constant symbol: 'print'");
    // The refused assignment must leave the binding as it was, so print still leads to its native
    // body.
    EXPECT_EQ(zu_get(s, "print")->body, zu_builtin_print);
}

TEST(UnsetGlobal, RemovesVariablesRefusesConstants) {
    zu_state_t *s = state();
    zu_value_t *v = str("value");
    call("set_global", {str("g_gone"), v});
    // Returns the value that was removed. Repeating the call is no error: a missing name gives
    // nil.
    EXPECT_EQ(call("unset_global", {str("g_gone")}), v);
    EXPECT_EQ(zu_find(s, "g_gone"), nullptr);
    EXPECT_EQ(call("unset_global", {str("g_gone")}), s->nil_value);
    EXPECT_STREQ(thrown([] { call("unset_global", {str("nil")}); }),
                 "cannot unset constant symbol: 'nil'");
    EXPECT_STREQ(thrown([] { call("unset_global", {str("len")}); }),
                 "cannot unset constant symbol: 'len'");
    auto *global = static_cast<zu_scope_t *>(s->scopes->items[0]);
    // A result of 1 means the lock was free and is now held here, so the calls that threw had
    // given it back. It must be unlocked again, or the next access to the global scope could
    // block.
    EXPECT_EQ(zu_mutex_trylock(global->lock), 1);
    zu_mutex_unlock(global->lock);
}

// With three scopes open (global and two more), 1 is the innermost, 3 the
// global scope, 4 is out of range; fractions truncate; negative indices
// count from the bottom.
TEST(ScopeIndex, CountsFromTheTopAndRefusesWhatIsNotThere) {
    zu_state_t *s = state();
    zu_new_scope(s);
    zu_decl(s, "depth_probe", str("middle"));
    zu_new_scope(s);
    zu_decl(s, "depth_probe", str("inner"));
    // The table of indices below is valid for exactly three scopes, so a scope left open elsewhere
    // has to stop the test here.
    ASSERT_EQ(s->scopes->count, 3u);
    // Without an index the global scope is meant, even though two nearer scopes declare the same
    // name. All three values then exist side by side.
    call("set_global", {str("depth_probe"), str("global")});

    struct Case {
        zu_value_t *index;
        const char *expected;
    };
    // With a count of 3, a positive n picks items[3 - n]: 1.9 truncates to 1 and gives items[2],
    // "inner". Zero or a negative n picks items[-n]: -0.5 truncates to 0 and gives items[0],
    // "global", and -2 gives items[2].
    const Case cases[] = {
        {num(1), "inner"},  {num(1.9), "inner"}, {num(2), "middle"}, {num(3), "global"},
        {num(0), "global"}, {num(-0.5), "global"}, {num(-1), "middle"}, {num(-2), "inner"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(repr(c.index));
        EXPECT_STREQ(text(call("get_global", {str("depth_probe"), c.index})), c.expected);
    }
    // 4 and -3 are the first indices beyond either end of a stack of three. The others have no
    // usable integer value, and converting such a double to an integer is undefined in C++, so
    // truncation alone cannot handle them.
    const zu_value_t *refused[] = {num(4), num(-3), s->nan_value, s->inf_value,
                                   s->neg_inf_value, num(1e300)};
    for (const zu_value_t *index : refused) {
        SCOPED_TRACE(repr(const_cast<zu_value_t *>(index)));
        std::string message = std::string("illegal scope index: ") +
                              repr(const_cast<zu_value_t *>(index));
        EXPECT_STREQ(thrown([&] {
                         call("get_global", {str("depth_probe"), const_cast<zu_value_t *>(index)});
                     }),
                     message.c_str());
    }
    EXPECT_STREQ(thrown([] { call("get_global", {str("depth_probe"), num(9)}); }),
                 "illegal scope index: 9");
    zu_old_scope(s);
    zu_old_scope(s);
    call("unset_global", {str("depth_probe")});
}

TEST(ScopeIndex, SelectsTheScopeForEveryGlobalBuiltin) {
    zu_state_t *s = state();
    // Index 1 now means this new scope. With only the global scope open it would mean the global
    // one, and the test could not tell the two apart.
    OpenScopes open(1);
    EXPECT_EQ(call("set_global", {str("local_x"), num(5), num(1)}), num(5));
    EXPECT_EQ(zu_find(s, "local_x"), num(5));
    // Without an index only the global scope is searched; the local variable is not found, and the
    // missing name gives nil instead of an error.
    EXPECT_EQ(call("get_global", {str("local_x")}), s->nil_value);
    EXPECT_EQ(call("get_global", {str("local_x"), num(1)}), num(5));
    EXPECT_EQ(call("unset_global", {str("local_x"), num(1)}), num(5));
    EXPECT_EQ(zu_find(s, "local_x"), nullptr);
}

// The index is checked before the name, and each built-in names the
// index by its own position.
TEST(ScopeIndex, TypeChecksInOrder) {
    struct Case {
        const char *name;
        // An initializer_list does not own its elements. They live as long as cases because the
        // rows are brace-initialised in place; rows copied to a longer-lived container would be
        // left dangling.
        std::initializer_list<zu_value_t *> items;
        const char *message;
    };
    // The first row has a wrong name and a wrong index, and the index is reported. An explicit nil
    // as index is an error too; it does not count as an index left out.
    const Case cases[] = {
        {"set_global", {num(1), num(1), str("0")},
         "expected third argument to be: number, but got: string"},
        {"set_global", {num(1), num(1)}, "expected first argument to be: string, but got: number"},
        {"unset_global", {num(1), str("0")},
         "expected second argument to be: number, but got: string"},
        {"get_global", {num(1), state()->nil_value},
         "expected second argument to be: number, but got: nil"},
        {"get_global", {num(1)}, "expected first argument to be: string, but got: number"},
        {"set_rlimit", {str("10")}, "expected first argument to be: number, but got: string"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_STREQ(thrown([&] { call(c.name, c.items); }), c.message);
    }
}

TEST(GetGlobals, SnapshotOfTheGlobalScope) {
    zu_state_t *s = state();
    OpenScopes open(1);
    // Declared in the innermost scope, so it would show up in the result if get_globals walked the
    // whole stack.
    zu_decl(s, "not_global", num(1));
    zu_value_t *globals = call("get_globals", {});
    ASSERT_EQ(globals->type, static_cast<uint32_t>(ZU_TABLE));
    EXPECT_EQ(globals->metatable, s->nil_value);
    EXPECT_EQ(zu_table_get(globals->table, "nil"), s->nil_value);
    EXPECT_EQ(zu_table_get(globals->table, "STDOUT"), s->stdout_file);
    EXPECT_EQ(static_cast<zu_value_t *>(zu_table_get(globals->table, "print"))->body,
              zu_builtin_print);
    EXPECT_FALSE(zu_table_has(globals->table, "not_global"));
    // A snapshot: later globals do not appear in it.
    call("set_global", {str("later"), num(2)});
    EXPECT_FALSE(zu_table_has(globals->table, "later"));
    call("unset_global", {str("later")});
}

namespace {

// Calls itself through the call protocol until the limit stops it;
// counts the calls made.
int recursion_calls = 0;
// Passes its own argument list on, so items[0] must be the function itself. There is no end
// condition: only the throw at the limit stops it.
zu_value_t *recurse(zu_state_t *s, uint64_t, zu_list_t *a) {
    recursion_calls++;
    return zu_call(s, static_cast<zu_value_t *>(a->items[0]), a);
}

}  // namespace

TEST(RecursionLimit, SetAndGet) {
    zu_state_t *s = state();
    EXPECT_EQ(call("get_rlimit", {})->number, 1000);
    // The fraction is dropped, so 10.7 becomes a limit of 10.
    call("set_rlimit", {num(10.7)});
    EXPECT_EQ(s->max_depth, 10u);
    EXPECT_EQ(call("get_rlimit", {}), num(10));
    zu_value_t *f = zu_make_function(s, "f", 1, recurse, nullptr);
    recursion_calls = 0;
    EXPECT_STREQ(thrown([&] { zu_call(s, f, args({f})); }),
                 "max. recursion depth limit reached (10)");
    // With a limit of 10 the eleventh call is refused before its body runs, which leaves the
    // counter at 10.
    EXPECT_EQ(recursion_calls, 10);
    // The throw left ten nested calls at once; their entries must all be gone, or later calls
    // would start with part of the limit used up.
    EXPECT_EQ(s->call_stack->count, 0u);
    // The limit belongs to the shared state, and other tests here expect 1000.
    call("set_rlimit", {num(1000)});
}

// A negative limit (and NaN) gives a limit that never triggers; huge
// values saturate.
TEST(RecursionLimit, NegativeAndHugeLimitsNeverTrigger) {
    zu_state_t *s = state();
    const double limits[] = {-1, -1e300, NAN, 1e300, INFINITY};
    for (double limit : limits) {
        SCOPED_TRACE(limit);
        call("set_rlimit", {num(limit)});
        // A negative value or NaN must not end up as 0, which would refuse every call instead of
        // none.
        EXPECT_EQ(s->max_depth, UINT64_MAX);
    }
    call("set_rlimit", {num(0)});
    EXPECT_EQ(s->max_depth, 0u);
    EXPECT_STREQ(thrown([] { call("get_rlimit", {}); }), "max. recursion depth limit reached (0)");
    // With a limit of 0 even set_rlimit cannot be called through the protocol, so the limit is
    // raised by calling the C function directly.
    zu_builtin_set_rlimit(s, 1, args({num(1000)}));
    EXPECT_EQ(call("get_rlimit", {})->number, 1000);
}

namespace {

// Runs on a thread whose stack is [global, barrier, own call scope]: the
// barrier counts as a position but holds no symbols; the rlimit it sets
// is its own state's.
zu_value_t *thread_body(zu_state_t *s, uint64_t, zu_list_t *) {
    zu_list_t *results = zu_list_make();
    // setjmp returns 0 at first and nonzero when the throw jumps back; each path removes the trap
    // once. results and trap are not reassigned after setjmp, so both variables still have defined
    // values after the jump.
    zu_trap_t *trap = zu_set_trap(s, nullptr);
    if (setjmp(trap->jump) == 0) {
        // Counted from the top, 1 is the call scope, 2 the barrier and 3 the global scope. If
        // index 2 were accepted, nothing would be pushed here and the result would have two
        // elements instead of three.
        zu_call(s, zu_get(s, "get_global"),
                args({str("thread_probe"), zu_make_number(s, 2)}));
        zu_unset_trap(s, trap);
    } else {
        zu_unset_trap(s, trap);
        zu_list_push(results, trap->thrown);
    }
    zu_list_push(results, zu_call(s, zu_get(s, "get_global"),
                                  args({str("thread_probe"), zu_make_number(s, 3)})));
    zu_call(s, zu_get(s, "set_rlimit"), args({zu_make_number(s, 5)}));
    zu_list_push(results, zu_make_number(s, static_cast<double>(s->max_depth)));
    return zu_make_list(s, results);
}

}  // namespace

TEST(ScopeIndex, BarrierRecordsOfAThreadAreRefused) {
    zu_state_t *s = state();
    call("set_global", {str("thread_probe"), str("global")});
    zu_value_t *f = zu_make_function(s, "thread_body", 0, thread_body, nullptr);
    // Joining waits for the thread and yields the value its body returned, so the checks below see
    // its finished work.
    zu_value_t *results = zu_thread_join(s, zu_thread_create(s, f, nullptr));
    EXPECT_STREQ(repr(results), "[\"illegal scope index: 2\", \"global\", 5]");
    // The thread set its own limit to 5; the limit of this state must be untouched.
    EXPECT_EQ(s->max_depth, 1000u);
    call("unset_global", {str("thread_probe")});
}
