// Member access by site (zu_member, zu_member_set) and method calls with a
// spare list slot (zu_member_for_call, zu_call_spare), each checked against
// the general routines (zu_index, zu_index_set, zu_call) on twin fixtures.
#include "fixture.h"

#include <functional>
#include <string.h>
#include <string>

namespace {

using zu_test::num;
using zu_test::state;
using zu_test::str;
using zu_test::thrown;

zu_value_t *fn(const char *name, uint64_t argc, zu_native_fn body) {
    return zu_make_function(state(), name, argc, body, nullptr);
}

zu_value_t *object(zu_value_t *meta) {
    zu_value_t *t = zu_make_table(state(), nullptr);
    t->metatable = meta;
    return t;
}

zu_value_t *answer_body(zu_state_t *s, uint64_t argc, zu_list_t *) { return zu_make_number(s, static_cast<double>(argc)); }

// __index answers with the key in angle brackets.
zu_value_t *index_body(zu_state_t *s, uint64_t, zu_list_t *args) {
    const char *key = static_cast<zu_value_t *>(args->items[1])->string;
    size_t n = strlen(key) + 3;
    char *text = static_cast<char *>(zu_malloc_atomic(n));
    snprintf(text, n, "<%s>", key);
    return zu_make_string(s, text);
}

// __index_set stores the item under "seen" of the object's own table.
zu_value_t *index_set_body(zu_state_t *s, uint64_t, zu_list_t *args) {
    zu_table_set(static_cast<zu_value_t *>(args->items[0])->table, "seen", args->items[2]);
    return s->true_value;
}

// A class with a method, a non-function entry and __str; an instance with
// a field, and a field shadowed by the method's name.
struct Fixture {
    zu_value_t *meta;
    zu_value_t *obj;
};

Fixture make_class(bool with_index) {
    zu_state_t *s = state();
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_table_set(meta->table, "greet", fn("Counter.greet", 1, answer_body));
    zu_table_set(meta->table, "label", zu_make_string_copy(s, "class label"));
    zu_table_set(meta->table, "__str", fn("Counter.__str", 1, answer_body));
    if (with_index) {
        zu_table_set(meta->table, "__index", fn("Counter.__index", 2, index_body));
        zu_table_set(meta->table, "__index_set", fn("Counter.__index_set", 3, index_set_body));
    }
    zu_value_t *obj = object(meta);
    zu_table_set(obj->table, "n", num(5));
    zu_table_set(obj->table, "greet", zu_make_string_copy(s, "shadowed field"));
    return {meta, obj};
}

// What a read gave, in comparable form: a bound method is a new value each
// time, so its fields are compared; anything else by identity; a throw by
// its message.
struct Outcome {
    zu_value_t *value;
    const char *message;
};

template <typename Read>
Outcome outcome(Read read) {
    zu_value_t *got = nullptr;
    const char *message = thrown([&] { got = read(); });
    return {got, message};
}

void expect_same(const Outcome &fast, const Outcome &general, const char *what) {
    SCOPED_TRACE(what);
    if (general.message != nullptr) {
        EXPECT_STREQ(fast.message, general.message);
        return;
    }
    ASSERT_EQ(fast.message, nullptr);
    zu_value_t *a = fast.value, *b = general.value;
    if (b->type == ZU_FUNCTION && b->receiver != nullptr) {
        ASSERT_EQ(a->type, ZU_FUNCTION);
        EXPECT_STREQ(a->name, b->name);
        EXPECT_EQ(a->argc, b->argc);
        EXPECT_EQ(a->body, b->body);
        EXPECT_EQ(a->env, b->env);
        EXPECT_EQ(a->receiver, b->receiver);
        EXPECT_EQ(a->is_builtin, b->is_builtin);
        EXPECT_EQ(a->is_pseudomethod, b->is_pseudomethod);
    } else if (b->type == ZU_FUNCTION && a != b) {
        // A "__" method is bound without a receiver: a copy as well.
        EXPECT_EQ(a->body, b->body);
        EXPECT_EQ(a->receiver, nullptr);
        EXPECT_STREQ(a->name, b->name);
    } else {
        EXPECT_EQ(a, b);
    }
}

zu_value_t *list_probe_body(zu_state_t *s, uint64_t, zu_list_t *) { return s->true_value; }

TEST(Members, ReadsMatchIndexing) {
    zu_state_t *s = state();
    Fixture plain = make_class(false);
    Fixture indexed = make_class(true);
    zu_value_t *bare = zu_make_table(s, nullptr);
    zu_table_set(bare->table, "n", num(7));
    zu_value_t *items = zu_test::list({num(1)});
    struct {
        zu_value_t *value;
        const char *name;
    } cases[] = {
        {plain.obj, "greet"},  // the class's method wins over the field
        {plain.obj, "n"},      {plain.obj, "label"}, {plain.obj, "__str"},
        {plain.obj, "missing"},
        {indexed.obj, "n"},  // __index takes every name that is no method
        {indexed.obj, "greet"}, {indexed.obj, "missing"},
        {bare, "n"},           {bare, "keys"},       {bare, "nothing"},
        {items, "probe_later"}, {items, "push"},     {num(3), "x"},
        {s->nil_value, "x"},
    };
    for (int round = 0; round < 2; round++) {
        // The second round sees a pseudomethod the program registers late.
        if (round == 1) zu_add_pseudomethod(s, "list.probe_later", 0, list_probe_body);
        for (auto &c : cases) {
            zu_member_site_t site = {c.name, nullptr};
            for (int twice = 0; twice < 2; twice++) {  // a fresh site, then a known one
                Outcome fast = outcome([&] { return zu_member(s, c.value, &site); });
                Outcome for_call = outcome([&] { return zu_member_for_call(s, c.value, &site); });
                Outcome general = outcome([&] { return zu_index(s, c.value, zu_make_string_copy(s, c.name)); });
                expect_same(fast, general, c.name);
                expect_same(for_call, general, c.name);
            }
        }
    }
}

TEST(Members, WritesMatchIndexing) {
    zu_state_t *s = state();
    const char *names[] = {"greet", "n", "fresh", "__str"};
    for (bool with_index : {false, true}) {
        for (const char *name : names) {
            SCOPED_TRACE(name);
            Fixture a = make_class(with_index), b = make_class(with_index);
            zu_value_t *item = num(1000);
            zu_member_site_t site = {name, nullptr};
            zu_value_t *fast = zu_member_set(s, 0, a.obj, &site, item);
            zu_value_t *general = zu_index_set(s, 0, b.obj, zu_make_string_copy(s, name), item);
            EXPECT_EQ(fast->type, general->type);
            if (fast->type != ZU_FUNCTION) {
                EXPECT_TRUE(_zu_equals(s, fast, general));
            }
            EXPECT_TRUE(_zu_equals(s, a.obj, b.obj)) << zu_test::repr(a.obj) << " vs " << zu_test::repr(b.obj);
            EXPECT_TRUE(_zu_equals(s, a.meta, b.meta));
            EXPECT_EQ(zu_member_set(s, 1, a.obj, &site, num(2)), zu_index_set(s, 1, b.obj, str(name), num(2)));
        }
    }
    zu_member_site_t site = {"x", nullptr};
    EXPECT_STREQ(thrown([&] { zu_member_set(s, 0, zu_test::list({}), &site, num(1)); }),
                 thrown([&] { zu_index_set(s, 0, zu_test::list({}), str("x"), num(1)); }));
    EXPECT_STREQ(thrown([&] { zu_member_set(s, 0, zu_test::list({}), &site, num(1)); }),
                 "cannot set index list with string");
}

// What a method body saw of its call: argc, its arguments, `it`,
// `arguments` and the function of the innermost call record.
struct Seen {
    uint64_t argc;
    zu_list_t *args;
    zu_value_t *it;
    zu_value_t *arguments;
    zu_value_t *record_function;
} g_seen;

zu_value_t *seeing_body(zu_state_t *s, uint64_t argc, zu_list_t *args) {
    g_seen.argc = argc;
    g_seen.args = args;
    g_seen.it = zu_get(s, "it");
    g_seen.arguments = zu_get(s, "arguments");
    auto *record = static_cast<zu_list_t *>(s->call_stack->items[s->call_stack->count - 1]);
    g_seen.record_function = static_cast<zu_value_t *>(record->items[0]);
    return s->nil_value;
}

zu_value_t *builtin_seeing_body(zu_state_t *s, uint64_t argc, zu_list_t *args) {
    g_seen.argc = argc;
    g_seen.args = args;
    return s->nil_value;
}

zu_value_t *throwing_body(zu_state_t *s, uint64_t, zu_list_t *) {
    zu_throw_format(s, "method failed: %s", "boom");
}

// A spare call of [name] on [obj] with the arguments [given].
zu_value_t *spare_call(zu_value_t *obj, const char *name, std::initializer_list<zu_value_t *> given) {
    zu_state_t *s = state();
    zu_member_site_t site = {name, nullptr};
    zu_value_t *callee = zu_member_for_call(s, obj, &site);
    zu_list_t *list = zu_list_make_n(given.size() + 1);
    uint64_t i = 1;
    for (zu_value_t *v : given) list->items[i++] = v;
    return zu_call_spare(s, callee, list, nullptr);
}

zu_value_t *general_call(zu_value_t *obj, const char *name, std::initializer_list<zu_value_t *> given) {
    zu_state_t *s = state();
    zu_value_t *callee = zu_index(s, obj, zu_make_string_copy(s, name));
    return zu_call(s, callee, given.size() > 0 ? zu_test::args(given) : nullptr);
}

TEST(Members, SpareCallsSeeWhatCallsSee) {
    zu_state_t *s = state();
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_table_set(meta->table, "see", fn("C.see", 1, seeing_body));
    zu_table_set(meta->table, "__see", fn("C.__see", 0, seeing_body));
    zu_table_set(meta->table, "native", zu_make_builtin_function(s, "native", 0, builtin_seeing_body));
    zu_table_set(meta->table, "fails", fn("C.fails", 1, throwing_body));
    zu_table_set(meta->table, "label", str("not callable"));
    zu_value_t *obj = object(meta);
    zu_add_pseudomethod(s, "list.see_later", 0, seeing_body);
    zu_value_t *items = zu_test::list({num(1)});
    struct {
        zu_value_t *value;
        const char *name;
        int args;
    } cases[] = {
        {obj, "see", 0}, {obj, "see", 2}, {obj, "__see", 1}, {obj, "native", 0},
        {obj, "native", 2}, {items, "see_later", 1}, {items, "see_later", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.args));
        Seen seen[2];
        for (int path = 0; path < 2; path++) {
            g_seen = {};
            if (c.args == 0) path == 0 ? spare_call(c.value, c.name, {}) : general_call(c.value, c.name, {});
            else if (c.args == 1) path == 0 ? spare_call(c.value, c.name, {num(10)}) : general_call(c.value, c.name, {num(10)});
            else path == 0 ? spare_call(c.value, c.name, {num(10), num(11)}) : general_call(c.value, c.name, {num(10), num(11)});
            seen[path] = g_seen;
        }
        EXPECT_EQ(seen[0].argc, seen[1].argc);
        uint64_t n0 = seen[0].args != nullptr ? seen[0].args->count : 0;
        uint64_t n1 = seen[1].args != nullptr ? seen[1].args->count : 0;
        ASSERT_EQ(n0, n1);
        for (uint64_t i = 0; i < n0; i++) EXPECT_EQ(seen[0].args->items[i], seen[1].args->items[i]);
        EXPECT_EQ(seen[0].it == nullptr, seen[1].it == nullptr);
        if (seen[1].it != nullptr) {
            // `it` is the bound value that was called, and the call record holds it.
            EXPECT_EQ(seen[0].it, seen[0].record_function);
            EXPECT_EQ(seen[1].it, seen[1].record_function);
            EXPECT_EQ(seen[0].it->receiver, seen[1].it->receiver);
            EXPECT_STREQ(seen[0].it->name, seen[1].it->name);
            EXPECT_STREQ(zu_test::repr(seen[0].arguments), zu_test::repr(seen[1].arguments));
        }
    }
    // A bound method called again through `it` gets its receiver again.
    spare_call(obj, "see", {num(1)});
    zu_value_t *it = g_seen.it;
    zu_call(s, it, zu_test::args({num(2)}));
    ASSERT_EQ(g_seen.args->count, 2u);
    EXPECT_EQ(g_seen.args->items[0], obj);
    EXPECT_EQ(static_cast<zu_value_t *>(g_seen.args->items[1])->number, 2);

