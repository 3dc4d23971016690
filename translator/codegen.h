// The code generator: a syntax tree to C11 that calls only the exported
// interface of the runtime library.
#pragma once

#include "ast.h"

#include <string>
#include <vector>

namespace zt {

struct GenOptions {
    // The name translation errors and call sites report the program under.
    std::string file_name;
    // Debug build: zu_state_init_debug and call sites "file:line".
    bool debug = false;
    // Library mode: no main; the top level runs in a function of this name,
    // void NAME(zu_state_t *state), with external linkage.
    std::string library_name;
    // The interactive prompt: an expression statement at the top level
    // shows its value's repr (library mode only).
    bool echo_values = false;
    // #line directives naming the program's file and lines in the C.
    bool line_directives = true;
};

// Translates a parsed program; throws TranslationError for faults the
// parser cannot see (a break outside a loop, a return at the top level...).
std::string generate(const Program &program, const GenOptions &options);

// Parses and translates a source text in one step, with every module it
// imports (found beside it, then in [module_dirs]): one C text for all.
std::string translate(const Source &source, const GenOptions &options,
                      const std::vector<std::string> &module_dirs = {});

}  // namespace zt
