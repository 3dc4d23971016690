// The string-keyed hash table: entries, deleted slots and the sizing rule.
#include "fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t occupied(zu_table_t *t) {
    uint64_t n = 0;
    for (uint64_t i = 0; i < t->capacity; i++) n += t->entries[i].name != nullptr;
    return n;
}

uint64_t live(zu_table_t *t) {
    uint64_t n = 0;
    for (uint64_t i = 0; i < t->capacity; i++) n += t->entries[i].name != nullptr && !t->entries[i].deleted;
    return n;
}

// Keys stay alive for the test: the table stores the pointers it is given.
std::vector<std::string> make_names(int n, const char *prefix) {
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back(prefix + std::to_string(i));
    return names;
}

TEST(Table, StoreGetDeleteAndRevive) {
    zu_test::state();
    zu_table_t *t = zu_table_make();
    EXPECT_EQ(t->capacity, 32u);
    int one = 1, two = 2;
    EXPECT_EQ(zu_table_get(t, "k"), nullptr);
    zu_table_set(t, "k", &one);
    EXPECT_EQ(zu_table_get(t, "k"), &one);
    EXPECT_TRUE(zu_table_has(t, "k"));
    EXPECT_EQ(zu_table_delete(t, "k"), 1);
    EXPECT_EQ(zu_table_delete(t, "k"), 0);
    EXPECT_EQ(zu_table_get(t, "k"), nullptr);
    EXPECT_EQ(t->count, 0u);
    zu_table_set(t, "k", &two);
    EXPECT_EQ(zu_table_get(t, "k"), &two);
    EXPECT_EQ(t->count, 1u);
}

TEST(Table, ReplacingKeepsTheFirstNamePointer) {
    zu_test::state();
    zu_table_t *t = zu_table_make();
    char first[] = "name", second[] = "name";
    int a = 1, b = 2;
    zu_table_set(t, first, &a);
    zu_table_set(t, second, &b);
    EXPECT_EQ(t->count, 1u);
    EXPECT_EQ(zu_table_get(t, "name"), &b);
    zu_list_t *keys = zu_table_keys(t);
    ASSERT_EQ(keys->count, 1u);
    EXPECT_EQ(keys->items[0], first);
}

// The most slots of an array of [capacity] that may be occupied after a
// store: three quarters, seven eighths from 4096 slots on.
bool within_fill_limit(uint64_t occupied, uint64_t capacity) {
    return capacity < 4096 ? occupied * 4 <= capacity * 3 : occupied * 8 <= capacity * 7;
}

// After every store the slots occupied keep to the fill limit of the
// array's size, and a store that grew the array left it at most half full
// (so it grew by at least 1.5 times); capacity stays a multiple of 32;
// every entry stays reachable.
TEST(Table, GrowthKeepsTheFillLimit) {
    zu_test::state();
    zu_table_t *t = zu_table_make();
    auto names = make_names(20000, "n");
    int marker = 0;
    for (auto &name : names) {
        uint64_t before = t->capacity;
        zu_table_set(t, name.c_str(), &marker);
        ASSERT_TRUE(within_fill_limit(occupied(t), t->capacity)) << t->count << " in " << t->capacity;
        ASSERT_EQ(t->capacity % 32, 0u);
        if (t->capacity != before) {
            ASSERT_LE(t->count * 2, t->capacity);
            ASSERT_GE(t->capacity * 2, before * 3);
        }
    }
    EXPECT_GE(t->capacity, 4096u);
    EXPECT_EQ(t->count, names.size());
    EXPECT_EQ(live(t), names.size());
    for (auto &name : names) ASSERT_TRUE(zu_table_has(t, name.c_str())) << name;
}

// Deleted slots count as occupied and are dropped by the next rebuild;
// deleting down to an eighth shrinks, never below 32 slots.
TEST(Table, DeletionShrinksAndDropsDeletedSlots) {
    zu_test::state();
    zu_table_t *t = zu_table_make();
    auto names = make_names(4000, "d");
    int marker = 0;
    for (auto &name : names) zu_table_set(t, name.c_str(), &marker);
    uint64_t grown = t->capacity;
    for (size_t i = 0; i + 10 < names.size(); i++) {
        zu_table_delete(t, names[i].c_str());
        ASSERT_GE(t->capacity, 32u);
        ASSERT_EQ(t->capacity % 32, 0u);
    }
    EXPECT_LT(t->capacity, grown);
    EXPECT_EQ(t->count, 10u);
    for (size_t i = names.size() - 10; i < names.size(); i++) EXPECT_TRUE(zu_table_has(t, names[i].c_str()));
    for (size_t i = names.size() - 10; i < names.size(); i++) zu_table_delete(t, names[i].c_str());
    EXPECT_EQ(t->capacity, 32u);
    EXPECT_EQ(t->count, 0u);
    EXPECT_EQ(zu_table_get(t, "d1"), nullptr);
}