    EXPECT_STREQ(thrown([&] { spare_call(obj, "fails", {}); }), "method failed: boom");
    EXPECT_STREQ(thrown([&] { spare_call(obj, "label", {num(1)}); }),
                 thrown([&] { general_call(obj, "label", {num(1)}); }));
    EXPECT_STREQ(thrown([&] { spare_call(obj, "label", {}); }), "cannot call string");
    EXPECT_STREQ(thrown([&] { spare_call(obj, "nothing", {}); }), "no such key: \"nothing\"");
}

// A bound value read by plain member access is never taken for a spare
// call's own: it keeps copying the list with the receiver in front.
TEST(Members, OnlyValuesReadForTheCallUseTheSpareSlot) {
    zu_state_t *s = state();
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_table_set(meta->table, "see", fn("C.see", 1, seeing_body));
    zu_value_t *obj = object(meta);
    zu_member_site_t site = {"see", nullptr};
    zu_value_t *bound = zu_member(s, obj, &site);
    zu_value_t *holder = zu_make_table(s, nullptr);
    zu_table_set(holder->table, "f", bound);
    // holder.f(7): the entry is called as it is, with the receiver it holds.
    spare_call(holder, "f", {num(7)});
    ASSERT_EQ(g_seen.args->count, 2u);
    EXPECT_EQ(g_seen.args->items[0], obj);
    EXPECT_EQ(static_cast<zu_value_t *>(g_seen.args->items[1])->number, 7);
    EXPECT_EQ(g_seen.it, bound);
}

