// Lookups, assignments and declarations by name text, as hosts make them,
// against the same steps through name sites: every result and message must
// be the same, whether the host passes stable texts or one buffer it
// rewrites for every name.
#include "fixture.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using zu_test::num;
using zu_test::state;
using zu_test::str;
using zu_test::thrown;

enum class Op { Decl, DeclConst, Get, Find, Set, SetNew, SetConst, Open, Close, Call, SetGlobal, UnsetGlobal };

// One step of a scenario. [value] is the number stored; for SetGlobal and
// UnsetGlobal a nonzero [position] is passed on as the stack position;
// [body] holds the steps a Call runs inside a function's own frame.
struct Step {
    Op op;
    const char *name = nullptr;
    double value = 0;
    double position = 0;
    std::vector<Step> body = {};
};

enum class Route { Sites, Texts, Buffer };

// The route of the scenario that runs, and what it has seen.
Route g_route = Route::Sites;
std::vector<std::string> *g_trace = nullptr;
char g_buffer[64];

// Sites live in static data, where the collector sees what the runtime
// keeps in them; one per text pointer of the scenarios.
zu_site_t g_sites[64];
int g_site_count = 0;

zu_site_t *site_for(const char *name) {
    for (int i = 0; i < g_site_count; i++)
        if (g_sites[i].name == name) return &g_sites[i];
    g_sites[g_site_count] = {name, nullptr};
    return &g_sites[g_site_count++];
}

// The text the route passes: the scenario's own, or the one buffer.
const char *text_for(const char *name) {
    if (g_route != Route::Buffer) return name;
    strcpy(g_buffer, name);
    return g_buffer;
}

zu_value_t *get(zu_state_t *s, const char *name) {
    return g_route == Route::Sites ? zu_get_site(s, site_for(name)) : zu_get(s, text_for(name));
}

zu_value_t *find(zu_state_t *s, const char *name) {
    if (g_route != Route::Sites) return zu_find(s, text_for(name));
    zu_value_t *value = nullptr;
    return thrown([&] { value = zu_get_site(s, site_for(name)); }) == nullptr ? value : nullptr;
}

zu_value_t *set(zu_state_t *s, int return_new, int is_const, const char *name, zu_value_t *value) {
    if (g_route == Route::Sites) return _zu_set_site(s, return_new, is_const, site_for(name), value);
    return _zu_set(s, return_new, is_const, text_for(name), value);
}

void declare(zu_state_t *s, const char *name, zu_value_t *value, bool is_const) {
    if (g_route == Route::Sites) {
        zu_decl_site(s, site_for(name), value, is_const, nullptr);
        return;
    }
    if (is_const)
        zu_decl_const(s, text_for(name), value);
    else
        zu_decl(s, text_for(name), value);
}

void run(const std::vector<Step> &steps);

// The body of every called function: the steps the Call handed over.
const std::vector<Step> *g_body = nullptr;

zu_value_t *run_body(zu_state_t *s, uint64_t, zu_list_t *) {
    const std::vector<Step> *body = g_body;
    run(*body);
    return s->nil_value;
}

zu_value_t *call_global(zu_state_t *s, const char *builtin, std::initializer_list<zu_value_t *> items) {
    return zu_call(s, zu_get(s, builtin), zu_test::args(items));
}

