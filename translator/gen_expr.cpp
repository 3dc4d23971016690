// Code generation of expressions. Operands are evaluated left to right:
// every operand but the last is stored in a temporary before the next is
// evaluated, because C leaves the order of a call's arguments open.
#include "generator.h"

namespace zt {

namespace {

const char *arithmetic_function(Op op) {
    switch (op) {
    case Op::Add: return "zu_add";
    case Op::Sub: return "zu_sub";
    case Op::Mul: return "zu_mul";
    case Op::Div: return "zu_div";
    case Op::IDiv: return "zu_idiv";
    case Op::Mod: return "zu_mod";
    case Op::Pow: return "zu_pow";
    case Op::BAnd: return "zu_band";
    case Op::BOr: return "zu_bor";
    case Op::Xor: return "zu_xor";
    case Op::Shl: return "zu_shl";
    case Op::Shr: return "zu_shr";
    case Op::Negate: return "zu_negate";
    case Op::Plus: return "zu_unary_plus";
    case Op::BNot: return "zu_bnot";
    default: return nullptr;
    }
}

// The entry of an operator that may hand its number result to the next
// operator in a slot of the frame instead of a new heap number; null for
// the others (bitwise operators, unary plus and the comparisons).
const char *slot_function(Op op) {
    switch (op) {
    case Op::Add: return "_zu_add_slot";
    case Op::Sub: return "_zu_sub_slot";
    case Op::Mul: return "_zu_mul_slot";
    case Op::Div: return "_zu_div_slot";
    case Op::IDiv: return "_zu_idiv_slot";
    case Op::Mod: return "_zu_mod_slot";
    case Op::Pow: return "_zu_pow_slot";
    case Op::Negate: return "_zu_negate_slot";
    default: return nullptr;
    }
}

bool slotted(const Expr &e) {
    return (e.kind == ExprKind::Binary || e.kind == ExprKind::Unary) && slot_function(e.op) != nullptr;
}

bool small_integer(double x) {
    return x >= -8 && x < 256 && x == static_cast<double>(static_cast<int>(x));
}

// A number literal that the number constructor would allocate anew at each
// evaluation (not one of the shared integers -8..255, nor infinity).
bool allocated_literal(const Expr &e) {
    return e.kind == ExprKind::Number && e.number <= 1.7976931348623157e308 && !small_integer(e.number);
}

// The state's shared number for an integer -8..255, as the number
// constructor would return it: small_numbers holds -1..-8, then 0..255.
std::string shared_integer(double x) {
    int n = static_cast<int>(x);
    return "state->small_numbers[" + std::to_string(n >= 0 ? n + 8 : -n - 1) + "]";
}

// A C truth value as the true or false constant.
std::string boolean(const std::string &truth) {
    return "((" + truth + ") ? state->true_value : state->false_value)";
}

}  // namespace

std::string Generator::settle(const Val &v) {
    if (!v.effect) return v.code;
    return force(v);
}

std::string Generator::force(const Val &v) {
    std::string t = fn_->temp();
    fn_->line("zu_value_t *" + t + " = " + v.code + ";");
    return t;
}

std::string Generator::value(const Expr &e) { return settle(expr(e)); }

std::string Generator::temp(const Expr &e) { return force(expr(e)); }

// An expression statement: evaluated, its value dropped.
void Generator::discard(const Expr &e) {
    statement_assign_ = e.kind == ExprKind::Assign;
    Val v = expr(e);
    if (v.effect) fn_->line("(void)" + v.code + ";");
}

// The call site text of --debug builds: "file:line".
std::string Generator::site(Pos pos) {
    return c_string(file_name_ + ":" + std::to_string(pos.line));
}

std::string Generator::call_code(const std::string &callee, const std::string &list, Pos pos) {
    if (options_.debug) return resumed_call("zu_call_debug(state, " + callee + ", " + list + ", " + site(pos) + ")", pos);
    return "zu_call(state, " + callee + ", " + list + ")";
}

// An argument list of the values of [items] from position [skip] on, built
// as the call protocol expects: made at its size, then filled through items.
// No arguments give no list at all.
std::string Generator::arg_list(const std::vector<ExprPtr> &items, size_t skip) {
    if (items.size() <= skip) return "NULL";
    std::string list = fn_->temp("l");
    fill_items(items, skip, "zu_list_t *" + list, "zu_list_make_n(", list);
    return list;
}

// Evaluates [items] from position [skip] on, in order, then declares [decl]
// as [make] followed by the count and ")", and stores the values through [items_of]->items. The
// last value is evaluated right where it is stored.
void Generator::fill_items(const std::vector<ExprPtr> &items, size_t skip, const std::string &decl,
                           const std::string &make, const std::string &items_of) {
    std::vector<std::string> values;
    for (size_t i = skip; i < items.size(); ++i)
        values.push_back(i + 1 == items.size() ? expr(*items[i]).code : value(*items[i]));
    fn_->line(decl + " = " + make + std::to_string(values.size()) + ");");
    for (size_t i = 0; i < values.size(); ++i)
        fn_->line(items_of + "->items[" + std::to_string(i) + "] = " + values[i] + ";");
}

// The value of [e]: literals and constants inline, everything else as an
// effectful C expression that the caller places (or settles first).
Val Generator::expr(const Expr &e) {
    switch (e.kind) {
    case ExprKind::Number:
        if (e.number > 1.7976931348623157e308) return {"state->inf_value", false};
        if (small_integer(e.number)) return {shared_integer(e.number), false};
        return {"zu_make_number(state, " + c_double(e.number) + ")", false};
    case ExprKind::String:
        if (e.text.empty()) return {"state->empty_string", false};
        return {"zu_make_literal(state, " + literal_site(e.text) + ")", false};
    case ExprKind::Nil: return {"state->nil_value", false};
    case ExprKind::True: return {"state->true_value", false};
    case ExprKind::False: return {"state->false_value", false};
    case ExprKind::Name: return name(e);
    case ExprKind::List:
    case ExprKind::Tuple: return sequence(e);
    case ExprKind::Table: return table(e);
    case ExprKind::Lambda: return function_value(*e.function, {}, nullptr);
    case ExprKind::Call: return call(e);
    case ExprKind::Index: {
        std::string object = value(*e.a);
        Val key = expr(*e.b);
        return {"zu_index(state, " + object + ", " + key.code + ")"};
    }
    case ExprKind::Member: {
        if (is_super_member(e)) fail(e.pos, "'super' must be called: super." + e.text + "(arguments)");
        Val object = expr(*e.a);
        return {"zu_member(state, " + object.code + ", " + member_site(e.text) + ")"};
    }
    case ExprKind::Unary: {
        if (slotted(e)) return arithmetic(e, false);
        Val operand = expr(*e.a);
        return {std::string(arithmetic_function(e.op)) + "(state, " + operand.code + ")"};
    }
    case ExprKind::Binary:
        if (slotted(e)) return arithmetic(e, false);
        return arithmetic_function(e.op) ? binary(e) : comparison(e);
    case ExprKind::And:
    case ExprKind::Or:
    case ExprKind::Not: return logic(e);
    case ExprKind::Conditional: return conditional(e);
    case ExprKind::Assign: return assign(e);
    case ExprKind::Ref: return reference(e);
    case ExprKind::Intrinsic: return intrinsic(e);
    }
    fail(e.pos, "unknown expression");
}

// A name is looked up at every use (a parameter bound to its cell is read
// there while the binding holds); a reference parameter reads through its
// reference.
Val Generator::name(const Expr &e) {
    const Var *var = lookup(e.text);
    std::string site = name_site(e.text);
    if (var != nullptr && var->owner == fn_ && !var->binding.empty())
        return {"zu_get_bound(state, &" + var->binding + ", " + site + ")"};
    std::string get = "zu_get_site(state, " + site + ")";
    if (var != nullptr && var->by_ref) return {"zu_deref(state, " + get + ")"};
    return {get};
}

// A list or tuple literal: a new value over a filled item list.
Val Generator::sequence(const Expr &e) {
    if (e.items.empty()) {
        if (e.kind == ExprKind::Tuple) return {"state->empty_tuple", false};
        return {"zu_make_list(state, NULL)"};
    }
    if (e.kind == ExprKind::Tuple) return {"zu_make_tuple(state, " + arg_list(e.items) + ")"};
    // A list literal is made in one block with its items.
    std::string list = fn_->temp("v");
    fill_items(e.items, 0, "zu_value_t *" + list, "zu_make_list_n(state, ", list + "->list");
    return {list, false};
}

// A table literal fills a new hash table directly, so building it runs no
// user method (an __index_set pseudomethod of tables is not asked).
Val Generator::table(const Expr &e) {
    std::string t = fn_->temp("h");
    fn_->line("zu_table_t *" + t + " = zu_table_make();");
    for (const TableEntry &entry : e.entries) {
        Val v = expr(*entry.value);
        fn_->line("zu_table_set(" + t + ", " + c_string(entry.key) + ", " + v.code + ");");
    }
    return {"zu_make_table(state, " + t + ")"};
}

// The callee is evaluated first, then the arguments in order. A method
// call needs nothing of its own: reading the member binds the receiver.
Val Generator::call(const Expr &e) {
    if (is_super_member(*e.a)) return super_call(e);
    if (e.a->kind == ExprKind::Member) return member_call(e);
    std::string callee = value(*e.a);
    std::string list = arg_list(e.items);
    return {call_code(callee, list, e.pos)};
}

// obj.m(arguments): the member is read first, then the arguments are
// evaluated into a list whose first slot is left for the receiver, then
// the call is made (the order of zu_member and zu_call).
Val Generator::member_call(const Expr &e) {
    std::string object = value(*e.a->a);
    std::string callee = force({"zu_member_for_call(state, " + object + ", " + member_site(e.a->text) + ")"});
    std::vector<std::string> values;
    for (size_t i = 0; i < e.items.size(); ++i)
        values.push_back(i + 1 == e.items.size() ? expr(*e.items[i]).code : value(*e.items[i]));
    std::string list = fn_->temp("l");
    fn_->line("zu_list_t *" + list + " = zu_list_make_n(" + std::to_string(values.size() + 1) + ");");
    for (size_t i = 0; i < values.size(); ++i)
        fn_->line(list + "->items[" + std::to_string(i + 1) + "] = " + values[i] + ";");
    if (options_.debug)
        return {resumed_call("zu_call_spare(state, " + callee + ", " + list + ", " + site(e.pos) + ")", e.pos)};
    return {"zu_call_spare(state, " + callee + ", " + list + ", NULL)"};
}

// One of the twelve binary operators of the library.
Val Generator::binary(const Expr &e) {
    std::string left = value(*e.a);
    Val right = expr(*e.b);
    return {std::string(arithmetic_function(e.op)) + "(state, " + left + ", " + right.code + ")"};
}

// An arithmetic operator of the slot entries. An [inner] one (an operand
// of another such operator or of an ordering) gets a slot of its own in
// the frame for its number; its consumer makes it a heap number whenever
// anything but a numeric rule is to see it.
Val Generator::arithmetic(const Expr &e, bool inner) {
    std::string slot = "NULL";
    if (inner) {
        std::string record = fn_->temp("s");
        fn_->line("zu_value_t " + record + ";");
        slot = "&" + record;
    }
    std::string entry = std::string(slot_function(e.op)) + "(state, " + slot + ", ";
    if (e.kind == ExprKind::Unary) return {entry + operand(*e.a).code + ")"};
    std::string left = settle(operand(*e.a));
    Val right = operand(*e.b);
    return {entry + left + ", " + right.code + ")"};
}

// An operand of a slot entry: an arithmetic operator among them writes
// into a slot, and a literal that would be allocated is a constant record
// marked as a slot; anything else is an ordinary value.
Val Generator::operand(const Expr &e) {
    if (slotted(e)) return arithmetic(e, true);
    if (!allocated_literal(e)) return expr(e);
    std::string record = fn_->temp("k");
    fn_->line("static const zu_value_t " + record +
              " = {.type = ZU_NUMBER, .lock = ZU_SLOT_MARK, .number = " + c_double(e.number) + "};");
    return {"(zu_value_t *)&" + record, false};
}

// The operator of a compound assignment applied to the target's current
// value and the value of [rhs].
std::string Generator::compound(Op op, const std::string &current, const Expr &rhs) {
    if (const char *entry = slot_function(op))
        return std::string(entry) + "(state, NULL, " + current + ", " + operand(rhs).code + ")";
    return std::string(arithmetic_function(op)) + "(state, " + current + ", " + expr(rhs).code + ")";
}

// Comparisons yield the true or false constant, of the C truth value
// comparison_truth makes.
Val Generator::comparison(const Expr &e) {
    bool pure = false;
    std::string truth = comparison_truth(e, &pure);
    return {boolean(truth), !pure};
}

// The C truth value of a comparison; *[pure] is set when it has no effect
// ('is', 'is not'). '>=' is equality or else greater-than, and '<='
// equality or else less-than: the second comparison runs only when the
// first is false.
std::string Generator::comparison_truth(const Expr &e, bool *pure) {
    bool twice = e.op == Op::LtEq || e.op == Op::GtEq || e.op == Op::Is || e.op == Op::IsNot;
    if (e.op == Op::Lt || e.op == Op::Gt || e.op == Op::Eq || e.op == Op::NotEq) {
        // A comparison that asks once ends an arithmetic expression: its
        // operands may be slots. (<= and >= ask twice, and a method asked
        // both times must be given the same value both times.)
        std::string left = settle(operand(*e.a));
        std::string right = operand(*e.b).code;
        const char *entry = e.op == Op::Lt ? "_zu_lt_slot" : e.op == Op::Gt ? "_zu_gt_slot" : "_zu_equals_slot";
        return std::string(e.op == Op::NotEq ? "!" : "") + entry + "(state, " + left + ", " + right + ")";
    }
    std::string left = twice ? temp(*e.a) : value(*e.a);
    std::string right = twice ? temp(*e.b) : expr(*e.b).code;
    std::string args = "(state, " + left + ", " + right + ")";
    switch (e.op) {
    case Op::LtEq: return "_zu_equals" + args + " || _zu_lt" + args;
    case Op::GtEq: return "_zu_equals" + args + " || _zu_gt" + args;
    case Op::In: return "_zu_in" + args;
    case Op::NotIn: return "!_zu_in" + args;
    case Op::Is: *pure = true; return left + " == " + right;
    case Op::IsNot: *pure = true; return left + " != " + right;
    default: fail(e.pos, "unknown operator");
    }
}

// 'a and b' is a when a is false, else b; 'a or b' is a when a is true,
// else b; b is evaluated only when needed. 'not a' is a boolean.
Val Generator::logic(const Expr &e) {
    if (e.kind == ExprKind::Not) {
        Val operand = expr(*e.a);
        return {"(_zu_truthy(state, " + operand.code + ") ? state->false_value : state->true_value)"};
    }
    std::string result = temp(*e.a);
    fn_->open(std::string("if (") + (e.kind == ExprKind::Or ? "!" : "") + "_zu_truthy(state, " + result + "))");
    Val right = expr(*e.b);
    fn_->line(result + " = " + right.code + ";");
    fn_->close();
    return {result, false};
}

Val Generator::conditional(const Expr &e) {
    std::string result = fn_->temp();
    fn_->line("zu_value_t *" + result + " = state->nil_value;");
    fn_->open("if (" + cond(*e.a) + ")");
    Val yes = expr(*e.b);
    fn_->line(result + " = " + yes.code + ";");
    fn_->close("} else {");
    ++fn_->indent;
    Val no = expr(*e.c);
    fn_->line(result + " = " + no.code + ";");
    fn_->close();
    return {result, false};
}

// A condition as a C truth value. Each operand of and / or / not is tested
// once; anything else is tested for truthiness (a comparison through the
// constant it yields).
std::string Generator::cond(const Expr &e) {
    if (e.kind == ExprKind::Not) {
        std::string negated = "!";
        negated += cond(*e.a);
        return negated;
    }
    if (e.kind == ExprKind::And || e.kind == ExprKind::Or) {
        std::string c = fn_->temp("c");
        fn_->line("int " + c + " = " + cond(*e.a) + ";");
        fn_->open(std::string("if (") + (e.kind == ExprKind::Or ? "!" : "") + c + ")");
        fn_->line(c + " = " + cond(*e.b) + ";");
        fn_->close();
        return c;
    }
    if (e.kind == ExprKind::Binary && !slotted(e) && !arithmetic_function(e.op)) {
        // A comparison's truth is tested as it is, without the boolean in
        // between, unless booleans may answer __bool.
        bool pure = false;
        return "_zu_truthy_test(state, " + comparison_truth(e, &pure) + ")";
    }
    Val v = expr(e);
    return "_zu_truthy(state, " + v.code + ")";
}

// Assignment to a name goes through _zu_set (or the reference of a
// reference parameter); to a subscript or member through zu_index_set. The
// target's object and key are evaluated before the value. A compound
// assignment reads the target once, then applies its operator. As the
// library does, every assignment asks for the replaced value (return_new
// 0), so an assignment used as a value yields what the target held before
// (the new value when the target did not exist).
Val Generator::assign(const Expr &e) {
    bool statement = statement_assign_;
    statement_assign_ = false;
    const Expr &target = *e.a;
    if (target.kind == ExprKind::Tuple) return assign_destructuring(e);
    const char *apply = e.op == Op::None ? nullptr : arithmetic_function(e.op);
    if (target.kind == ExprKind::Name) {
        const Var *var = lookup(target.text);
        std::string name = c_string(target.text);
        if (var != nullptr && var->by_ref) {
            std::string ref = force({"zu_get_site(state, " + name_site(target.text) + ")"});
            std::string item;
            if (apply) {
                std::string current = force({"zu_deref(state, " + ref + ")"});
                item = compound(e.op, current, *e.b);
            } else {
                item = expr(*e.b).code;
            }
            return {"zu_set_ref(state, 0, " + ref + ", " + item + ")"};
        }
        bool bound = var != nullptr && var->owner == fn_ && !var->binding.empty();
        bool arithmetic = e.op == Op::None ? slotted(*e.b) : slot_operator(e.op);
        if (statement && bound && arithmetic) {
            if (const ReuseVar *reuse = reuse_of(target.text)) return {reusing_assignment(e, *var, *reuse)};
        }
        std::string item;
        if (apply) {
            std::string current = force(this->name(target));
            item = compound(e.op, current, *e.b);
        } else {
            item = expr(*e.b).code;
        }
        std::string site = name_site(target.text);
        if (var != nullptr && var->owner == fn_ && !var->binding.empty())
            return {"zu_set_bound(state, &" + var->binding + ", " + site + ", " + item + ")"};
        return {"_zu_set_site(state, 0, 0, " + site + ", " + item + ")"};
    }
    std::string object = value(*target.a);
    // A member goes through its site; any other subscript through its key.
    bool member = target.kind == ExprKind::Member;
    std::string key = member ? member_site(target.text) : apply ? temp(*target.b) : value(*target.b);
    std::string item;
    if (apply) {
        std::string read = member ? "zu_member(state, " : "zu_index(state, ";
        std::string current = force({read + object + ", " + key + ")"});
        item = compound(e.op, current, *e.b);
    } else {
        item = expr(*e.b).code;
    }
    std::string write = member ? "zu_member_set(state, 0, " : "zu_index_set(state, 0, ";
    return {write + object + ", " + key + ", " + item + ")"};
}

// An assignment statement of an arithmetic result to a variable that its
// loop updates in place: the result goes to a slot of the frame, and
// _zu_set_bound_number writes it into the variable's record or assigns it.
std::string Generator::reusing_assignment(const Expr &e, const Var &var, const ReuseVar &reuse) {
    std::string item;
    if (e.op == Op::None) {
        item = arithmetic(*e.b, true).code;
    } else {
        std::string current = force(name(*e.a));
        std::string record = fn_->temp("s");
        fn_->line("zu_value_t " + record + ";");
        item = std::string(slot_function(e.op)) + "(state, &" + record + ", " + current + ", " +
               operand(*e.b).code + ")";
    }
    return "_zu_set_bound_number(state, &" + var.binding + ", " + name_site(e.a->text) + ", &" + reuse.record +
           ", " + item + ")";
}

// &name makes a reference to the variable. Applied to a reference
// parameter it yields the reference the parameter holds, so a reference
// can be passed on.
Val Generator::reference(const Expr &e) {
    const Var *var = lookup(e.text);
    if (var != nullptr && var->by_ref) return {"zu_get_site(state, " + name_site(e.text) + ")"};
    return {"zu_make_ref(state, " + c_string(e.text) + ")"};
}

}  // namespace zt
