// The native fast paths of the library against the library bodies written
// in the language: every case runs twice on freshly made arguments, once
// with the fast paths on and once with them switched off, and both runs
// must agree exactly on the result (its repr form, whether it is one of
// the arguments, whether a string result is the interned one), on the
// thrown message, and on what became of the arguments.
#include "fixture.h"

#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

extern "C" void zu_fast_paths_enable(int on);
extern "C" uint64_t zu_fast_path_fallbacks(const char *name);

using namespace zu_test;

namespace {

// A small deterministic generator, so every run makes the same inputs.
struct rng {
    uint64_t x;
    uint64_t next() {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return x >> 33;
    }
    uint64_t below(uint64_t n) { return next() % n; }
};

// Texts over an alphabet with separators, blanks, letters of both cases
// and bytes beyond ASCII.
std::string random_text(rng &r, const char *alphabet, uint64_t longest) {
    std::string s;
    uint64_t n = r.below(longest + 1);
    for (uint64_t i = 0; i < n; i++) s += alphabet[r.below(strlen(alphabet))];
    return s;
}

const char kAlphabet[] = "ab,, \t\n-xA\xc3\xa9\x80Z";

// What a call left behind, as one comparable text.
zu_value_t *g_result;
std::string outcome(const char *name, zu_list_t *call) {
    g_result = nullptr;
    zu_value_t *function = zu_get(state(), name);
    const char *error = thrown([&] { g_result = zu_call(state(), function, call); });
    std::string out = error != nullptr ? std::string("threw ") + error : std::string(repr(g_result));
    if (error == nullptr) {
        for (uint64_t i = 0; i < call->count; i++)
            if (call->items[i] == g_result) out += " (argument " + std::to_string(i) + ")";
        if (g_result->type == ZU_STRING && g_result->string[0] != 0 && strlen(g_result->string) <= 24)
            out += zu_make_string_copy(state(), g_result->string) == g_result ? " interned" : " fresh";
        if (g_result == state()->empty_string) out += " (the empty string)";
    }
    for (uint64_t i = 0; i < call->count; i++)
        out += std::string(" | ") + repr(static_cast<zu_value_t *>(call->items[i]));
    return out;
}

// Runs [make]'s call of [name] both ways and expects the same outcome.
void agree(const char *name, const std::function<zu_list_t *()> &make) {
    std::string fast = outcome(name, make());
    zu_fast_paths_enable(0);
    std::string language = outcome(name, make());
    zu_fast_paths_enable(1);
    EXPECT_EQ(fast, language) << "in " << name;
}

zu_value_t *text_value(const std::string &s) { return zu_make_string_copy(state(), s.c_str()); }

// Argument values of every kind a caller might pass by mistake.
zu_value_t *odd_value(uint64_t kind) {
    switch (kind) {
    case 0: return num(5);
    case 1: return list({str("a")});
    case 2: return state()->nil_value;
    case 3: return tuple({str(",")});
    default: return str("");
    }
}

// Separators and search texts: random ones, empty, overlapping, absent.
std::string random_needle(rng &r) {
    const char *fixed[] = {",", ",,", "ab", "aa", "\xa9", "-x", "abc,", " "};
    if (r.below(3) == 0) return fixed[r.below(8)];
    return random_text(r, kAlphabet, 3);
}

TEST(LibraryFastPaths, StringFunctionsAgreeOnRandomInputs) {
    rng r{7};
    for (int round = 0; round < 400; round++) {
        std::string s = random_text(r, kAlphabet, 14), w = random_needle(r), b = random_text(r, "-+\xa9", 2);
        bool odd = r.below(8) == 0;
        uint64_t odd_at = r.below(3), odd_kind = r.below(5);
        auto value = [&](uint64_t at, const std::string &text) {
            return odd && at == odd_at ? odd_value(odd_kind) : text_value(text);
        };
        agree("str_split", [&] { return args({value(0, s), value(1, w)}); });
        agree("str_split", [&] { return args({value(0, s)}); });
        agree("str_replace", [&] { return args({value(0, s), value(1, w), value(2, b)}); });
        agree("str_index", [&] { return args({value(0, s), value(1, w)}); });
        agree("str_startswith", [&] { return args({value(0, s), value(1, w)}); });
        agree("str_endswith", [&] { return args({value(0, s), value(1, w)}); });
        agree("str_lstrip", [&] { return args({value(0, s), value(1, w)}); });
        agree("str_rstrip", [&] { return args({value(0, s), value(1, w)}); });
        agree("str_strip", [&] { return args({value(0, s), value(1, w)}); });
        agree("str_strip", [&] { return args({value(0, s)}); });
        agree("str_toupper", [&] { return args({value(0, s)}); });
        agree("str_tolower", [&] { return args({value(0, s)}); });
    }
}

TEST(LibraryFastPaths, StringFunctionsAgreeOnEdgeCases) {
    struct row {
        const char *name;
        std::vector<const char *> texts;
    };
    const row rows[] = {
        {"str_split", {"", ","}},        {"str_split", {",", ","}},       {"str_split", {",a,", ","}},
        {"str_split", {"aaa", "aa"}},    {"str_split", {"x", ","}},       {"str_split", {"a", "a"}},
        {"str_split", {"ab", "xyz"}},    {"str_split", {"a<>b<>", "<>"}}, {"str_replace", {"x", "x", "y"}},
        {"str_replace", {"x", "x", ""}}, {"str_replace", {"ab", "a", ""}}, {"str_replace", {"aaa", "aa", "b"}},
        {"str_replace", {"", "a", "b"}}, {"str_replace", {"abc", "", "-"}}, {"str_replace", {"a", "b", "c"}},
        {"str_index", {"", ""}},         {"str_index", {"aab", "ab"}},    {"str_index", {"a", "ab"}},
        {"str_strip", {"   "}},          {"str_strip", {" x "}},          {"str_strip", {"xxhixx", "x"}},
        {"str_lstrip", {"", "x"}},       {"str_rstrip", {"\t\n"}},        {"str_rstrip", {"ab", ""}},
        {"str_toupper", {""}},           {"str_toupper", {"a"}},          {"str_tolower", {"\xc3\x80Z"}},
        {"list_join", {}},
        // Repeated one-byte separators, at both ends, and bytes beyond ASCII.
        {"str_split", {",,a,,", ","}},   {"str_split", {"\na\n\n", "\n"}}, {"str_split", {"x\xa9\xa9y\xa9", "\xa9"}},
        {"str_split", {"\xa9", "\xa9"}}, {"str_split", {"a b", "\xa9"}},
        // The default blanks against the bytes just outside them.
        {"str_strip", {"\x08 a\x0e"}}, {"str_strip", {"\x0b\x0cx\r\x1f"}}, {"str_lstrip", {"\x0e\tx"}},
        {"str_rstrip", {"x\r\x0e"}},    {"str_strip", {" \x0e ", " \t\n\r\x0b\x0c"}}, {"str_strip", {"\xa0x\x85"}},
    };
    for (const row &c : rows) {
        agree(c.name, [&] {
            zu_list_t *call = zu_list_make();
            for (const char *t : c.texts) zu_list_push(call, str(t));
            return call;
        });
    }
}

TEST(LibraryFastPaths, JoinSliceReverseAgree) {
    rng r{11};
    const double positions[] = {0, 1, 2, -1, -2, -7, 9, 0.5, -0.5, 1.9, -0.0, NAN, INFINITY, -INFINITY};
    for (int round = 0; round < 300; round++) {
        std::string s = random_text(r, kAlphabet, 8);
        std::vector<std::string> items;
        uint64_t n = r.below(5);
        for (uint64_t i = 0; i < n; i++) items.push_back(random_text(r, "ab,", 2));
        bool number_item = r.below(6) == 0;
        auto strings = [&] {
            zu_list_t *l = zu_list_make();
            for (const std::string &t : items) zu_list_push(l, text_value(t));
            if (number_item) zu_list_push(l, num(1));
            return zu_make_list(state(), l);
        };
        std::string sep = random_text(r, ", ", 2);
        agree("list_join", [&] { return args({strings()}); });
        agree("list_join", [&] { return args({strings(), text_value(sep)}); });
        double f = positions[r.below(14)], t = positions[r.below(14)];
        auto sequence = [&](uint64_t kind) -> zu_value_t * {
            if (kind == 0) return text_value(s);
            if (kind == 1) return strings();
            return zu_cast(state(), ZU_BYTES, text_value(s));
        };
        uint64_t kind = r.below(3);
        agree("slice", [&] { return args({sequence(kind), num(f)}); });
        agree("slice", [&] { return args({sequence(kind), num(f), num(t)}); });
        agree("slice", [&] { return args({sequence(kind)}); });
        agree("slice", [&] { return args({sequence(kind), num(f), num(t), num(1)}); });
        agree("slice", [&] { return args({sequence(kind), str("1")}); });
        agree("reverse", [&] { return args({sequence(kind)}); });
    }
    agree("reverse", [] { return args({tuple({num(1)})}); });
    agree("slice", [] { return args({num(3), num(1)}); });
    agree("list_join", [] { return args({str("ab")}); });
    agree("list_join", [] { return args({list({str("a")}), num(5)}); });
}

TEST(LibraryFastPaths, RangeAgrees) {
    const double values[] = {0, 1, 3, 5, -2, 0.25, -0.0, 2.5, NAN, 1e300};
    for (double f : values) {
        for (double t : values) {
            agree("range", [&] { return args({num(f)}); });
            agree("range", [&] { return args({num(f), num(t)}); });
            for (double s : {1.0, 0.5, 3.0, 0.0, -1.0, static_cast<double>(NAN)})
                agree("range", [&] { return args({num(f), num(t), num(s)}); });
        }
    }
    agree("range", [] { return args({str("5")}); });
    agree("range", [] { return args({num(1), num(2), str("x")}); });
}

TEST(LibraryFastPaths, SortingAgrees) {
    rng r{5};
    for (int round = 0; round < 200; round++) {
        uint64_t n = r.below(9), kind = r.below(4);
        std::vector<double> numbers;
        std::vector<std::string> texts;
        for (uint64_t i = 0; i < n; i++) {
            const double pick[] = {0, -0.0, 1, -1, 2.5, 3, 1e9, NAN};
            numbers.push_back(pick[r.below(kind == 3 ? 8 : 7)]);
            texts.push_back(random_text(r, "ba\x80\xa9", 0) + std::string(1 + (kind == 2 ? r.below(2) : 0), "ab\x80"[r.below(3)]));
        }
        auto make = [&] {
            zu_list_t *l = zu_list_make();
            for (uint64_t i = 0; i < n; i++)
                zu_list_push(l, kind == 0 || kind == 3 ? num(numbers[i]) : text_value(texts[i]));
            if (kind == 0 && n > 0 && r.below(5) == 0) zu_list_push(l, str("x"));
            return zu_make_list(state(), l);
        };
        uint64_t seed = r.x;
        agree("list_sort", [&] { r.x = seed; return args({make()}); });
        agree("list_sorted", [&] { r.x = seed; return args({make()}); });
        agree("list_sort", [&] { r.x = seed; return args({make(), zu_get(state(), "__cmp")}); });
    }
    agree("list_sort", [] { return args({list({num(1)}), num(5)}); });
    agree("list_sorted", [] { return args({str("ba")}); });
}

TEST(LibraryFastPaths, FoldsZipsAndTablesAgree) {
    rng r{3};
    const double picks[] = {1, 2.5, -0.0, 0, 1e308, NAN, -3, 7};
    for (int round = 0; round < 150; round++) {
        uint64_t n = r.below(5), kind = r.below(4);
        std::vector<double> xs;
        for (uint64_t i = 0; i < n; i++) xs.push_back(picks[r.below(8)]);
        bool mixed = r.below(6) == 0;
        auto numbers = [&] {
            zu_list_t *l = zu_list_make();
            for (double x : xs) zu_list_push(l, num(x));
            if (mixed) zu_list_push(l, str("s"));
            return kind == 1 ? zu_make_tuple(state(), l) : zu_make_list(state(), l);
        };
        agree("sum", [&] { return args({numbers()}); });
        agree("product", [&] { return args({numbers()}); });
        agree("all", [&] { return args({numbers()}); });
        agree("any", [&] { return args({numbers()}); });
        std::string s = random_text(r, "ab\xa9", 4);
        agree("zip", [&] { return args({numbers(), text_value(s)}); });
        agree("zip", [&] { return args({text_value(s), zu_cast(state(), ZU_BYTES, text_value(s)), numbers()}); });
        agree("enumerate", [&] { return args({kind == 2 ? text_value(s) : numbers()}); });
        agree("list_remove", [&] { return args({numbers(), num(xs.empty() ? 1 : xs[0])}); });
        agree("list_remove", [&] { return args({numbers(), num(xs.empty() ? 1 : xs[0]), state()->true_value}); });
        std::string t = random_text(r, "_a_", 6);
        agree("format", [&] { return args({text_value(t), num(xs.empty() ? 0 : xs[0]), text_value(s), state()->nil_value}); });
        agree("format", [&] { return args({text_value(t), num(1)}); });
    }
    auto table = [] {
        zu_table_t *t = zu_table_make();
        const char *keys[] = {"a", "get", "keys", "zz", "__x"};
        for (int k = 0; k < 5; k++) zu_table_set(t, keys[k], num(k));
        return zu_make_table(state(), t);
    };
    for (const char *name : {"table_keys", "table_values", "enumerate"}) agree(name, [&] { return args({table()}); });
    const char *templates[] = {"{a}-{zz}", "{{a}", "{a", "{}", "x{get}y", "{missing}", "{__x}{a}", "{{", "", "{a}",
                               "}{zz}}"};
    for (const char *t : templates) agree("formatd", [&] { return args({str(t), table()}); });
    agree("formatd", [] { return args({str("{a}"), list({})}); });
    const double numbers[] = {0, -0.0, 255, -255, 255.9, 0.5, -0.5, 4096, 8, -1, 1e18, -9.3e18, 1e300,
                              NAN, INFINITY, -INFINITY, 123456789.75};
    for (double x : numbers) {
        agree("hex", [&] { return args({num(x)}); });
        agree("oct", [&] { return args({num(x)}); });
    }
    agree("hex", [] { return args({str("1")}); });
    agree("formatd", [] { return args({num(1), list({})}); });
    agree("zip", [] { return args({}); });
    agree("zip", [] { return args({num(1)}); });
    agree("sum", [] { return args({list({})}); });
    agree("all", [] { return args({tuple({str(""), state()->nil_value, num(1)})}); });
    agree("any", [] { return args({list({state()->false_value, str(""), num(-0.0)})}); });
    agree("any", [] { return args({list({list({}), num(1)})}); });
    agree("table_keys", [] { return args({num(1)}); });
    agree("format", [] { return args({str("_ _"), list({num(1)}), num(2)}); });
    agree("list_remove", [] { return args({list({num(1), list({num(1)}), num(1)}), num(1)}); });
}

// What a for-in loop over [value] meets, step by step, through zu_loop_*.
std::string loop_walk(zu_value_t *value, int shrink_at) {
    static zu_value_t *it;
    static std::string seen;
    seen.clear();
    const char *error = thrown([&] {
        it = zu_loop_iter(state(), value);
        for (int step = 0; step < 50 && !zu_loop_end(state(), it, nullptr); step++) {
            seen += repr(zu_loop_next(state(), it, nullptr));
            seen += " ";
            if (step == shrink_at) zu_list_pop(value->list);
        }
    });
    if (error != nullptr) seen += std::string("threw ") + error;
    return seen;
}

TEST(LibraryFastPaths, LoopsAgree) {
    // The values live in a list of the collector's heap, which it sees.
    auto values = [] {
        zu_table_t *t = zu_table_make();
        zu_table_set(t, "k", num(1));
        zu_table_set(t, "j", num(2));
        return args({str("ab\xa9"), list({num(1), str("x")}), tuple({num(7)}),
                     zu_cast(state(), ZU_BYTES, str("hi")), zu_make_table(state(), t), list({}),
                     state()->empty_string});
    };
    zu_list_t *a = values();
    zu_fast_paths_enable(0);
    zu_list_t *b = values();
    std::vector<std::string> language;
    for (uint64_t i = 0; i < b->count; i++) language.push_back(loop_walk(static_cast<zu_value_t *>(b->items[i]), -1));
    std::string shrunk_language = loop_walk(list({num(1), num(2), num(3)}), 0);
    zu_fast_paths_enable(1);
    for (uint64_t i = 0; i < a->count; i++)
        EXPECT_EQ(loop_walk(static_cast<zu_value_t *>(a->items[i]), -1), language[i]);
    // A list that shrinks under the loop fails as its subscript does.
    EXPECT_EQ(loop_walk(list({num(1), num(2), num(3)}), 0), shrunk_language);
}

// A run of random subscript writes, reads, gets, membership tests, length
// queries and deletions on one OrderedTable, as one transcript.
std::string ordered_table_run(uint64_t seed) {
    static zu_value_t *table;
    static std::string log;
    log.clear();
    static zu_value_t *inner, *stack;
    rng r{seed};
    table = zu_call(state(), zu_get(state(), "OrderedTable"), zu_list_make());
    inner = zu_call(state(), zu_get(state(), "OrderedTable"), zu_list_make());
    zu_index_set(state(), 0, inner, str("x"), num(1));
    const char *keys[] = {"a", "b\\\"q", "c", "1", "d e"};
    for (int step = 0; step < 60; step++) {
        uint64_t op = r.below(6), which = r.below(6);
        zu_value_t *key = which == 5 ? num(1) : str(keys[which]);
        zu_value_t *values[] = {num(static_cast<double>(r.below(100))), str("s\"\\"), state()->nil_value,
                                state()->true_value, table, list({num(1)}), inner};
        zu_value_t *value = values[r.below(7)];
        const char *error = thrown([&] {
            switch (op) {
            case 0: zu_index_set(state(), 0, table, key, value); break;
            case 1: log += repr(zu_index(state(), table, key)); break;
            case 2: log += repr(zu_call_meta(state(), nullptr, table, "get", 3, table, key, value)); break;
            case 3: log += _zu_in(state(), key, table) ? "in" : "out"; break;
            case 4:
                log += text(table);
                stack = list({inner});
                log += text(zu_call_meta(state(), nullptr, table, "stringify", 2, table, stack));
                log += " stack " + std::to_string(stack->list->count) + " ";
                log += std::to_string(_zu_length(state(), table));
                log += repr(zu_call_meta(state(), nullptr, table, "keys", 1, table));
                log += repr(zu_call_meta(state(), nullptr, table, "values", 1, table));
                break;
            default: zu_del(state(), table, key); break;
            }
        });
        if (error != nullptr) log += std::string("threw ") + error;
        log += " ";
    }
    return log + text(table);
}

// Runs the transcript [run] of every seed below [seeds] both ways and
// expects the same text.
void agree_by_seed(std::string (*run)(uint64_t), uint64_t seeds) {
    for (uint64_t seed = 1; seed < seeds; seed++) {
        std::string fast = run(seed);
        zu_fast_paths_enable(0);
        std::string language = run(seed);
        zu_fast_paths_enable(1);
        EXPECT_EQ(fast, language) << "seed " << seed;
    }
}

TEST(LibraryFastPaths, OrderedTableAgrees) { agree_by_seed(ordered_table_run, 40); }

// One of the changes a program can make to an OrderedTable's pair list
// without its methods: stores, pushes, inserts, pops and deletions on the
// list (pairs whose key may already be there, and items that are no
// pairs), a sort, and a new list in its place.
void write_internals(zu_value_t *table, rng &r, const char *const *keys, uint64_t key_count) {
    zu_value_t *data = zu_index(state(), table, str("__data__"));
    zu_value_t *pair = tuple({str(keys[r.below(key_count)]), num(static_cast<double>(r.below(50)))});
    zu_value_t *at = num(static_cast<double>(data->type == ZU_LIST && data->list->count > 0 ? r.below(data->list->count) : 0));
    auto call = [](const char *name, std::initializer_list<zu_value_t *> items) {
        zu_call(state(), zu_get(state(), name), args(items));
    };
    switch (r.below(9)) {
    case 0: zu_index_set(state(), 0, data, at, pair); break;
    case 1: call("list_push", {data, pair}); break;
    case 2: zu_call_meta(state(), nullptr, data, "push", 2, data, pair); break;
    case 3: call("list_insert", {data, num(0), pair}); break;
    case 4: call("list_pop", {data}); break;
    case 5: zu_del(state(), data, at); break;
    case 6: zu_index_set(state(), 0, data, at, num(5)); break;
    case 7: call("list_sort", {data}); break;
    default: zu_index_set(state(), 0, table, str("__data__"), list({pair})); break;
    }
}

// Method calls on an OrderedTable of many keys interleaved with changes to
// its pair list made behind the methods' backs, as one transcript.
std::string ordered_internals_run(uint64_t seed) {
    static zu_value_t *table;
    static std::string log;
    log.clear();
    rng r{seed};
    table = zu_call(state(), zu_get(state(), "OrderedTable"), zu_list_make());
    const char *keys[] = {"a", "b", "c", "d", "e", "f", "g", "h", "10", "x y"};
    for (int step = 0; step < 80; step++) {
        uint64_t which = r.below(11);
        zu_value_t *key = which == 10 ? num(10) : str(keys[which]);
        zu_value_t *value = num(static_cast<double>(r.below(100)));
        const char *error = thrown([&] {
            switch (r.below(8)) {
            case 0:
            case 1: zu_index_set(state(), 0, table, key, value); break;
            case 2: log += repr(zu_index(state(), table, key)); break;
            case 3: log += repr(zu_call_meta(state(), nullptr, table, "get", 3, table, key, value)); break;
            case 4: log += _zu_in(state(), key, table) ? "in" : "out"; break;
            case 5:
                log += std::to_string(_zu_length(state(), table)) + text(table);
                log += repr(zu_call_meta(state(), nullptr, table, "values", 1, table));
                break;
            case 6: zu_del(state(), table, key); break;
            default: write_internals(table, r, keys, 10); break;
            }
        });
        if (error != nullptr) log += std::string("threw ") + error;
        log += " ";
    }
    return log + repr(zu_index(state(), table, str("__data__")));
}

TEST(LibraryFastPaths, OrderedTableAgreesWhenItsPairListIsChangedDirectly) {
    agree_by_seed(ordered_internals_run, 60);
}

// Many tables in use at once, more than the indexes kept: each is read
// and written in turn, so that indexes are dropped and built again.
TEST(LibraryFastPaths, OrderedTablesTakingTurnsAgree) {
    auto run = [] {
        static zu_value_t *tables;
        tables = list({});
        std::string log;
        for (int k = 0; k < 80; k++)
            zu_list_push(tables->list, zu_call(state(), zu_get(state(), "OrderedTable"), zu_list_make()));
        for (int round = 0; round < 6; round++) {
            for (int k = 0; k < 80; k++) {
                auto *t = static_cast<zu_value_t *>(tables->list->items[(k * 7 + round) % 80]);
                zu_index_set(state(), 0, t, num(round % 4), num(k));
                if (round == 3) zu_del(state(), t, num(1));
                log += repr(zu_call_meta(state(), nullptr, t, "get", 3, t, num(k % 4), str("none")));
            }
        }
        for (int k = 0; k < 80; k++) log += text(static_cast<zu_value_t *>(tables->list->items[k]));
        return log;
    };
    std::string fast = run();
    zu_fast_paths_enable(0);
    std::string language = run();
    zu_fast_paths_enable(1);
    EXPECT_EQ(fast, language);
}

// With the key index, the reads and writes of a large table take their
// fast paths, also right after the pair list was changed directly.
TEST(LibraryFastPaths, OrderedTableFastPathsTakenAtSize) {
    static zu_value_t *t;
    t = zu_call(state(), zu_get(state(), "OrderedTable"), zu_list_make());
    const char *names[] = {"OrderedTable.__index_set", "OrderedTable.__index", "OrderedTable.get",
                           "OrderedTable.__in", "OrderedTable.__len", "OrderedTable.__del"};
    uint64_t before[6];
    for (int k = 0; k < 6; k++) before[k] = zu_fast_path_fallbacks(names[k]);
    for (int i = 0; i < 2000; i++) zu_index_set(state(), 0, t, num(i), num(i * 2));
    zu_value_t *data = zu_index(state(), t, str("__data__"));
    zu_index_set(state(), 0, data, num(5), tuple({str("1999"), num(-1)}));
    EXPECT_STREQ(repr(zu_index(state(), t, num(1999))), "-1");
    EXPECT_STREQ(repr(zu_call_meta(state(), nullptr, t, "get", 2, t, str("5"))), "nil");
    EXPECT_TRUE(_zu_in(state(), num(1998), t));
    zu_del(state(), t, num(0));
    EXPECT_EQ(_zu_length(state(), t), 1999);
    EXPECT_STREQ(repr(zu_index(state(), t, num(1))), "2");
    for (int k = 0; k < 6; k++) EXPECT_EQ(zu_fast_path_fallbacks(names[k]), before[k]) << names[k];
}

// Everything a program could read of a table: its entries in slot order,
// functions by name, arity, body and captured variables, and the same of
// its metatable.
std::string describe(zu_value_t *v, int depth = 0);

std::string describe_entries(zu_table_t *table, int depth) {
    std::string out = "{";
    for (uint64_t i = 0; i < table->capacity; i++) {
        zu_table_entry_t *e = &table->entries[i];
        if (e->name != nullptr && !e->deleted)
            out += std::string(e->name) + ": " + describe(static_cast<zu_value_t *>(e->value), depth + 1) + ", ";
    }
    return out + "}";
}

std::string describe(zu_value_t *v, int depth) {
    if (v->type == ZU_FUNCTION) {
        char body[32];
        snprintf(body, sizeof body, "%p", reinterpret_cast<void *>(v->body));
        std::string out = std::string("fn ") + v->name + "/" + std::to_string(v->argc) + " " + body;
        if (v->env != nullptr) out += " env " + describe_entries(v->env, depth + 1);
        return out;
    }
    if (v->type != ZU_TABLE || depth > 2) return repr(v);
    std::string out = describe_entries(v->table, depth);
    if (v->metatable != nullptr && v->metatable->type == ZU_TABLE) out += " meta " + describe(v->metatable, depth + 1);
    return out;
}

// zu_iter's ListIterator objects (and those of OrderedTable's __iter)
// built directly look exactly as the class call makes them.
TEST(LibraryFastPaths, ListIteratorObjectsAgree) {
    zu_value_t *ordered = zu_call(state(), zu_get(state(), "OrderedTable"), zu_list_make());
    zu_index_set(state(), 0, ordered, str("k"), num(1));
    zu_index_set(state(), 0, ordered, str("j"), num(2));
    zu_list_t *values = args({str("ab"), list({num(1), str("x")}), tuple({num(7)}), list({}), ordered});
    for (uint64_t k = 0; k < values->count; k++) {
        auto *v = static_cast<zu_value_t *>(values->items[k]);
        std::string fast = describe(zu_iter(state(), v));
        zu_fast_paths_enable(0);
        std::string language = describe(zu_iter(state(), v));
        zu_fast_paths_enable(1);
        EXPECT_EQ(fast, language);
    }
}

// A loop whose fast steps stop halfway goes on through the methods of the
// ListIterator object it then builds in its current position, and ends
// and fails as the object does.
TEST(LibraryFastPaths, LoopGoesOnThroughTheObjectBuiltHalfway) {
    zu_fast_paths_enable(1);
    zu_value_t *l = list({num(1), num(2), num(3), num(4)});
    zu_value_t *it = zu_loop_iter(state(), l);
    EXPECT_EQ(it->type, static_cast<uint32_t>(ZU_DATA));
    EXPECT_STREQ(repr(zu_loop_next(state(), it, nullptr)), "1");
    zu_fast_paths_enable(0);
    EXPECT_FALSE(zu_loop_end(state(), it, nullptr));
    EXPECT_STREQ(repr(zu_loop_next(state(), it, nullptr)), "2");
    zu_fast_paths_enable(1);
    EXPECT_STREQ(repr(zu_loop_next(state(), it, nullptr)), "3");
    zu_list_pop(l->list);
    EXPECT_STREQ(thrown([&] { zu_loop_next(state(), it, nullptr); }), "list index out of range: 3");
    EXPECT_TRUE(zu_loop_end(state(), it, nullptr));
    EXPECT_STREQ(repr(zu_loop_next(state(), it, nullptr)), "nil");
}

// Registers [fn] under [key] (or, with null, removes the key) as a program does.
void set_pseudomethod(const char *key, zu_value_t *fn) {
    if (fn != nullptr) zu_call(state(), zu_get(state(), "set_pseudomethod"), args({str(key), fn}));
    else zu_call(state(), zu_get(state(), "unset_pseudomethod"), args({str(key)}));
}

// Runs [name] both ways, as agree does, and expects that only the run with
// the fast paths off went to the body written in the language.
void agree_taken(const char *name, const std::function<zu_list_t *()> &make) {
    uint64_t before = zu_fast_path_fallbacks(name);
    agree(name, make);
    EXPECT_EQ(zu_fast_path_fallbacks(name), before + 1) << "fast path of " << name << " not taken";
}

// A pseudomethod of the program's that no library body calls, registered
// and removed again, leaves the fast paths of its type taken.
TEST(LibraryFastPaths, UnrelatedPseudomethodsKeepTheFastPaths) {
    struct row {
        const char *key;
        const char *name;
        std::function<zu_list_t *()> make;
    };
    const row rows[] = {
        {"string.shout", "str_split", [] { return args({str("a,b,,c,"), str(",")}); }},
        {"string.shout", "str_replace", [] { return args({str("a-b-"), str("-"), str("+")}); }},
        {"string.strip", "str_strip", [] { return args({str("  x ")}); }},
        {"string.split", "str_index", [] { return args({str("abcab"), str("ca")}); }},
        {"list.shout", "list_join", [] { return args({list({str("a"), str("b")}), str(", ")}); }},
        {"list.sort", "list_sort", [] { return args({list({num(3), num(1), num(2)})}); }},
        {"number.shout", "range", [] { return args({num(4)}); }},
        {"table.keys", "table_values", [] {
             zu_table_t *t = zu_table_make();
             zu_table_set(t, "k", num(1));
             return args({zu_make_table(state(), t)});
         }},
    };
    static zu_value_t *shout, *library;
    shout = zu_get(state(), "len");
    for (const row &c : rows) {
        // A value of the key's type, to find the library's own method by.
        const char *type = c.key;
        zu_value_t *sample = strncmp(type, "string.", 7) == 0 ? str("")
                             : strncmp(type, "list.", 5) == 0 ? list({})
                             : strncmp(type, "number.", 7) == 0 ? num(0)
                                                                 : zu_make_table(state(), zu_table_make());
        library = zu_get_method(state(), sample, strchr(c.key, '.') + 1);
        set_pseudomethod(c.key, shout);
        agree_taken(c.name, c.make);
        // Removed again, or the library's own put back.
        set_pseudomethod(c.key, library);
        agree_taken(c.name, c.make);
    }
}

// Counts the calls of the program's replacements below.
int g_calls = 0;

zu_value_t *counting_push(zu_state_t *s, uint64_t argc, zu_list_t *call) {
    g_calls++;
    return zu_builtin_list_push(s, argc, call);
}

zu_value_t *counting_replace(zu_state_t *s, uint64_t, zu_list_t *call) {
    g_calls++;
    return zu_call(s, zu_get(s, "str_replace"), zu_list_copy(call));
}

// A pseudomethod that a body calls, replaced by the program's own, turns
// that body's fast path off (and only the fast paths whose bodies call
// it): the body runs and calls the program's method as often as it would
// call the library's.
TEST(LibraryFastPaths, ReplacedPseudomethodsRunTheBodies) {
    static zu_value_t *ordered, *library_push, *library_replace;
    ordered = zu_call(state(), zu_get(state(), "OrderedTable"), zu_list_make());
    for (const char *k : {"a", "b\"q", "c"}) zu_index_set(state(), 0, ordered, str(k), str(k));
    auto method = [](const char *name) { return zu_call_meta(state(), nullptr, ordered, name, 1, ordered); };
    std::string keys = repr(method("keys")), values = repr(method("values")), shown = text(ordered);
    library_push = zu_get_method(state(), list({}), "push");
    library_replace = zu_get_method(state(), str(""), "replace");

    set_pseudomethod("list.push", zu_make_function(state(), "push", 2, counting_push, nullptr));
    uint64_t keys_before = zu_fast_path_fallbacks("OrderedTable.keys");
    uint64_t reads_before = zu_fast_path_fallbacks("OrderedTable.__index");
    g_calls = 0;
    EXPECT_EQ(repr(method("keys")), keys);
    EXPECT_EQ(g_calls, 3);
    EXPECT_EQ(repr(method("values")), values);
    EXPECT_EQ(g_calls, 6);
    EXPECT_EQ(zu_fast_path_fallbacks("OrderedTable.keys"), keys_before + 1);
    // A read calls no push: its fast path is still taken.
    EXPECT_STREQ(repr(zu_index(state(), ordered, str("c"))), "\"c\"");
    EXPECT_EQ(zu_fast_path_fallbacks("OrderedTable.__index"), reads_before);
    EXPECT_EQ(g_calls, 6);
    set_pseudomethod("list.push", library_push);

    // The text form calls k.replace twice per key and pushes the object
    // onto its stack once; registering the library's own function back
    // keeps push counted as changed.
    set_pseudomethod("string.replace", zu_make_function(state(), "replace", 3, counting_replace, nullptr));
    uint64_t shown_before = zu_fast_path_fallbacks("OrderedTable.stringify");
    g_calls = 0;
    EXPECT_EQ(text(ordered), shown);
    EXPECT_EQ(g_calls, 6);
    EXPECT_EQ(zu_fast_path_fallbacks("OrderedTable.stringify"), shown_before + 1);
    set_pseudomethod("string.replace", library_replace);
    // str_split calls no replace.
    agree_taken("str_split", [] { return args({str("a b"), str(" ")}); });
}

}  // namespace