// Runs one step under a trap and returns what it showed.
std::string perform(zu_state_t *s, const Step &step) {
    zu_value_t *result = nullptr;
    const char *message = thrown([&] {
        switch (step.op) {
            case Op::Decl: declare(s, step.name, num(step.value), false); break;
            case Op::DeclConst: declare(s, step.name, num(step.value), true); break;
            case Op::Get: result = get(s, step.name); break;
            case Op::Find: result = find(s, step.name); break;
            case Op::Set: result = set(s, 0, 0, step.name, num(step.value)); break;
            case Op::SetNew: result = set(s, 1, 0, step.name, num(step.value)); break;
            case Op::SetConst: result = set(s, 0, 1, step.name, num(step.value)); break;
            case Op::Open: zu_new_scope(s); break;
            case Op::Close: zu_old_scope(s); break;
            case Op::Call:
                g_body = &step.body;
                zu_call(s, zu_make_function(s, "callee", 0, run_body, nullptr), nullptr);
                break;
            case Op::SetGlobal:
                if (step.position != 0)
                    call_global(s, "set_global", {str(step.name), num(step.value), num(step.position)});
                else
                    call_global(s, "set_global", {str(step.name), num(step.value)});
                break;
            case Op::UnsetGlobal:
                if (step.position != 0)
                    call_global(s, "unset_global", {str(step.name), num(step.position)});
                else
                    call_global(s, "unset_global", {str(step.name)});
                break;
        }
    });
    if (message != nullptr) return std::string("threw ") + message;
    if (result == nullptr) return step.op == Op::Find ? "null" : "-";
    return zu_test::repr(result);
}

void run(const std::vector<Step> &steps) {
    for (const Step &step : steps) g_trace->push_back(perform(state(), step));
}

// The trace of [steps] on [route], inside a scope of its own.
std::vector<std::string> trace_of(Route route, const std::vector<Step> &steps) {
    std::vector<std::string> trace;
    g_route = route;
    g_trace = &trace;
    zu_state_t *s = state();
    uint64_t depth = s->scopes->count;
    zu_new_scope(s);
    run(steps);
    while (s->scopes->count > depth) zu_old_scope(s);
    return trace;
}

struct Scenario {
    const char *what;
    std::vector<Step> steps;
};

