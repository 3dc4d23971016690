// Subscripts and member access: method binding, __index, the built-in
// rules, assignment with its class entries and return_new rule, deletion.
#include "operations_support.h"

#include <map>
#include <stdio.h>
#include <string>
#include <vector>

using namespace zu_test;

namespace {

// Tests tell body and other_body apart by address: they compare the body pointer of the function a
// read gives back and never call it for its result.
zu_value_t *body(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }
zu_value_t *other_body(zu_state_t *s, uint64_t, zu_list_t *) { return s->true_value; }

TEST(IndexRead, BuiltInRules) {
    zu_state_t *s = state();
    // A negative index counts from the end and a fraction is cut toward zero. On "abc", -1 becomes
    // 2 and gives "c", and 1.9 becomes 1 and gives "b". -0.5 becomes 0 and gives "a", where
    // rounding down would give -1 and so "c".
    struct {
        zu_value_t *value;
        zu_value_t *key;
        const char *expected;
    } cases[] = {
        {str("abc"), num(-1), "\"c\""},
        {str("abc"), num(1.9), "\"b\""},
        {str("abc"), num(-0.5), "\"a\""},
        {bytes({1, 200}), num(1), "200"},
        {list({num(1), num(2), num(3)}), num(-3), "1"},
        {tuple({num(1), str("t")}), num(1), "\"t\""},
        {table({{"k", num(4)}}), str("k"), "4"},
    };
    // Results are compared as repr text, so one column covers every type, and a string result
    // carries its quotes.
    for (const auto &c : cases) EXPECT_STREQ(repr(zu_index(s, c.value, c.key)), c.expected);
    // A character read from a string is a new string, not the interned one.
    EXPECT_NE(zu_index(s, str("abc"), num(0)), zu_make_string(s, const_cast<char *>("a")));
}

TEST(IndexRead, Failures) {
    zu_state_t *s = state();
    // For "abc" the valid indexes are -3 to 2, so 3 and -4 are the nearest that fail. NAN, 1e300
    // and -INFINITY fit no integer type, so they must be refused as doubles before any conversion.
    // The last two rows differ: an __index that declines ends in the ordinary "cannot index"
    // error, while one that throws has its own message passed on.
    struct {
        zu_value_t *value;
        zu_value_t *key;
        const char *message;
    } cases[] = {
        {str("abc"), num(3), "string index out of range: 3"},
        {str("abc"), num(-4), "string index out of range: -4"},
        {str("abc"), s->nan_value, "string index out of range: NAN"},
        {bytes({1}), num(1e300), "bytes index out of range: 1e+300"},
        {list({}), num(0), "list index out of range: 0"},
        {tuple({num(1)}), s->neg_inf_value, "tuple index out of range: -INFINITY"},
        {table({}), str("k"), "no such key: \"k\""},
        {list({num(1)}), str("k"), "cannot index list with string"},
        {table({{"1", num(1)}}), num(1), "cannot index table with number"},
        {s->stdout_file, num(0), "cannot index file with number"},
        {num(5), num(0), "cannot index number with number"},
        {object({{"__index", declines}}), str("x"), "cannot index object with string"},
        {object({{"__index", throws_boom}}), str("x"), "boom"},
    };
    // thrown gives a null pointer when nothing is thrown, and EXPECT_STREQ takes null as different
    // from every text, so a case that wrongly succeeds fails here too.
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { zu_index(s, c.value, c.key); }), c.message) << c.message;
}

TEST(IndexRead, MethodsAreBoundToTheValue) {
    zu_state_t *s = state();
    zu_value_t *obj = object({{"greet", body}, {"__str", body}});
    // The read gives a function that carries the object as its receiver, while name and body stay
    // those of the metatable's entry.
    zu_value_t *greet = zu_index(s, obj, str("greet"));
    ASSERT_EQ(greet->type, static_cast<uint32_t>(ZU_FUNCTION));
    EXPECT_EQ(greet->receiver, obj);
    EXPECT_STREQ(greet->name, "greet");
    EXPECT_EQ(greet->body, body);
    EXPECT_EQ(greet->is_builtin, 0);
    // Names beginning with "__" are read without a receiver.
    zu_value_t *dunder = zu_index(s, obj, str("__str"));
    EXPECT_EQ(dunder->receiver, nullptr);
    EXPECT_EQ(dunder->body, body);
}

