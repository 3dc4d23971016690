// Finding, reading and parsing the modules a program imports.
#include "imports.h"

#include "parser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace zt {

namespace {

const char *const library_modules[] = {"math", "random", "time", "os", "json", "text"};

bool is_regular_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder part of [path] as a prefix to join names to: "" for a file of
// the current folder, else the folder with its trailing '/'.
std::string folder_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string join(const std::string &folder, const std::string &name) {
    if (!name.empty() && name[0] == '/') return name;
    if (folder.empty() || folder == "./") return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The identity of a file: its canonical path, so that every path to it
// (relative, through links, with '..') gives one key.
std::string file_key(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

class Loader {
public:
    Loader(ModuleSet &set, const std::vector<std::string> &dirs) : set_(set), dirs_(dirs) {}

    // Parses [module] and loads, depth first, what it imports. [chain]
    // holds the modules whose loading is under way, outermost first.
    void load(Module &module) {
        try {
            module.program = parse(module.source);
        } catch (TranslationError &e) {
            e.set_file(module.source);
            throw;
        }
        chain_.push_back(&module);
        for (StmtPtr &s : module.program.body) {
            if (s->kind != StmtKind::Import) continue;
            try {
                import(module, *s);
            } catch (TranslationError &e) {
                e.set_file(module.source);
                throw;
            }
        }
        chain_.pop_back();
    }

private:
    void import(const Module &from, Stmt &s) {
        std::string path = find(from, s);
        if (path.empty()) return;  // a library module
        std::string key = file_key(path);
        s.target = key;
        for (size_t i = 0; i < chain_.size(); ++i) {
            if (chain_[i]->key != key) continue;
            std::string names;
            for (size_t j = i; j < chain_.size(); ++j) names += chain_[j]->source.name + " -> ";
            throw TranslationError(s.pos, "import cycle: " + names + path);
        }
        if (set_.by_key.count(key)) return;  // imported before: its top level runs once
        Module &module = set_.modules.emplace_back();
        module.key = key;
        module.source.name = path;
        if (!read_file(path, module.source.text))
            throw TranslationError(s.pos, "cannot read module " + path + ": " + std::strerror(errno));
        set_.by_key[key] = &module;
        load(module);
    }

    // The file an import names, or empty for a library module.
    std::string find(const Module &from, const Stmt &s) {
        std::string here = folder_of(from.source.name);
        if (s.quoted) {
            std::string path = join(here, s.name);
            if (!is_regular_file(path)) throw TranslationError(s.pos, "cannot find module file '" + s.name + "'");
            return path;
        }
        std::string file = s.name + ".zu";
        if (is_regular_file(join(here, file))) return join(here, file);
        for (const std::string &dir : dirs_) {
            if (is_regular_file(join(dir, file))) return join(dir, file);
        }
        if (is_library_module(s.name)) return "";
        throw TranslationError(s.pos, "cannot find module '" + s.name + "' (no " + file +
                                          " beside this file, in RIRERED_PATH or in the module folders)");
    }

    ModuleSet &set_;
    const std::vector<std::string> &dirs_;
    std::vector<const Module *> chain_;
};

}  // namespace

const Module *ModuleSet::find(const std::string &key) const {
    auto found = by_key.find(key);
    return found == by_key.end() ? nullptr : found->second;
}

bool is_library_module(const std::string &name) {
    for (const char *m : library_modules) {
        if (name == m) return true;
    }
    return false;
}

std::vector<std::string> split_path_list(const std::string &list) {
    std::vector<std::string> dirs;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) dirs.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

void load_modules(ModuleSet &set, const Source &main, const std::vector<std::string> &search_dirs) {
    Module &module = set.modules.emplace_back();
    module.source = main;
    module.key = file_key(main.name);
    set.by_key[module.key] = &module;
    Loader loader(set, search_dirs);
    loader.load(module);
}

}  // namespace zt
