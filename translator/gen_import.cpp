// Code generation of imports. Imports stand at the top level only, so each
// runs exactly once, in source order: the first import of a file writes
// that file's top level right there, in the global scope, as if it had been
// written in place; later imports of it write nothing. A library module is
// bound to its name once, where it is first imported.
#include "generator.h"
#include "imports.h"

namespace zt {

void Generator::import_statement(const Stmt &s) {
    if (!at_top_level()) fail(s.pos, "'import' is allowed only at the top level of a file");
    if (s.target.empty()) {
        if (s.quoted || !is_library_module(s.name))
            fail(s.pos, "cannot find module '" + s.name + "'");
        if (!library_bound_.insert(s.name).second) return;
        need(Helper::LibraryModule);
        bind(s.name, "zr_library_module(state, " + c_string(s.name) + ")");
        return;
    }
    const Module *module = modules_ != nullptr ? modules_->find(s.target) : nullptr;
    if (module == nullptr) fail(s.pos, "cannot find module '" + s.name + "'");
    if (!imported_.insert(s.target).second) return;
    std::string saved = file_name_;
    file_name_ = module->source.name;
    try {
        statements(module->program.body);
    } catch (TranslationError &e) {
        e.set_file(module->source);
        throw;
    }
    file_name_ = saved;
}

}  // namespace zt