TEST(IndexRead, PseudomethodsHideEntriesAndKeepTheirNames) {
    zu_state_t *s = state();
    pseudomethod_guard guard("table.keys", other_body);
    zu_value_t *t = table({{"keys", num(1)}, {"other", num(2)}});
    // The table has its own entry "keys" with the value 1, yet the read must give the registered
    // function, bound to this table.
    zu_value_t *keys = zu_index(s, t, str("keys"));
    ASSERT_EQ(keys->type, static_cast<uint32_t>(ZU_FUNCTION));
    EXPECT_STREQ(keys->name, "table.keys");
    EXPECT_EQ(keys->receiver, t);
    EXPECT_EQ(keys->is_pseudomethod, 0);
    // EXPECT_EQ on two values compares pointers, so this relies on num(2) giving the same object
    // each time it is called.
    EXPECT_EQ(zu_index(s, t, str("other")), num(2));
}

TEST(IndexRead, BuiltinsAndNonFunctionsComeUnbound) {
    zu_state_t *s = state();
    // A builtin found in the metatable must come back as the very same pointer, with no bound copy
    // made for the object.
    zu_value_t *builtin = zu_make_builtin_function(s, "native", 0, body);
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_table_set(meta->table, "native", builtin);
    zu_table_set(meta->table, "label", str("text"));
    zu_value_t *obj = table({});
    obj->metatable = meta;
    EXPECT_EQ(zu_index(s, obj, str("native")), builtin);
    EXPECT_STREQ(repr(zu_index(s, obj, str("label"))), "\"text\"");
}

// Answers with a list of its first two arguments, so that the test can see which object and key
// the method was handed.
zu_value_t *index_answer(zu_state_t *s, uint64_t, zu_list_t *a) {
    return zu_make_list(s, args({arg(a, 0), arg(a, 1)}));
}

TEST(IndexRead, IndexMethodTakesEveryNonMethodRead) {
    zu_state_t *s = state();
    zu_value_t *obj = object({{"__index", index_answer}});
    // The object really holds this entry, but with an __index method the read must return that
    // method's answer, not the stored 1.
    zu_table_set(obj->table, "own", num(1));
    zu_value_t *answer = zu_index(s, obj, str("own"));
    EXPECT_EQ(answer->list->items[0], obj);
    EXPECT_STREQ(repr(static_cast<zu_value_t *>(answer->list->items[1])), "\"own\"");
    zu_value_t *numbered = zu_index(s, obj, num(3));
    EXPECT_EQ(numbered->list->items[1], num(3));
}

// A string key is looked up in the object's metatable and then in its own
// table: every own key is found and replaced, also once the table has
// grown past its first slots, while a key the metatable has stays a method.
TEST(IndexRead, ObjectsReachTheirOwnEntriesPastTheMetatable) {
    zu_state_t *s = state();
    // "key3" will be in both the metatable and the object's own table, which makes it the one key
    // of the seventy whose own entry is hidden.
    zu_value_t *obj = object({{"m", body}, {"key3", other_body}});
    // The tables keep the name pointers: the texts live as long as the test.
    static char keys[70][8];
    for (int i = 0; i < 70; i++) snprintf(keys[i], sizeof keys[i], "key%d", i);
    // zu_table_set writes straight into the object's own table, so "key3" gets an own entry here
    // in spite of the metatable.
    for (int i = 0; i < 70; i++) zu_table_set(obj->table, keys[i], num(i));
    for (int i = 0; i < 70; i++) {
        zu_value_t *got = zu_index(s, obj, str(keys[i]));
        // No assignment is tried for this key: zu_index_set would replace the function in the
        // metatable, not the own entry.
        if (i == 3) {
            EXPECT_EQ(got->body, other_body);
        } else {
            EXPECT_EQ(got, num(i)) << keys[i];
            // With return_new 0 the replaced value comes back: "key5" holds 5, is set to 6, and
            // the call returns 5.
            EXPECT_EQ(zu_index_set(s, 0, obj, str(keys[i]), num(i + 1)), num(i)) << keys[i];
        }
    }
    EXPECT_EQ(zu_index(s, obj, str("m"))->body, body);
    EXPECT_STREQ(thrown([&] { zu_index(s, obj, str("absent")); }), "no such key: \"absent\"");
    EXPECT_EQ(zu_table_get(obj->table, "key69"), num(70));
    // The hidden own entry still has its first value, since neither the read nor the loop's
    // assignments touched it.
    EXPECT_EQ(zu_table_get(obj->table, "key3"), num(3));
    // Replacing a value must not add a slot, so the count is still the seventy entries stored at
    // the start.
    EXPECT_EQ(obj->table->count, 70u);
    EXPECT_EQ(zu_index_set(s, 1, obj, str("fresh"), num(3)), num(3));
    EXPECT_EQ(zu_index(s, obj, str("fresh")), num(3));
}