// ---- A site that remembers its answers must see every change ----------

using Change = std::function<void(Fixture &)>;

// Removes the pseudomethod [key] when it is there (twin fixtures take the
// same change twice).
void unset_pseudomethod(const char *key) {
    zu_list_t *args = zu_test::args({str(key)});
    if (zu_builtin_has_pseudomethod(state(), 1, args) == state()->true_value)
        zu_builtin_unset_pseudomethod(state(), 1, args);
}

// Adds [n] entries to [table], so that its slot array is rebuilt and the
// entries it held move.
void grow(zu_table_t *table, const char *prefix, int n) {
    for (int i = 0; i < n; i++) {
        std::string key = prefix + std::to_string(i);
        char *text = static_cast<char *>(zu_malloc_atomic(key.size() + 1));
        memcpy(text, key.c_str(), key.size() + 1);
        zu_table_set(table, text, num(i));
    }
}

zu_value_t *other_answer_body(zu_state_t *s, uint64_t, zu_list_t *) { return zu_make_string_copy(s, "other"); }

// The changes a program or a host can make between two executions of one
// site: an object's own entries, its metatable's entries and hash table,
// its metatable field, the "__" methods that take an access over, and the
// pseudomethods of tables.
const struct {
    const char *what;
    Change change;
} kChanges[] = {
    {"as made", [](Fixture &) {}},
    {"field changed", [](Fixture &f) { zu_table_set(f.obj->table, "n", num(6)); }},
    {"method added to the class", [](Fixture &f) { zu_table_set(f.meta->table, "n", fn("C.n", 1, answer_body)); }},
    {"class entry replaced", [](Fixture &f) { zu_table_set(f.meta->table, "n", str("class n")); }},
    {"class entry removed", [](Fixture &f) { zu_table_delete(f.meta->table, "n"); }},
    {"method removed", [](Fixture &f) { zu_table_delete(f.meta->table, "greet"); }},
    {"method back", [](Fixture &f) { zu_table_set(f.meta->table, "greet", fn("C.greet2", 1, other_answer_body)); }},
    {"__index added", [](Fixture &f) { zu_table_set(f.meta->table, "__index", fn("C.__index", 2, index_body)); }},
    {"__index removed", [](Fixture &f) { zu_table_delete(f.meta->table, "__index"); }},
    {"__index_set added",
     [](Fixture &f) { zu_table_set(f.meta->table, "__index_set", fn("C.__index_set", 3, index_set_body)); }},
    {"__index_set removed", [](Fixture &f) { zu_table_delete(f.meta->table, "__index_set"); }},
    {"pseudomethod of tables registered", [](Fixture &) { zu_add_pseudomethod(state(), "table.n", 0, answer_body); }},
    {"pseudomethod of tables removed", [](Fixture &) { unset_pseudomethod("table.n"); }},
    {"table.__index registered", [](Fixture &) { zu_add_pseudomethod(state(), "table.__index", 1, index_body); }},
    {"table.__index removed", [](Fixture &) { unset_pseudomethod("table.__index"); }},
    {"table.__index_set registered",
     [](Fixture &) { zu_add_pseudomethod(state(), "table.__index_set", 2, index_set_body); }},
    {"table.__index_set removed", [](Fixture &) { unset_pseudomethod("table.__index_set"); }},
    {"class grows", [](Fixture &f) { grow(f.meta->table, "c", 100); }},
    {"object grows", [](Fixture &f) { grow(f.obj->table, "o", 100); }},
    {"field removed", [](Fixture &f) { zu_table_delete(f.obj->table, "n"); }},
    {"field back", [](Fixture &f) { zu_table_set(f.obj->table, "n", num(7)); }},
    {"metatable replaced",
     [](Fixture &f) {
         zu_value_t *other = zu_make_table(state(), nullptr);
         zu_table_set(other->table, "n", str("other class n"));
         f.obj->metatable = other;
     }},
    {"metatable removed", [](Fixture &f) { f.obj->metatable = state()->nil_value; }},
    {"metatable back", [](Fixture &f) { f.obj->metatable = f.meta; }},
    {"class's hash table replaced",
     [](Fixture &f) {
         f.meta->table = zu_table_copy(f.meta->table);
         zu_table_set(f.meta->table, "missing", str("now there"));
         zu_table_set(f.meta->table, "fresh", str("class fresh"));
     }},
};

