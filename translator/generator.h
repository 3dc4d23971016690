// The code generator's internals, shared by the files that write
// expressions, statements, functions and intrinsics.
#pragma once

#include "c_helpers.h"
#include "c_text.h"
#include "codegen.h"
#include "numeric_loops.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zt {

// What the generator knows of a name declared in a lexical block.
struct CFunction;

struct Var {
    bool by_ref = false;  // a reference parameter: reads and writes go through it
    // A parameter bound to its cell: the C variable of its zu_binding_t, and
    // the C function that has it (code elsewhere uses the name).
    std::string binding;
    const CFunction *owner = nullptr;
};

// A block of the source as the generator walks it. Runtime scopes follow
// blocks, so a name declared here is found at run time in the scope of
// this block while it is open.
struct LexBlock {
    std::unordered_map<std::string, Var> names;
    bool global = false;  // the program's top level: the global scope
};

// A function of the language being translated (the top level counts as
// one). The blocks are those open at the point reached; a nested function
// sees its outer function's blocks as they are where it is made.
// A declaration of a function's body and the regions around it, outermost
// first (see find_bindable).
struct Declaration {
    const Stmt *stmt;  // a let or const of one name or a for-in loop, else null
    std::vector<int> regions;
    bool second = false;  // the second name of a for-in loop
};

struct LangFunction {
    LangFunction *outer = nullptr;
    std::vector<LexBlock> blocks;
    // Variables of outer functions this one uses, in the order first used:
    // they are copied into its environment when it is made.
    std::vector<std::string> captures;
    // The let and const statements of its body that are bound to their
    // cells, and the for-in loops whose first (or second) name is bound
    // (see find_bindable).
    std::set<const Stmt *> bindable;
    std::set<const Stmt *> bindable_second;
};

// A value computed by generated code. [code] is a C expression; [effect]
// is set when evaluating it does something observable (a lookup, a call,
// an allocation the program can tell apart), so it must be evaluated once,
// in order: such a value is stored in a temporary before anything else is
// evaluated.
struct Val {
    std::string code;
    bool effect = true;
};

// The helper that names the statement running again after a call returns
// (debug builds).
std::string location_helper_text();

// The helper that shows values of the prompt's expression statements.
std::string echo_helper_text();

struct ModuleSet;

class Generator {
public:
    // [modules], when given, holds the files the program's imports name.
    explicit Generator(const GenOptions &options, const ModuleSet *modules = nullptr)
        : options_(options), modules_(modules), file_name_(options.file_name) {}
    std::string program(const Program &program);

private:
    // Statements (gen_stmt.cpp).
    void statements(const Block &block);
    void outermost_statements(const Block &body, bool top_level);  // gen_split.cpp
    void statement(const Stmt &s);
    void let_statement(const Stmt &s);
    void if_statement(const Stmt &s);
    void while_statement(const Stmt &s);
    void for_count(const Stmt &s);
    void for_in(const Stmt &s);
    std::string loop_variable(const std::string &name, bool bound);
    void jump(const Stmt &s);
    void return_statement(const Stmt &s);
    void try_statement(const Stmt &s);
    void defer_statement(const Stmt &s);
    void block_statement(const Block &body);
    void loop_rest(const Block &body, int id, const Stmt *update);
    std::string action_function(const char *prefix, const Block &body, const char *no_return, const char *kind);
    void let_destructuring(const Stmt &s);

    // Imports (gen_import.cpp).
    void import_statement(const Stmt &s);

    // Extern and native functions (gen_extern.cpp).
    void extern_statement(const Stmt &s);
    std::string extern_wrapper(const ExternDecl &d, const std::string &c_name);
    std::string native_wrapper(const ExternDecl &d, const std::string &c_name);

    // Expressions (gen_expr.cpp).
    Val expr(const Expr &e);
    std::string value(const Expr &e);   // evaluated now; the text may be repeated once
    std::string temp(const Expr &e);    // evaluated now into a temporary of its own
    std::string settle(const Val &v);   // stores an effectful value in a temporary
    std::string force(const Val &v);    // stores any value in a temporary
    std::string cond(const Expr &e);    // a C truth value, evaluated now
    void discard(const Expr &e);        // evaluated for its effects only
    void echo_statement(const Expr &e); // evaluated and shown (gen_echo.cpp)
    Val name(const Expr &e);
    Val sequence(const Expr &e);
    Val table(const Expr &e);
    Val call(const Expr &e);
    Val binary(const Expr &e);
    Val arithmetic(const Expr &e, bool inner);
    Val operand(const Expr &e);
    std::string compound(Op op, const std::string &current, const Expr &rhs);
    Val comparison(const Expr &e);
    std::string comparison_truth(const Expr &e, bool *pure);
    Val logic(const Expr &e);
    Val conditional(const Expr &e);
    Val assign(const Expr &e);
    Val reference(const Expr &e);
    Val assign_destructuring(const Expr &e);
    std::string unpack(const std::string &value, size_t count, Pos pos);
    std::string arg_list(const std::vector<ExprPtr> &items, size_t skip = 0);
    void fill_items(const std::vector<ExprPtr> &items, size_t skip, const std::string &decl,
                    const std::string &make, const std::string &items_of);
    std::string call_code(const std::string &callee, const std::string &list, Pos pos);
    std::string site(Pos pos);
    std::string name_site(const std::string &name);  // &site of a name's text
    std::string member_site(const std::string &name);  // &site of a member name's text
    std::string literal_site(const std::string &text);  // &site of a string literal's text
    Val member_call(const Expr &e);

