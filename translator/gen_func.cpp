// Code generation of functions, lambdas and classes, the lexical view of
// names that decides what a function captures, and the assembly of the
// whole translation unit.
#include "generator.h"
#include "imports.h"
#include "parser.h"

#include <algorithm>

namespace zt {

void Generator::fail(Pos pos, const std::string &message) const { throw TranslationError(pos, message); }

// ---------------------------------------------------------------------------
// Scopes and names

// A new runtime scope, and the lexical block that mirrors it.
void Generator::open_scope() {
    fn_->line("zu_new_scope(state);");
    ++fn_->scope_depth;
    push_block();
}

// After a jump out of the block the close is written by the jump itself.
void Generator::close_scope() {
    if (!fn_->ends_in_jump()) fn_->line("zu_old_scope(state);");
    --fn_->scope_depth;
    pop_block();
}

// Closes the scopes opened above [depth] on an early exit; the code that
// follows in the source still sees them open.
void Generator::close_scopes_to(int depth) {
    for (int i = fn_->scope_depth; i > depth; --i) fn_->line("zu_old_scope(state);");
}

void Generator::declare(const std::string &name, bool by_ref) { lang_->blocks.back().names[name] = Var{by_ref, "", nullptr}; }

namespace {

// The site record of [name] in [sites], made on first use as [prefix] and
// a number.
std::string site_in(std::map<std::string, std::string> &sites, const char *prefix, const std::string &name) {
    auto found = sites.find(name);
    if (found != sites.end()) return "&" + found->second;
    std::string c_name = prefix + std::to_string(sites.size() + 1);
    sites[name] = c_name;
    return "&" + c_name;
}

}  // namespace

// Every name text gets one static site record in the translation unit, in
// which the runtime keeps the name's hashed form; every member name text
// one member site record likewise.
std::string Generator::name_site(const std::string &name) { return site_in(name_sites_, "zs_", name); }

std::string Generator::member_site(const std::string &name) { return site_in(member_sites_, "zm_", name); }

// Every string literal text gets one literal site, in which the runtime
// keeps the value of a short (interned) text, so that evaluating the
// literal again costs no lookup.
std::string Generator::literal_site(const std::string &text) { return site_in(literal_sites_, "zl_", text); }

// A declaration the source makes: a lexical one, into the scope of the
// block (or call) that declares it.
std::string Generator::declaration(const std::string &name, const std::string &value, bool is_const) {
    return "zu_decl_site(state, " + name_site(name) + ", " + value + ", " + (is_const ? "1" : "0") + ", NULL);";
}

namespace {

// Counts every name [s] declares, at any depth, nested function bodies
// excepted (they declare into scopes of their own).
void declared_names(const Stmt &s, std::map<std::string, int> &names);

void declared_names(const Block &block, std::map<std::string, int> &names) {
    for (const StmtPtr &s : block) declared_names(*s, names);
}

void declared_names(const Stmt &s, std::map<std::string, int> &names) {
    if (!s.name.empty()) names[s.name]++;
    if (!s.name2.empty()) names[s.name2]++;
    for (const std::string &name : s.names) names[name]++;
    if (s.init) declared_names(*s.init, names);
    if (s.update) declared_names(*s.update, names);
    declared_names(s.body, names);
    declared_names(s.else_body, names);
    declared_names(s.catch_body, names);
    declared_names(s.finally_body, names);
}

// Whether one chain of regions lies within the other (or they are equal).
bool nested(const std::vector<int> &a, const std::vector<int> &b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

void collect_declarations(const Stmt &s, std::vector<int> &regions, int &next,
                          std::map<std::string, std::vector<Declaration>> &places);

// The declarations of [block], each with the regions around it; the block
// is a region of its own within [regions].
void collect_region(const Block &block, std::vector<int> &regions, int &next,
                    std::map<std::string, std::vector<Declaration>> &places) {
    regions.push_back(++next);
    for (const StmtPtr &s : block) collect_declarations(*s, regions, next, places);
    regions.pop_back();
}

// A counting loop's own scope holds its initialiser and is the region
// around its body; the names of a for-in loop are placed the same way. Only
// a let or const of one name and the names of a for-in loop can be bound;
// the other kinds of declaration are recorded so that they keep a bound
// name of the same text from being bound.
void collect_declarations(const Stmt &s, std::vector<int> &regions, int &next,
                          std::map<std::string, std::vector<Declaration>> &places) {
    bool loop = s.kind == StmtKind::ForCount || s.kind == StmtKind::ForIn;
    if (loop) regions.push_back(++next);
    bool single = (s.kind == StmtKind::Let || s.kind == StmtKind::Const) && s.names.empty();
    bool for_in = s.kind == StmtKind::ForIn;
    if (!s.name.empty()) places[s.name].push_back({single || for_in ? &s : nullptr, regions});
    if (!s.name2.empty()) places[s.name2].push_back({for_in ? &s : nullptr, regions, true});
    for (const std::string &name : s.names) places[name].push_back({nullptr, regions});
    if (s.init) collect_declarations(*s.init, regions, next, places);
    if (s.update) collect_declarations(*s.update, regions, next, places);
    collect_region(s.body, regions, next, places);
    collect_region(s.else_body, regions, next, places);
    collect_region(s.catch_body, regions, next, places);
    collect_region(s.finally_body, regions, next, places);
    if (loop) regions.pop_back();
}

// The names that zu_get answers from the state whatever the scopes hold.
bool state_constant(const std::string &name) {
    static const std::set<std::string> names = {"nil", "true", "false", "NAN", "INFINITY",
                                                "STDIN", "STDOUT", "STDERR"};
    return names.count(name) != 0;
}

}  // namespace

// What is known of [name] where the generator stands, or null for a name
// that is not declared in any enclosing block (a global, a built-in, or a
// name of the caller found at run time). A name found in a block of an
// outer function (not the global scope) becomes a captured variable of
// every function between: each copies it into its environment when made.
const Var *Generator::lookup(const std::string &name) {
    for (LangFunction *f = lang_; f != nullptr; f = f->outer) {
        for (auto b = f->blocks.rbegin(); b != f->blocks.rend(); ++b) {
            auto found = b->names.find(name);
            if (found == b->names.end()) continue;
            if (f == lang_ || b->global) return &found->second;
            Var var = found->second;
            for (LangFunction *g = lang_; g != f; g = g->outer) {
                g->captures.push_back(name);
                g->blocks.front().names[name] = var;
            }
            return &lang_->blocks.front().names[name];
        }
    }
    return nullptr;
}

bool Generator::at_top_level() const {
    return fn_ == main_ && lang_->outer == nullptr && lang_->blocks.size() == 1;
}

// A definition at the top level binds a global variable, as the library
// binds its functions; anywhere else it declares a local.
void Generator::bind(const std::string &name, const std::string &value) {
    if (at_top_level()) {
        fn_->line("_zu_set_site(state, 0, 0, " + name_site(name) + ", " + value + ");");
    } else {
        fn_->line(declaration(name, value));
    }
}

// ---------------------------------------------------------------------------
// Functions

// A declaration of a name is bound to its cell unless another declaration
// of the name may stand in front of it or behind it: one in the same region
// of the body, in a region around it or in a region within it (a region is
// the body, or a part of a loop, branch, try or block: each gets a scope of
// its own at run time). Declarations in regions side by side -- two loops
// that each declare `i` -- never have scopes open at the same time, so both
// are bound. A parameter's name is never bound in the body, and neither is
// a name that the state answers itself.
void Generator::find_bindable(const Block &body, const std::vector<Param> &params) {
    std::map<std::string, std::vector<Declaration>> places;
    std::vector<int> regions;
    int next = 0;
    collect_region(body, regions, next, places);
    std::set<std::string> parameters;
    for (const Param &p : params) parameters.insert(p.name);
    for (const auto &[name, list] : places) {
        if (parameters.count(name) != 0 || state_constant(name)) continue;
        for (const Declaration &d : list) {
            if (d.stmt == nullptr) continue;
            bool alone = true;
            for (const Declaration &other : list)
                if (&other != &d && nested(d.regions, other.regions)) alone = false;
            if (alone) (d.second ? lang_->bindable_second : lang_->bindable).insert(d.stmt);
        }
    }
}

// The parameters are declared in the call scope in order (each read from
// the argument list as zu_list_index reads it); one at or past the arity
// takes its default, evaluated in the call scope, when the call
// did not pass it.
void Generator::parameters(const Function &f) {
    std::map<std::string, int> redeclared;
    declared_names(f.body, redeclared);
    for (size_t i = 0; i < f.params.size(); ++i) {
        const Param &p = f.params[i];
        std::string index = std::to_string(i);
        std::string passed = "(args != NULL && args->count > " + index + " ? (zu_value_t *)args->items[" + index +
                             "] : NULL)";
        if (!p.default_value) {
            // A parameter that the body never declares again is bound to
            // its cell: the body reads and assigns it there while the
            // binding holds.
            bool bound = !p.by_ref && redeclared.count(p.name) == 0 && !state_constant(p.name);
            for (size_t k = 0; k < i; ++k) bound = bound && f.params[k].name != p.name;
            if (bound) {
                std::string binding = "zb_" + std::to_string(++fn_->temps);
                fn_->line("zu_binding_t " + binding + ";");
                fn_->line("zu_decl_site(state, " + name_site(p.name) + ", " + passed + ", 0, &" + binding + ");");
                declare(p.name, false);
                lang_->blocks.back().names[p.name] = Var{false, binding, fn_};
                continue;
            }
            fn_->line(declaration(p.name, passed));
        } else {
            fn_->open("if (argc > " + index + ")");
            fn_->line(declaration(p.name, passed));
            fn_->close("} else {");
            ++fn_->indent;
            Val d = expr(*p.default_value);
            fn_->line(declaration(p.name, d.code));
            fn_->close();
        }
        declare(p.name, p.by_ref);
    }
}

// A function value: the body becomes a static C function of the native
// body type; the value is made where the expression or definition stands,
// with an environment holding the current values of the variables of the
// enclosing functions that it uses (none for the top level's own
// variables, which are globals). Captured names in [patch] are left for
// the caller to fill once the value they name exists.
Val Generator::function_value(const Function &f, const std::set<std::string> &patch,
                              std::vector<Patch> *patches) {
    int id = ++next_id_;
    std::string cname = "zf_" + std::to_string(id) + "_" + c_ident(f.name == "<anon>" ? "anon" : f.name);
    auto cf = std::make_unique<CFunction>();
    cf->header = "static zu_value_t *" + cname + "(zu_state_t *state, uint64_t argc, zu_list_t *args)";
    LangFunction inner;
    inner.outer = lang_;
    inner.blocks.emplace_back();
    inner.blocks.back().names["it"] = Var{};
    inner.blocks.back().names["arguments"] = Var{};
    CFunction *saved_fn = fn_;
    LangFunction *saved_lang = lang_;
    bool is_method = next_is_method_;
    next_is_method_ = false;
    if (is_method) inner.blocks.back().names["__class"] = Var{};
    fn_ = cf.get();
    lang_ = &inner;
    at_function(*cf, f.pos);
    find_bindable(f.body, f.params);
    parameters(f);
    outermost_statements(f.body, false);
    if (!fn_->ends_in_jump()) fn_->line("return state->nil_value;");
    // The native body type has every parameter; say which ones this body
    // leaves unused rather than silence them all.
    std::string unused;
    for (const char *param : {"argc", "args"}) {
        if (!mentions(cf->body, param)) unused += "    (void)" + std::string(param) + ";\n";
    }
    cf->body = unused + cf->body;
    fn_ = saved_fn;
    lang_ = saved_lang;
    done_.push_back(std::move(cf));
    if (is_method && method_->uses_super) inner.captures.push_back("__class");

    std::string env = "NULL";
    if (!inner.captures.empty()) {
        env = fn_->temp("e");
        fn_->line("zu_table_t *" + env + " = zu_table_make();");
        for (const std::string &name : inner.captures) {
            if (patch.count(name)) {
                if (patches) patches->push_back({env, name});
                continue;
            }
            fn_->line("zu_table_set(" + env + ", " + c_string(name) + ", zu_get_site(state, " + name_site(name) + "));");
        }
    }
    return {"zu_make_function(state, " + c_string(f.name) + ", " + std::to_string(f.arity()) + ", " + cname + ", " +
            env + ")"};
}

void Generator::function_definition(const Stmt &s) {
    declare_global(s.pos, s.name);
    declare(s.name);  // visible to its own body, for recursion
    std::vector<Patch> patches;
    std::string fn = force(function_value(*s.function, {s.name}, &patches));
    for (const Patch &p : patches) fn_->line("zu_table_set(" + p.env + ", " + c_string(p.name) + ", " + fn + ");");
    bind(s.name, fn);
}

// A class is one call of the global __class_wrapper with its name, its
// parent list and three tables: the fields ('let'), the methods and other
// entries of the instance metatable ('fn', 'meta let') and the statics
// ('static let', 'static fn'). Members are evaluated in source order. The
// parent list holds every ancestor, lowest precedence first, since the
// class builder merges only the classes in the list it is given: so the
// members of grandparents are inherited too.
void Generator::class_definition(const Stmt &s) {
    const ClassDecl &c = *s.class_decl;
    declare_global(s.pos, c.name);
    declare(c.name);  // methods may name their class
    std::string wrapper = force({"zu_get_site(state, " + name_site("__class_wrapper") + ")"});
    need(Helper::Ancestors);
    std::string parents =
        force({"zr_ancestors(state, " + c_string(c.name) + ", " + arg_list(c.parents) + ")"});
    std::string fields = fn_->temp("h"), methods = fn_->temp("h"), statics = fn_->temp("h");
    fn_->line("zu_table_t *" + fields + " = zu_table_make();");
    fn_->line("zu_table_t *" + methods + " = zu_table_make();");
    fn_->line("zu_table_t *" + statics + " = zu_table_make();");
    std::vector<Patch> patches;
    for (const ClassMember &m : c.members) {
        std::string table;
        switch (m.kind) {
        case MemberKind::Field: table = fields; break;
        case MemberKind::Meta:
        case MemberKind::Method: table = methods; break;
        case MemberKind::Static:
        case MemberKind::StaticMethod: table = statics; break;
        }
        std::string v;
        if (m.function) {
            // A method may call super; in a static method 'super' is an
            // ordinary name.
            Method method;
            Method *saved = method_;
            method_ = nullptr;
            if (m.kind == MemberKind::Method) {
                if (!m.function->params.empty()) method.receiver = m.function->params[0].name;
                method_ = &method;
                next_is_method_ = true;
            }
            v = function_value(*m.function, {c.name, "__class"}, &patches).code;
            method_ = saved;
        } else {
            v = m.value ? expr(*m.value).code : "state->nil_value";
        }
        fn_->line("zu_table_set(" + table + ", " + c_string(m.name) + ", " + v + ");");
    }
    std::string list = fn_->temp("l");
    fn_->line("zu_list_t *" + list + " = zu_list_make_n(5);");
    fn_->line(list + "->items[0] = zu_make_string(state, (char *)" + c_string(c.name) + ");");
    fn_->line(list + "->items[1] = " + parents + ";");
    fn_->line(list + "->items[2] = zu_make_table(state, " + fields + ");");
    fn_->line(list + "->items[3] = zu_make_table(state, " + methods + ");");
    fn_->line(list + "->items[4] = zu_make_table(state, " + statics + ");");
    std::string k = force({call_code(wrapper, list, s.pos)});
    for (const Patch &p : patches) fn_->line("zu_table_set(" + p.env + ", " + c_string(p.name) + ", " + k + ");");
    bind(c.name, k);
}

// ---------------------------------------------------------------------------
// The translation unit

// The translation unit: helpers, prototypes, the functions, then main
// (or the library entry), whose body is the top level run in the global
// scope and ended with zu_exit.
std::string Generator::program(const Program &program) {
    LangFunction top;
    top.blocks.emplace_back();
    top.blocks.back().global = true;
    lang_ = &top;
    CFunction main;
    main.no_return = "at the top level";
    fn_ = main_ = &main;
    find_bindable(program.body, {});
    outermost_statements(program.body, true);

    bool library = !options_.library_name.empty();
    // The file name may hold anything; keep it from ending the comment.
    std::string shown = options_.file_name;
    for (size_t at; (at = shown.find("*/")) != std::string::npos;) shown.replace(at, 2, "*_/");
    std::string out = "/* Translated by rirered from " + shown + ". */\n";
    out += "#include <dovi.h>\n#include <setjmp.h>\n#include <stdint.h>\n";
    if (!helpers_.empty()) out += helper_text(helpers_);
    if (echoes_) out += echo_helper_text();
    if (resumes_) out += location_helper_text();
    if (!extern_decls_.empty()) out += "\n";
    for (const std::string &d : extern_decls_) out += d + "\n";
    out += "\n";
    for (const auto &[text, c_name] : name_sites_)
        out += "static zu_site_t " + c_name + " = {" + c_string(text) + ", NULL};\n";
    for (const auto &[text, c_name] : member_sites_)
        out += "static zu_member_site_t " + c_name + " = {" + c_string(text) + ", NULL};\n";
    for (const auto &[text, c_name] : literal_sites_)
        out += "static zu_literal_site_t " + c_name + " = {" + c_string(text) + ", NULL};\n";
    for (const auto &f : done_) out += f->header + ";\n";
    for (const auto &f : done_) out += "\n" + f->header + " {\n" + f->body + "}\n";
    out += "\n";
    if (library) {
        const std::string &name = options_.library_name;
        out += "void " + name + "(zu_state_t *state);\n\n";
        out += "void " + name + "(zu_state_t *state) {\n" + main.body + "}\n";
        return out;
    }
    bool args = helpers_.count(Helper::Args) != 0;
    out += args ? "int main(int argc, char **argv) {\n" : "int main(void) {\n";
    out += "    zu_state_t *state;\n";
    if (args) out += "    zr_argc = argc;\n    zr_argv = argv;\n";
    out += options_.debug ? "    zu_state_init_debug(&state);\n" : "    zu_state_init(&state);\n";
    out += main.body;
    out += "    zu_exit(state, 0);\n}\n";
    return out;
}

std::string generate(const Program &program, const GenOptions &options) {
    Generator generator(options);
    return generator.program(program);
}

std::string translate(const Source &source, const GenOptions &options, const std::vector<std::string> &module_dirs) {
    ModuleSet modules;
    load_modules(modules, source, module_dirs);
    Generator generator(options, &modules);
    return generator.program(modules.modules.front().program);
}

}  // namespace zt
