// Meta-table, method and pseudomethod built-ins.
#include "fixture.h"

using namespace zu_test;

namespace {

// Calls the global built-in [name] through the call protocol.
zu_value_t *call(const char *name, std::initializer_list<zu_value_t *> items) {
    return zu_call(state(), zu_get(state(), name), args(items));
}

// A fresh table has nil_value as its metatable, not a null pointer, which is why the tests compare
// the field with nil_value.
zu_value_t *table() { return zu_make_table(state(), nullptr); }

zu_value_t *one_arg_body(zu_state_t *s, uint64_t, zu_list_t *a) {
    // The Pseudomethods test compares this function by address to see that the body is carried
    // over; it does not run it.
    return zu_make_list(s, zu_list_copy(a));
}

}  // namespace

TEST(MetaTables, SetGetHasDelete) {
    zu_state_t *s = state();
    zu_value_t *t = table();
    zu_value_t *m = table();
    EXPECT_EQ(call("has_meta_table", {t}), s->false_value);
    // A missing metatable reads as nil and is no error, so has_meta_table is not needed as a guard
    // before this call.
    EXPECT_EQ(call("get_meta_table", {t}), s->nil_value);
    // Returns the table that was changed, not the metatable, so the call can be used as an
    // expression that yields the finished object.
    EXPECT_EQ(call("set_meta_table", {t, m}), t);
    EXPECT_EQ(t->metatable, m);
    EXPECT_EQ(call("get_meta_table", {t}), m);
    EXPECT_EQ(call("has_meta_table", {t}), s->true_value);
    EXPECT_EQ(call("delete_meta_table", {t}), s->nil_value);
    EXPECT_EQ(call("has_meta_table", {t}), s->false_value);
    // Deleting puts nil_value back into the field, the same state as in a fresh table.
    EXPECT_EQ(t->metatable, s->nil_value);
}

