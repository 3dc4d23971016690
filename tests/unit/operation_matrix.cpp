// Every operation applied to every pair of a varied set of values: each
// call either returns a value or throws a message, and afterwards no
// container is left locked and the stacks are back at their depths.
#include "operations_support.h"
#include "samples.h"

#include <math.h>

namespace {

using namespace zu_test;

zu_value_t *at(zu_list_t *values, uint64_t i) { return sample_at(values, i); }

// Values without a lock pass at once. A trylock that answers 1 has taken the lock, so it must be
// given back or the next check of the same value would fail. A failed ASSERT_EQ leaves only this
// helper, and the calling test goes on.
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
    // Depths are taken before the first operation: a throw leaves by longjmp and skips the returns
    // it crosses, so an entry left on either stack would show as a higher count below.
    uint64_t scopes = s->scopes->count, calls = s->call_stack->count;
    for (uint64_t i = 0; i < values->count; i++) {
        zu_value_t *a = at(values, i);
        // The result of thrown is dropped, since a value and a message are equally good here; one
        // wrapper per call keeps a throw from skipping the operations after it.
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
        // Checked after the whole row of pairs, so a failure narrows the leak to one left operand.
        ASSERT_EQ(s->scopes->count, scopes);
        ASSERT_EQ(s->call_stack->count, calls);
        ASSERT_EQ(s->traps->count, 0u);
        // Either operand may have been locked, so the whole set is tried, not just a.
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
            // A new list for each j keeps a store made with one b from reaching the next pair.
            if (a->type == ZU_LIST) target = zu_make_list(s, zu_list_copy(a->list));
            thrown([&] { zu_index_set(s, 0, target, b, b); });
            thrown([&] { zu_index_set(s, 1, target, num(0), b); });
            // For a list the stores went to the copy, so its lock is tried and not a's.
            expect_unlocked(target);
        }
    }
}

}  // namespace
