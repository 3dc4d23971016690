// The call protocol: limits, receivers, argument counts, the call scope,
// __call and asking a method with a declined flag.
#include "fixture.h"

#include <string>

namespace {

using zu_test::args;
using zu_test::num;
using zu_test::state;
using zu_test::thrown;

// Exercises what zu_call does around a function body: it checks the argument count, opens a scope
// holding `it` and `arguments`, declares the captured variables, runs the body and closes the
// scope again. Most tests wrap a small native body with zu_make_function and let it report what it
// sees while the call is running, as a count, a value or a success marker that the test then
// compares. Globals set beforehand lie below the call scope, which is how shadowing and its end
// are observed. The last tests cover values called through `__call` and methods that decline by
// throwing nil.
zu_value_t *returns_arguments(zu_state_t *s, uint64_t, zu_list_t *) { return zu_get(s, "arguments"); }

// Returns the count handed to the body rather than the length of the list, so the receiver test
// sees whether zu_call adjusted the count itself.
zu_value_t *returns_count(zu_state_t *s, uint64_t argc, zu_list_t *) {
    return zu_make_number(s, static_cast<double>(argc));
}

TEST(Calls, ArgumentCountIsCheckedAndExtrasAreAllowed) {
    zu_state_t *s = state();
    zu_value_t *f = zu_make_function(s, "f", 2, returns_arguments, nullptr);
    EXPECT_STREQ(thrown([&] { zu_call(s, f, args({num(1)})); }),
                 "not enough positional arguments in call to 'f': need at least 2, got 1");
    // The minimum is 2, yet the third argument is not dropped: all three reach `arguments`.
    zu_value_t *got = zu_call(s, f, args({num(1), num(2), num(3)}));
    ASSERT_EQ(got->type, ZU_LIST);
    EXPECT_EQ(got->list->count, 3u);
}

// `arguments` is a list value over the very list the body receives.
TEST(Calls, ArgumentsSharesTheBodysList) {
    zu_state_t *s = state();
    auto body = [](zu_state_t *st, uint64_t, zu_list_t *list) {
        // The item is added through `arguments` but counted through the body's own parameter. The
        // call passes one item, so 2 proves a shared list; with a copy the count would stay at 1.
        zu_list_push(zu_get(st, "arguments")->list, st->one_value);
        return zu_make_number(st, static_cast<double>(list->count));
    };
    zu_value_t *f = zu_make_function(s, "f", 0, body, nullptr);
    zu_list_t *a = args({num(5)});
    EXPECT_EQ(zu_call(s, f, a)->number, 2);
}

TEST(Calls, BoundReceiverCountsAsAnArgument) {
    zu_state_t *s = state();
    zu_value_t *f = zu_make_function(s, "m", 1, returns_count, nullptr);
    // The receiver alone meets the minimum of 1, even with a null argument list. With one more
    // argument the body sees 2, so the two must be joined in a list other than the caller's.
    f->receiver = num(7);
    EXPECT_EQ(zu_call(s, f, nullptr)->number, 1);
    zu_list_t *a = args({num(1)});
    EXPECT_EQ(zu_call(s, f, a)->number, 2);
    EXPECT_EQ(a->count, 1u);  // the caller's list is untouched
}

TEST(Calls, ItIsAConstantOfTheCallScope) {
    zu_state_t *s = state();
    auto body = [](zu_state_t *st, uint64_t, zu_list_t *) {
        _zu_set(st, 0, 0, "it", st->one_value);
        return st->nil_value;
    };
    zu_value_t *f = zu_make_function(s, "f", 0, body, nullptr);
    EXPECT_STREQ(thrown([&] { zu_call(s, f, nullptr); }), "redeclaration of constant symbol: 'it'");
    // `it` is the function being called, so g returns itself. This is also how the recursion test
    // below calls itself without a global name.
    auto self = [](zu_state_t *st, uint64_t, zu_list_t *) { return zu_get(st, "it"); };
    zu_value_t *g = zu_make_function(s, "g", 0, self, nullptr);
    EXPECT_EQ(zu_call(s, g, nullptr), g);
}

// The call scope's names shadow globals of the same names while the call
// runs and only then; the scope takes further names past its inline room;
// and the same holds after a host changed the hash seed.
TEST(Calls, CallScopeNamesShadowGlobalsAndLeaveRoom) {
    zu_state_t *s = state();
    _zu_set(s, 0, 0, "it", num(5));
    _zu_set(s, 0, 0, "arguments", num(6));
    auto body = [](zu_state_t *st, uint64_t, zu_list_t *list) {
        zu_scope_t *scope = static_cast<zu_scope_t *>(st->scopes->items[st->scopes->count - 1]);
        const char *extra[] = {"a", "b", "c", "d", "e", "f"};
        for (int i = 0; i < 6; i++) zu_decl(st, extra[i], zu_make_number(st, i));
        // Six names plus `it` and `arguments` make eight.
        EXPECT_EQ(scope->symbols->count, 8u);
        for (int i = 0; i < 6; i++) EXPECT_EQ(zu_get(st, extra[i])->number, i);
        // The cells are fetched from the scope's own table and then compared with what a lookup by
        // name finds, so both routes have to agree. Only `it` is constant; a body may assign to
        // `arguments`.
        auto *it = static_cast<zu_symbol_t *>(zu_table_get(scope->symbols, "it"));
        auto *arguments = static_cast<zu_symbol_t *>(zu_table_get(scope->symbols, "arguments"));
        EXPECT_TRUE(it != nullptr && it->is_const && it->value == zu_get(st, "it"));
        EXPECT_TRUE(arguments != nullptr && !arguments->is_const);
        zu_value_t *got = zu_get(st, "arguments");
        // Success is reported by returning `it`, the function itself; on a mismatch nil comes back
        // and the caller's comparison with f fails.
        return got->type == ZU_LIST && got->list == list ? zu_get(st, "it") : st->nil_value;
    };
    zu_value_t *f = zu_make_function(s, "f", 0, body, nullptr);
    uint32_t seed = ZU_HASH_SEED;
    for (uint32_t next : {seed, seed + 1}) {
        ZU_HASH_SEED = next;
        zu_value_t *got = zu_call(s, f, args({num(1)}));
        // The seed is a global variable, not part of the state, so it is put back right after the
        // call and the lookups below run with the original value.
        ZU_HASH_SEED = seed;
        EXPECT_EQ(got, f);
        EXPECT_EQ(zu_get(s, "it")->number, 5);
        EXPECT_EQ(zu_get(s, "arguments")->number, 6);
    }
}

// Captured variables are declared afresh in each call scope.
TEST(Calls, EnvironmentIsASnapshotPerCall) {
    zu_state_t *s = state();
    auto body = [](zu_state_t *st, uint64_t, zu_list_t *) {
        zu_value_t *n = zu_get(st, "n");
        // Stores n + 1 in the call scope and returns the earlier n. If the store reached the
        // captured table, the second call would return 6 instead of 5.
        _zu_set(st, 0, 0, "n", zu_add(st, n, st->one_value));
        return n;
    };
    zu_table_t *env = zu_table_make();
    zu_table_set(env, "n", num(5));
    zu_value_t *f = zu_make_function(s, "f", 0, body, env);
    zu_new_scope(s);
    // The caller's own n is neither read nor changed: the captured 5 hides it during the call, and
    // 100 is still there afterwards.
    zu_decl(s, "n", num(100));
    EXPECT_EQ(zu_call(s, f, nullptr)->number, 5);
    EXPECT_EQ(zu_call(s, f, nullptr)->number, 5);
    EXPECT_EQ(zu_get(s, "n")->number, 100);
    zu_old_scope(s);
}

// A body in the style of a host: the first name, declared by text, and the
// second, by site, go into their slots at once while the call scope holds
// just what the call and the earlier names put there. Both must give what
// the ordinary declaration gives: the cells, what callers and callees see,
// the shadow counts after the call.
zu_value_t *reads_caller(zu_state_t *s, uint64_t, zu_list_t *) {
    // Runs as a callee with its own call scope and finds both names by looking down into its
    // caller's. If the caller's frame_a were not visible, the global -1 would come back instead.
    return zu_make_list(s, args({zu_get(s, "frame_a"), zu_get(s, "frame_b")}));
}

zu_value_t *declares_two(zu_state_t *s, uint64_t, zu_list_t *list) {
    // Index -1 is the top of the stack, which is this call's scope.
    zu_scope_t *scope = static_cast<zu_scope_t *>(zu_list_index(s->scopes, -1));
    // Being static, the same site object is used by each later call, so whatever a declaration
    // leaves in it must still suit a new frame and another hash seed.
    static zu_site_t second = {"frame_b", nullptr};
    zu_decl(s, "frame_a", static_cast<zu_value_t *>(zu_list_index(list, 0)));
    zu_binding_t binding;
    zu_decl_site(s, &second, static_cast<zu_value_t *>(zu_list_index(list, 1)), 0, &binding);
    auto *a = static_cast<zu_symbol_t *>(zu_table_get(scope->symbols, "frame_a"));
    auto *b = static_cast<zu_symbol_t *>(zu_table_get(scope->symbols, "frame_b"));
    zu_value_t *callee = zu_call(s, zu_get(s, "frame_reader"), nullptr);
    // Four cells are `it`, `arguments` and the two new names. The binding must point at the very
    // cell the table finds, and all of this is checked after a nested call has come and gone.
    bool cells = a != nullptr && b != nullptr && binding.cell == b && scope->symbols->count == 4 &&
                 a->value == zu_get(s, "frame_a") && ZU_CELL_LOAD(binding.cell) == zu_get(s, "frame_b");
    return cells ? callee : s->nil_value;
}

TEST(Calls, TheFirstNameOfAFrameGoesWhereADeclarationPutsIt) {
    zu_state_t *s = state();
    // Gives frame_a a global to shadow, which must be visible again after the call. frame_b has
    // none, so afterwards it must not be found at all.
    _zu_set(s, 0, 0, "frame_a", num(-1));
    _zu_set(s, 0, 0, "frame_reader", zu_make_function(s, "reader", 0, reads_caller, nullptr));
    zu_value_t *f = zu_make_function(s, "f", 2, declares_two, nullptr);
    // With another hash seed the call scope takes the ordinary stores.
    uint32_t seed = ZU_HASH_SEED;
    // Going back to the first seed at the end checks that calls made under the other one leave
    // nothing behind that upsets the usual path.
    for (uint32_t next : {seed, seed + 1, seed}) {
        ZU_HASH_SEED = next;
        for (int round = 0; round < 3; round++) {
            // The values differ in each round, 0 and 10, then 1 and 11, then 2 and 12, so one left
            // over from an earlier frame would show.
            zu_value_t *got = zu_call(s, f, args({num(round), num(10 + round)}));
            ASSERT_EQ(got->type, ZU_LIST) << next << " " << round;
            EXPECT_EQ(static_cast<zu_value_t *>(got->list->items[0])->number, round);
            EXPECT_EQ(static_cast<zu_value_t *>(got->list->items[1])->number, 10 + round);
        }
        ZU_HASH_SEED = seed;
        EXPECT_EQ(zu_get(s, "frame_a")->number, -1);
        EXPECT_EQ(zu_find(s, "frame_b"), nullptr);
    }
}

// There is no end condition; the depth limit is what stops it.
zu_value_t *recurse(zu_state_t *s, uint64_t, zu_list_t *) { return zu_call(s, zu_get(s, "it"), nullptr); }

TEST(Calls, RecursionLimitAndTrapRestoresDepths) {
    zu_state_t *s = state();
    zu_value_t *f = zu_make_function(s, "recurse", 0, recurse, nullptr);
    uint64_t scopes = s->scopes->count;
    const char *message = thrown([&] {
        zu_call(s, f, nullptr);
    });
    EXPECT_STREQ(message, "max. recursion depth limit reached (1000)");
    // The throw leaves from deep inside nested calls, so their records and scopes have to be
    // dropped by the trap, not by the calls returning one by one.
    EXPECT_EQ(s->call_stack->count, 0u);
    EXPECT_EQ(s->scopes->count, scopes);
    uint64_t saved = s->max_depth;
    // A limit of 0 refuses even the outermost call. The old limit is restored because it belongs
    // to the state, where later calls would meet it.
    s->max_depth = 0;
    EXPECT_STREQ(thrown([&] { zu_call(s, f, nullptr); }), "max. recursion depth limit reached (0)");
    s->max_depth = saved;
}

TEST(Calls, BuiltinsOpenNoScope) {
    zu_state_t *s = state();
    auto body = [](zu_state_t *st, uint64_t, zu_list_t *) {
        return zu_make_number(st, static_cast<double>(st->scopes->count));
    };
    zu_value_t *b = zu_make_builtin_function(s, "b", 0, body);
    zu_value_t *f = zu_make_function(s, "f", 0, body, nullptr);
    // A built-in runs directly in its caller's scope, so it sees the same depth as the test; an
    // ordinary function sees one more.
    EXPECT_EQ(zu_call(s, b, nullptr)->number, static_cast<double>(s->scopes->count));
    EXPECT_EQ(zu_call(s, f, nullptr)->number, static_cast<double>(s->scopes->count + 1));
}

zu_value_t *call_method(zu_state_t *s, uint64_t, zu_list_t *list) {
    // (self, list of arguments) -> number of arguments
    auto *lv = static_cast<zu_value_t *>(zu_list_index(list, 1));
    return zu_make_number(s, static_cast<double>(lv->list->count));
}

// Throwing nil is how a method declines. zu_call_meta turns it into the flag when it is given one.
zu_value_t *throws_nil(zu_state_t *s, uint64_t, zu_list_t *) { zu_throw(s, s->nil_value); }

// A thrown text is a real error, which must get past the declined flag unchanged.
zu_value_t *throws_text(zu_state_t *s, uint64_t, zu_list_t *) {
    zu_throw(s, zu_make_string(s, const_cast<char *>("own error")));
}

// Methods are found through the metatable, not in the table itself. The minimum of 0 lets the
// method be called with any number of arguments.
zu_value_t *object_with(const char *name, zu_native_fn body) {
    zu_state_t *s = state();
    zu_value_t *meta = zu_make_table(s, nullptr);
    zu_table_set(meta->table, name, zu_make_function(s, name, 0, body, nullptr));
    zu_value_t *obj = zu_make_table(s, nullptr);
    obj->metatable = meta;
    return obj;
}

// A frame reused after calls that declared any number of names starts as a
// new one: just `it` and `arguments`, with the new call's values.
zu_value_t *declares_n(zu_state_t *s, uint64_t, zu_list_t *list) {
    static const char *names[] = {"fa", "fb", "fc", "fd", "fe"};
    zu_scope_t *scope = static_cast<zu_scope_t *>(zu_list_index(s->scopes, -1));
    // Has to run before the declarations below. The frame must hold two cells, "fa" must not be
    // found in any scope, and `arguments` must wrap the list of this call.
    bool fresh = scope->symbols->count == 2 && zu_find(s, "fa") == nullptr && zu_get(s, "arguments")->list == list;
    // The first argument says how many names to declare; there are five names, so it may be 0 to
    // 5.
    auto n = static_cast<int>(static_cast<zu_value_t *>(list->items[0])->number);
    for (int i = 0; i < n; i++) zu_decl(s, names[i], static_cast<zu_value_t *>(list->items[0]));
    bool held = scope->symbols->count == static_cast<uint64_t>(2 + n) && zu_get(s, "it") == zu_get(s, "declares_n");
    // The last name declared must hold this call's argument. With n = 0 there is none, hence the
    // guard on the index.
    if (n > 0 && zu_get(s, names[n - 1]) != list->items[0]) held = false;
    return fresh && held ? s->true_value : s->false_value;
}

TEST(Calls, AReusedFrameStartsEmptyWhateverTheLastCallDeclared) {
    zu_state_t *s = state();
    zu_value_t *f = zu_make_function(s, "declares_n", 1, declares_n, nullptr);
    _zu_set(s, 0, 0, "declares_n", f);
    // Small counts follow large ones, such as 1 after 5 and 0 after 3, so a name left in a reused
    // frame would be noticed.
    for (int n : {0, 1, 2, 5, 1, 3, 0, 4, 1, 1}) {
        zu_list_t *list = zu_list_make_n(1);
        list->items[0] = num(n);
        EXPECT_EQ(zu_call(s, f, list), s->true_value) << n;
    }
}

TEST(Calls, OtherValuesAreCalledThroughDunderCall) {
    zu_state_t *s = state();
    EXPECT_STREQ(thrown([&] { zu_call(s, num(3), nullptr); }), "cannot call number");
    zu_value_t *obj = object_with("__call", call_method);
    EXPECT_EQ(zu_call(s, obj, args({num(1), num(2)}))->number, 2);
    // With a null argument list `__call` still gets an empty list as its second argument, so it
    // can read the count.
    EXPECT_EQ(zu_call(s, obj, nullptr)->number, 0);
}

TEST(Calls, CallMetaDeclinedFlag) {
    zu_state_t *s = state();
    int declined = 0;
    // Null is returned both for an absent method and for one that declined; the flag tells them
    // apart and stays 0 when nothing was called.
    EXPECT_EQ(zu_call_meta(s, &declined, num(1), "__nothing_here", 0), nullptr);
    EXPECT_EQ(declined, 0);
    zu_value_t *decliner = object_with("__m", throws_nil);
    // The nil is caught inside zu_call_meta, which therefore has to remove its own trap and the
    // method's scope before it returns.
    uint64_t scopes = s->scopes->count, traps = s->traps->count;
    EXPECT_EQ(zu_call_meta(s, &declined, decliner, "__m", 1, decliner), nullptr);
    EXPECT_EQ(declined, 1);
    EXPECT_EQ(s->scopes->count, scopes);
    EXPECT_EQ(s->traps->count, traps);
    zu_value_t *thrower = object_with("__m", throws_text);
    // A separate flag is needed, since declined is already 1 and could not show that it was left
    // alone.
    int flag = 0;
    EXPECT_STREQ(thrown([&] { zu_call_meta(s, &flag, thrower, "__m", 1, thrower); }), "own error");
    EXPECT_EQ(flag, 0);
    // Without a flag even nil passes through.
    EXPECT_STREQ(thrown([&] { zu_call_meta(s, nullptr, decliner, "__m", 1, decliner); }), "nil");
}

}  // namespace