TEST(IndexSet, ListsAndTables) {
    zu_state_t *s = state();
    zu_value_t *l = list({num(1), num(2), num(3)});
    // An index equal to the length appends: the list holds three items, so index 3 creates the
    // fourth.
    EXPECT_EQ(zu_index_set(s, 1, l, num(3), num(4)), num(4));
    EXPECT_STREQ(repr(l), "[1, 2, 3, 4]");
    // The list now has four items, so -4 is index 0, and return_new 0 gives back the 1 that was
    // there.
    EXPECT_EQ(zu_index_set(s, 0, l, num(-4), num(9)), num(1));
    EXPECT_STREQ(repr(l), "[9, 2, 3, 4]");
    EXPECT_EQ(zu_index_set(s, 0, l, num(4), num(5)), num(5));  // appended: nothing was there
    zu_value_t *t = table({{"k", num(4)}});
    EXPECT_EQ(zu_index_set(s, 0, t, str("k"), num(5)), num(4));
    // With no old value to return, return_new 0 gives the new one, as it does for an append.
    EXPECT_EQ(zu_index_set(s, 0, t, str("new"), num(6)), num(6));
    EXPECT_EQ(zu_index_set(s, 1, t, str("k"), num(7)), num(7));
    EXPECT_EQ(zu_table_get(t->table, "k"), num(7));
}

// Stores, replacements, deletions and reads of a table value under many
// keys (ASCII, UTF-8 and other bytes above 127), checked against a model:
// what each store returns, what each read finds, across growth, deleted
// slots and shrinking. Keys of equal text are new strings each time.
TEST(IndexSet, TableEntriesFollowAModelThroughChurn) {
    zu_state_t *s = state();
    const char *stems[] = {"k", "\xc3\xa9t\xc3\xa9-", "\xe2\x82\xac", "\xff\x80", "longer key text past the short-string limit "};
    std::vector<std::string> keys;
    for (const char *stem : stems)
        for (int i = 0; i < 120; i++) keys.push_back(stem + std::to_string(i));
    zu_value_t *t = table({});
    std::map<std::string, zu_value_t *> model;
    // The seed is fixed, so each run makes the same steps and a failure can be repeated.
    uint64_t seed = 12345;
    for (int step = 0; step < 6000; step++) {
        // The product wraps modulo 2^64, which is well defined for unsigned integers. The low bits
        // of such a generator repeat with short periods, so the key and the operation are both
        // picked from the upper bits.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const std::string &k = keys[(seed >> 33) % keys.size()];
        zu_value_t *key = zu_make_string_copy(s, k.c_str());
        // The model is searched before the table changes, so that each case knows what the table
        // should hold at this point.
        auto found = model.find(k);
        // Of the four equally likely values two store, one deletes and one reads, so the table
        // fills up while entries keep leaving it.
        switch ((seed >> 60) % 4) {
        case 0:
        case 1: {
            zu_value_t *item = num(step);
            // The expected result must be taken before model[k] is overwritten below, because
            // found->second then refers to the new item.
            zu_value_t *expected = found != model.end() ? found->second : item;
            ASSERT_EQ(zu_index_set(s, 0, t, key, item), expected) << k;
            model[k] = item;
            break;
        }
        case 2:
            if (found == model.end()) {
                ASSERT_STREQ(thrown([&] { zu_del(s, t, key); }), ("no such key: " + std::string(repr(key))).c_str());
            } else {
                zu_del(s, t, key);
                model.erase(found);
            }
            break;
        default:
            if (found == model.end()) {
                ASSERT_STREQ(thrown([&] { zu_index(s, t, key); }), ("no such key: " + std::string(repr(key))).c_str());
            } else {
                ASSERT_EQ(zu_index(s, t, key), found->second) << k;
            }
        }
        // The count must cover live entries only, without deleted slots. ASSERT stops at the first
        // difference, as every later step would build on a wrong table.
        ASSERT_EQ(t->table->count, model.size());
    }
    // A last pass finds entries by plain text through zu_table_get, including keys the random
    // reads happened to miss.
    for (const auto &[k, v] : model) EXPECT_EQ(zu_table_get(t->table, k.c_str()), v) << k;
}

