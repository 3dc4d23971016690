// Code generation of statements. Every block the source opens is a runtime
// scope too: an if statement (opened before its condition), a loop's own
// scope and each of its iterations, a try block, a catch block, a plain
// block. [CFunction::scope_depth] follows them, so that return, break and
// continue close exactly the scopes they leave.
#include "generator.h"

namespace zt {

void Generator::statements(const Block &block) {
    for (const StmtPtr &s : block) statement(*s);
}

void Generator::statement(const Stmt &s) {
    at_statement(s.pos);
    switch (s.kind) {
    case StmtKind::Expr:
        if (options_.echo_values && at_top_level()) echo_statement(*s.expr);
        else discard(*s.expr);
        return;
    case StmtKind::Let:
    case StmtKind::Const: let_statement(s); return;
    case StmtKind::FnDef: function_definition(s); return;
    case StmtKind::ClassDef: class_definition(s); return;
    case StmtKind::If: if_statement(s); return;
    case StmtKind::While: while_statement(s); return;
    case StmtKind::ForCount: for_count(s); return;
    case StmtKind::ForIn: for_in(s); return;
    case StmtKind::Break:
    case StmtKind::Continue: jump(s); return;
    case StmtKind::Return: return_statement(s); return;
    case StmtKind::Throw: {
        Val v = expr(*s.expr);
        fn_->line("zu_throw(state, " + v.code + ");");
        return;
    }
    case StmtKind::Try: try_statement(s); return;
    case StmtKind::Defer: defer_statement(s); return;
    case StmtKind::Block: block_statement(s.body); return;
    case StmtKind::Import: import_statement(s); return;
    case StmtKind::Extern: extern_statement(s); return;
    }
}

// 'let' declares a variable in the innermost scope, 'const' a constant. The
// value is evaluated before the name is declared, so 'let x = x + 1' reads
// the x of an outer scope.
void Generator::let_statement(const Stmt &s) {
    for (const std::string &name : s.names) declare_global(s.pos, name);
    if (!s.names.empty()) return let_destructuring(s);
    declare_global(s.pos, s.name);
    std::string v = s.expr ? expr(*s.expr).code : "state->nil_value";
    bool is_const = s.kind == StmtKind::Const;
    if (!lang_->bindable.count(&s)) {
        fn_->line(declaration(s.name, v, is_const));
        declare(s.name);
        return;
    }
    std::string binding = "zb_" + std::to_string(++fn_->temps);
    fn_->line("zu_binding_t " + binding + ";");
    fn_->line("zu_decl_site(state, " + name_site(s.name) + ", " + v + ", " + (is_const ? "1" : "0") + ", &" +
              binding + ");");
    lang_->blocks.back().names[s.name] = Var{false, binding, fn_};
}

void Generator::block_statement(const Block &body) {
    open_scope();
    statements(body);
    close_scope();
}

// One scope for the whole statement, opened before the condition; the
// branches run in it. An 'else if' is an if statement of its own inside
// the else branch.
//
// In a loop step written without its block scope (see loop_rest) no user
// code can run, so the statement's scope is left out as well.
void Generator::if_statement(const Stmt &s) {
    if (scopeless_) {
        push_block();
    } else {
        open_scope();
    }
    fn_->open("if (" + cond(*s.expr) + ")");
    push_block();
    statements(s.body);
    pop_block();
    if (!s.else_body.empty()) {
        fn_->close("} else {");
        ++fn_->indent;
        push_block();
        statements(s.else_body);
        pop_block();
    }
    fn_->close();
    if (scopeless_) {
        pop_block();
        fn_->line("zu_finalize();");  // where the scope's closing was a safe point
    } else {
        close_scope();
    }
}

// The rest of a loop whose "for (;;) {" and test are written: the body in
// a fresh scope per iteration, with the label a continue goes to just
// before that scope closes (after it the counting loop's [update], if
// any), then the end of the C loop and the label a break goes to.
//
// A step of plain numeric code (numeric_loops.h) whose names are all bound
// here is written twice: without its block scope, taken while
// _zu_plain_step finds that no user code can run in it, and as usual.
void Generator::loop_rest(const Block &body, int id, const Stmt *update) {
    fn_->loops.push_back({id, fn_->scope_depth, fn_->scope_depth + 1});
    std::string guard = plain_step_guard(body, update);
    if (!guard.empty()) {
        fn_->open("if (" + guard + ")");
        push_block();
        scopeless_ = true;
        statements(body);
        if (update != nullptr) statement(*update);
        scopeless_ = false;
        pop_block();
        // The closing of the scope was a safe point for finalisers: so is
        // the end of the step.
        fn_->line("zu_finalize();");
        fn_->close("} else {");
        ++fn_->indent;
    }
    open_scope();
    statements(body);
    if (fn_->loops.back().continues) {
        fn_->line("zl_next_" + std::to_string(id) + ": ;");
        // A continue reaches the update past declarations of the body that
        // this iteration may not have run: their bindings may still hold
        // the cells of an earlier iteration's scope, so the update looks
        // the names up.
        if (update != nullptr) unbind_block();
    }
    if (update != nullptr) statement(*update);
    close_scope();
    if (!guard.empty()) fn_->close();
    fn_->close();
    if (fn_->loops.back().breaks) fn_->line("zl_done_" + std::to_string(id) + ": ;");
    fn_->loops.pop_back();
}

void Generator::while_statement(const Stmt &s) {
    int id = ++fn_->labels;
    size_t reuse = begin_reuse({s.expr.get(), nullptr, &s.body});
    fn_->open("for (;;)");
    fn_->line("if (!" + cond(*s.expr) + ") break;");
    loop_rest(s.body, id, nullptr);
    end_reuse(reuse);
}

// for (init; condition; update): one scope holds what init declares; the
// condition is tested at the top of every iteration; the body and then the
// update run in a fresh scope per iteration.
void Generator::for_count(const Stmt &s) {
    int id = ++fn_->labels;
    open_scope();
    if (s.init) statement(*s.init);
    size_t reuse = begin_reuse({s.expr.get(), s.update.get(), &s.body});
    fn_->open("for (;;)");
    if (s.expr) fn_->line("if (!" + cond(*s.expr) + ") break;");
    loop_rest(s.body, id, s.update.get());
    end_reuse(reuse);
    close_scope();
}

// for x in e / for k, v in e: one scope holds the loop variables, declared
// nil after the iterator is made with zu_loop_iter; each step asks __end,
// then __next (zu_loop_end, zu_loop_next), assigns the item (split into a
// pair for two variables) and runs the body in a fresh scope. A loop
// variable that no other declaration of the body can stand in front of is
// bound to its cell, as a let is (see find_bindable).
void Generator::for_in(const Stmt &s) {
    int id = ++fn_->labels;
    std::string where = options_.debug ? site(s.pos) : "NULL";
    open_scope();
    Val iterable = expr(*s.expr);
    std::string iter = force({"zu_loop_iter(state, " + iterable.code + ")"});
    std::string first_set = loop_variable(s.name, lang_->bindable.count(&s) != 0);
    std::string second_set = s.name2.empty() ? "" : loop_variable(s.name2, lang_->bindable_second.count(&s) != 0);
    size_t reuse = begin_reuse({nullptr, nullptr, &s.body});
    fn_->open("for (;;)");
    fn_->line("if (zu_loop_end(state, " + iter + ", " + where + ")) break;");
    std::string item = force({"zu_loop_next(state, " + iter + ", " + where + ")"});
    if (s.name2.empty()) {
        fn_->line(first_set + item + ");");
    } else {
        need(Helper::UnpackPair);
        std::string first = fn_->temp(), second = fn_->temp();
        fn_->line("zu_value_t *" + first + ", *" + second + ";");
        fn_->line("zr_unpack_pair(state, " + item + ", &" + first + ", &" + second + ");");
        fn_->line(first_set + first + ");");
        fn_->line(second_set + second + ");");
    }
    loop_rest(s.body, id, nullptr);
    end_reuse(reuse);
    close_scope();
}

// Declares a for-in loop's variable [name] nil in the loop's scope, bound
// to its cell when [bound]; returns the start of the statement that
// assigns it each step (the value and ");" follow).
std::string Generator::loop_variable(const std::string &name, bool bound) {
    if (!bound) {
        fn_->line(declaration(name, "state->nil_value"));
        declare(name);
        return "_zu_set_site(state, 0, 0, " + name_site(name) + ", ";
    }
    std::string binding = "zb_" + std::to_string(++fn_->temps);
    fn_->line("zu_binding_t " + binding + ";");
    fn_->line("zu_decl_site(state, " + name_site(name) + ", state->nil_value, 0, &" + binding + ");");
    lang_->blocks.back().names[name] = Var{false, binding, fn_};
    return "(void)zu_set_bound(state, &" + binding + ", " + name_site(name) + ", ";
}

// The variables of a loop about to be written that it may update in place
// (numeric_loops.h) and that are bound in this C function: each gets a
// zu_reuse_t, cleared before the loop starts. A variable already taken by
// a loop around this one keeps that loop's record. Returns the mark for
// end_reuse.
size_t Generator::begin_reuse(const LoopParts &loop) {
    size_t mark = reuse_.size();
    for (const std::string &name : reusable_numbers(loop)) {
        const Var *var = lookup(name);
        if (var == nullptr || var->by_ref || var->owner != fn_ || var->binding.empty() || reuse_of(name)) continue;
        std::string record = fn_->temp("zr");
        fn_->line("zu_reuse_t " + record + " = {NULL, 0};");
        reuse_.push_back({fn_, name, record});
    }
    return mark;
}

// The test of a loop step that may run without its block scope, or empty:
// a call of _zu_plain_step over the bindings of the step's names, which
// must all be bound in this C function.
std::string Generator::plain_step_guard(const Block &body, const Stmt *update) {
    std::vector<std::string> names = plain_step_names({nullptr, update, &body});
    if (names.empty()) return "";
    std::string bindings;
    for (const std::string &name : names) {
        const Var *var = lookup(name);
        if (var == nullptr || var->by_ref || var->owner != fn_ || var->binding.empty()) return "";
        bindings += (bindings.empty() ? "&" : ", &") + var->binding;
    }
    std::string list = fn_->temp("zq");
    fn_->line("zu_binding_t *const " + list + "[] = {" + bindings + "};");
    return "_zu_plain_step(state, " + list + ", " + std::to_string(names.size()) + ")";
}

const Generator::ReuseVar *Generator::reuse_of(const std::string &name) const {
    for (const ReuseVar &r : reuse_)
        if (r.fn == fn_ && r.name == name) return &r;
    return nullptr;
}

void Generator::jump(const Stmt &s) {
    bool is_break = s.kind == StmtKind::Break;
    const char *word = is_break ? "'break'" : "'continue'";
    if (fn_->loops.empty() && fn_->inside_loop_of)
        fail(s.pos, std::string(word) + " cannot leave " + fn_->inside_loop_of +
                        " for the loop around it: the block runs on its own, to its end");
    if (fn_->loops.empty()) fail(s.pos, std::string(word) + " outside a loop");
    CFunction::Loop &loop = fn_->loops.back();
    if (is_break) {
        loop.breaks = true;
        close_scopes_to(loop.depth_break);
        fn_->line("goto zl_done_" + std::to_string(loop.id) + ";");
    } else {
        loop.continues = true;
        close_scopes_to(loop.depth_next);
        fn_->line("goto zl_next_" + std::to_string(loop.id) + ";");
    }
}

// The result is evaluated, then every scope the body opened is closed
// (running what they hold: a try's bookkeeping and finally block among
// them), then the function returns.
void Generator::return_statement(const Stmt &s) {
    if (fn_->no_return) fail(s.pos, std::string("'return' ") + fn_->no_return);
    std::string result = "state->nil_value";
    if (s.expr) {
        Val v = expr(*s.expr);
        result = fn_->scope_depth > 0 ? settle(v) : v.code;
    }
    close_scopes_to(0);
    fn_->line("return " + result + ";");
}

// try / catch / finally, by the catch protocol: a scope of its own holds
// the trap (whose bookkeeping action is removed by position), and the
// guarded block runs in a scope inside it. The finally block becomes the
// trap's handler: it runs once, whether the block ends normally, leaves
// early, or a throw arrives and is caught or passed on.
void Generator::try_statement(const Stmt &s) {
    open_scope();
    std::string handler = "NULL";
    if (s.has_finally) handler = action_function("zh", s.finally_body, "in a finally block", "a finally block");
    std::string trap = fn_->temp("trap");
    fn_->line("zu_trap_t *volatile " + trap + " = zu_set_trap(state, " + handler + ");");
    fn_->open("if (setjmp(" + trap + "->jump) == 0)");
    block_statement(s.body);
    // A body that ends in a jump has left the trap (and run the handler) on
    // its way out.
    if (!fn_->ends_in_jump()) {
        fn_->line("zu_unset_trap(state, " + trap + ");");
        if (s.has_finally) fn_->line(handler + "(state);");
    }
    fn_->close("} else {");
    ++fn_->indent;
    fn_->line("zu_unset_trap(state, " + trap + ");");
    if (s.has_finally) fn_->line("_zu_add_defer(state, 0, " + handler + ", 1);");
    if (!s.has_catch) {
        fn_->line("zu_throw(state, " + trap + "->thrown);");
    } else {
        open_scope();
        if (!s.name.empty()) {
            fn_->line(declaration(s.name, trap + "->thrown"));
            declare(s.name);
        }
        statements(s.catch_body);
        close_scope();
        if (s.has_finally && !fn_->ends_in_jump()) {
            std::string h = fn_->temp("h");
            fn_->line("zu_defer_fn " + h + " = zu_pop_defer(state, 0);");
            fn_->line("if (" + h + " != NULL) " + h + "(state);");
        }
    }
    fn_->close();
    close_scope();
}

// defer: the deferred code becomes an action of its own, appended to the
// function's call scope (the nearest sticky scope), so it runs when the
// function returns or an error unwinds through it.
void Generator::defer_statement(const Stmt &s) {
    std::string action = action_function("zd", s.body, "in deferred code", "deferred code");
    fn_->line("_zu_add_defer(state, -1, " + action + ", 0);");
}

// A deferred action or finally handler: a zu_defer_fn running [body] in a
// scope of its own. It cannot return from the function around it, and a
// break or continue inside it reaches only loops inside it: it runs when a
// scope closes, from wherever that happens, not where it stands.
std::string Generator::action_function(const char *prefix, const Block &body, const char *no_return,
                                       const char *kind) {
    std::string name = std::string(prefix) + "_" + std::to_string(++next_id_);
    auto cf = std::make_unique<CFunction>();
    cf->header = "static void " + name + "(zu_state_t *state)";
    cf->no_return = no_return;
    cf->source_line = fn_->source_line;
    cf->line_file = fn_->line_file;
    if (!fn_->loops.empty() || fn_->inside_loop_of) cf->inside_loop_of = kind;
    CFunction *saved = fn_;
    fn_ = cf.get();
    block_statement(body);
    fn_ = saved;
    done_.push_back(std::move(cf));
    return name;
}

}  // namespace zt
