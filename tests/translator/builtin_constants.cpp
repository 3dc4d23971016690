// The translator's list of built-in constants is exactly the set of
// constants a fresh state holds in its global scope, so a top-level
// declaration is refused exactly when it would fail at run time.
#include "builtin_constants.h"

#include <dovi.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::set<std::string> constants_of_a_fresh_state() {
    zu_state_t *state;
    zu_state_init(&state);
    auto *global = static_cast<zu_scope_t *>(state->scopes->items[0]);
    std::set<std::string> names;
    zu_table_t *symbols = global->symbols;
    for (uint64_t i = 0; i < symbols->capacity; ++i) {
        const zu_table_entry_t &e = symbols->entries[i];
        if (e.name == nullptr || e.deleted) continue;
        if (static_cast<zu_symbol_t *>(e.value)->is_const) names.insert(e.name);
    }
    return names;
}

TEST(BuiltinConstants, AreTheConstantsOfTheGlobalScope) {
    size_t count = 0;
    const char *const *list = zt::builtin_constant_names(count);
    std::set<std::string> listed(list, list + count);
    EXPECT_EQ(listed, constants_of_a_fresh_state());
    for (size_t i = 0; i < count; ++i) EXPECT_TRUE(zt::is_builtin_constant(list[i])) << list[i];
    for (const char *other : {"", "lens", "Len", "map", "zzz", "AAA"}) EXPECT_FALSE(zt::is_builtin_constant(other)) << other;
}

}  // namespace