    // Source positions in the C (gen_lines.cpp).
    void at_statement(Pos pos);
    void at_function(CFunction &cf, Pos pos);
    std::string resumed_call(const std::string &call, Pos pos);

    // Intrinsics (gen_intrinsics.cpp).
    Val intrinsic(const Expr &e);

    // Functions and classes (gen_func.cpp).
    // An environment entry that can only be filled once the value it holds
    // exists: a nested function that calls itself, a method that names its
    // class.
    struct Patch {
        std::string env, name;
    };
    Val function_value(const Function &f, const std::set<std::string> &patch, std::vector<Patch> *patches);
    void function_definition(const Stmt &s);
    void class_definition(const Stmt &s);
    Val super_call(const Expr &e);
    // The method being translated and what 'super' needs of it: the name
    // of its receiver, and whether it (or a function inside it) calls
    // super, so its environment gets the class value under the name
    // "__class".
    struct Method {
        std::string receiver;
        bool uses_super = false;
    };
    Method *method_ = nullptr;
    bool next_is_method_ = false;
    bool is_super_member(const Expr &e);
    void bind(const std::string &name, const std::string &value);
    void parameters(const Function &f);
    void find_bindable(const Block &body, const std::vector<Param> &params);
    std::string declaration(const std::string &name, const std::string &value, bool is_const = false);

    // In-place number updates of loops (numeric_loops.h): the variables of
    // the loops open in the C function [fn], each with the C name of its
    // zu_reuse_t record.
    struct ReuseVar {
        const CFunction *fn;
        std::string name, record;
    };
    std::vector<ReuseVar> reuse_;
    // Set by discard() for the assignment it evaluates as a statement.
    bool statement_assign_ = false;
    size_t begin_reuse(const LoopParts &loop);
    void end_reuse(size_t mark) { reuse_.resize(mark); }
    const ReuseVar *reuse_of(const std::string &name) const;
    std::string plain_step_guard(const Block &body, const Stmt *update);
    // Set while a loop step is written without its block scope.
    bool scopeless_ = false;
    std::string reusing_assignment(const Expr &e, const Var &var, const ReuseVar &reuse);

    // Scopes: the runtime scope stack and the lexical blocks move together.
    void open_scope();
    void close_scope();
    void close_scopes_to(int depth);
    void push_block() { lang_->blocks.emplace_back(); }
    void pop_block() { lang_->blocks.pop_back(); }
    // Code written after this in the innermost block reads and assigns its
    // names by lookup, not through their bindings.
    void unbind_block() {
        for (auto &entry : lang_->blocks.back().names) entry.second.binding.clear();
    }
    void declare(const std::string &name, bool by_ref = false);
    // Refuses a top-level declaration of a built-in constant (builtin_constants.cpp).
    void declare_global(Pos pos, const std::string &name);
    const Var *lookup(const std::string &name);
    bool at_top_level() const;

    void need(Helper h) { helpers_.insert(h); }
    [[noreturn]] void fail(Pos pos, const std::string &message) const;

    const GenOptions &options_;
    const ModuleSet *modules_;
    std::string file_name_;               // the file being translated: the program or a module
    std::set<std::string> imported_;      // modules whose top level has been written
    std::set<std::string> library_bound_; // library modules bound so far
    std::vector<std::string> extern_decls_;  // prototypes of the C functions extern declares
    CFunction *fn_ = nullptr;
    LangFunction *lang_ = nullptr;
    CFunction *main_ = nullptr;
    std::vector<std::unique_ptr<CFunction>> done_;
    std::set<Helper> helpers_;
    int next_id_ = 0;
    // The C string literals of the files #line directives name (the
    // program and its modules); set, so that pointers to them stay valid.
    std::set<std::string> line_files_;
    const std::string *line_file();
    bool echoes_ = false;    // echo_statement wrote a call of zr_echo
    bool resumes_ = false;   // resumed_call wrote a call of zr_resumed
    bool uses_args_ = false;
    std::map<std::string, std::string> name_sites_;  // name text -> C name of its site
    std::map<std::string, std::string> member_sites_;  // member name text -> C name of its site
    std::map<std::string, std::string> literal_sites_;  // string literal text -> C name of its site
};

}  // namespace zt