const char *const kNames[] = {"n", "greet", "label", "__str", "missing", "fresh"};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

TEST(Members, RememberedReadsFollowEveryChange) {
    zu_state_t *s = state();
    Fixture f = make_class(false);
    zu_member_site_t sites[kNameCount];
    for (int i = 0; i < kNameCount; i++) sites[i] = {kNames[i], nullptr};
    for (const auto &c : kChanges) {
        c.change(f);
        for (int i = 0; i < kNameCount; i++) {
            std::string what = std::string(c.what) + ": " + kNames[i];
            for (int again = 0; again < 3; again++) {
                Outcome general = outcome([&] { return zu_index(s, f.obj, zu_make_string_copy(s, kNames[i])); });
                expect_same(outcome([&] { return zu_member(s, f.obj, &sites[i]); }), general, what.c_str());
                expect_same(outcome([&] { return zu_member_for_call(s, f.obj, &sites[i]); }), general, what.c_str());
            }
        }
    }
}

TEST(Members, RememberedWritesFollowEveryChange) {
    zu_state_t *s = state();
    Fixture a = make_class(false), b = make_class(false);
    zu_member_site_t sites[kNameCount];
    for (int i = 0; i < kNameCount; i++) sites[i] = {kNames[i], nullptr};
    int stored = 0;
    for (const auto &c : kChanges) {
        c.change(a);
        c.change(b);
        for (int i = 0; i < kNameCount; i++) {
            SCOPED_TRACE(std::string(c.what) + ": " + kNames[i]);
            for (int again = 0; again < 3; again++) {
                zu_value_t *item = num(1000 + stored++);
                zu_value_t *fast = nullptr, *general = nullptr;
                const char *fast_thrown = thrown([&] { fast = zu_member_set(s, again == 1, a.obj, &sites[i], item); });
                const char *general_thrown =
                    thrown([&] { general = zu_index_set(s, again == 1, b.obj, str(kNames[i]), item); });
                ASSERT_STREQ(fast_thrown, general_thrown);
                if (fast_thrown != nullptr) continue;
                ASSERT_EQ(fast->type, general->type);
                if (fast->type != ZU_FUNCTION) {
                    EXPECT_TRUE(_zu_equals(s, fast, general)) << zu_test::repr(fast) << " vs " << zu_test::repr(general);
                }
                EXPECT_TRUE(_zu_equals(s, a.obj, b.obj)) << zu_test::repr(a.obj) << " vs " << zu_test::repr(b.obj);
                zu_value_t *ma = a.obj->metatable, *mb = b.obj->metatable;
                ASSERT_EQ(ma->type, mb->type);
                if (ma->type == ZU_TABLE) {
                    EXPECT_TRUE(_zu_equals(s, ma, mb)) << zu_test::repr(ma) << " vs " << zu_test::repr(mb);
                }
            }
        }
    }
}

