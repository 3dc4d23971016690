// String values: the length every constructor records, and the interned
// short strings, which live only as long as something refers to them.
#define GC_THREADS
#include <gc/gc.h>

#include "fixture.h"

#include <string.h>

#include <string>
#include <vector>

using namespace zu_test;

namespace {

zu_value_t *call(const char *name, std::initializer_list<zu_value_t *> items) {
    return zu_call(state(), zu_get(state(), name), args(items));
}

// Reads every character of [value] by index and joins them again: what
// indexing and len see must be the text itself, up to its terminator.
std::string by_index(zu_value_t *value) {
    zu_state_t *s = state();
    std::string out;
    uint64_t n = _zu_length(s, value);
    for (uint64_t i = 0; i < n; i++) out += zu_index(s, value, num(static_cast<double>(i)))->string;
    return out;
}

TEST(Strings, LengthAndIndexOfEveryConstructor) {
    zu_state_t *s = state();
    char owned[] = "text the caller owns, long enough";
    char short_owned[] = "short";
    zu_value_t *host_made = zu_make_value(ZU_STRING);
    host_made->string = zu_strdup("made by a host");
    zu_value_t *nul_char = zu_make_char(s, 0);
    struct Case {
        const char *how;
        zu_value_t *value;
        const char *text;
    } cases[] = {
        {"make_string long", zu_make_string(s, owned), owned},
        {"make_string short", zu_make_string(s, short_owned), "short"},
        {"make_string_copy", zu_make_string_copy(s, "a copied text of some length"), "a copied text of some length"},
        {"make_char", zu_make_char(s, 'q'), "q"},
        {"make_char of 0", nul_char, ""},
        {"empty string", s->empty_string, ""},
        {"pre-interned byte", zu_make_string_copy(s, "A"), "A"},
        {"concatenation short", zu_add(s, str("ab"), str("cd")), "abcd"},
        {"concatenation long", zu_add(s, str("0123456789abcdef"), str("0123456789abcdef")),
         "0123456789abcdef0123456789abcdef"},
        {"character shift", zu_add(s, str("a"), num(1)), "b"},
        {"repetition", zu_mul(s, str("xyz"), num(10)), "xyzxyzxyzxyzxyzxyzxyzxyzxyzxyz"},
        {"str of a number", call("str", {num(1234.5)}), "1234.5"},
        {"repr", call("repr", {str("q")}), "\"q\""},
        {"chr", call("chr", {num(66)}), "B"},
        {"character of a string", zu_index(s, str("hello"), num(1)), "e"},
        {"host-made record", host_made, "made by a host"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(c.value->type, static_cast<uint32_t>(ZU_STRING));
        EXPECT_STREQ(c.value->string, c.text);
        EXPECT_EQ(_zu_length(s, c.value), strlen(c.text));
        EXPECT_EQ(by_index(c.value), c.text);
        EXPECT_EQ(_zu_truthy(s, c.value), c.text[0] != 0);
    }
    // The host-made record still reads as its text once its length is known.
    EXPECT_EQ(_zu_length(s, host_made), strlen("made by a host"));
    EXPECT_STREQ(thrown([&] { zu_index(s, host_made, num(14)); }), "string index out of range: 14");
    EXPECT_STREQ(thrown([&] { zu_index(s, nul_char, num(0)); }), "string index out of range: 0");
}

TEST(Strings, OrderingAndEqualityUseTheWholeText) {
    zu_state_t *s = state();
    zu_value_t *host_made = zu_make_value(ZU_STRING);
    host_made->string = zu_strdup("b");
    EXPECT_TRUE(_zu_lt(s, str("a"), host_made));
    EXPECT_TRUE(_zu_gt(s, host_made, zu_make_char(s, 'a')));
    EXPECT_STREQ(thrown([&] { _zu_lt(s, str("ab"), host_made); }),
                 "unsupported operand types for <: string and string");
    EXPECT_TRUE(_zu_equals(s, host_made, zu_make_char(s, 'b')));
    EXPECT_FALSE(_zu_equals(s, str("abc"), str("abd")));
}

// Makes [count] short strings "<prefix><i>" and links each to a slot of
// [links] that the collector clears once the string is unreachable. The
// strings themselves are not kept.
__attribute__((noinline)) void make_linked_strings(const char *prefix, int count, void **links) {
    char text[32];
    for (int i = 0; i < count; i++) {
        snprintf(text, sizeof text, "%s%d", prefix, i);
        zu_value_t *v = zu_make_string_copy(state(), text);
        links[i] = v;
        GC_general_register_disappearing_link(&links[i], v);
    }
}

// Overwrites a stretch of stack, so that no stale copy of a pointer from an
// earlier call keeps its object alive.
__attribute__((noinline)) void scrub_stack() {
    volatile char junk[16384];
    memset(const_cast<char *>(junk), 0, sizeof junk);
}

TEST(Strings, InternedStringsNothingRefersToAreCollected) {
    constexpr int kCount = 2000;
    // Pointer-free memory: the links are the only way to see the strings.
    auto **links = static_cast<void **>(GC_malloc_atomic(kCount * sizeof(void *)));
    make_linked_strings("dropped-", kCount, links);
    scrub_stack();
    GC_gcollect();
    GC_gcollect();
    int collected = 0;
    for (int i = 0; i < kCount; i++) collected += links[i] == nullptr;
    // Held strongly, none would go; a conservative collector may keep a few.
    EXPECT_GT(collected, kCount / 2);
    // A collected text interns anew, and the new value is then the one value
    // of that text.
    for (int i = 0; i < kCount; i += 97) {
        char text[32];
        snprintf(text, sizeof text, "dropped-%d", i);
        zu_value_t *again = zu_make_string_copy(state(), text);
        EXPECT_STREQ(again->string, text);
        EXPECT_EQ(zu_make_string_copy(state(), text), again);
        EXPECT_EQ(_zu_length(state(), again), strlen(text));
    }
}

// Like make_linked_strings, in the state [s].
__attribute__((noinline)) void make_linked_strings_in(zu_state_t *s, const char *prefix, int count, void **links) {
    char text[32];
    for (int i = 0; i < count; i++) {
        snprintf(text, sizeof text, "%s%d", prefix, i);
        zu_value_t *v = zu_make_string_copy(s, text);
        links[i] = v;
        GC_general_register_disappearing_link(&links[i], v);
    }
}

// Every state has a set of its own: one text has one value per state, and
// a collection drops the unreachable strings of each set while the live
// ones keep their identity in theirs.
TEST(Strings, EachStateInternsAndDropsOnItsOwn) {
    zu_state_t *s = state();
    zu_state_t *other = nullptr;
    zu_state_init(&other);
    zu_value_t *mine = zu_make_string_copy(s, "in both states");
    zu_value_t *theirs = zu_make_string_copy(other, "in both states");
    EXPECT_NE(mine, theirs);
    constexpr int kCount = 2000;
    auto **links = static_cast<void **>(GC_malloc_atomic(2 * kCount * sizeof(void *)));
    make_linked_strings_in(s, "mine-", kCount, links);
    make_linked_strings_in(other, "theirs-", kCount, links + kCount);
    scrub_stack();
    GC_gcollect();
    GC_gcollect();
    int collected[2] = {0, 0};
    for (int i = 0; i < 2 * kCount; i++) collected[i / kCount] += links[i] == nullptr;
    EXPECT_GT(collected[0], kCount / 2);
    EXPECT_GT(collected[1], kCount / 2);
    EXPECT_EQ(zu_make_string_copy(s, "in both states"), mine);
    EXPECT_EQ(zu_make_string_copy(other, "in both states"), theirs);
    for (int i = 0; i < kCount; i += 101) {
        char text[32];
        snprintf(text, sizeof text, "theirs-%d", i);
        zu_value_t *again = zu_make_string_copy(other, text);
        EXPECT_STREQ(again->string, text);
        EXPECT_EQ(zu_make_string_copy(other, text), again);
    }
}

TEST(Strings, LiveInternedStringsKeepTheirIdentityThroughCollections) {
    zu_state_t *s = state();
    // Held by a list value, which the collector sees.
    zu_value_t *kept = zu_make_list(s, nullptr);
    for (int i = 0; i < 300; i++) {
        char text[32];
        snprintf(text, sizeof text, "kept-%d", i);
        zu_list_push(kept->list, zu_make_string_copy(s, text));
    }
    // Many more strings, dropped at once, make the set grow and be rebuilt.
    auto **links = static_cast<void **>(GC_malloc_atomic(20000 * sizeof(void *)));
    for (int round = 0; round < 3; round++) {
        char prefix[16];
        snprintf(prefix, sizeof prefix, "churn%d-", round);
        make_linked_strings(prefix, 20000, links);
        GC_gcollect();
    }
    for (int i = 0; i < 300; i++) {
        char text[32];
        snprintf(text, sizeof text, "kept-%d", i);
        char own[32];
        strcpy(own, text);
        EXPECT_EQ(zu_make_string_copy(s, text), kept->list->items[i]) << text;
        EXPECT_EQ(zu_make_string(s, own), kept->list->items[i]) << text;
    }
    // The one-byte strings made at start-up are never dropped.
    char a[] = "a";
    zu_value_t *pre = zu_make_string(s, a);
    EXPECT_NE(pre->string, a);
}

}  // namespace

namespace {

// Numbers as text: str and rendering write integral numbers directly and
// format the others; both must give what "%.15g" gives.
TEST(Strings, NumbersReadAsTheirFifteenDigitForm) {
    zu_state_t *s = state();
    std::vector<double> xs = {0,       -0.0,        1,          -1,        255,           256,
                              -8,      -9,          123456789,  -987654321, 999999999999999, 1e15,
                              -1e15,   4503599627370496.0, 9007199254740993.0, 0.1, -2.5, 1e300,
                              5e-324,  1234567.125, 1e21, 1e16, -1e16, 9007199254740992.0,
                              -9007199254740992.0, 999999999999999.5, 1e20, 1e22, -1e21,
                              4294967296.0, -4294967297.0, 18446744073709551616.0};
    // Every digit count of the direct path, at both ends and both signs.
    for (double bound = 10; bound <= 1e15; bound *= 10) {
        for (double x : {bound - 1, bound, bound + 1, bound / 2}) {
            xs.push_back(x);
            xs.push_back(-x);
        }
    }
    for (double x : xs) {
        SCOPED_TRACE(x);
        char expected[64];
        snprintf(expected, sizeof expected, "%.15g", x);
        zu_value_t *number = zu_make_value(ZU_NUMBER);
        number->number = x;
        zu_value_t *made = zu_cast(s, ZU_STRING, number);
        EXPECT_STREQ(made->string, expected);
        EXPECT_EQ(_zu_length(s, made), strlen(expected));
        EXPECT_STREQ(text(zu_make_number(s, x)), x == 0 ? "0" : expected);
    }
    EXPECT_STREQ(zu_cast(s, ZU_STRING, s->nan_value)->string, "NAN");
    EXPECT_STREQ(zu_cast(s, ZU_STRING, s->inf_value)->string, "INFINITY");
    EXPECT_STREQ(zu_cast(s, ZU_STRING, s->neg_inf_value)->string, "-INFINITY");
    // Short results are interned like any string the constructor makes.
    EXPECT_EQ(zu_cast(s, ZU_STRING, num(12345)), zu_make_string_copy(s, "12345"));
}

}  // namespace

namespace {

// zu_make_string remembers the value it gave for a text's address. A
// caller may write another text into memory it passed, as long as that
// memory did not become a string's payload (here every text is interned
// beforehand, so none does): it then gets the new text's value.
TEST(Strings, ReusedTextMemoryGivesTheNewText) {
    zu_state_t *s = state();
    const char *texts[] = {"first text", "second text", "first tex", "first text!", "", "first text"};
    zu_value_t *interned = zu_make_list(s, nullptr);
    for (const char *t : texts) zu_list_push(interned->list, zu_make_string_copy(s, t));
    char *buffer = static_cast<char *>(zu_malloc(32));
    for (uint64_t i = 0; i < sizeof texts / sizeof *texts; i++) {
        SCOPED_TRACE(texts[i]);
        strcpy(buffer, texts[i]);
        for (int twice = 0; twice < 2; twice++) {
            zu_value_t *v = zu_make_string(s, buffer);
            EXPECT_STREQ(v->string, texts[i]);
            EXPECT_EQ(v, interned->list->items[i]);
        }
    }
}

}  // namespace

namespace {

constexpr int kInterners = 6;
constexpr int kTexts = 3000;

// Interns the texts "shared-0" ... in an order of its own (every thread
// starts elsewhere) into the list it is given, making garbage strings in
// between so that collections and rebuilds of the set run meanwhile.
zu_value_t *interner(zu_state_t *s, uint64_t, zu_list_t *a) {
    auto *out = static_cast<zu_value_t *>(zu_list_index(a, 0));
    int start = static_cast<int>(static_cast<zu_value_t *>(zu_list_index(a, 1))->number);
    zu_list_resize(out->list, kTexts);
    for (int k = 0; k < kTexts; k++) {
        int i = (start + k) % kTexts;
        char text[32];
        snprintf(text, sizeof text, "shared-%d", i);
        out->list->items[i] = zu_make_string_copy(s, text);
        snprintf(text, sizeof text, "junk-%d-%d", start, k);
        zu_make_string_copy(s, text);
        // Collections clear dead strings while the other threads probe.
        if (k % 700 == 0) GC_gcollect();
    }
    return s->nil_value;
}

// Threads interning the same texts at once all get the one value of each.
TEST(Strings, ConcurrentInterningGivesOneValuePerText) {
    zu_state_t *s = state();
    zu_value_t *f = zu_make_function(s, "interner", 2, interner, nullptr);
    zu_value_t *results = zu_make_list(s, nullptr);
    pthread_t *handles[kInterners];
    for (int t = 0; t < kInterners; t++) {
        zu_value_t *out = zu_make_list(s, nullptr);
        zu_list_push(results->list, out);
        handles[t] = zu_thread_create(s, f, args({out, num(t * 500)}));
    }
    for (auto *h : handles) zu_thread_join(s, h);
    GC_gcollect();
    for (int i = 0; i < kTexts; i++) {
        char text[32];
        snprintf(text, sizeof text, "shared-%d", i);
        zu_value_t *first = static_cast<zu_value_t *>(
            static_cast<zu_value_t *>(results->list->items[0])->list->items[i]);
        ASSERT_STREQ(first->string, text);
        for (int t = 1; t < kInterners; t++)
            ASSERT_EQ(static_cast<zu_value_t *>(results->list->items[t])->list->items[i], first) << text;
        ASSERT_EQ(zu_make_string_copy(s, text), first) << text;
    }
}

}  // namespace

namespace {

// The interned set hashes a text by its bytes alone: a text reached through
// buffers with different bytes after its end is the same value, and texts
// of one length that differ in a single byte are different values.
TEST(Strings, InterningReadsEveryByteOfTheTextAndNothingPast) {
    zu_state_t *s = state();
    for (size_t n = 1; n <= 25; n++) {
        for (size_t at = 0; at < n; at++) {
            SCOPED_TRACE(testing::Message() << "length " << n << ", byte " << at);
            char one[40];
            char two[40];
            memset(one, 'x', sizeof one);
            memset(two, 'y', sizeof two);
            for (size_t i = 0; i < n; i++) one[i] = two[i] = static_cast<char>('a' + (i * 7 + n) % 26);
            one[n] = two[n] = 0;
            zu_value_t *base = zu_make_string_copy(s, one);
            EXPECT_STREQ(base->string, one);
            zu_value_t *same = zu_make_string_copy(s, two);
            if (n <= 24) {
                EXPECT_EQ(same, base);
            } else {
                EXPECT_TRUE(_zu_equals(s, same, base));
            }
            two[at] = static_cast<char>(two[at] == 'A' ? 'B' : 'A');
            zu_value_t *changed = zu_make_string_copy(s, two);
            EXPECT_NE(changed, base);
            EXPECT_STREQ(changed->string, two);
        }
    }
}

// A literal site gives exactly what zu_make_string gives for its text.
TEST(Strings, LiteralSitesGiveWhatTheConstructorGives) {
    zu_state_t *s = state();
    static zu_literal_site_t site24 = {"twenty-four bytes exactl", nullptr};
    static zu_literal_site_t site25 = {"twenty-four bytes exactly", nullptr};
    static zu_literal_site_t empty_site = {"", nullptr};
    ASSERT_EQ(strlen(site24.text), 24u);
    // 24 bytes: interned, the same value at every use and for every maker.
    zu_value_t *exact = zu_make_literal(s, &site24);
    EXPECT_EQ(zu_make_literal(s, &site24), exact);
    EXPECT_EQ(zu_make_string_copy(s, site24.text), exact);
    EXPECT_EQ(_zu_length(s, exact), 24u);
    // 25 bytes: a new value at every use, as zu_make_string makes.
    zu_value_t *long_one = zu_make_literal(s, &site25);
    zu_value_t *long_two = zu_make_literal(s, &site25);
    EXPECT_NE(long_one, long_two);
    EXPECT_STREQ(long_two->string, site25.text);
    EXPECT_TRUE(_zu_equals(s, long_one, long_two));
    EXPECT_EQ(zu_make_literal(s, &empty_site), s->empty_string);
    // After collections the site's value is still the interned one.
    exact = nullptr;
    scrub_stack();
    GC_gcollect();
    GC_gcollect();
    zu_value_t *again = zu_make_string_copy(s, "twenty-four bytes exactl");
    EXPECT_EQ(zu_make_literal(s, &site24), again);
}

zu_literal_site_t g_shared_site = {"threads share", nullptr};

zu_value_t *literal_reader(zu_state_t *s, uint64_t, zu_list_t *a) {
    auto *out = static_cast<zu_value_t *>(zu_list_index(a, 0));
    for (int k = 0; k < 200; k++) zu_list_push(out->list, zu_make_literal(s, &g_shared_site));
    return s->nil_value;
}

// Clones of a state share its interned set and so a site's value; another
// state has a value of its own, and the site follows whichever state uses it.
TEST(Strings, LiteralSitesFollowTheStateThatUsesThem) {
    zu_state_t *s = state();
    zu_literal_site_t &site = g_shared_site;
    zu_value_t *mine = zu_make_literal(s, &site);
    zu_value_t *f = zu_make_function(s, "literal_reader", 1, literal_reader, nullptr);
    zu_value_t *outs[2];
    pthread_t *handles[2];
    for (int t = 0; t < 2; t++) {
        outs[t] = zu_make_list(s, nullptr);
        handles[t] = zu_thread_create(s, f, args({outs[t]}));
    }
    for (auto *h : handles) zu_thread_join(s, h);
    for (zu_value_t *out : outs) {
        ASSERT_EQ(out->list->count, 200u);
        for (uint64_t i = 0; i < out->list->count; i++) ASSERT_EQ(out->list->items[i], mine);
    }
    zu_state_t *other = nullptr;
    zu_state_init(&other);
    zu_value_t *theirs = zu_make_literal(other, &site);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(zu_make_string_copy(other, "threads share"), theirs);
    EXPECT_EQ(zu_make_literal(s, &site), mine);
    EXPECT_EQ(zu_make_literal(other, &site), theirs);
}

}  // namespace
