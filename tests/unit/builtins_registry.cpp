// The registration of the native built-ins and pseudomethods, and calls of
// entry points straight from a host.
#include "fixture.h"

#include <string.h>

using namespace zu_test;

namespace {

// Compares the native functions registered in the state with rows of expected name, argument count
// and entry point. The rows are walked one by one: globals are checked through their symbol cells,
// pseudomethods through the state's own table of them. The later tests call some of these entries,
// first through zu_call, which checks the argument count, and then directly as C functions with a
// state, a count and a list. Since the expected values are spelled out here, a changed name, arity
// or entry has to be changed in both places.
struct Row {
    const char *name;
    uint64_t argc;
    zu_native_fn entry;
};

// The number is the minimum the call protocol asks for, so println with 1 refuses an empty call
// with "need at least 1, got 0". The comparison runs from these rows to the state: a row that is
// not registered fails, while a registered name without a row is not looked at. A new built-in
// therefore needs a row here and a higher count in the test below.
const Row BUILTINS[] = {
    {"print", 1, zu_builtin_print},           {"println", 1, zu_builtin_println},
    {"set_meta_table", 2, zu_builtin_set_meta_table},
    {"get_meta_table", 1, zu_builtin_get_meta_table},
    {"has_meta_table", 1, zu_builtin_has_meta_table},
    {"delete_meta_table", 1, zu_builtin_delete_meta_table},
    {"has_method", 2, zu_builtin_has_method}, {"delete_method", 2, zu_builtin_delete_method},
    {"set_pseudomethod", 2, zu_builtin_set_pseudomethod},
    {"has_pseudomethod", 1, zu_builtin_has_pseudomethod},
    {"unset_pseudomethod", 1, zu_builtin_unset_pseudomethod},
    {"set_global", 2, zu_builtin_set_global}, {"unset_global", 1, zu_builtin_unset_global},
    {"get_global", 1, zu_builtin_get_global}, {"get_globals", 0, zu_builtin_get_globals},
    {"get_rlimit", 0, zu_builtin_get_rlimit}, {"set_rlimit", 1, zu_builtin_set_rlimit},
    {"fopen", 2, zu_builtin_fopen},           {"fread", 2, zu_builtin_fread},
    {"fgets", 2, zu_builtin_fgets},           {"fgetc", 1, zu_builtin_fgetc},
    {"fputc", 2, zu_builtin_fputc},           {"fwrite", 2, zu_builtin_fwrite},
    {"fputs", 2, zu_builtin_fputs},           {"fseek", 3, zu_builtin_fseek},
    {"ftell", 1, zu_builtin_ftell},           {"fflush", 1, zu_builtin_fflush},
    {"fclose", 1, zu_builtin_fclose},         {"fclosed", 1, zu_builtin_fclosed},
    {"chr", 1, zu_builtin_chr},               {"ord", 1, zu_builtin_ord},
    {"len", 1, zu_builtin_len},               {"type", 1, zu_builtin_type},
    {"list_copy", 1, zu_builtin_list_copy},   {"list_push", 2, zu_builtin_list_push},
    {"list_insert", 3, zu_builtin_list_insert}, {"list_delete", 2, zu_builtin_list_delete},
    {"list_pop", 1, zu_builtin_list_pop},     {"table_copy", 1, zu_builtin_table_copy},
    {"table_delete", 2, zu_builtin_table_delete}, {"table_get", 2, zu_builtin_table_get},
    {"func_name", 1, zu_builtin_func_name},   {"func_argc", 1, zu_builtin_func_argc},
    {"func_call", 2, zu_builtin_func_call},   {"data_tag", 1, zu_builtin_data_tag},
    {"repr", 1, zu_builtin_repr},             {"str", 1, zu_builtin_str},
    {"bool", 1, zu_builtin_bool},             {"num", 1, zu_builtin_num},
    {"int", 1, zu_builtin_int},               {"bytes", 1, zu_builtin_bytes},
    {"list", 1, zu_builtin_list},             {"tuple", 1, zu_builtin_tuple},
    {"table", 1, zu_builtin_table},           {"ref", 1, zu_builtin_ref},
    {"iter", 1, zu_builtin_iter},             {"iter_next", 1, zu_builtin_iter_next},
    {"iter_end", 1, zu_builtin_iter_end},     {"deref", 1, zu_builtin_deref},
    {"ref_set", 2, zu_builtin_ref_set},
};

// Keys join the type name and the method name with a dot. The count includes the receiver:
// list.push has 2 for the list and the new item, list.pop has 1 for the list alone.
const Row PSEUDOMETHODS[] = {
    {"file.write", 2, zu_pseudomethod_file_write}, {"file.read", 1, zu_pseudomethod_file_read},
    {"file.rewind", 1, zu_pseudomethod_file_rewind}, {"list.push", 2, zu_pseudomethod_list_push},
    {"list.pop", 1, zu_pseudomethod_list_pop},     {"table.get", 2, zu_pseudomethod_table_get},
    {"function.call", 2, zu_pseudomethod_func_call},
};

// The symbol cell of [name] in the global scope.
zu_symbol_t *global_cell(const char *name) {
    // The bottom entry of the scope stack is the global scope, so scopes opened above it cannot
    // hide the name. The result is the cell rather than the value, because the constant flag is
    // kept in the cell; an unknown name gives null.
    auto *global = static_cast<zu_scope_t *>(state()->scopes->items[0]);
    return static_cast<zu_symbol_t *>(zu_table_get(global->symbols, name));
}

}  // namespace

