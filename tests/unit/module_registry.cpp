// The library modules by name: one table per state, made on demand, and
// nothing added to the globals.
#include "modules.h"

using namespace zu_test;

namespace {

const char *const MODULE_NAMES[] = {"math", "random", "time", "os", "json", "text"};

zu_value_t *module_of_thread(zu_state_t *s, uint64_t, zu_list_t *) {
    return zu_library_module(s, "json");
}

}  // namespace

TEST(Modules, OneTablePerStateAndNoNewGlobals) {
    for (const char *name : MODULE_NAMES) {
        SCOPED_TRACE(name);
        zu_value_t *m = module(name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->type, static_cast<uint32_t>(ZU_TABLE));
        EXPECT_EQ(module(name), m);
        EXPECT_EQ(zu_find(state(), name), nullptr);
    }
    for (const char *name : {"", "Math", "stdlib", "math.sqrt", "../math"}) {
        EXPECT_EQ(module(name), nullptr) << name;
    }
    EXPECT_EQ(zu_library_module(state(), nullptr), nullptr);
}

// A thread's state shares its parent's global scope, and so its modules.
TEST(Modules, ThreadsSeeTheSameTables) {
    zu_state_t *s = state();
    zu_value_t *json = module("json");
    pthread_t *h = zu_thread_create(
        s, zu_make_function(s, "module_of_thread", 0, module_of_thread, nullptr), nullptr);
    EXPECT_EQ(zu_thread_join(s, h), json);
}

// Functions are built-ins named after their module, so the call protocol's
// messages say which function was called.
TEST(Modules, FunctionsAreNamedBuiltins) {
    zu_value_t *sqrt = member("math", "sqrt");
    EXPECT_TRUE(sqrt->is_builtin);
    EXPECT_STREQ(repr(sqrt), "<built-in function math.sqrt>");
    EXPECT_STREQ(thrown([&] { zu_call(state(), sqrt, args({})); }),
                 "not enough positional arguments in call to 'math.sqrt': need at least 1, got 0");
    // A program may change its module table like any other table.
    zu_index_set(state(), 0, module("text"), str("extra"), num(1));
    EXPECT_EQ(member("text", "extra"), num(1));
}
