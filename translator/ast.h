// The syntax tree of a program, as the parser builds it and the code
// generator walks it.
#pragma once

#include "source.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zt {

struct Expr;
struct Stmt;
struct Function;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

// Binary and unary operators, and the operator of a compound assignment.
enum class Op {
    None,
    Add, Sub, Mul, Div, IDiv, Mod, Pow, BAnd, BOr, Xor, Shl, Shr,  // the twelve
    Negate, Plus, BNot,                                           // unary
    Eq, NotEq, Lt, Gt, LtEq, GtEq, In, NotIn, Is, IsNot,          // comparisons
};

enum class ExprKind {
    Number,       // number
    String,       // text
    Nil,
    True,
    False,
    Name,         // text
    List,         // items
    Tuple,        // items
    Table,        // entries
    Lambda,       // function
    Call,         // a (callee), items (arguments)
    Index,        // a [b]
    Member,       // a . text
    Unary,        // op a
    Binary,       // a op b
    And,          // a and b
    Or,           // a or b
    Not,          // not a
    Conditional,  // a ? b : c
    Assign,       // a = b, or a op= b when op is set
    Ref,          // &text
    Intrinsic,    // @text(items)
};

struct TableEntry {
    std::string key;
    ExprPtr value;
    Pos pos;
};

struct Expr {
    ExprKind kind;
    Pos pos;
    double number = 0;
    std::string text;
    Op op = Op::None;
    ExprPtr a, b, c;
    std::vector<ExprPtr> items;
    std::vector<TableEntry> entries;
    std::unique_ptr<Function> function;

    Expr(ExprKind k, Pos p) : kind(k), pos(p) {}
};

struct Param {
    std::string name;
    Pos pos;
    bool by_ref = false;  // &name: reads and assignments go through the reference
    ExprPtr default_value;
};

// A function, a lambda or a method. A lambda written with '=>' has a body
// of one return statement.
struct Function {
    std::string name;  // "<anon>" for lambdas; "Class.method" for methods
    Pos pos;
    std::vector<Param> params;
    Block body;
    size_t arity() const {
        size_t n = 0;
        while (n < params.size() && !params[n].default_value) ++n;
        return n;
    }
};

enum class MemberKind { Field, Meta, Method, Static, StaticMethod };

struct ClassMember {
    MemberKind kind;
    std::string name;
    Pos pos;
    ExprPtr value;                      // fields, meta entries, statics
    std::unique_ptr<Function> function;  // methods
};

// The C type of an extern function's parameter or result.
enum class CType { Number, Int, Bool, String, Bytes, Void, Pointer };

struct ExternParam {
    std::string name;
    Pos pos;
    CType type = CType::Number;
    bool optional = false;  // T?: nil stands for NULL
};

// "extern fn name(p: T, ...) -> T;" declares a C function by its types;
// "extern fn name(a, b) native;" binds a zu_native_fn of an extra C file.
struct ExternDecl {
    std::string name;
    Pos pos;
    bool native = false;
    std::vector<ExternParam> params;
    ExternParam result;  // its name is empty; Void when no '->' is written
};

struct ClassDecl {
    std::string name;
    std::vector<ExprPtr> parents;
    std::vector<ClassMember> members;
};

enum class StmtKind {
    Expr,      // expr
    Let,       // let name [= expr]
    Const,     // const name = expr
    FnDef,     // fn name(...) {...}: function
    ClassDef,  // class name(parents) {...}: class_decl
    If,        // if expr body [else else_body]
    While,     // while expr body
    ForCount,  // for (init; expr; update) body
    ForIn,     // for name[, name2] in expr body
    Break,
    Continue,
    Return,    // return [expr]
    Throw,     // throw expr
    Try,       // try body [catch [name] catch_body] [finally finally_body]
    Defer,     // defer body
    Block,     // { body }
    Import,    // import name; / import "path"; target: the module found
    Extern,    // extern fn ...: extern_decl
};

struct Stmt {
    StmtKind kind;
    Pos pos;
    std::string name, name2;
    ExprPtr expr;
    StmtPtr init, update;
    Block body, else_body, catch_body, finally_body;
    bool has_catch = false, has_finally = false;
    std::unique_ptr<Function> function;
    std::unique_ptr<ClassDecl> class_decl;
    std::unique_ptr<ExternDecl> extern_decl;
    // let (a, b) = e: the names, in order (name is then empty).
    std::vector<std::string> names;
    // Import: whether the module was written as a quoted path, and the key
    // of the file it names (empty for a library module of that name).
    bool quoted = false;
    std::string target;

    Stmt(StmtKind k, Pos p) : kind(k), pos(p) {}
};

struct Program {
    Block body;
};

}  // namespace zt