TEST(Registration, EveryBuiltinIsAConstantGlobalWithItsArityAndEntry) {
    EXPECT_EQ(sizeof BUILTINS / sizeof BUILTINS[0], 60u);
    for (const Row &row : BUILTINS) {
        SCOPED_TRACE(row.name);
        zu_symbol_t *cell = global_cell(row.name);
        // ASSERT ends the test here, since the next lines read through the pointer.
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->is_const, 1);
        zu_value_t *f = cell->value;
        ASSERT_EQ(f->type, static_cast<uint32_t>(ZU_FUNCTION));
        EXPECT_STREQ(f->name, row.name);
        EXPECT_EQ(f->argc, row.argc);
        EXPECT_EQ(f->body, row.entry);
        EXPECT_EQ(f->is_builtin, 1);
        EXPECT_EQ(f->is_pseudomethod, 0);
        EXPECT_EQ(f->env, nullptr);
    }
}

TEST(Registration, NativePseudomethodsCountTheReceiver) {
    for (const Row &row : PSEUDOMETHODS) {
        SCOPED_TRACE(row.name);
        auto *f = static_cast<zu_value_t *>(zu_table_get(state()->pseudomethods, row.name));
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, row.name);
        EXPECT_EQ(f->argc, row.argc);
        EXPECT_EQ(f->body, row.entry);
        EXPECT_EQ(f->is_builtin, 0);
        EXPECT_EQ(f->is_pseudomethod, 1);
    }
}

TEST(Registration, BuiltinsCannotBeReassignedButCanBeShadowed) {
    EXPECT_STREQ(thrown([] { _zu_set(state(), 1, 0, "print", num(1)); }),
                 "redeclaration of constant symbol: 'print'");
    // The declaration lands in the newly opened scope, so the constant cell in the global scope is
    // not touched. The scope has to be closed before the last check, or the lookup would still
    // find 7 instead of the function.
    zu_new_scope(state());
    zu_decl(state(), "print", num(7));
    EXPECT_EQ(zu_get(state(), "print"), num(7));
    zu_old_scope(state());
    EXPECT_EQ(zu_get(state(), "print")->body, zu_builtin_print);
}

TEST(Registration, TooFewArgumentsAreRefusedByTheCallWithTheRegisteredName) {
    EXPECT_STREQ(thrown([] { zu_call(state(), zu_get(state(), "println"), nullptr); }),
                 "not enough positional arguments in call to 'println': need at least 1, got 0");
    zu_value_t *l = list({});
    // The method comes back without a bound receiver, so the list has to be passed as the first
    // argument. Passing only the list counts as 1 of the 2 needed, and the message shows the
    // registered key 'list.push', not the short name used for the lookup.
    zu_value_t *push = zu_get_method(state(), l, "push");
    EXPECT_STREQ(thrown([&] { zu_call(state(), push, args({l})); }),
                 "not enough positional arguments in call to 'list.push': need at least 2, "
                 "got 1");
}

// A host calls the entry points with a state and an argument list of its
// own, without the call protocol.
TEST(HostCalls, EntryPointsWorkWithoutTheCallProtocol) {
    zu_state_t *s = state();
    zu_value_t *l = list({num(1)});
    // The push changes the list in place and returns the same list value, hence the pointer
    // comparison.
    EXPECT_EQ(zu_builtin_list_push(s, 2, args({l, num(2)})), l);
    EXPECT_STREQ(repr(l), "[1, 2]");
    EXPECT_EQ(zu_builtin_len(s, 1, args({l})), num(2));
    EXPECT_STREQ(text(zu_builtin_type(s, 1, args({l}))), "list");
    EXPECT_EQ(zu_builtin_get_rlimit(s, 0, nullptr)->number, 1000);
    EXPECT_EQ(zu_builtin_has_pseudomethod(s, 1, args({str("file.read")})), s->true_value);
    // Relies on the push above: the item taken off the end is the 2 added there.
    EXPECT_EQ(zu_pseudomethod_list_pop(s, 1, args({l})), num(2));
}

// Fewer arguments than the minimum read as nil, so a careless host gets a
// type message instead of a read past its list.
TEST(HostCalls, MissingArgumentsReadAsNil) {
    zu_state_t *s = state();
    // With a count of 0 the list pointer may be null, so an entry point has to look at the count
    // before it touches the list.
    EXPECT_STREQ(thrown([&] { zu_builtin_set_meta_table(s, 0, nullptr); }),
                 "expected first argument to be: table, but got: nil");
    EXPECT_STREQ(thrown([&] { zu_builtin_chr(s, 0, nullptr); }),
                 "expected first argument to be: number, but got: nil");
    // The first argument is a valid string, so the check moves on and complains about the absent
    // second one.
    EXPECT_STREQ(thrown([&] { zu_builtin_fopen(s, 1, args({str("x")})); }),
                 "expected second argument to be: string, but got: nil");
}