// Churn (store one, delete one) leaves deleted slots behind; the sizing
// rule must rebuild rather than let probes walk the whole array.
TEST(Table, ChurnNeverFillsTheArrayWithDeletedSlots) {
    zu_test::state();
    zu_table_t *t = zu_table_make();
    auto names = make_names(20000, "c");
    int marker = 0;
    for (size_t i = 0; i < names.size(); i++) {
        zu_table_set(t, names[i].c_str(), &marker);
        if (i >= 8) zu_table_delete(t, names[i - 8].c_str());
        ASSERT_TRUE(within_fill_limit(occupied(t), t->capacity));
    }
    EXPECT_EQ(t->count, 8u);
}

// The slot a name alone in a fresh 32-slot table lands in: its home.
uint64_t home_slot(const char *name) {
    zu_table_t *probe = zu_table_make();
    int v = 0;
    zu_table_set(probe, name, &v);
    for (uint64_t s = 0; s < probe->capacity; s++)
        if (probe->entries[s].name == name) return s;
    return UINT64_MAX;
}

// Two names sharing a home slot: deleting the first and storing the second
// again must not make a second live entry for it.
TEST(Table, CollidingNamesAfterDeletion) {
    zu_test::state();
    auto names = make_names(200, "h");
    std::string a, b;
    std::vector<uint64_t> homes;
    for (auto &n : names) homes.push_back(home_slot(n.c_str()));
    for (size_t i = 0; i < names.size() && b.empty(); i++)
        for (size_t j = i + 1; j < names.size(); j++)
            if (homes[i] == homes[j]) {
                a = names[i];
                b = names[j];
                break;
            }
    ASSERT_FALSE(b.empty());
    zu_table_t *t = zu_table_make();
    int one = 1, two = 2, three = 3;
    zu_table_set(t, a.c_str(), &one);
    zu_table_set(t, b.c_str(), &two);
    zu_table_delete(t, a.c_str());
    zu_table_set(t, b.c_str(), &three);
    EXPECT_EQ(t->count, 1u);
    EXPECT_EQ(live(t), 1u);
    EXPECT_EQ(zu_table_get(t, b.c_str()), &three);
    zu_table_delete(t, b.c_str());
    EXPECT_FALSE(zu_table_has(t, b.c_str()));
}

// Lookups by equal text under another pointer, across growth, deletion,
// reuse of deleted slots and shrinking: every live name is found, every
// other one is not (probes skip slots by a stored part of the hash).
TEST(Table, EqualTextFoundThroughGrowthAndChurn) {
    zu_test::state();
    auto stored = make_names(3000, "k");
    auto asked = make_names(3000, "k");
    zu_table_t *t = zu_table_make();
    std::vector<int> values(stored.size());
    for (size_t i = 0; i < stored.size(); i++) zu_table_set(t, stored[i].c_str(), &values[i]);
    for (size_t i = 0; i < stored.size(); i += 2) zu_table_delete(t, asked[i].c_str());
    for (size_t i = 0; i < stored.size(); i += 4) zu_table_set(t, asked[i].c_str(), &values[i]);
    auto missing = make_names(3000, "j");
    for (size_t i = 0; i < stored.size(); i++) {
        bool present = i % 2 == 1 || i % 4 == 0;
        EXPECT_EQ(zu_table_get(t, asked[i].c_str()), present ? &values[i] : nullptr) << asked[i];
        EXPECT_FALSE(zu_table_has(t, missing[i].c_str()));
    }
    for (size_t i = 0; i < stored.size(); i++) zu_table_delete(t, asked[i].c_str());
    EXPECT_EQ(t->count, 0u);
    zu_table_set(t, asked[7].c_str(), &values[7]);
    EXPECT_EQ(zu_table_get(t, stored[7].c_str()), &values[7]);
    EXPECT_EQ(live(t), 1u);
}

TEST(Table, KeysAndCopyTakeOnlyLiveEntries) {
    zu_test::state();
    zu_table_t *t = zu_table_make();
    EXPECT_EQ(zu_table_keys(t)->count, 0u);
    int v = 0;
    zu_table_set(t, "a", &v);
    zu_table_set(t, "b", &v);
    zu_table_set(t, "c", &v);
    zu_table_delete(t, "b");
    zu_table_t *copy = zu_table_copy(t);
    EXPECT_EQ(copy->count, 2u);
    EXPECT_TRUE(zu_table_has(copy, "a"));
    EXPECT_FALSE(zu_table_has(copy, "b"));
    zu_list_t *keys = zu_table_keys(t);
    EXPECT_EQ(keys->count, 2u);
}

}  // namespace