TEST(IndexSet, Failures) {
    zu_state_t *s = state();
    zu_value_t *l = list({num(1), num(2), num(3)});
    struct {
        zu_value_t *value;
        zu_value_t *key;
        const char *message;
    } cases[] = {
        {l, num(4), "list index out of range: 4"},
        {l, num(-4), "list index out of range: -4"},
        {l, s->nan_value, "list index out of range: NAN"},
        {l, str("k"), "cannot set index list with string"},
        {str("abc"), num(0), "cannot set index string with number"},
        {bytes({1}), num(0), "cannot set index bytes with number"},
        {tuple({num(1)}), num(0), "cannot set index tuple with number"},
        {table({}), num(1), "cannot set index table with number"},
        {object({{"__index_set", declines}}), str("k"), "cannot set index object with string"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { zu_index_set(s, 1, c.value, c.key, num(0)); }), c.message)
            << c.message;
    // The rows above share this list, and index 3 is missing from them because it would append.
    // None of the refused assignments may have changed it.
    EXPECT_STREQ(repr(l), "[1, 2, 3]");
}

TEST(IndexSet, ClassEntriesChangeEveryObjectOfTheClass) {
    zu_state_t *s = state();
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_value_t *old_greet = zu_make_function(s, "greet", 1, body, nullptr);
    zu_table_set(meta->table, "greet", old_greet);
    zu_table_set(meta->table, "__index_set", zu_make_function(s, "__index_set", 1, declines, nullptr));
    zu_value_t *a = table({});
    zu_value_t *b = table({});
    a->metatable = meta;
    b->metatable = meta;
    zu_value_t *f = zu_make_function(s, "f", 0, other_body, nullptr);
    // The class entry comes before __index_set, which would decline.
    EXPECT_EQ(zu_index_set(s, 0, a, str("greet"), f), old_greet);
    // The function went into the metatable both objects share, so a's own table stays empty and b
    // reads the new method as well.
    EXPECT_EQ(zu_table_get(meta->table, "greet"), f);
    EXPECT_EQ(a->table->count, 0u);
    EXPECT_EQ(zu_index(s, b, str("greet"))->body, other_body);
    // "field" is not in the metatable, so __index_set is asked. When it declines, the assignment
    // fails and does not fall back to the object's own table.
    EXPECT_STREQ(thrown([&] { zu_index_set(s, 1, a, str("field"), num(1)); }),
                 "cannot set index object with string");
}

// Returns the argument count, a result that cannot be mistaken for the value being assigned.
zu_value_t *set_answer(zu_state_t *s, uint64_t argc, zu_list_t *) {
    return zu_make_number(s, static_cast<double>(argc));
}

TEST(IndexSet, IndexSetMethodAnswers) {
    zu_value_t *obj = object({{"__index_set", set_answer}});
    // The method's answer is returned even with return_new 1: the result is 3, for the object, the
    // key and the value, and not the assigned 1. Nothing is stored in the object's own table.
    EXPECT_EQ(zu_index_set(state(), 1, obj, str("k"), num(1)), num(3));
    EXPECT_EQ(obj->table->count, 0u);
}

TEST(Delete, ListsTablesAndMethods) {
    zu_state_t *s = state();
    zu_value_t *l = list({num(1), num(2), num(3)});
    // Deleting from a list or table returns the container itself, whereas an object with __del
    // returns whatever that method answers.
    EXPECT_EQ(zu_del(s, l, num(-1)), l);
    EXPECT_STREQ(repr(l), "[1, 2]");
    zu_value_t *t = table({{"a", num(1)}, {"b", num(2)}});
    EXPECT_EQ(zu_del(s, t, str("a")), t);
    EXPECT_STREQ(repr(t), "{\"b\": 2}");
    zu_value_t *obj = object({{"__del", returns_five}});
    EXPECT_EQ(zu_del(s, obj, num(0)), num(5));
    // These rows depend on the deletions above: the list has two items left, so 2 and -3 are just
    // out of range, and "a" is already gone from the table.
    struct {
        zu_value_t *value;
        zu_value_t *key;
        const char *message;
    } cases[] = {
        {l, num(2), "list index out of range: 2"},
        {l, num(-3), "list index out of range: -3"},
        {t, str("a"), "no such key: \"a\""},
        {t, num(0), "cannot delete index table with number"},
        {str("abc"), num(0), "cannot delete index string with number"},
        {tuple({num(1)}), num(0), "cannot delete index tuple with number"},
        {object({{"__del", declines}}), str("k"), "cannot delete index object with string"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(thrown([&] { zu_del(s, c.value, c.key); }), c.message) << c.message;
    EXPECT_STREQ(repr(l), "[1, 2]");
    // These checks come after the failing deletions on purpose: an error jumps out to a trap, so a
    // lock still held at the throw would stay held.
    EXPECT_TRUE(unlocked(l));
    EXPECT_TRUE(unlocked(t));
}

}  // namespace
