// Every operation applied to every pair of a varied set of values: each
// call either returns a value or throws a message, and afterwards no
// container is left locked and the stacks are back at their depths.
#include "operations_support.h"

#include <math.h>

namespace {

using namespace zu_test;

// Values of every type, odd shapes included: self-containing containers,
// objects whose methods decline, throw, or answer the wrong type. They are
// kept in a list on the collected heap, where the collector sees them.
zu_list_t *sample_values() {
    zu_state_t *s = state();
    zu_value_t *self_list = list({num(1)});
    zu_list_push(self_list->list, self_list);
    zu_value_t *self_table = table({{"k", num(1)}});
    zu_table_set(self_table->table, "me", self_table);
    zu_value_t *own_meta = zu_make_table(s, nullptr);
    own_meta->metatable = own_meta;
    const char *operators[] = {"__add", "__sub", "__mul", "__div", "__idiv", "__mod", "__pow",
                               "__band", "__bor", "__xor", "__shl", "__shr", "__negate",
                               "__unary_plus", "__bnot", "__equals", "__in", "__lt", "__gt",
                               "__bool", "__len", "__str", "__repr", "__num", "__bytes",
                               "__list", "__tuple", "__table", "__ref", "__iter", "__index",
                               "__index_set", "__del", "__call", "__deref", "__set_ref"};
    zu_native_fn bodies[] = {declines, throws_boom, returns_five, returns_nil};
    zu_list_t *values = args({
        s->nil_value, s->true_value, s->false_value, num(0), num(-0.5), num(7), num(NAN),
        num(INFINITY), num(-INFINITY), num(1e300), num(1e19), str(""), str("a"),
        str("abc"), str("\xff\x01\"\\"), s->empty_bytes, bytes({0, 255, 65}), s->stdin_file,
        list({}), list({num(1), str("x")}), self_list, s->empty_tuple, tuple({num(1)}),
        table({}), table({{"a", num(1)}}), self_table, own_meta,
        zu_make_builtin_function(s, "b", 0, returns_nil), zu_make_function(s, "f", 0, returns_five, nullptr),
        zu_make_data(s, 3, 4),
    });
    zu_decl(s, "matrix_var", num(3));
    zu_list_push(values, zu_make_ref(s, "matrix_var"));
    for (zu_native_fn body : bodies) {
        zu_value_t *meta = zu_make_table(s, nullptr);
        for (const char *name : operators)
            zu_table_set(meta->table, name, zu_make_function(s, name, 0, body, nullptr));
        zu_value_t *o = zu_make_table(s, nullptr);
        o->metatable = meta;
        zu_list_push(values, o);
    }
    return values;
}

zu_value_t *at(zu_list_t *values, uint64_t i) { return static_cast<zu_value_t *>(values->items[i]); }

void expect_unlocked(zu_value_t *v) {
    if (v->lock == nullptr) return;
    ASSERT_EQ(zu_mutex_trylock(v->lock), 1) << "left locked: " << (int)v->type;
    zu_mutex_unlock(v->lock);
}

using binary = zu_value_t *(*)(zu_state_t *, zu_value_t *, zu_value_t *);
using unary = zu_value_t *(*)(zu_state_t *, zu_value_t *);

TEST(OperationMatrix, EveryOperationOnEveryPairEndsCleanly) {
    zu_state_t *s = state();
    zu_list_t *values = sample_values();
    binary binaries[] = {zu_add, zu_sub, zu_mul, zu_div, zu_idiv, zu_mod,  zu_pow,
                         zu_band, zu_bor, zu_xor, zu_shl, zu_shr,  zu_index, zu_del};
    unary unaries[] = {zu_negate, zu_unary_plus, zu_bnot, zu_iter, zu_deref};
    uint64_t scopes = s->scopes->count, calls = s->call_stack->count;
    for (uint64_t i = 0; i < values->count; i++) {
        zu_value_t *a = at(values, i);
        for (unary op : unaries) thrown([&] { op(s, a); });
        for (uint32_t target = 0; target <= ZU_REFERENCE; target++) thrown([&] { zu_cast(s, target, a); });
        thrown([&] { _zu_truthy(s, a); });
        thrown([&] { _zu_length(s, a); });
        thrown([&] { _zu_repr(s, zu_list_make(), a, 0); });
        thrown([&] { _zu_repr(s, zu_list_make(), a, 1); });
        thrown([&] { _zu_type(s, a); });
        thrown([&] { zu_is_iter(s, a); });
        thrown([&] { zu_call(s, a, nullptr); });
        for (uint64_t j = 0; j < values->count; j++) {
            zu_value_t *b = at(values, j);
            for (binary op : binaries) thrown([&] { op(s, a, b); });
            thrown([&] { _zu_equals(s, a, b); });
            thrown([&] { _zu_in(s, a, b); });
            thrown([&] { _zu_lt(s, a, b); });
            thrown([&] { _zu_gt(s, a, b); });
            thrown([&] { zu_set_ref(s, 0, a, b); });
        }
        ASSERT_EQ(s->scopes->count, scopes);
        ASSERT_EQ(s->call_stack->count, calls);
        ASSERT_EQ(s->traps->count, 0u);
        for (uint64_t j = 0; j < values->count; j++) expect_unlocked(at(values, j));
    }
}

// Assignments into copies, so that every pair starts from the same values.
TEST(OperationMatrix, AssignmentsOnEveryPairEndCleanly) {
    zu_state_t *s = state();
    zu_list_t *values = sample_values();
    for (uint64_t i = 0; i < values->count; i++) {
        zu_value_t *a = at(values, i);
        for (uint64_t j = 0; j < values->count; j++) {
            zu_value_t *b = at(values, j);
            zu_value_t *target = a;
            if (a->type == ZU_LIST) target = zu_make_list(s, zu_list_copy(a->list));
            thrown([&] { zu_index_set(s, 0, target, b, b); });
            thrown([&] { zu_index_set(s, 1, target, num(0), b); });
            expect_unlocked(target);
        }
    }
}

}  // namespace
