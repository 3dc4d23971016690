// The runtime's built-in constants, and the generator's refusal to declare
// one of them at the top level of a program: the global scope already holds
// it, so the declaration could only fail at run time.
#include "builtin_constants.h"

#include "generator.h"

#include <algorithm>
#include <cstring>

namespace zt {

namespace {

// Sorted by strcmp, for the binary search.
const char *const names[] = {
    "INFINITY", "NAN", "SEEK_CUR", "SEEK_END", "SEEK_SET", "STDERR", "STDIN", "STDOUT", "__RIRERED",
    "__slice", "bool", "bytes", "chr", "data_tag", "delete_meta_table", "delete_method", "deref",
    "false", "fclose", "fclosed", "fflush", "fgetc", "fgets", "fopen", "fputc", "fputs", "fread",
    "fseek", "ftell", "func_argc", "func_call", "func_name", "fwrite", "get_global", "get_globals",
    "get_meta_table", "get_rlimit", "has_meta_table", "has_method", "has_pseudomethod", "int", "iter",
    "iter_end", "iter_next", "len", "list", "list_copy", "list_delete", "list_insert", "list_pop",
    "list_push", "nil", "num", "ord", "print", "println", "ref", "ref_set", "repr", "set_global",
    "set_meta_table", "set_pseudomethod", "set_rlimit", "str", "table", "table_copy", "table_delete",
    "table_get", "true", "tuple", "type", "unset_global", "unset_pseudomethod",
};

}  // namespace

const char *const *builtin_constant_names(size_t &count) {
    count = sizeof names / sizeof names[0];
    return names;
}

bool is_builtin_constant(const std::string &name) {
    return std::binary_search(std::begin(names), std::end(names), name.c_str(),
                              [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
}

// Library code is exempt: the standard library is what declares some of the
// constants (SEEK_SET, __slice), and it runs before any of them exist.
void Generator::declare_global(Pos pos, const std::string &name) {
    if (!at_top_level() || (!options_.library_name.empty() && !options_.echo_values)) return;
    if (is_builtin_constant(name))
        fail(pos, "'" + name + "' is a built-in constant; a program cannot declare it at the top level");
}

}  // namespace zt