namespace {

uint32_t rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t fmix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    return h ^ (h >> 16);
}

// The names' hash, written out here from the published 128-bit x86
// algorithm (h1 low, h2 high), so that the layout below does not take the
// table's own hashing for granted.
uint64_t reference_hash(const char *text, uint32_t seed) {
    const auto *data = reinterpret_cast<const unsigned char *>(text);
    const uint32_t len = static_cast<uint32_t>(strlen(text));
    const uint32_t c[4] = {0x239b961b, 0xab0e9789, 0x38b34ae5, 0xa1e38b93};
    const int kr[4] = {15, 16, 17, 18}, hr[4] = {19, 17, 15, 13};
    const uint32_t add[4] = {0x561ccd1b, 0x0bcaa747, 0x96cd1c35, 0x32ac3b17};
    uint32_t h[4] = {seed, seed, seed, seed};
    auto mix_k = [&](int lane, uint32_t k) {
        k *= c[lane];
        k = rotl(k, kr[lane]);
        k *= c[(lane + 1) % 4];
        h[lane] ^= k;
    };
    uint32_t blocks = len / 16;
    for (uint32_t b = 0; b < blocks; b++) {
        for (int lane = 0; lane < 4; lane++) {
            uint32_t k;
            memcpy(&k, data + b * 16 + lane * 4, 4);
            mix_k(lane, k);
            h[lane] = rotl(h[lane], hr[lane]) + h[(lane + 1) % 4];
            h[lane] = h[lane] * 5 + add[lane];
        }
    }
    const unsigned char *tail = data + blocks * 16;
    uint32_t k[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < (len & 15); i++) k[i / 4] ^= static_cast<uint32_t>(tail[i]) << (8 * (i % 4));
    for (int lane = 3; lane >= 0; lane--)
        if ((len & 15) > static_cast<uint32_t>(lane * 4)) mix_k(lane, k[lane]);
    for (auto &x : h) x ^= len;
    h[0] += h[1] + h[2] + h[3];
    for (int i = 1; i < 4; i++) h[i] += h[0];
    for (auto &x : h) x = fmix(x);
    h[0] += h[1] + h[2] + h[3];
    h[1] += h[0];
    return (static_cast<uint64_t>(h[1]) << 32) | h[0];
}

// The slot layout a table must have, worked out from the names alone: every
// placement, including those of rebuilds, hashes the name afresh. A table
// that keeps hashes for its rebuilds must end up slot for slot the same.
struct LayoutModel {
    std::vector<const char *> names = std::vector<const char *>(32, nullptr);
    std::vector<bool> deleted = std::vector<bool>(32, false);
    uint64_t count = 0, tombstones = 0;

    static uint64_t home_in(const char *name, uint64_t capacity) {
        return reference_hash(name, ZU_HASH_SEED) % capacity;
    }
    uint64_t home(const char *name) const { return home_in(name, names.size()); }
    void rebuild(uint64_t live) {
        uint64_t capacity = std::max<uint64_t>(32, (live * 2 + 31) / 32 * 32);
        std::vector<const char *> fresh(capacity, nullptr);
        for (size_t i = 0; i < names.size(); i++) {
            if (names[i] == nullptr || deleted[i]) continue;
            uint64_t s = home_in(names[i], capacity);
            while (fresh[s] != nullptr) s = (s + 1) % capacity;
            fresh[s] = names[i];
        }
        names = fresh;
        deleted.assign(capacity, false);
        tombstones = 0;
    }
    void set(const char *name) {
        if (!within_fill_limit(count + tombstones + 1, names.size())) rebuild(count + 1);
        int64_t reuse = -1;
        for (uint64_t s = home(name);; s = (s + 1) % names.size()) {
            if (names[s] == nullptr) {
                if (reuse < 0) reuse = static_cast<int64_t>(s);
                break;
            }
            if (deleted[s]) {
                if (reuse < 0) reuse = static_cast<int64_t>(s);
            } else if (strcmp(names[s], name) == 0) {
                return;
            }
        }
        if (deleted[reuse]) tombstones--;
        names[reuse] = name;
        deleted[reuse] = false;
        count++;
    }
    void remove(const char *name) {
        for (uint64_t s = home(name); names[s] != nullptr; s = (s + 1) % names.size()) {
            if (deleted[s] || strcmp(names[s], name) != 0) continue;
            deleted[s] = true;
            count--;
            tombstones++;
            if (names.size() > 32 && count * 8 <= names.size()) rebuild(count);
            return;
        }
    }
};

