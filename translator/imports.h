// The files of a program: the main file and every module it imports,
// found, read and parsed once each, with the import chains checked for
// cycles.
#pragma once

#include "ast.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace zt {

// One parsed file. [key] identifies the file whatever path reached it.
struct Module {
    Source source;
    Program program;
    std::string key;
};

// The main program (first) and its modules, in the order first imported.
struct ModuleSet {
    std::deque<Module> modules;
    std::map<std::string, Module *> by_key;
    const Module *find(const std::string &key) const;
};

// Parses [main] and, following its import statements, every module they
// name, filling each import's target. A module by name is NAME.zu beside
// the importing file, else in the first of [search_dirs] holding it; with
// none, a library module of that name has an empty target. Throws
// TranslationError (with the file it concerns) for a module that cannot be
// found or read, a cycle of imports, or a fault in any file.
void load_modules(ModuleSet &set, const Source &main, const std::vector<std::string> &search_dirs);

// Whether the library itself supplies a module of that name.
bool is_library_module(const std::string &name);

// The folders of a colon-separated list such as RIRERED_PATH, in order,
// without empty entries.
std::vector<std::string> split_path_list(const std::string &list);

}  // namespace zt
