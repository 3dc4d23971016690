// The shape of the generated C: parameters of the native body type are cast
// to void only when the body leaves them unused, and no line follows a
// jump (return, goto, break, continue) at the same level, where it could
// never run.
#include "codegen.h"
#include "source.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string emit(const std::string &text) {
    zt::Source source{"prog.zu", text};
    return zt::translate(source, zt::GenOptions{"prog.zu", false, ""});
}

// The C function of [c] whose name ends in [suffix], from its header to its
// closing brace.
std::string function_text(const std::string &c, const std::string &suffix) {
    size_t at = c.find(suffix + "(zu_state_t *state, uint64_t argc, zu_list_t *args) {");
    if (at == std::string::npos) return "";
    return c.substr(at, c.find("\n}\n", at) - at);
}

TEST(GeneratedC, UnusedParametersAloneAreCastToVoid) {
    std::string c = emit(
        "fn none() { println(1); }\n"
        "fn uses(a) { return a; }\n"
        "fn defaults(a = 1) { return a; }\n"
        "fn named_args() { let args = \"args\"; let argc = 1; return args; }\n");
    struct {
        const char *function;
        bool void_argc, void_args;
    } cases[] = {
        {"_none", true, true},
        {"_uses", true, false},
        {"_defaults", false, false},
        // Variables of the program are strings in the C text, not uses.
        {"_named_args", true, true},
    };
    for (const auto &k : cases) {
        std::string f = function_text(c, k.function);
        ASSERT_FALSE(f.empty()) << k.function;
        EXPECT_EQ(f.find("(void)argc;") != std::string::npos, k.void_argc) << f;
        EXPECT_EQ(f.find("(void)args;") != std::string::npos, k.void_args) << f;
    }
}

size_t indent_of(const std::string &line) { return line.find_first_not_of(' '); }

bool is_jump(const std::string &line) {
    std::string t = line.substr(indent_of(line));
    for (const char *word : {"return ", "return;", "goto ", "break;", "continue;"}) {
        if (t.rfind(word, 0) == 0) return true;
    }
    return false;
}

TEST(GeneratedC, NothingFollowsAJumpAtItsLevel) {
    const char *programs[] = {
        "fn f(x) { return x; }",
        "fn f(x) => x * 2;",
        "let g = fn(x) => x;",
        "fn f(x) { if x { return 1; } else { return 2; } }",
        "fn f(x) { { return x; } }",
        "fn f(l) { for v in l { if v { return v; } } }",
        "fn f() { while true { return 1; } }",
        "fn f() { for (let i = 0; i < 3; i += 1) { if i == 1 { continue; } break; } }",
        "fn f() { try { return 1; } catch e { return 2; } }",
        "fn f() { try { return 1; } finally { println(0); } }",
        "fn f() { try { g(); } catch e { return 2; } finally { println(0); } }",
        "fn f() { for x in [1] { try { g(); } catch e { continue; } finally { println(x); } } }",
        "fn f() { defer { println(0); } return 1; }",
        "fn f() { return; }",
    };
    for (const char *program : programs) {
        std::istringstream lines(emit(program));
        std::string previous, line;
        while (std::getline(lines, line)) {
            bool label = line.size() > 3 && line.compare(line.size() - 3, 3, ": ;") == 0;
            if (!previous.empty() && is_jump(previous) && !label && indent_of(line) == indent_of(previous)) {
                ADD_FAILURE() << program << ": '" << line << "' follows '" << previous << "'";
            }
            previous = line;
        }
    }
}

// The C function of f() { let x = 1000.5; let y = 2; while (x < 1e6) {
// [body] } return x; }: x's binding is zb_1.
std::string loop_function(const char *body) {
    std::string program = std::string("fn f() { let x = 1000.5; let y = 2; while (x < 1e6) { ") + body +
                          " } return x; }";
    return function_text(emit(program), "_f");
}

