// The os module: the environment, the program's path, the working folder
// and commands run without a shell.
#include "modules.h"

#include <limits.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

using namespace zu_test;

namespace {

// Exercises the os table against the real process and its children. Results are compared with what
// getenv, readlink and getcwd report, so a module that merely agreed with itself would fail. The
// helper run packs its words into one list, hands that to os.run as a single argument and unpacks
// the exit status; tests of refused commands use call and thrown instead, as there is no status to
// read.
double run(std::initializer_list<zu_value_t *> command) {
    return call("os", "run", {list(command)})->number;
}

}  // namespace

TEST(Os, EnvironmentReadsAndWrites) {
    const char *name = "RIRERED_OS_TEST_VARIABLE";
    // A value inherited from the outside would spoil the first read, which expects nil.
    unsetenv(name);
    EXPECT_EQ(call("os", "getenv", {str(name)}), state()->nil_value);
    EXPECT_EQ(call("os", "setenv", {str(name), str("a b=c")}), state()->nil_value);
    EXPECT_STREQ(text(call("os", "getenv", {str(name)})), "a b=c");
    // Read through C as well, to show that the process's own environment changed and not a private
    // copy.
    EXPECT_STREQ(getenv(name), "a b=c");
    // An empty string leaves the variable set, and it reads back as "" and not as nil; nil as the
    // value removes it.
    call("os", "setenv", {str(name), str("")});
    EXPECT_STREQ(repr(call("os", "getenv", {str(name)})), "\"\"");
    call("os", "setenv", {str(name), state()->nil_value});
    EXPECT_EQ(getenv(name), nullptr);
    const struct {
        zu_value_t *name, *value;
        const char *message;
    } errors[] = {
        {str(""), str("x"), "invalid environment variable name: \"\""},
        {str("A=B"), str("x"), "invalid environment variable name: \"A=B\""},
        {num(1), str("x"), "expected first argument to be: string, but got: number"},
        {str("A"), num(1), "expected second argument to be: string or nil, but got: number"},
    };
    for (const auto &e : errors) {
        EXPECT_STREQ(thrown([&] { call("os", "setenv", {e.name, e.value}); }), e.message);
    }
    // The rows "A=B" and "A" with a number must both fail without leaving a variable A behind.
    EXPECT_EQ(getenv("A"), nullptr);
    EXPECT_STREQ(thrown([] { call("os", "getenv", {state()->nil_value}); }),
                 "expected first argument to be: string, but got: nil");
}

TEST(Os, ProgramAndWorkingFolder) {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back for it and set below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    EXPECT_STREQ(text(call("os", "program", {})), exe);
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_STREQ(text(call("os", "cwd", {})), here);
}

TEST(Os, RunGivesTheExitStatus) {
    EXPECT_EQ(run({str("true")}), 0);
    EXPECT_EQ(run({str("false")}), 1);
    EXPECT_EQ(run({str("sh"), str("-c"), str("exit 7")}), 7);
    // A command ended by a signal gives minus the signal's number.
    EXPECT_EQ(run({str("sh"), str("-c"), str("kill -9 $$")}), -9);
    // No shell comes between: blanks, quotes and $ reach the program as
    // they are.
    EXPECT_EQ(run({str("sh"), str("-c"), str("test \"$1\" = 'a b;$HOME'"), str("sh"),
                   str("a b;$HOME")}),
              0);
    // Goes past the helper, which makes lists, to show that a tuple is accepted too.
    EXPECT_EQ(call("os", "run", {tuple({str("true")})})->number, 0);
    setenv("RIRERED_OS_TEST_CHILD", "1", 1);
    EXPECT_EQ(run({str("sh"), str("-c"), str("test \"$RIRERED_OS_TEST_CHILD\" = 1")}), 0);
}

TEST(Os, RunRefusesWhatItCannotStart) {
    // A program that cannot be started raises an error with the system's reason instead of giving
    // a status. Elements count from 0, so the number after "echo" is element 1.
    const struct {
        zu_value_t *command;
        const char *message;
    } cases[] = {
        {list({str("rirered-no-such-program")}),
         "cannot run \"rirered-no-such-program\": No such file or directory"},
        {list({str("/")}), "cannot run \"/\": Permission denied"},
        {list({}), "cannot run an empty command"},
        {list({str("echo"), num(1)}), "command arguments must be strings, but element 1 is: number"},
        {str("true"), "expected first argument to be: list, but got: string"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(thrown([&] { call("os", "run", {c.command}); }), c.message);
    }
}