// One site met by values of every kind in turn, and by objects whose
// metatables are alike but not the same table.
TEST(Members, RememberedReadsFollowTheValueSeen) {
    zu_state_t *s = state();
    Fixture first = make_class(false), second = make_class(false), indexed = make_class(true);
    zu_table_set(second.obj->table, "n", num(50));
    zu_table_set(second.meta->table, "label", str("second label"));
    zu_value_t *bare = zu_make_table(s, nullptr);
    zu_table_set(bare->table, "n", num(8));
    zu_table_set(bare->table, "label", num(9));
    zu_value_t *values[] = {first.obj, second.obj, bare,          indexed.obj, first.meta,
                            zu_test::list({num(1)}), str("text"), num(4),      s->nil_value};
    zu_member_site_t sites[kNameCount];
    for (int i = 0; i < kNameCount; i++) sites[i] = {kNames[i], nullptr};
    for (int round = 0; round < 3; round++) {
        for (int v = 0; v < static_cast<int>(sizeof values / sizeof values[0]); v++) {
            zu_value_t *value = values[v];
            for (int i = 0; i < kNameCount; i++) {
                std::string what = "value " + std::to_string(v) + "." + kNames[i];
                Outcome general = outcome([&] { return zu_index(s, value, zu_make_string_copy(s, kNames[i])); });
                expect_same(outcome([&] { return zu_member(s, value, &sites[i]); }), general, what.c_str());
            }
        }
    }
}

