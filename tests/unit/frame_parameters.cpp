// The parameters of a call frame: while one thread runs they go straight
// into the frame's slots and pooled cells; once threads may run, through
// the ordinary declaration. Both ways must leave the same table (each name
// in the same slot), the same values for the body and its callees, the
// same messages, and nothing behind once the call returned.
#include "fixture.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

using zu_test::num;
using zu_test::state;
using zu_test::thrown;

// The names a case declares, in order, and how (by site or by text).
const char *g_names[6];
int g_count = 0;
bool g_by_site = true;
// What the body saw; plain storage, since a throw leaves the body's frame.
char g_seen[1024];

const char *const kPool[] = {"pa", "pb", "pc", "pd", "pe", "pf", "pg", "ph", "it", "arguments"};
zu_site_t g_sites[sizeof kPool / sizeof kPool[0]];

zu_site_t *site_of(const char *name) {
    for (size_t i = 0; i < sizeof kPool / sizeof kPool[0]; i++)
        if (kPool[i] == name) return &g_sites[i];
    return nullptr;
}

void note(const char *text) { strncat(g_seen, text, sizeof g_seen - strlen(g_seen) - 1); }

// Each name's value as the callee finds it, or "-" when it sees none.
zu_value_t *callee(zu_state_t *s, uint64_t, zu_list_t *) {
    for (int i = 0; i < g_count; i++) {
        zu_value_t *v = zu_find(s, g_names[i]);
        note(v == nullptr ? " -" : " ");
        if (v != nullptr) note(zu_test::repr(v));
    }
    return s->nil_value;
}

// Declares the case's names (the i-th holding i, bound by site), then
// notes the frame's table slot by slot, each binding's value, the names'
// values as the body and a callee read them, and `arguments`.
zu_value_t *declares(zu_state_t *s, uint64_t, zu_list_t *) {
    zu_scope_t *scope = static_cast<zu_scope_t *>(zu_list_index(s->scopes, -1));
    zu_binding_t bindings[6];
    for (int i = 0; i < g_count; i++) {
        if (g_by_site) {
            zu_decl_site(s, site_of(g_names[i]), num(i), 0, &bindings[i]);
        } else {
            zu_decl(s, g_names[i], num(i));
        }
    }
    zu_table_t *table = scope->symbols;
    char line[64];
    snprintf(line, sizeof line, "count %llu cap %llu:", static_cast<unsigned long long>(table->count),
             static_cast<unsigned long long>(table->capacity));
    note(line);
    for (uint64_t i = 0; i < table->capacity && table->capacity < 32; i++) {
        zu_table_entry_t *e = &table->entries[i];
        note(" ");
        note(e->name == nullptr ? "." : e->deleted ? "x" : e->name);
    }
    note(" | bound");
    for (int i = 0; g_by_site && i < g_count; i++) {
        note(" ");
        note(ZU_BOUND(bindings[i]) ? zu_test::repr(ZU_CELL_LOAD(bindings[i].cell)) : "stale");
    }
    note(" | read");
    for (int i = 0; i < g_count; i++) {
        note(" ");
        note(zu_test::repr(zu_get(s, g_names[i])));
    }
    note(" | callee");
    zu_call(s, zu_get(s, "fp_callee"), nullptr);
    note(" | arguments ");
    note(zu_test::repr(zu_get(s, "arguments")));
    return s->nil_value;
}

// Runs every case and returns what each one showed: the body's notes, the
// message of a throw, and what the top level sees of the names afterwards.
std::vector<std::string> run_cases(zu_state_t *s, zu_value_t *f, const std::vector<std::vector<const char *>> &cases) {
    std::vector<std::string> shown;
    for (bool by_site : {true, false}) {
        for (const auto &names : cases) {
            g_by_site = by_site;
            g_count = static_cast<int>(names.size());
            for (int i = 0; i < g_count; i++) g_names[i] = names[static_cast<size_t>(i)];
            g_seen[0] = '\0';
            const char *message = thrown([&] { zu_call(s, f, zu_test::args({num(7), num(8)})); });
            std::string seen = g_seen;
            if (message != nullptr) seen += std::string(" | threw ") + message;
            seen += " | after";
            for (int i = 0; i < g_count; i++) {
                zu_value_t *v = zu_find(s, g_names[i]);
                seen += v == nullptr ? " -" : std::string(" ") + zu_test::repr(v);
            }
            shown.push_back(seen);
        }
    }
    return shown;
}

zu_value_t *returns_nil(zu_state_t *s, uint64_t, zu_list_t *) { return s->nil_value; }

TEST(FrameParameters, TheDirectWayLeavesWhatTheOrdinaryDeclarationLeaves) {
    zu_state_t *s = state();
    for (size_t i = 0; i < sizeof kPool / sizeof kPool[0]; i++) g_sites[i] = {kPool[i], nullptr};
    _zu_set(s, 0, 0, "pc", zu_test::str("global pc"));
    _zu_set(s, 0, 0, "fp_callee", zu_make_function(s, "callee", 0, callee, nullptr));
    zu_value_t *f = zu_make_function(s, "declares", 0, declares, nullptr);
    // Two to five names after the call names, in many orders (the slots
    // they collide in depend on the seed of this run), a name declared
    // twice, and the call names themselves in later places.
    std::vector<std::vector<const char *>> cases;
    uint32_t pick = 12345;
    for (int n = 1; n <= 5; n++) {
        for (int round = 0; round < 24; round++) {
            std::vector<const char *> names;
            for (int i = 0; i < n; i++) {
                pick = pick * 1103515245u + 12345u;
                names.push_back(kPool[(pick >> 16) % 8]);
            }
            cases.push_back(names);
        }
    }
    cases.push_back({"pa", "pb", "pa"});
    cases.push_back({"pa", "pb", "it"});
    cases.push_back({"pa", "arguments", "pb"});
    cases.push_back({"pa", "pb", "pc", "arguments"});
    std::vector<std::string> direct = run_cases(s, f, cases);
    // A thread started and joined ends the single-thread mode for good:
    // every declaration after it takes the ordinary way.
    zu_thread_join(s, zu_thread_create(s, zu_make_function(s, "nothing", 0, returns_nil, nullptr), nullptr));
    std::vector<std::string> ordinary = run_cases(s, f, cases);
    ASSERT_EQ(direct.size(), ordinary.size());
    for (size_t i = 0; i < direct.size(); i++) EXPECT_EQ(direct[i], ordinary[i]) << "case " << i;
    EXPECT_NE(direct[cases.size() - 3].find("threw redeclaration of constant symbol: 'it'"), std::string::npos)
        << direct[cases.size() - 3];
}

}  // namespace
