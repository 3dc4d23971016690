// Code generation of destructuring: let (a, b) = e and (a, b) = e.
#include "generator.h"

namespace zt {

// let (a, b) = e: the value's elements, checked for their number, are
// declared in order once all are taken.
void Generator::let_destructuring(const Stmt &s) {
    std::string items = unpack(value(*s.expr), s.names.size(), s.pos);
    bool is_const = s.kind == StmtKind::Const;
    for (size_t i = 0; i < s.names.size(); ++i) {
        fn_->line(declaration(s.names[i], items + "[" + std::to_string(i) + "]", is_const));
        declare(s.names[i]);
    }
}

// The elements of [value] (a list or tuple of exactly [count]) in a C array
// of temporaries, whose name is returned.
std::string Generator::unpack(const std::string &value, size_t count, Pos) {
    need(Helper::Unpack);
    std::string items = fn_->temp("u");
    fn_->line("zu_value_t *" + items + "[" + std::to_string(count) + "];");
    fn_->line("zr_unpack(state, " + value + ", " + std::to_string(count) + ", " + items + ");");
    return items;
}

// (a, b) = e: the value first, then its elements, checked for their
// number, are assigned to the targets in order, each target's object and
// key evaluated when its turn comes. The assignment's value is e's value.
Val Generator::assign_destructuring(const Expr &e) {
    std::string whole = temp(*e.b);
    std::string items = unpack(whole, e.a->items.size(), e.pos);
    for (size_t i = 0; i < e.a->items.size(); ++i) {
        const Expr &target = *e.a->items[i];
        std::string item = items + "[" + std::to_string(i) + "]";
        if (target.kind == ExprKind::Name) {
            const Var *var = lookup(target.text);
            std::string name = c_string(target.text);
            if (var != nullptr && var->by_ref) {
                fn_->line("(void)zu_set_ref(state, 0, zu_get(state, " + name + "), " + item + ");");
            } else {
                fn_->line("(void)_zu_set(state, 0, 0, " + name + ", " + item + ");");
            }
            continue;
        }
        std::string object = value(*target.a);
        std::string key = target.kind == ExprKind::Member
                              ? "zu_make_literal(state, " + literal_site(target.text) + ")"
                              : value(*target.b);
        fn_->line("(void)zu_index_set(state, 0, " + object + ", " + key + ", " + item + ");");
    }
    return {whole, false};
}

}  // namespace zt