// Objects whose metatables are tables of their own, built with their keys
// in different orders (so a method sits in another slot in each) and with
// many keys (so key filters let names through that are not there), read
// in turn through the same sites.
TEST(Members, RememberedReadsAcrossMetatablesOfTheirOwn) {
    zu_state_t *s = state();
    constexpr int kObjects = 12;
    zu_value_t *objects[kObjects];
    for (int i = 0; i < kObjects; i++) {
        zu_value_t *meta = zu_make_table(s, nullptr);
        if (i % 2 == 1) grow(meta->table, "m", 10 * i);
        zu_table_set(meta->table, "greet", fn("C.greet", 1, answer_body));
        if (i % 3 == 0) grow(meta->table, "k", 40);
        if (i == 7) zu_table_set(meta->table, "__index", fn("C.__index", 2, index_body));
        if (i == 9) zu_table_set(meta->table, "n", str("class n"));
        objects[i] = object(meta);
        zu_table_set(objects[i]->table, "n", num(i));
        if (i % 4 == 0) grow(objects[i]->table, "o", 30);
    }
    zu_member_site_t sites[kNameCount];
    for (int i = 0; i < kNameCount; i++) sites[i] = {kNames[i], nullptr};
    for (int round = 0; round < 3; round++) {
        for (int o = 0; o < kObjects; o++) {
            for (int i = 0; i < kNameCount; i++) {
                std::string what = "object " + std::to_string(o) + "." + kNames[i];
                Outcome general = outcome([&] { return zu_index(s, objects[o], zu_make_string_copy(s, kNames[i])); });
                expect_same(outcome([&] { return zu_member(s, objects[o], &sites[i]); }), general, what.c_str());
            }
        }
    }
}

