// Code generation of super.NAME(...) inside the methods of a class.
#include "generator.h"

namespace zt {

// super.NAME inside a method, where no variable of that name is declared.
bool Generator::is_super_member(const Expr &e) {
    return e.kind == ExprKind::Member && e.a->kind == ExprKind::Name && e.a->text == "super" &&
           method_ != nullptr && lookup("super") == nullptr;
}

// super.NAME(args): the nearest ancestor's method NAME of the method's
// class, called with the method's receiver first. The class comes from the
// method's environment, so neither a variable named like the class nor the
// receiver's own class can change which method is meant.
Val Generator::super_call(const Expr &e) {
    const Expr &member = *e.a;
    if (method_->receiver.empty()) fail(member.pos, "'super' needs the method's receiver, its first parameter");
    method_->uses_super = true;
    lookup("__class");  // a function inside the method captures it too
    std::string klass = force({"zu_get(state, \"__class\")"});
    std::string method = fn_->temp("m");
    fn_->line("zu_value_t *" + method + " = zr_super(state, " + klass + ", " + c_string(member.text) + ", " +
              (member.text == "constructor" ? "1" : "0") + ");");
    Expr receiver(ExprKind::Name, member.pos);
    receiver.text = method_->receiver;
    std::string self = force(name(receiver));
    std::string list = arg_list(e.items);
    need(Helper::Super);
    return {"zr_super_call(state, " + method + ", " + self + ", " + list + ", " +
            (options_.debug ? site(e.pos) : std::string("NULL")) + ")"};
}

}  // namespace zt
