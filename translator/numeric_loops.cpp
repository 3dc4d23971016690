// The analyses behind numeric loops. In-place updates: a variable
// qualifies in a loop when every use of it there is one of:
//   - an operand of + - * / // % ** (binary or unary minus) or of a
//     comparison < > == != <= >=: those routines never keep an operand;
//   - the target of an assignment statement (the replaced value is
//     dropped), plain or compound with one of those operators; the
//     statements whose value is such an operator's are the ones the
//     generated code may write in place.
// Anything else -- a call argument, a store, a return, a reference, a
// declaration of the same name, any mention in a function made inside the
// loop (which would capture it) -- could hand its record to other code, and
// rules the name out for the whole loop.
#include "numeric_loops.h"

#include <set>

namespace zt {

bool slot_operator(Op op) {
    switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div:
    case Op::IDiv:
    case Op::Mod:
    case Op::Pow:
    case Op::Negate: return true;
    default: return false;
    }
}

namespace {

bool comparison_operator(Op op) {
    return op == Op::Lt || op == Op::Gt || op == Op::Eq || op == Op::NotEq || op == Op::LtEq ||
           op == Op::GtEq;
}

bool slot_expression(const Expr &e) {
    return (e.kind == ExprKind::Binary || e.kind == ExprKind::Unary) && slot_operator(e.op);
}

// Walks a loop's code and sorts the names it uses: [updated] are assigned
// as the rules allow, [spoiled] are used in any other way.
class UseWalker {
public:
    std::set<std::string> updated, spoiled;

    void block(const Block &b) {
        for (const StmtPtr &s : b) stmt(*s);
    }

    void condition(const Expr &e) { expr(e, false); }

    void stmt(const Stmt &s) {
        spoil_name(s.name);
        spoil_name(s.name2);
        for (const std::string &n : s.names) spoil_name(n);
        if (s.kind == StmtKind::Expr && s.expr && s.expr->kind == ExprKind::Assign) {
            assignment_statement(*s.expr);
        } else if (s.expr) {
            expr(*s.expr, false);
        }
        if (s.init) stmt(*s.init);
        if (s.update) stmt(*s.update);
        if (s.kind != StmtKind::Defer) block(s.body);
        block(s.else_body);
        block(s.catch_body);
        // A finally block and deferred code become C functions of their
        // own, which read and assign the names by lookup: their uses count,
        // but their assignments are not this function's to write in place.
        ++action_depth_;
        block(s.finally_body);
        if (s.kind == StmtKind::Defer) block(s.body);
        --action_depth_;
        if (s.function) nested(s.function->body, s.function->params);
        if (s.class_decl) class_members(*s.class_decl);
        if (s.extern_decl) spoil_name(s.extern_decl->name);
    }

private:
    // Inside a function made in the loop every mention spoils.
    int nested_depth_ = 0;
    int action_depth_ = 0;

    void update(const std::string &name) {
        if (action_depth_ == 0) updated.insert(name);
    }

    void spoil_name(const std::string &name) {
        if (!name.empty()) spoiled.insert(name);
    }

    void nested(const Block &body, const std::vector<Param> &params) {
        ++nested_depth_;
        for (const Param &p : params) {
            spoil_name(p.name);
            if (p.default_value) expr(*p.default_value, false);
        }
        block(body);
        --nested_depth_;
    }

    void class_members(const ClassDecl &c) {
        spoil_name(c.name);
        for (const ExprPtr &p : c.parents) expr(*p, false);
        for (const ClassMember &m : c.members) {
            if (m.value) expr(*m.value, false);
            if (m.function) nested(m.function->body, m.function->params);
        }
    }

    // Assignment statements to a name drop the value replaced: x = e takes
    // any e (the result of a slot operator is the one that may go in
    // place), x op= e one of the slot operators. Any other assignment
    // statement is walked as an expression.
    void assignment_statement(const Expr &e) {
        const Expr &target = *e.a;
        if (target.kind == ExprKind::Name && nested_depth_ == 0) {
            if (e.op == Op::None) {
                if (slot_expression(*e.b)) update(target.text);
                return expr(*e.b, false);
            }
            if (slot_operator(e.op)) {
                update(target.text);
                return expr(*e.b, true);
            }
        }
        expr(e, false);
    }

