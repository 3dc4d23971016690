// The time module: the clocks, sleeping and formatting in UTC and local
// time.
#include "modules.h"

#include <math.h>
#include <stdlib.h>
#include <string>
#include <time.h>

using namespace zu_test;

namespace {

// Tests the clocks and sleep against the C clock and each other, then format in UTC and in local
// time. The helper format boxes its arguments, leaves the zone out when it is null so that the
// default applies, and returns the text of the result. The UTC rows name their zone and so do not
// depend on the machine's setting, while the local test sets TZ itself and puts it back, since TZ
// belongs to the whole process.
const char *format(double t, const char *pattern, const char *zone = nullptr) {
    zu_value_t *r = zone != nullptr ? call("time", "format", {num(t), str(pattern), str(zone)})
                                    : call("time", "format", {num(t), str(pattern)});
    return text(r);
}

}  // namespace

TEST(Time, ClocksAndSleep) {
    double now = call("time", "now", {})->number;
    // time gives whole seconds, so the two readings may differ by a fraction, or by more if the
    // second turns between them.
    EXPECT_NEAR(now, static_cast<double>(time(nullptr)), 2);
    double before = call("time", "monotonic", {})->number;
    EXPECT_EQ(call("time", "sleep", {num(0.05)}), state()->nil_value);
    double after = call("time", "monotonic", {})->number;
    // Checks just the lower bound: a busy machine may wake the sleeper late, but a sleep must not
    // end early.
    EXPECT_GE(after - before, 0.05);
    call("time", "sleep", {num(0)});
    for (zu_value_t *bad : {num(-1), state()->nan_value, state()->inf_value}) {
        std::string message =
            std::string("sleep length must be a non-negative finite number: ") + repr(bad);
        EXPECT_STREQ(thrown([&] { call("time", "sleep", {bad}); }), message.c_str());
    }
    EXPECT_STREQ(thrown([] { call("time", "sleep", {str("1")}); }),
                 "expected first argument to be: number, but got: string");
}

TEST(Time, FormatInUtc) {
    struct Case {
        double t;
        const char *pattern, *expected;
    };
    // -0.5 goes down to second -1, hence 23:59:59; cutting toward zero would give 1970. In the
    // same way 1e9 + 0.999 stays in second 40.
    const Case cases[] = {
        {0, "%Y-%m-%d %H:%M:%S", "1970-01-01 00:00:00"},
        {1e9, "%Y-%m-%dT%H:%M:%SZ", "2001-09-09T01:46:40Z"},
        // A fraction rounds down: half a second before 1970 is in 1969.
        {-0.5, "%Y-%m-%d %H:%M:%S", "1969-12-31 23:59:59"},
        {1e9 + 0.999, "%S", "40"},
        {0, "", ""},
        {0, "%%", "%"},
        // A lone percent sign at the end is copied as it is.
        {0, "100%", "100%"},
        {0, "%p", "AM"},
        {0, "day %j of %Y, a %A", "day 001 of 1970, a Thursday"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_STREQ(format(c.t, c.pattern, "utc"), c.expected);
    }
    std::string many;
    for (int i = 0; i < 1000; i++) many += "%Y";
    // The pattern has 2000 bytes and the text 4000, as %Y grows from two bytes to four digits.
    EXPECT_EQ(strlen(format(0, many.c_str(), "utc")), 4000u);
    // A field width makes a short pattern give a long text.
    std::string wide = format(0, "%5000Y", "utc");
    EXPECT_EQ(wide.size(), 5000u);
    EXPECT_EQ(wide.substr(4990), "0000001970");
}

// Local time follows TZ as it is at the call.
TEST(Time, FormatInLocalTime) {
    const char *saved = getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned; afterwards that
    // pointer is used just to tell set from unset.
    std::string old = saved != nullptr ? saved : "";
    // EST5 lies five hours behind UTC, so time 0 falls at 19:00 on the day before.
    setenv("TZ", "EST5", 1);
    EXPECT_STREQ(format(0, "%Y-%m-%d %H:%M"), "1969-12-31 19:00");
    EXPECT_STREQ(format(0, "%H:%M", "local"), "19:00");
    // A second zone in the same process shows that the first one is not remembered.
    setenv("TZ", "UTC0", 1);
    EXPECT_STREQ(format(0, "%H:%M"), "00:00");
    // An unset TZ differs from an empty one, so a variable that was missing is removed again.
    if (saved != nullptr) {
        setenv("TZ", old.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

TEST(Time, FormatRefusesBadArguments) {
    // 1e300 is finite but still out of range. The last row asks for 99999999 bytes, past the limit
    // of 16777216, and must give an error rather than a shortened text.
    const struct {
        std::initializer_list<zu_value_t *> arguments;
        const char *message;
    } cases[] = {
        {{num(0), str("%Y"), str("mars")},
         "unknown time zone: \"mars\" (expected \"utc\" or \"local\")"},
        {{state()->nan_value, str("%Y")}, "time out of range: NAN"},
        {{num(1e300), str("%Y")}, "time out of range: 1e+300"},
        {{str("0"), str("%Y")}, "expected first argument to be: number, but got: string"},
        {{num(0), num(1)}, "expected second argument to be: string, but got: number"},
        {{num(0), str("%Y"), num(1)}, "expected third argument to be: string, but got: number"},
        {{num(0), str("%99999999Y"), str("utc")},
         "formatted time too long: more than 16777216 bytes"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(thrown([&] { zu_call(state(), member("time", "format"), args(c.arguments)); }),
                     c.message);
    }
}