// Registers [n] more pseudomethods of lists under keys of their own, so
// that the pseudomethod table's slot array is rebuilt and its keys move.
void grow_pseudomethods(zu_state_t *s, int n) {
    for (int i = 0; i < n; i++) {
        std::string key = "list.filler" + std::to_string(i);
        char *text = static_cast<char *>(zu_malloc_atomic(key.size() + 1));
        memcpy(text, key.c_str(), key.size() + 1);
        zu_add_pseudomethod(s, text, 0, answer_body);
    }
}

// Methods found in the pseudomethod table: registered, replaced, removed
// and registered again later, moved by a rebuilt table, for one type or
// another, and hidden by a metatable given later, at sites that meet
// values of several types.
TEST(Members, RememberedPseudomethodsFollowEveryChange) {
    zu_state_t *s = state();
    zu_value_t *plain = zu_make_table(s, nullptr);
    zu_table_set(plain->table, "probe2", str("own entry"));
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_table_set(meta->table, "keys", str("class keys"));
    zu_table_set(meta->table, "probe2", str("class probe2"));
    zu_value_t *values[] = {zu_test::list({num(1)}), str("a b"), plain, zu_test::tuple({num(2)}), num(3)};
    const char *names[] = {"push", "split", "keys", "get", "probe2"};
    zu_member_site_t sites[5];
    for (int i = 0; i < 5; i++) sites[i] = {names[i], nullptr};
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"as made", [] {}},
        {"list.probe2 registered", [s] { zu_add_pseudomethod(s, "list.probe2", 0, answer_body); }},
        {"list.probe2 replaced", [s] { zu_add_pseudomethod(s, "list.probe2", 0, other_answer_body); }},
        {"string.probe2 registered", [s] { zu_add_pseudomethod(s, "string.probe2", 0, answer_body); }},
        {"table.probe2 registered", [s] { zu_add_pseudomethod(s, "table.probe2", 0, answer_body); }},
        {"list.probe2 removed", [] { unset_pseudomethod("list.probe2"); }},
        {"list.probe2 registered again", [s] { zu_add_pseudomethod(s, "list.probe2", 0, other_answer_body); }},
        {"the pseudomethod table grows", [s] { grow_pseudomethods(s, 100); }},
        {"list.probe2 removed again", [] { unset_pseudomethod("list.probe2"); }},
        {"the table gets a metatable", [plain, meta] { plain->metatable = meta; }},
        {"its metatable goes again", [s, plain] { plain->metatable = s->nil_value; }},
        {"table.probe2 removed", [] { unset_pseudomethod("table.probe2"); }},
        {"string.probe2 removed", [] { unset_pseudomethod("string.probe2"); }},
    };
    for (const auto &c : changes) {
        c.change();
        for (int again = 0; again < 3; again++) {
            for (int v = 0; v < 5; v++) {
                for (int i = 0; i < 5; i++) {
                    std::string what = std::string(c.what) + ": value " + std::to_string(v) + "." + names[i];
                    Outcome general = outcome([&] { return zu_index(s, values[v], zu_make_string_copy(s, names[i])); });
                    expect_same(outcome([&] { return zu_member(s, values[v], &sites[i]); }), general, what.c_str());
                    expect_same(outcome([&] { return zu_member_for_call(s, values[v], &sites[i]); }), general,
                                what.c_str());
                }
            }
        }
    }
}

// A host may reuse the buffer of a key it removed for another key. Once
// that key has landed in the slot the site remembers, under the same
// address, the site must not take it for the key it learnt.
int slot_of_key(zu_state_t *s, const char *key) {
    zu_table_t *table = s->pseudomethods;
    for (uint64_t i = 0; i < table->capacity; i++)
        if (table->entries[i].name == key && !table->entries[i].deleted) return static_cast<int>(i);
    return -1;
}