// Each check runs before any effect: a failed set_meta_table leaves the
// first table without metatable.
TEST(MetaTables, TypeChecksInOrder) {
    zu_value_t *t = table();
    struct Case {
        const char *name;
        std::initializer_list<zu_value_t *> items;
        const char *message;
    };
    // In the first row both arguments are wrong and the first is reported. The second row passes
    // the valid t with a bad metatable, so it is the one that could leave t changed if the checks
    // came too late.
    const Case cases[] = {
        {"set_meta_table", {num(1), num(2)},
         "expected first argument to be: table, but got: number"},
        {"set_meta_table", {t, list({})}, "expected second argument to be: table, but got: list"},
        {"get_meta_table", {str("x")}, "expected first argument to be: table, but got: string"},
        {"has_meta_table", {list({})}, "expected first argument to be: table, but got: list"},
        {"delete_meta_table", {num(1)}, "expected first argument to be: table, but got: number"},
        {"has_method", {num(1), num(1)}, "expected first argument to be: table, but got: number"},
        {"has_method", {t, num(1)}, "expected second argument to be: string, but got: number"},
        {"delete_method", {t, state()->nil_value},
         "expected second argument to be: string, but got: nil"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_STREQ(thrown([&] { call(c.name, c.items); }), c.message);
    }
    EXPECT_EQ(t->metatable, state()->nil_value);
}

// An object (a table with a metatable) is named "object" in the messages.
TEST(MetaTables, ObjectsAreNamedObject) {
    zu_value_t *o = table();
    call("set_meta_table", {o, table()});
    // The object passes the first check, which asks for a table, so only the second argument is
    // reported. A metatable changes the name in the message, not what is accepted.
    EXPECT_STREQ(thrown([&] { call("has_method", {o, o}); }),
                 "expected second argument to be: string, but got: object");
}

TEST(Methods, HasMethodSeesOnlyFunctionsOfTheMetatableItself) {
    zu_state_t *s = state();
    zu_value_t *t = table();
    // Without a metatable the answer is simply false; nothing is thrown.
    EXPECT_EQ(call("has_method", {t, str("f")}), s->false_value);
    zu_value_t *m = table();
    zu_value_t *grand = table();
    zu_table_set(m->table, "f", zu_get(s, "print"));
    zu_table_set(m->table, "n", num(3));
    zu_table_set(grand->table, "g", zu_get(s, "print"));
    // Puts "g" one level further up: t has m as metatable, and m has grand.
    call("set_meta_table", {m, grand});
    call("set_meta_table", {t, m});
    EXPECT_EQ(call("has_method", {t, str("f")}), s->true_value);
    // "n" is present in the metatable but holds a number, so it does not count as a method. "g" is
    // a function but belongs to the metatable of the metatable, which is not searched.
    EXPECT_EQ(call("has_method", {t, str("n")}), s->false_value);
    EXPECT_EQ(call("has_method", {t, str("g")}), s->false_value);
    EXPECT_EQ(call("has_method", {t, str("keys")}), s->false_value);
}

TEST(Methods, DeleteMethod) {
    zu_state_t *s = state();
    // A table without metatable gives nil for any name. Once there is a metatable, a name missing
    // from it throws instead, as the last call below shows.
    EXPECT_EQ(call("delete_method", {table(), str("f")}), s->nil_value);
    zu_value_t *t = table();
    zu_value_t *m = table();
    zu_table_set(m->table, "n", num(3));
    call("set_meta_table", {t, m});
    // Removes the entry whatever its type: "n" is a number, for which has_method would say false,
    // and it can still be deleted.
    EXPECT_EQ(call("delete_method", {t, str("n")}), s->nil_value);
    EXPECT_FALSE(zu_table_has(m->table, "n"));
    EXPECT_STREQ(thrown([&] { call("delete_method", {t, str("n")}); }), "no such method: 'n'");
    // The lock was released before the throw.
    EXPECT_EQ(zu_mutex_trylock(t->lock), 1);
    // The successful trylock above took the lock, so it has to be released here or later use of t
    // could block.
    zu_mutex_unlock(t->lock);
}

TEST(Pseudomethods, SetCallHasUnset) {
    zu_state_t *s = state();
    // Given an environment here and a receiver on the next line, so that the null checks on the
    // stored value show both were dropped.
    zu_value_t *fn = zu_make_function(s, "collect", 1, one_arg_body, zu_table_make());
    fn->receiver = num(9);
    // The returned value keeps argc and body, but takes the key as its name, has no environment or
    // receiver, and is marked as a pseudomethod.
    zu_value_t *stored = call("set_pseudomethod", {str("list.collect"), fn});
    EXPECT_STREQ(stored->name, "list.collect");
    EXPECT_EQ(stored->argc, 1u);
    EXPECT_EQ(stored->body, one_arg_body);
    EXPECT_EQ(stored->env, nullptr);
    EXPECT_EQ(stored->receiver, nullptr);
    EXPECT_EQ(stored->is_pseudomethod, 1);
    zu_value_t *l = list({num(1)});
    // The lookup joins the type name of the value and the method name, so "collect" on a list
    // finds the entry "list.collect".
    EXPECT_EQ(zu_get_method(s, l, "collect"), stored);
    EXPECT_EQ(call("has_pseudomethod", {str("list.collect")}), s->true_value);
    // Returns nil and not the removed function, unlike unset_global. Removing the same key a
    // second time throws.
    EXPECT_EQ(call("unset_pseudomethod", {str("list.collect")}), s->nil_value);
    EXPECT_EQ(call("has_pseudomethod", {str("list.collect")}), s->false_value);
    EXPECT_STREQ(thrown([&] { call("unset_pseudomethod", {str("list.collect")}); }),
                 "no such pseudomethod: 'list.collect'");
    // Shows that the throwing path gave the lock back. The unlock that follows is needed because
    // trylock now holds it.
    EXPECT_EQ(zu_mutex_trylock(s->pseudomethods_lock), 1);
    zu_mutex_unlock(s->pseudomethods_lock);
}

// A native pseudomethod can be replaced, and the key is used unchanged.
TEST(Pseudomethods, ReplacesNativeEntriesAndTakesAnyKey) {
    zu_state_t *s = state();
    // Kept so that the entry can be put back below: the table belongs to the shared state, and
    // without the restore list.pop would go on running len.
    auto *native = static_cast<zu_value_t *>(zu_table_get(s->pseudomethods, "list.pop"));
    zu_value_t *mine = call("set_pseudomethod", {str("list.pop"), zu_get(s, "len")});
    EXPECT_EQ(zu_get_method(s, list({}), "pop"), mine);
    zu_table_set(s->pseudomethods, "list.pop", native);
    // The key has no dot and names no type, yet it is stored and found as it stands; its form is
    // not checked.
    call("set_pseudomethod", {str("no point here"), zu_get(s, "len")});
    EXPECT_EQ(call("has_pseudomethod", {str("no point here")}), s->true_value);
}

TEST(Pseudomethods, TypeChecks) {
    EXPECT_STREQ(thrown([] { call("set_pseudomethod", {num(1), num(1)}); }),
                 "expected first argument to be: string, but got: number");
    EXPECT_STREQ(thrown([] { call("set_pseudomethod", {str("list.x"), num(1)}); }),
                 "expected second argument to be: function, but got: number");
    EXPECT_STREQ(thrown([] { call("has_pseudomethod", {list({})}); }),
                 "expected first argument to be: string, but got: list");
    EXPECT_STREQ(thrown([] { call("unset_pseudomethod", {state()->nil_value}); }),
                 "expected first argument to be: string, but got: nil");
    // The refused call above must not have created "list.x". The C function is called directly
    // here, with the argument count and list that the protocol would otherwise supply.
    EXPECT_EQ(zu_builtin_has_pseudomethod(state(), 1, args({str("list.x")})),
              state()->false_value);
}