// A loop updates a number variable in place only when the loop hands it
// to nothing but the arithmetic operators and comparisons and assigns it in
// statements; any other use anywhere in the loop keeps every assignment to
// it on the plain path.
TEST(GeneratedC, LoopVariablesGoInPlaceOnlyWhenNothingElseCanSeeThem) {
    const struct {
        const char *body;
        bool in_place;
    } cases[] = {
        {"x = x * 2;", true},
        {"x *= 2;", true},
        {"x = (x + 1) % 7919 + -x;", true},
        {"x = 5; x = x + 1;", true},
        {"x = g() + x; if (x > 10 and x <= 20) { x -= 1; }", true},
        {"x = x * 2; try { g(); } catch e { x = x + 1; }", true},
        {"x = x * 2; for y in [1] { x = x + y; }", true},
        {"x = x * 2; g(x);", false},
        {"x = x * 2; let l = [x];", false},
        {"x = x * 2; let y = x;", false},
        {"x = x * 2; y = x;", false},
        {"x = x * 2; return x;", false},
        {"x = x * 2; let h = fn() => x + 1;", false},
        {"x = x * 2; let r = &x;", false},
        {"let y = (x = x * 2);", false},
        {"let x = 1; x = x * 2;", false},
        {"x = x * 2; x |= 1;", false},
        {"x = +x * 2;", false},
        {"x = x * 2; y = x is 5;", false},
        {"x = x * 2; defer { println(x); }", false},
        {"x = x * 2; try { g(); } finally { y = x; }", false},
        // A finally block and deferred code run as C functions of their own.
        {"try { g(); } finally { x = x + 1; }", false},
        {"defer { x = x + 1; }", false},
    };
    for (const auto &k : cases) {
        std::string c = loop_function(k.body);
        EXPECT_EQ(c.find("_zu_set_bound_number(state, &zb_1,") != std::string::npos, k.in_place) << c;
        // Every record of a loop is used (an unused one fails a strict build).
        for (size_t at = c.find("zu_reuse_t "); at != std::string::npos; at = c.find("zu_reuse_t ", at + 1)) {
            std::string record = c.substr(at + 11, c.find(' ', at + 11) - at - 11);
            EXPECT_NE(c.find("&" + record + ","), std::string::npos) << record << " unused in\n" << c;
        }
    }
}

// A loop step may skip its block scope only when it is plain arithmetic on
// names bound in its function: anything that could run user code, declare,
// jump or touch a name by lookup keeps the scope on every step.
// The site record of [name] in [c] ("&zs_N"), or empty.
std::string name_site_of(const std::string &c, const std::string &name) {
    size_t at = c.find(" = {\"" + name + "\", NULL};");
    if (at == std::string::npos) return "";
    size_t start = c.rfind(' ', at - 1) + 1;
    return "&" + c.substr(start, at - start);
}

// A for-in loop's names are read through their bindings unless another
// declaration of the text may stand in front of them or behind them (one
// in the loop's body or around the loop).
TEST(GeneratedC, ForInNamesAreBoundWhereNoOtherDeclarationMeetsThem) {
    const struct {
        const char *body;
        bool bound;
    } cases[] = {
        {"for w in l { g(w); }", true},
        {"for k, w in l { g(k, w); }", true},
        {"for w, k in l { g(k, w); }", true},
        {"for w in l { g(w); } for w in l { g(w); }", true},
        {"for w in l { let w = 1; g(w); }", false},
        {"for w in l { if w { let w = 1; } g(w); }", false},
        {"let w = 0; for w in l { g(w); }", false},
        {"for w in l { for w in l { g(w); } }", false},
    };
    for (const auto &k : cases) {
        std::string c = emit(std::string("fn f(l) { ") + k.body + " }");
        std::string f = function_text(c, "_f");
        std::string site = name_site_of(c, "w");
        ASSERT_FALSE(site.empty()) << c;
        bool read_by_name = f.find("zu_get_site(state, " + site + ")") != std::string::npos;
        bool read_bound = f.find(", " + site + ")") != std::string::npos && f.find("zu_get_bound(") != std::string::npos;
        EXPECT_EQ(!read_by_name && read_bound, k.bound) << k.body << "\n" << f;
    }
}

TEST(GeneratedC, OnlyPlainNumericStepsMaySkipTheirScope) {
    const struct {
        const char *body;
        bool guarded;
    } cases[] = {
        {"x = x * 2;", true},
        {"x -= 1; y = -x % 7 + 1e400;", true},
        {"if (x > 5 and not (y == 2)) { x = 1; } else { y = y / 2; }", true},
        {"x = x * 2; g();", false},
        {"x = g + 1;", false},
        {"x = x * 2; let z = 1;", false},
        {"x = x | 1;", false},
        {"if (x) { x = 1; }", false},
        {"x = x * 2; if (x > 5) { break; }", false},
        {"x = [1][0];", false},
        {"x = \"a\";", false},
        {"{ x = x * 2; }", false},
    };
    for (const auto &k : cases) {
        std::string c = loop_function(k.body);
        EXPECT_EQ(c.find("_zu_plain_step(") != std::string::npos, k.guarded) << c;
    }
    // The update of a counting loop is part of the step.
    std::string counted = function_text(
        emit("fn f() { let x = 0; for (let i = 0; i < 9; i += 1) { x = x + i; } return x; }"), "_f");
    EXPECT_NE(counted.find("_zu_plain_step("), std::string::npos) << counted;
    std::string called = function_text(
        emit("fn f() { let x = 0; for (let i = 0; i < 9; i = g(i)) { x = x + i; } return x; }"), "_f");
    EXPECT_EQ(called.find("_zu_plain_step("), std::string::npos) << called;
}

}  // namespace