TEST(Members, RememberedPseudomethodsAfterTheirKeyBufferIsReused) {
    zu_state_t *s = state();
    static char buffer[32];
    zu_value_t *items = zu_test::list({num(1)});
    zu_member_site_t site = {"reused", nullptr};
    // The site learns where "list.reused" lives; then keys of another type
    // are registered from the same buffer until one takes that very slot.
    // A rebuild of the table (the tombstones of the tries pile up) may put
    // another entry there for good, so each round starts over from learning.
    bool landed = false;
    int attempt = 0;
    for (int round = 0; round < 50 && !landed; round++) {
        snprintf(buffer, sizeof buffer, "list.reused");
        zu_add_pseudomethod(s, buffer, 0, answer_body);
        for (int i = 0; i < 3; i++) EXPECT_EQ(zu_member_for_call(s, items, &site)->body, answer_body);
        int slot = slot_of_key(s, buffer);
        ASSERT_GE(slot, 0);
        unset_pseudomethod(buffer);
        zu_table_entry_t *entries = s->pseudomethods->entries;
        while (!landed && s->pseudomethods->entries == entries) {
            snprintf(buffer, sizeof buffer, "string.other%d", attempt++);
            zu_add_pseudomethod(s, buffer, 0, other_answer_body);
            landed = slot_of_key(s, buffer) == slot;
            if (!landed) unset_pseudomethod(buffer);
        }
    }
    ASSERT_TRUE(landed);
    const char *general = thrown([&] { zu_index(s, items, str("reused")); });
    ASSERT_NE(general, nullptr);
    EXPECT_STREQ(thrown([&] { zu_member_for_call(s, items, &site); }), general);
    EXPECT_STREQ(thrown([&] { zu_member(s, items, &site); }), general);
}

// Threads share the sites. Each worker writes and reads the field n and
// reads the method greet of its own object through the same two sites,
// while the main thread keeps adding and removing keys of a watched class,
// which makes every remembered proof stale again and again.
zu_member_site_t g_thread_n = {"n", nullptr};
zu_member_site_t g_thread_greet = {"greet", nullptr};
constexpr int kThreads = 4;
constexpr int kRounds = 20000;

zu_value_t *worker_body(zu_state_t *s, uint64_t, zu_list_t *args) {
    auto *obj = static_cast<zu_value_t *>(args->items[0]);
    zu_value_t *greet = static_cast<zu_value_t *>(args->items[1]);
    int wrong = 0;
    for (int i = 0; i < kRounds; i++) {
        zu_value_t *item = zu_make_number(s, i);
        zu_member_set(s, 1, obj, &g_thread_n, item);
        if (zu_member(s, obj, &g_thread_n) != item) wrong++;
        zu_value_t *bound = zu_member(s, obj, &g_thread_greet);
        if (bound->body != greet->body || bound->receiver != obj) wrong++;
    }
    return zu_make_number(s, wrong);
}

TEST(Members, RememberedAnswersAcrossThreads) {
    zu_state_t *s = state();
    Fixture noisy = make_class(false);
    zu_member(s, noisy.obj, &g_thread_n);  // the noisy class is watched from now on
    pthread_t *handles[kThreads];
    zu_value_t *body = fn("worker", 2, worker_body);
    for (auto &handle : handles) {
        Fixture own = make_class(false);
        zu_value_t *greet = static_cast<zu_value_t *>(zu_table_get(own.meta->table, "greet"));
        handle = zu_thread_create(s, body, zu_test::args({own.obj, greet}));
    }
    for (int i = 0; i < 2000; i++) {
        zu_mutex_lock(noisy.meta->lock);
        zu_table_set(noisy.meta->table, "noise", num(i));
        zu_table_delete(noisy.meta->table, "noise");
        zu_mutex_unlock(noisy.meta->lock);
    }
    for (pthread_t *handle : handles) EXPECT_EQ(zu_thread_join(s, handle)->number, 0);
}

}  // namespace