// Each scenario reads a name where the short way could take a wrong cell:
// a slot that held it in another scope, a buffer that held another name,
// a global that another cell came to shadow.
const std::vector<Scenario> &scenarios() {
    static const std::vector<Scenario> all = {
        {"one buffer for names of one scope and of an outer one",
         {{Op::Decl, "hb_outer", 1}, {Op::Open}, {Op::Decl, "hb_a", 2}, {Op::Decl, "hb_b", 3},
          {Op::Get, "hb_a"}, {Op::Get, "hb_b"}, {Op::Get, "hb_outer"}, {Op::Get, "hb_a"},
          {Op::Find, "hb_missing"}, {Op::Get, "hb_missing"}, {Op::Get, "hb_b"}, {Op::Close},
          {Op::Find, "hb_a"}, {Op::Get, "hb_outer"}}},
        {"a name shadowed and unshadowed between two reads",
         {{Op::Decl, "hs_x", 1}, {Op::Get, "hs_x"}, {Op::Open}, {Op::Get, "hs_x"}, {Op::Decl, "hs_x", 2},
          {Op::Get, "hs_x"}, {Op::Open}, {Op::Decl, "hs_other", 9}, {Op::Get, "hs_x"}, {Op::Set, "hs_x", 3},
          {Op::Close}, {Op::Get, "hs_x"}, {Op::Close}, {Op::Get, "hs_x"}, {Op::SetNew, "hs_x", 4},
          {Op::Get, "hs_x"}}},
        {"a caller's variable read, shadowed and assigned in callees",
         {{Op::Decl, "hc_n", 1},
          {Op::Call, nullptr, 0, 0, {{Op::Get, "hc_n"}, {Op::Decl, "hc_m", 5}, {Op::Get, "hc_m"}}},
          {Op::Call, nullptr, 0, 0,
           {{Op::Decl, "hc_m", 6}, {Op::Get, "hc_n"}, {Op::Decl, "hc_n", 2}, {Op::Get, "hc_n"},
            {Op::Call, nullptr, 0, 0, {{Op::Get, "hc_n"}, {Op::Set, "hc_n", 3}, {Op::Get, "hc_m"}}},
            {Op::Get, "hc_n"}}},
          {Op::Get, "hc_n"}, {Op::Find, "hc_m"}}},
        {"frames of one shape holding different names at one slot",
         {{Op::Decl, "hf_p", 1},
          {Op::Call, nullptr, 0, 0, {{Op::Decl, "hf_p", 2}, {Op::Get, "hf_p"}}},
          {Op::Call, nullptr, 0, 0, {{Op::Decl, "hf_q", 3}, {Op::Get, "hf_p"}, {Op::Get, "hf_q"}}},
          {Op::Call, nullptr, 0, 0, {{Op::Get, "hf_p"}, {Op::Decl, "hf_p", 4}, {Op::Get, "hf_p"}}},
          {Op::Get, "hf_p"}}},
        {"set_global and unset_global under reads of the global",
         {{Op::SetGlobal, "hg_g", 1}, {Op::Get, "hg_g"}, {Op::Get, "hg_g"}, {Op::Set, "hg_g", 2},
          {Op::Get, "hg_g"}, {Op::Open}, {Op::Open}, {Op::SetGlobal, "hg_g", 7, 2}, {Op::Get, "hg_g"},
          {Op::Set, "hg_g", 8}, {Op::Get, "hg_g"}, {Op::UnsetGlobal, "hg_g", 2}, {Op::Get, "hg_g"},
          {Op::Close}, {Op::Close}, {Op::UnsetGlobal, "hg_g"}, {Op::Find, "hg_g"}, {Op::Get, "hg_g"},
          {Op::SetGlobal, "hg_g", 3}, {Op::Get, "hg_g"}, {Op::UnsetGlobal, "hg_g"}, {Op::Find, "hg_g"}}},
        {"a name removed from the innermost scope",
         {{Op::Decl, "hu_x", 1}, {Op::Open}, {Op::Decl, "hu_x", 2}, {Op::Get, "hu_x"}, {Op::Get, "hu_x"},
          {Op::UnsetGlobal, "hu_x", 1}, {Op::Get, "hu_x"}, {Op::Set, "hu_x", 3}, {Op::Get, "hu_x"},
          {Op::Decl, "hu_x", 4}, {Op::Get, "hu_x"}, {Op::Close}, {Op::Get, "hu_x"}}},
        {"constants refuse assignment on either way",
         {{Op::DeclConst, "hk_k", 1}, {Op::Get, "hk_k"}, {Op::Set, "hk_k", 2}, {Op::Get, "hk_k"},
          {Op::Decl, "hk_v", 1}, {Op::Get, "hk_v"}, {Op::SetConst, "hk_v", 2}, {Op::Get, "hk_v"},
          {Op::Open}, {Op::Set, "hk_k", 3}, {Op::Get, "hk_k"}, {Op::Set, "hk_v", 4}, {Op::Get, "hk_v"},
          {Op::Close},
          {Op::Call, nullptr, 0, 0,
           {{Op::DeclConst, "hk_p", 5}, {Op::Get, "hk_p"}, {Op::Set, "hk_p", 6}, {Op::Decl, "hk_p", 7},
            {Op::Get, "hk_p"}, {Op::Decl, "hk_v", 8}, {Op::Get, "hk_v"}}},
          {Op::Call, nullptr, 0, 0, {{Op::Decl, "hk_p", 9}, {Op::Get, "hk_p"}, {Op::DeclConst, "hk_p", 10}}},
          {Op::Get, "hk_v"}, {Op::Find, "hk_p"}}},
        {"names of every length through one buffer, each a prefix of the next",
         {{Op::Decl, "q", 1}, {Op::Decl, "qr", 2}, {Op::Decl, "qrs", 3}, {Op::Decl, "qrst", 4},
          {Op::Decl, "qrstu", 5}, {Op::Decl, "qrstuv", 6}, {Op::Decl, "qrstuvw", 7}, {Op::Decl, "qrstuvwx", 8},
          {Op::Decl, "qrstuvwxy", 9}, {Op::Get, "qrstuvwxy"}, {Op::Get, "qrstuvwx"}, {Op::Get, "qrstuvw"},
          {Op::Find, "qrstuvx"}, {Op::Get, "qrstuvw"}, {Op::Find, "qrsuuvw"}, {Op::Get, "qrstuv"},
          {Op::Find, "qrstux"}, {Op::Get, "qrstu"}, {Op::Find, "qrstx"}, {Op::Get, "qrst"}, {Op::Get, "qrs"},
          {Op::Find, "qrt"}, {Op::Get, "qr"}, {Op::Find, "qs"}, {Op::Get, "q"}, {Op::Find, "qrstuvwxyz"},
          {Op::Find, "rstu"}, {Op::Open},
          {Op::Decl, "qrs", 10}, {Op::Get, "qr"}, {Op::Get, "qrs"}, {Op::Get, "qrst"}, {Op::Set, "qrstu", 11},
          {Op::Set, "qrstuvwx", 12}, {Op::Get, "qrstu"}, {Op::Get, "qrstuvwx"}, {Op::Close}, {Op::Get, "qrs"},
          {Op::Get, "qrstu"}, {Op::Get, "qrstuvwx"}, {Op::Get, "qrstuvwxy"}, {Op::Get, "q"}}},
        {"names of one and three letters, each checked as one word, through frames, blocks and callers",
         {{Op::SetGlobal, "fab", 1}, {Op::Get, "fab"},
          {Op::Call, nullptr, 0, 0,
           {{Op::Decl, "n", 2}, {Op::Get, "n"}, {Op::Find, "m"}, {Op::Get, "fab"}, {Op::Open}, {Op::Get, "n"},
            {Op::Decl, "n", 3}, {Op::Get, "n"}, {Op::Close}, {Op::Get, "n"}, {Op::Decl, "fab", 4},
            {Op::Get, "fab"}, {Op::Find, "fac"}, {Op::Find, "gab"},
            {Op::Call, nullptr, 0, 0,
             {{Op::Get, "fab"}, {Op::Get, "n"}, {Op::Decl, "n", 5}, {Op::Get, "n"}, {Op::Find, "o"}}},
            {Op::Get, "n"}, {Op::Get, "fab"}}},
          {Op::Get, "fab"}, {Op::Find, "n"}, {Op::Decl, "m", 6}, {Op::Get, "m"}, {Op::Find, "n"},
          {Op::UnsetGlobal, "fab"}, {Op::Find, "fab"}}},
        {"a name of the innermost frame shadowed by a block, then declared over",
         {{Op::Call, nullptr, 0, 0,
           {{Op::Decl, "hi_n", 1}, {Op::Get, "hi_n"}, {Op::Open}, {Op::Get, "hi_n"}, {Op::Decl, "hi_n", 2},
            {Op::Get, "hi_n"}, {Op::Set, "hi_n", 3}, {Op::Close}, {Op::Get, "hi_n"}, {Op::Decl, "hi_n", 4},
            {Op::Get, "hi_n"}, {Op::Set, "hi_n", 5}, {Op::Get, "hi_n"}}},
          {Op::Find, "hi_n"}}},
        {"a global shadowed in a caller, read and assigned in its callee and after",
         {{Op::SetGlobal, "hw_g", 1}, {Op::Get, "hw_g"},
          {Op::Call, nullptr, 0, 0,
           {{Op::Get, "hw_g"}, {Op::Decl, "hw_g", 2},
            {Op::Call, nullptr, 0, 0, {{Op::Get, "hw_g"}, {Op::Set, "hw_g", 3}, {Op::Get, "hw_g"}}},
            {Op::Get, "hw_g"}}},
          {Op::Get, "hw_g"}, {Op::Call, nullptr, 0, 0, {{Op::Get, "hw_g"}}}, {Op::UnsetGlobal, "hw_g"}}},
        {"the constant names are answered from the state",
         {{Op::Get, "true"}, {Op::Decl, "true", 1}, {Op::Get, "true"}, {Op::Get, "true"},
          {Op::Get, "nil"}, {Op::Get, "nil"}}},
    };
    return all;
}