// Compares the live slots (position and text) of [t] with the model's.
void expect_layout(zu_table_t *t, const LayoutModel &model, size_t step) {
    ASSERT_EQ(t->capacity, model.names.size()) << "step " << step;
    for (uint64_t s = 0; s < t->capacity; s++) {
        const zu_table_entry_t &e = t->entries[s];
        bool is_live = e.name != nullptr && !e.deleted;
        bool model_live = model.names[s] != nullptr && !model.deleted[s];
        ASSERT_EQ(is_live, model_live) << "step " << step << " slot " << s;
        if (is_live) {
            ASSERT_STREQ(e.name, model.names[s]) << "step " << step << " slot " << s;
        }
    }
}

// Growth through many rebuilds, deletions that leave deleted slots between
// them and shrink the array, revived names and names stored again under
// other pointers of equal text: after every step the table's slots match
// the layout of names hashed afresh, so the keys come out in the same
// order, whatever the seed.
TEST(Table, RebuildsPlaceEveryNameAtItsOwnHash) {
    zu_test::state();
    uint32_t seed = ZU_HASH_SEED;
    // Short names and names longer than a 16-byte block of the hash.
    std::vector<std::string> first, second;
    for (int i = 0; i < 1500; i++) {
        first.push_back((i % 2 ? "key" : "a name longer than one block ") + std::to_string(i));
        second.push_back(first.back());
    }
    for (uint32_t next : {seed, 0u, 1u, 0x9e3779b9u, 0xffffffffu}) {
        ZU_HASH_SEED = next;
        zu_table_t *t = zu_table_make();
        LayoutModel model;
        int v = 0;
        size_t step = 0;
        auto set = [&](const std::string &name) {
            if (HasFatalFailure()) return;
            zu_table_set(t, name.c_str(), &v);
            model.set(name.c_str());
            expect_layout(t, model, step++);
        };
        auto remove = [&](const std::string &name) {
            if (HasFatalFailure()) return;
            zu_table_delete(t, name.c_str());
            model.remove(name.c_str());
            expect_layout(t, model, step++);
        };
        for (size_t i = 0; i < first.size(); i++) {
            set(first[i]);
            if (i % 3 == 2) remove(second[i - 1]);
        }
        for (size_t i = 0; i < first.size(); i += 2) set(second[i]);
        for (size_t i = 0; i < first.size(); i++)
            if (i % 5 != 0) remove(first[i]);
        for (size_t i = 0; i < first.size(); i += 7) set(first[i]);
        zu_table_t *copy = zu_table_copy(t);
        EXPECT_EQ(copy->count, t->count);
        for (size_t i = 0; i < first.size(); i++)
            EXPECT_EQ(zu_table_has(copy, second[i].c_str()), zu_table_has(t, first[i].c_str())) << first[i];
        if (HasFatalFailure()) break;
    }
    ZU_HASH_SEED = seed;
}

// Arrays from 4096 slots on fill further before they grow: growing through
// those sizes and deleting back down through every shrink, the slots match
// the model at every change of capacity and at the end, and the keys come
// out in the model's slot order.
TEST(Table, LargeArraysFollowTheSameLayout) {
    zu_test::state();
    std::vector<std::string> names;
    for (int i = 0; i < 12000; i++) names.push_back("entry " + std::to_string(i));
    zu_table_t *t = zu_table_make();
    LayoutModel model;
    int v = 0;
    std::vector<uint64_t> capacities;
    auto follow = [&](size_t step) {
        if (capacities.empty() || capacities.back() != t->capacity) {
            capacities.push_back(t->capacity);
            expect_layout(t, model, step);
        }
    };
    for (size_t i = 0; i < names.size() && !HasFatalFailure(); i++) {
        zu_table_set(t, names[i].c_str(), &v);
        model.set(names[i].c_str());
        follow(i);
    }
    expect_layout(t, model, names.size());
    for (size_t i = 0; i + 5 < names.size() && !HasFatalFailure(); i++) {
        zu_table_delete(t, names[i].c_str());
        model.remove(names[i].c_str());
        follow(names.size() + i);
    }
    expect_layout(t, model, 2 * names.size());
    EXPECT_GT(*std::max_element(capacities.begin(), capacities.end()), 8192u);
    EXPECT_EQ(t->capacity, 32u);
    zu_list_t *keys = zu_table_keys(t);
    std::vector<const char *> expected;
    for (size_t s = 0; s < model.names.size(); s++)
        if (model.names[s] != nullptr && !model.deleted[s]) expected.push_back(model.names[s]);
    ASSERT_EQ(keys->count, expected.size());
    for (size_t i = 0; i < expected.size(); i++) EXPECT_STREQ(static_cast<const char *>(keys->items[i]), expected[i]);
}

}  // namespace
