// The arithmetic entries of translated expressions (_zu_*_slot) against the
// plain operators: the same results, identities, messages and method calls,
// whether the operands are heap numbers or slots, and no slot ever reaching
// a method, a message or a stored value.
#include "operations_support.h"

#include <math.h>
#include <string.h>

#include <string>

using namespace zu_test;

namespace {

using binary_fn = zu_value_t *(*)(zu_state_t *, zu_value_t *, zu_value_t *);
using slot_fn = zu_value_t *(*)(zu_state_t *, zu_value_t *, zu_value_t *, zu_value_t *);

struct entry {
    const char *symbol;
    slot_fn slotted;
    binary_fn plain;
};

const entry kEntries[] = {
    {"+", _zu_add_slot, zu_add},   {"-", _zu_sub_slot, zu_sub},   {"*", _zu_mul_slot, zu_mul},
    {"/", _zu_div_slot, zu_div},   {"//", _zu_idiv_slot, zu_idiv}, {"%", _zu_mod_slot, zu_mod},
    {"**", _zu_pow_slot, zu_pow},
};

// What an operation gave: its value, or the message it threw.
struct outcome {
    zu_value_t *value = nullptr;
    std::string message;
};

template <typename Body> outcome run(Body body) {
    outcome o;
    const char *message = thrown([&] { o.value = body(); });
    if (message != nullptr) o.message = message;
    return o;
}

bool same_bits(double x, double y) { return memcmp(&x, &y, sizeof x) == 0; }

bool is_shared(zu_value_t *v) {
    return v->type == ZU_NUMBER && zu_make_number(state(), v->number) == v;
}

// A number the host made itself, so that its double may be any (-0 too).
zu_value_t *raw_number(double x) {
    zu_value_t *v = zu_make_value(ZU_NUMBER);
    v->number = x;
    return v;
}

// [value] as a slot operand (a number record of the caller's), when it is
// a number the constructor would allocate; any other value as it is.
zu_value_t *as_slot(zu_value_t *value, zu_value_t *record) {
    if (value->type != ZU_NUMBER || is_shared(value) || value->number == 0) return value;
    zu_value_t *r = _zu_add_slot(state(), record, value, state()->zero_value);
    EXPECT_EQ(r, record);
    return r;
}

// [got] (from a slot entry given [slot]) agrees with [want] (the plain
// operator on heap operands): the same message; the same shared value or
// operand; a number with the same bits, which lies in [slot] or on the heap.
void expect_agree(const outcome &want, const outcome &got, zu_value_t *slot, const std::string &label) {
    ASSERT_EQ(got.message, want.message) << label;
    if (!want.message.empty()) return;
    if (want.value->type != ZU_NUMBER || is_shared(want.value)) {
        if (want.value->type == ZU_NUMBER) {
            EXPECT_EQ(got.value, want.value) << label;
        } else {
            EXPECT_STREQ(repr(got.value), repr(want.value)) << label;
        }
        return;
    }
    ASSERT_EQ(got.value->type, static_cast<uint32_t>(ZU_NUMBER)) << label;
    EXPECT_TRUE(same_bits(got.value->number, want.value->number)) << label;
    if (got.value != slot) {
        EXPECT_EQ(got.value->lock, nullptr) << label << ": a slot escaped";
    }
}

zu_value_t *operands() {
    zu_state_t *s = state();
    return list({num(3),          num(-7),       num(0.5),        raw_number(-0.0), num(0),
                 num(NAN),        num(INFINITY), num(-INFINITY),  num(1e300),       num(0x1p53),
                 num(0x1p53 + 2), num(-0x1p63),  num(9.5e18),     num(-9),          num(-8),
                 num(255),        num(256),      num(1000003),    num(-2.5),        str("a"),
                 str("ab"),       list({num(1)}), tuple({num(1)}), table({}),       s->nil_value});
}

TEST(SlotArithmetic, AgreesWithThePlainOperators) {
    zu_state_t *s = state();
    zu_list_t *values = operands()->list;
    for (const entry &e : kEntries) {
        for (uint64_t i = 0; i < values->count; i++) {
            for (uint64_t j = 0; j < values->count; j++) {
                auto *a = static_cast<zu_value_t *>(values->items[i]);
                auto *b = static_cast<zu_value_t *>(values->items[j]);
                std::string label = std::string(repr(a)) + " " + e.symbol + " " + repr(b);
                outcome want = run([&] { return e.plain(s, a, b); });
                zu_value_t out;
                expect_agree(want, run([&] { return e.slotted(s, &out, a, b); }), &out, label);
                expect_agree(want, run([&] { return e.slotted(s, nullptr, a, b); }), nullptr, label);
                zu_value_t ra, rb;
                zu_value_t *sa = as_slot(a, &ra);
                zu_value_t *sb = as_slot(b, &rb);
                expect_agree(want, run([&] { return e.slotted(s, &out, sa, sb); }), &out, label + " (slots)");
                outcome unslotted = run([&] { return e.slotted(s, nullptr, sa, sb); });
                expect_agree(want, unslotted, nullptr, label + " (slots)");
                // A rule that answers an operand itself answers its heap copy.
                if (unslotted.value != nullptr) {
                    EXPECT_TRUE(sa == a || unslotted.value != sa) << label;
                    EXPECT_TRUE(sb == b || unslotted.value != sb) << label;
                }
            }
        }
    }
}

TEST(SlotArithmetic, NegateAndComparisonsAgree) {
    zu_state_t *s = state();
    zu_list_t *values = operands()->list;
    for (uint64_t i = 0; i < values->count; i++) {
        auto *a = static_cast<zu_value_t *>(values->items[i]);
        zu_value_t ra, out;
        zu_value_t *sa = as_slot(a, &ra);
        outcome want = run([&] { return zu_negate(s, a); });
        expect_agree(want, run([&] { return _zu_negate_slot(s, &out, sa); }), &out, std::string("-") + repr(a));
        for (uint64_t j = 0; j < values->count; j++) {
            auto *b = static_cast<zu_value_t *>(values->items[j]);
            zu_value_t rb;
            zu_value_t *sb = as_slot(b, &rb);
            std::string label = std::string(repr(a)) + " ? " + repr(b);
            struct {
                int (*plain)(zu_state_t *, zu_value_t *, zu_value_t *);
                int (*slotted)(zu_state_t *, zu_value_t *, zu_value_t *);
            } comparisons[] = {{_zu_lt, _zu_lt_slot}, {_zu_gt, _zu_gt_slot}, {_zu_equals, _zu_equals_slot}};
            for (const auto &c : comparisons) {
                int want = -1, got = -1;
                std::string m1 = run([&] { want = c.plain(s, a, b); return s->nil_value; }).message;
                std::string m2 = run([&] { got = c.slotted(s, sa, sb); return s->nil_value; }).message;
                EXPECT_EQ(m1, m2) << label;
                EXPECT_EQ(want, got) << label;
            }
        }
    }
}

// Remainders of integral operands (taken without fmod) against fmod itself;
// a zero remainder is the shared zero whatever its sign.
TEST(SlotArithmetic, IntegralRemaindersMatchFmod) {
    zu_state_t *s = state();
    const double values[] = {0, 1, -1, 2, -3, 7, -7, 10, 1000003, -1000003, 2147483648.0,
                             0x1p52 + 1, 0x1p53 - 1, -(0x1p53 - 1), 0x1p53, 0x1p53 + 2, 0x1p62,
                             -0x1p63, 1e300, 4.5, -0.0};
    for (double x : values) {
        for (double y : values) {
            if (y == 0) continue;
            zu_value_t *got = zu_mod(s, raw_number(x), raw_number(y));
            zu_value_t out;
            zu_value_t *slotted = _zu_mod_slot(s, &out, raw_number(x), raw_number(y));
            double want = fmod(x, y);
            std::string label = std::to_string(x) + " % " + std::to_string(y);
            if (want == 0) {
                EXPECT_EQ(got, s->zero_value) << label;
                EXPECT_EQ(slotted, s->zero_value) << label;
            } else {
                EXPECT_TRUE(same_bits(got->number, want)) << label << " gave " << got->number;
                EXPECT_TRUE(same_bits(slotted->number, want)) << label;
            }
        }
    }
}

// The value an __add method was given, kept where the collector sees it.
zu_value_t *g_received = nullptr;

zu_value_t *keeps_argument(zu_state_t *s, uint64_t, zu_list_t *args) {
    g_received = arg(args, 1);
    return s->true_value;
}

zu_value_t *keeps_self(zu_state_t *s, uint64_t, zu_list_t *args) {
    g_received = arg(args, 0);
    return s->true_value;
}

// A heap number that a method received holds the slot's double and stays
// valid after the slot is written again.
void expect_received(double x) {
    ASSERT_NE(g_received, nullptr);
    EXPECT_EQ(g_received->type, static_cast<uint32_t>(ZU_NUMBER));
    EXPECT_EQ(g_received->lock, nullptr);
    EXPECT_EQ(g_received->number, x);
}

TEST(SlotArithmetic, MethodsReceiveHeapNumbers) {
    zu_state_t *s = state();
    zu_value_t *obj = object({{"__add", keeps_argument}, {"__mul", keeps_argument}, {"__sub", keeps_argument}});
    zu_value_t record;
    struct {
        const char *label;
        slot_fn op;
        bool slot_left;
    } cases[] = {
        {"obj + slot", _zu_add_slot, false}, {"slot + obj", _zu_add_slot, true},
        {"slot * obj", _zu_mul_slot, true},  {"obj - slot", _zu_sub_slot, false},
    };
    for (const auto &c : cases) {
        g_received = nullptr;
        zu_value_t *slot = _zu_mul_slot(s, &record, num(1000.5), num(2));
        zu_value_t out;
        zu_value_t *r = c.slot_left ? c.op(s, &out, slot, obj) : c.op(s, &out, obj, slot);
        EXPECT_EQ(r, s->true_value) << c.label;
        _zu_add_slot(s, &record, num(0.25), num(1000));
        expect_received(2001);
    }
    // Equality asks the method of either operand, with the heap number.
    zu_value_t *equal = object({{"__equals", keeps_argument}});
    for (bool slot_left : {true, false}) {
        g_received = nullptr;
        zu_value_t *slot = _zu_mul_slot(s, &record, num(1000.5), num(2));
        EXPECT_EQ(slot_left ? _zu_equals_slot(s, slot, equal) : _zu_equals_slot(s, equal, slot), 1);
        _zu_add_slot(s, &record, num(0.25), num(1000));
        expect_received(2001);
    }
    // Not asked: 1 - obj fails with the plain message.
    zu_value_t *slot = _zu_mul_slot(s, &record, num(1000.5), num(2));
    EXPECT_STREQ(thrown([&] { _zu_sub_slot(s, nullptr, slot, obj); }),
                 "unsupported operand types for -: number and object");
    EXPECT_STREQ(thrown([&] { _zu_mod_slot(s, nullptr, str("x"), slot); }),
                 "unsupported operand types for %: string and number");
}

// A pseudomethod stored for numbers after a slot was filled: the operator
// that reads the slot asks the method, with heap numbers.
TEST(SlotArithmetic, NumberPseudomethodsAreAskedWithHeapNumbers) {
    zu_state_t *s = state();
    zu_value_t record;
    zu_value_t *slot = _zu_div_slot(s, &record, num(1), num(8));
    ASSERT_EQ(slot, &record);
    {
        pseudomethod_guard guard("number.__add", keeps_self);
        g_received = nullptr;
        zu_value_t out;
        EXPECT_EQ(_zu_add_slot(s, &out, slot, num(1)), s->true_value);
        _zu_div_slot(s, &record, num(1), num(16));
        expect_received(0.125);
    }
    {
        pseudomethod_guard guard("number.__lt", keeps_self);
        g_received = nullptr;
        slot = _zu_div_slot(s, &record, num(1), num(8));
        EXPECT_EQ(_zu_lt_slot(s, slot, num(1)), 1);
        _zu_div_slot(s, &record, num(1), num(16));
        expect_received(0.125);
    }
}

}  // namespace