// Every step shows the same on the text routes as on the site route, and
// again when the caches are warm from the runs before.
zu_value_t *returns_nil(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

TEST(HostNames, TextLookupsMatchSiteLookups) {
    for (const Scenario &scenario : scenarios()) {
        std::vector<std::string> expected = trace_of(Route::Sites, scenario.steps);
        for (int round = 0; round < 2; round++) {
            EXPECT_EQ(trace_of(Route::Texts, scenario.steps), expected) << scenario.what << " (texts)";
            EXPECT_EQ(trace_of(Route::Buffer, scenario.steps), expected) << scenario.what << " (buffer)";
        }
    }
}

// A name declared or assigned by text is kept by the runtime's own copy:
// rewriting the buffer afterwards changes neither name.
TEST(HostNames, ARewrittenBufferLeavesDeclaredNamesIntact) {
    zu_state_t *s = state();
    zu_new_scope(s);
    char name[32];
    strcpy(name, "hr_declared");
    zu_decl(s, name, num(1));
    strcpy(name, "hr_assigned");
    _zu_set(s, 0, 0, name, num(2));
    strcpy(name, "hr_referred");
    zu_decl(s, name, num(3));
    zu_value_t *ref = zu_make_ref(s, name);
    strcpy(name, "hr_overwritten");
    EXPECT_EQ(zu_get(s, "hr_declared")->number, 1);
    EXPECT_EQ(zu_get(s, "hr_assigned")->number, 2);
    EXPECT_STREQ(ref->symbol, "hr_referred");
    EXPECT_EQ(zu_deref(s, ref)->number, 3);
    EXPECT_EQ(zu_find(s, name), nullptr);
    zu_old_scope(s);
}

// A text read again at a pointer where a longer one was read before never
// makes the lookup read past the new text: here the longer text's last
// byte is the first one of a page that cannot be read any more, and the new
// text, its prefix, ends just before that page.
TEST(HostNames, AShorterTextBeforeAnUnreadablePageIsReadSafely) {
    zu_state_t *s = state();
    long page = sysconf(_SC_PAGESIZE);
    void *pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    char *second = static_cast<char *>(pages) + page;
    zu_new_scope(s);
    for (const char *longer : {"hpq", "hpqrs", "hpqrstuvw"}) {
        size_t length = strlen(longer);
        char *name = second - length;  // the terminator is the first byte of the second page
        ASSERT_EQ(mprotect(second, page, PROT_READ | PROT_WRITE), 0);
        strcpy(name, longer);
        zu_decl(s, name, num(1));
        EXPECT_EQ(zu_get(s, name)->number, 1) << longer;
        ASSERT_EQ(mprotect(second, page, PROT_NONE), 0);
        name[length - 1] = '\0';
        EXPECT_EQ(zu_find(s, name), nullptr) << name;
        zu_decl(s, name, num(2));
        EXPECT_EQ(zu_get(s, name)->number, 2) << name;
        EXPECT_EQ(zu_find(s, longer)->number, 1) << longer;
    }
    zu_old_scope(s);
    munmap(pages, 2 * page);
}

// Two states of one thread share the cache of texts but not their scopes:
// the short way taken for one state never hands out the other's cell, for
// a global that nothing shadows, one shadowed in a single state, and one
// removed from a single state.
TEST(HostNames, TwoStatesKeepTheirOwnCells) {
    zu_state_t *a = state();
    zu_state_t *b = nullptr;
    zu_state_init(&b);
    const char *plain = "h2_plain";
    const char *shadowed = "h2_shadowed";
    zu_decl(a, plain, num(1));
    zu_decl(b, plain, num(2));
    zu_decl(a, shadowed, num(3));
    zu_decl(b, shadowed, num(4));
    for (int round = 0; round < 2; round++) {  // cold, then warm caches
        EXPECT_EQ(zu_get(a, plain)->number, 1);
        EXPECT_EQ(zu_get(b, plain)->number, 2);
        EXPECT_EQ(zu_get(a, plain)->number, 1);
        zu_new_scope(a);
        zu_decl(a, shadowed, num(5));
        zu_new_scope(b);
        EXPECT_EQ(zu_get(a, shadowed)->number, 5);
        EXPECT_EQ(zu_get(b, shadowed)->number, 4);
        _zu_set(b, 0, 0, shadowed, num(6));
        EXPECT_EQ(zu_get(a, shadowed)->number, 5);
        EXPECT_EQ(zu_find(b, shadowed)->number, 6);
        zu_old_scope(b);
        zu_old_scope(a);
        EXPECT_EQ(zu_get(a, shadowed)->number, 3);
        _zu_set(b, 0, 0, shadowed, num(4));
    }
    call_global(b, "unset_global", {str(plain)});
    EXPECT_EQ(zu_find(b, plain), nullptr);
    EXPECT_EQ(zu_get(a, plain)->number, 1);
    zu_trap_t *trap = zu_set_trap(b, nullptr);  // thrown() traps the other state
    if (setjmp(trap->jump) == 0) {
        zu_get(b, plain);
        ADD_FAILURE() << "no throw";
    }
    zu_unset_trap(b, trap);
    ASSERT_NE(trap->thrown, nullptr);
    EXPECT_STREQ(trap->thrown->string, "undefined symbol: 'h2_plain'");
    zu_decl(b, plain, num(7));
    EXPECT_EQ(zu_get(b, plain)->number, 7);
    EXPECT_EQ(zu_get(a, plain)->number, 1);
}

// Threads read and assign by text concurrently, each through a buffer of
// its own, while the shared global moves.
constexpr int kRounds = 2000;

zu_value_t *worker(zu_state_t *s, uint64_t, zu_list_t *args) {
    int id = static_cast<int>(static_cast<zu_value_t *>(args->items[0])->number);
    char name[32];
    int wrong = 0;
    for (int i = 0; i < kRounds; i++) {
        snprintf(name, sizeof name, "ht_own_%d", i % 3);
        zu_decl(s, name, zu_make_number(s, id * 1000 + i));
        snprintf(name, sizeof name, "ht_shared");
        zu_value_t *shared = zu_get(s, name);
        if (shared->type != ZU_NUMBER) wrong++;
        snprintf(name, sizeof name, "ht_own_%d", i % 3);
        if (zu_get(s, name)->number != id * 1000 + i) wrong++;
        _zu_set(s, 0, 0, name, zu_make_number(s, -i));
        if (zu_find(s, name)->number != -i) wrong++;
    }
    return zu_make_number(s, wrong);
}

TEST(HostNames, ThreadsLookUpNamesConcurrently) {
    zu_state_t *s = state();
    zu_decl(s, "ht_shared", num(0));
    zu_value_t *function = zu_make_function(s, "worker", 1, worker, nullptr);
    EXPECT_EQ(zu_call(s, function, zu_test::args({num(0)}))->number, 0);  // warm, alone
    pthread_t *threads[4];
    for (int t = 0; t < 4; t++) threads[t] = zu_thread_create(s, function, zu_test::args({num(t + 1)}));
    for (int i = 0; i < kRounds; i++) _zu_set(s, 0, 0, "ht_shared", zu_make_number(s, i));
    for (pthread_t *thread : threads) EXPECT_EQ(zu_thread_join(s, thread)->number, 0);
    EXPECT_EQ(zu_get(s, "ht_shared")->number, kRounds - 1);
    EXPECT_EQ(zu_find(s, "ht_own_0"), nullptr);
}

// Once a thread has run, every lookup takes the ways that take locks: the
// text routes still show what the site route shows.
TEST(HostNames, TextLookupsMatchSiteLookupsOnceAThreadRan) {
    zu_state_t *s = state();
    zu_thread_join(s, zu_thread_create(s, zu_make_function(s, "nothing", 0, returns_nil, nullptr), nullptr));
    for (const Scenario &scenario : scenarios()) {
        std::vector<std::string> expected = trace_of(Route::Sites, scenario.steps);
        EXPECT_EQ(trace_of(Route::Texts, scenario.steps), expected) << scenario.what << " (texts)";
        EXPECT_EQ(trace_of(Route::Buffer, scenario.steps), expected) << scenario.what << " (buffer)";
    }
}

}  // namespace
