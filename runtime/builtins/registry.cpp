// The registration table of the native built-ins and native pseudomethods.
#include "memory/gc.h"

#include "builtins/builtins.h"

namespace {

// One native built-in: its global name, its minimum argument count and its
// entry point.
struct BuiltinRow {
    const char *name;
    uint64_t argc;
    zu_native_fn entry;
};

// One native pseudomethod: its key, the count of arguments after the
// receiver, and its entry point.
struct PseudomethodRow {
    const char *key;
    uint64_t extra;
    zu_native_fn entry;
};

// The order is the order of declaration in the global scope.
const BuiltinRow BUILTINS[] = {
    {"print", 1, zu_builtin_print},
    {"println", 1, zu_builtin_println},
    {"set_meta_table", 2, zu_builtin_set_meta_table},
    {"get_meta_table", 1, zu_builtin_get_meta_table},
    {"has_meta_table", 1, zu_builtin_has_meta_table},
    {"delete_meta_table", 1, zu_builtin_delete_meta_table},
    {"has_method", 2, zu_builtin_has_method},
    {"delete_method", 2, zu_builtin_delete_method},
    {"set_pseudomethod", 2, zu_builtin_set_pseudomethod},
    {"has_pseudomethod", 1, zu_builtin_has_pseudomethod},
    {"unset_pseudomethod", 1, zu_builtin_unset_pseudomethod},
    {"set_global", 2, zu_builtin_set_global},
    {"unset_global", 1, zu_builtin_unset_global},
    {"get_global", 1, zu_builtin_get_global},
    {"get_globals", 0, zu_builtin_get_globals},
    {"get_rlimit", 0, zu_builtin_get_rlimit},
    {"set_rlimit", 1, zu_builtin_set_rlimit},
    {"fopen", 2, zu_builtin_fopen},
    {"fread", 2, zu_builtin_fread},
    {"fgets", 2, zu_builtin_fgets},
    {"fgetc", 1, zu_builtin_fgetc},
    {"fputc", 2, zu_builtin_fputc},
    {"fwrite", 2, zu_builtin_fwrite},
    {"fputs", 2, zu_builtin_fputs},
    {"fseek", 3, zu_builtin_fseek},
    {"ftell", 1, zu_builtin_ftell},
    {"fflush", 1, zu_builtin_fflush},
    {"fclose", 1, zu_builtin_fclose},
    {"fclosed", 1, zu_builtin_fclosed},
    {"chr", 1, zu_builtin_chr},
    {"ord", 1, zu_builtin_ord},
    {"len", 1, zu_builtin_len},
    {"type", 1, zu_builtin_type},
    {"list_copy", 1, zu_builtin_list_copy},
    {"list_push", 2, zu_builtin_list_push},
    {"list_insert", 3, zu_builtin_list_insert},
    {"list_delete", 2, zu_builtin_list_delete},
    {"list_pop", 1, zu_builtin_list_pop},
    {"table_copy", 1, zu_builtin_table_copy},
    {"table_delete", 2, zu_builtin_table_delete},
    {"table_get", 2, zu_builtin_table_get},
    {"func_name", 1, zu_builtin_func_name},
    {"func_argc", 1, zu_builtin_func_argc},
    {"func_call", 2, zu_builtin_func_call},
    {"data_tag", 1, zu_builtin_data_tag},
    {"repr", 1, zu_builtin_repr},
    {"str", 1, zu_builtin_str},
    {"bool", 1, zu_builtin_bool},
    {"num", 1, zu_builtin_num},
    {"int", 1, zu_builtin_int},
    {"bytes", 1, zu_builtin_bytes},
    {"list", 1, zu_builtin_list},
    {"tuple", 1, zu_builtin_tuple},
    {"table", 1, zu_builtin_table},
    {"ref", 1, zu_builtin_ref},
    {"iter", 1, zu_builtin_iter},
    {"iter_next", 1, zu_builtin_iter_next},
    {"iter_end", 1, zu_builtin_iter_end},
    {"deref", 1, zu_builtin_deref},
    {"ref_set", 2, zu_builtin_ref_set},
};

// Registered after the built-ins, in this order.
const PseudomethodRow PSEUDOMETHODS[] = {
    {"file.write", 1, zu_pseudomethod_file_write},
    {"file.read", 0, zu_pseudomethod_file_read},
    {"file.rewind", 0, zu_pseudomethod_file_rewind},
    {"list.push", 1, zu_pseudomethod_list_push},
    {"list.pop", 0, zu_pseudomethod_list_pop},
    {"table.get", 1, zu_pseudomethod_table_get},
    {"function.call", 1, zu_pseudomethod_func_call},
};

}  // namespace

// Each built-in becomes a constant of the global scope (the innermost, and
// only, scope while the state is set up), so that programs may shadow it in
// inner scopes but never reassign or unset it.
void zu_register_builtins(zu_state_t *state) {
    for (const BuiltinRow &row : BUILTINS) {
        zu_decl_const(state, row.name,
                      zu_make_builtin_function(state, row.name, row.argc, row.entry));
    }
    for (const PseudomethodRow &row : PSEUDOMETHODS) {
        zu_add_pseudomethod(state, row.key, row.extra, row.entry);
    }
}