    // [operand]: [e] is an operand of a slot operator or a comparison.
    void expr(const Expr &e, bool operand) {
        switch (e.kind) {
        case ExprKind::Name:
            if (!operand || nested_depth_ > 0) spoil_name(e.text);
            return;
        case ExprKind::Ref: spoil_name(e.text); return;
        case ExprKind::Lambda: nested(e.function->body, e.function->params); return;
        case ExprKind::Assign:
            // Used as a value, an assignment yields the value it replaced.
            if (e.a->kind == ExprKind::Name) spoil_name(e.a->text);
            expr(*e.a, false);
            expr(*e.b, e.op != Op::None && slot_operator(e.op));
            return;
        case ExprKind::Unary:
        case ExprKind::Binary: {
            bool passes = slot_operator(e.op) || comparison_operator(e.op);
            expr(*e.a, passes);
            if (e.b) expr(*e.b, passes);
            return;
        }
        default: break;
        }
        if (e.a) expr(*e.a, false);
        if (e.b) expr(*e.b, false);
        if (e.c) expr(*e.c, false);
        for (const ExprPtr &item : e.items) expr(*item, false);
        for (const TableEntry &entry : e.entries) expr(*entry.value, false);
        if (e.function) nested(e.function->body, e.function->params);
    }
};

}  // namespace

std::vector<std::string> reusable_numbers(const LoopParts &loop) {
    UseWalker walker;
    if (loop.condition) walker.condition(*loop.condition);
    if (loop.update) walker.stmt(*loop.update);
    if (loop.body) walker.block(*loop.body);
    std::vector<std::string> names;
    for (const std::string &name : walker.updated)
        if (walker.spoiled.count(name) == 0) names.push_back(name);
    return names;
}

namespace {

// Collects the names of a plain numeric step (see plain_step_names); [plain]
// turns false at the first thing of any other kind.
struct StepWalker {
    std::set<std::string> names;
    bool plain = true;

    void block(const Block &b) {
        for (const StmtPtr &s : b) stmt(*s);
    }

    void stmt(const Stmt &s) {
        if (s.kind == StmtKind::Expr && s.expr->kind == ExprKind::Assign) return assignment(*s.expr);
        if (s.kind == StmtKind::If) {
            condition(*s.expr);
            block(s.body);
            return block(s.else_body);
        }
        plain = false;
    }

    void assignment(const Expr &e) {
        if (e.a->kind != ExprKind::Name || (e.op != Op::None && !slot_operator(e.op))) {
            plain = false;
            return;
        }
        names.insert(e.a->text);
        number(*e.b);
    }

    void condition(const Expr &e) {
        switch (e.kind) {
        case ExprKind::And:
        case ExprKind::Or:
            condition(*e.a);
            return condition(*e.b);
        case ExprKind::Not: return condition(*e.a);
        case ExprKind::Binary:
            if (comparison_operator(e.op)) {
                number(*e.a);
                return number(*e.b);
            }
            break;
        default: break;
        }
        plain = false;
    }

    void number(const Expr &e) {
        switch (e.kind) {
        case ExprKind::Number: return;
        case ExprKind::Name: names.insert(e.text); return;
        case ExprKind::Binary:
        case ExprKind::Unary:
            if (slot_operator(e.op)) {
                number(*e.a);
                if (e.b) number(*e.b);
                return;
            }
            break;
        default: break;
        }
        plain = false;
    }
};

}  // namespace

std::vector<std::string> plain_step_names(const LoopParts &loop) {
    StepWalker walker;
    if (loop.body) walker.block(*loop.body);
    if (loop.update) walker.stmt(*loop.update);
    if (!walker.plain) return {};
    return {walker.names.begin(), walker.names.end()};
}

}  // namespace zt
