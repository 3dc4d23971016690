// The recursive-descent parser of the language.
#include "parser.h"

#include <set>

namespace zt {

namespace {

// How deep statements and expressions may nest.
constexpr int max_depth = 256;

// How many links the left-associative chains open at one point may have
// together (a + b + c, a.b.c, a and b). A chain is not nesting, but it
// deepens the tree that the generator walks recursively, so it has a bound
// of its own, far above what a program writes by hand.
constexpr int max_chain_links = 4096;

bool is_single_target(const Expr &e) {
    return e.kind == ExprKind::Name || e.kind == ExprKind::Index || e.kind == ExprKind::Member;
}

// A name, a subscript, a member, or a tuple of those (destructuring).
bool is_assignable(const Expr &e) {
    if (is_single_target(e)) return true;
    if (e.kind != ExprKind::Tuple || e.items.empty()) return false;
    for (const ExprPtr &item : e.items) {
        if (!is_single_target(*item)) return false;
    }
    return true;
}

Op compound_op(Tok kind) {
    switch (kind) {
    case Tok::PlusEq: return Op::Add;
    case Tok::MinusEq: return Op::Sub;
    case Tok::StarEq: return Op::Mul;
    case Tok::SlashEq: return Op::Div;
    case Tok::SlashSlashEq: return Op::IDiv;
    case Tok::PercentEq: return Op::Mod;
    case Tok::StarStarEq: return Op::Pow;
    case Tok::AmpEq: return Op::BAnd;
    case Tok::PipeEq: return Op::BOr;
    case Tok::CaretEq: return Op::Xor;
    case Tok::ShlEq: return Op::Shl;
    case Tok::ShrEq: return Op::Shr;
    default: return Op::None;
    }
}

// Binary operator levels between comparison and unary, loosest first:
// |, ^, &, shifts, additive, multiplicative.
struct BinaryLevel {
    Tok tokens[4];
    Op ops[4];
};

constexpr BinaryLevel levels[] = {
    {{Tok::Pipe}, {Op::BOr}},
    {{Tok::Caret}, {Op::Xor}},
    {{Tok::Amp}, {Op::BAnd}},
    {{Tok::Shl, Tok::Shr}, {Op::Shl, Op::Shr}},
    {{Tok::Plus, Tok::Minus}, {Op::Add, Op::Sub}},
    {{Tok::Star, Tok::Slash, Tok::SlashSlash, Tok::Percent}, {Op::Mul, Op::Div, Op::IDiv, Op::Mod}},
};
constexpr int level_count = sizeof levels / sizeof levels[0];

ExprPtr make(ExprKind kind, Pos pos) { return std::make_unique<Expr>(kind, pos); }

}  // namespace

Program parse(const Source &source) {
    Parser parser(source);
    return parser.program();
}

Parser::Parser(const Source &source) : lexer_(source) { advance(); }

Parser::Depth::Depth(Parser &p, Pos pos) : parser(p) {
    if (++parser.depth_ > max_depth) {
        --parser.depth_;
        parser.fail(pos, "program nested too deeply");
    }
}

void Parser::Chain::step(Pos pos) {
    if (parser.chain_links_ + 1 > max_chain_links)
        parser.fail(pos, "expression too long: more than " + std::to_string(max_chain_links) + " operators in a row");
    ++parser.chain_links_;
    ++links;
}

void Parser::advance() {
    if (has_ahead_) {
        token_ = std::move(ahead_);
        has_ahead_ = false;
    } else {
        token_ = lexer_.next();
    }
}

const Token &Parser::peek() {
    if (!has_ahead_) {
        ahead_ = lexer_.next();
        has_ahead_ = true;
    }
    return ahead_;
}

bool Parser::accept(Tok kind) {
    if (!at(kind)) return false;
    advance();
    return true;
}

void Parser::fail(Pos pos, const std::string &message) const { throw TranslationError(pos, message); }

void Parser::unexpected(const char *wanted) const {
    fail(token_.pos, std::string("expected ") + wanted + ", but found " + describe(token_));
}

Token Parser::expect(Tok kind, const char *what) {
    if (!at(kind)) unexpected(what ? what : spelling(kind));
    Token t = std::move(token_);
    advance();
    return t;
}

std::string Parser::expect_name(const char *what) { return expect(Tok::Name, what).text; }

// A statement of [kind] at the keyword at hand, which it consumes.
StmtPtr Parser::keyword_statement(StmtKind kind) {
    auto s = std::make_unique<Stmt>(kind, token_.pos);
    advance();
    return s;
}

// A name being declared (a variable, parameter, function, class, loop or
// catch variable). The runtime answers NAN, INFINITY, STDIN, STDOUT and
// STDERR from its own fields before it looks at any scope (nil, true and
// false are keywords), so a variable of such a name could never be read.
std::string Parser::declared_name(const char *what) {
    static const char *const answered[] = {"NAN", "INFINITY", "STDIN", "STDOUT", "STDERR"};
    Pos pos = token_.pos;
    std::string name = expect_name(what);
    for (const char *constant : answered) {
        if (name == constant) fail(pos, "cannot declare '" + name + "': the name always means the runtime's own constant");
    }
    return name;
}

Program Parser::program() {
    Program program;
    while (!at(Tok::End)) program.body.push_back(at_import() ? import_statement() : statement());
    return program;
}

// ---------------------------------------------------------------------------
// Statements

// "{ statements }".
Block Parser::block() {
    expect(Tok::LBrace);
    Block body;
    while (!at(Tok::RBrace)) {
        if (at(Tok::End)) unexpected("'}'");
        body.push_back(statement());
    }
    advance();
    return body;
}

// A statement: the keyword at its start decides which; anything else is
// an expression statement ending with ';'. Statements that end with a
// block take no ';'.
StmtPtr Parser::statement() {
    Depth depth(*this, token_.pos);
    Pos pos = token_.pos;
    switch (token_.kind) {
    case Tok::Let: {
        StmtPtr s = let_statement(false);
        expect(Tok::Semicolon);
        return s;
    }
    case Tok::Const: {
        StmtPtr s = let_statement(true);
        expect(Tok::Semicolon);
        return s;
    }
    case Tok::Fn: {
        // "fn name(" defines a function; "fn(" starts a lambda expression.
        if (peek().kind == Tok::Name) return function_definition();
        break;
    }
    case Tok::Class: return class_definition();
    case Tok::If: return if_statement();
    case Tok::While: {
        advance();
        auto s = std::make_unique<Stmt>(StmtKind::While, pos);
        s->expr = expression();
        s->body = block();
        return s;
    }
    case Tok::For: return for_statement();
    case Tok::Break:
    case Tok::Continue: {
        auto s = std::make_unique<Stmt>(at(Tok::Break) ? StmtKind::Break : StmtKind::Continue, pos);
        advance();
        expect(Tok::Semicolon);
        return s;
    }
    case Tok::Return: {
        advance();
        auto s = std::make_unique<Stmt>(StmtKind::Return, pos);
        if (!at(Tok::Semicolon)) s->expr = expression();
        expect(Tok::Semicolon);
        return s;
    }
    case Tok::Throw: {
        advance();
        auto s = std::make_unique<Stmt>(StmtKind::Throw, pos);
        s->expr = expression();
        expect(Tok::Semicolon);
        return s;
    }
    case Tok::Try: return try_statement();
    case Tok::Defer: {
        advance();
        auto s = std::make_unique<Stmt>(StmtKind::Defer, pos);
        if (at(Tok::LBrace)) {
            s->body = block();
        } else {
            s->body.push_back(statement());
        }
        return s;
    }
    case Tok::LBrace: {
        auto s = std::make_unique<Stmt>(StmtKind::Block, pos);
        s->body = block();
        return s;
    }
    case Tok::Semicolon: fail(pos, "empty statement");
    case Tok::Name:
        if (at_import()) fail(pos, "'import' is allowed only at the top level of a file");
        if (at_extern()) return extern_statement();
        break;
    default: break;
    }
    StmtPtr s = simple_statement();
    expect(Tok::Semicolon);
    return s;
}

// A declaration or an expression, as the init and update of a counting
// loop allow them; the caller takes the ';'.
StmtPtr Parser::simple_statement() {
    if (at(Tok::Let)) return let_statement(false);
    if (at(Tok::Const)) return let_statement(true);
    auto s = std::make_unique<Stmt>(StmtKind::Expr, token_.pos);
    s->expr = expression();
    return s;
}

// "let name [= value]" or "const name = value".
StmtPtr Parser::let_statement(bool is_const) {
    auto s = keyword_statement(is_const ? StmtKind::Const : StmtKind::Let);
    if (at(Tok::LParen)) {
        s->names = destructuring_names();
        if (!at(Tok::Eq)) unexpected("'=' (destructuring needs a value)");
    } else {
        s->name = declared_name("a variable name");
    }
    if (accept(Tok::Eq)) {
        s->expr = expression();
    } else if (is_const) {
        unexpected("'=' (a constant needs a value)");
    }
    return s;
}

// "fn name(params) {...}" or "fn name(params) => expression;".
StmtPtr Parser::function_definition() {
    Pos pos = token_.pos;
    advance();  // fn
    std::string name = declared_name("a function name");
    auto s = std::make_unique<Stmt>(StmtKind::FnDef, pos);
    s->name = name;
    s->function = function_rest(name, pos, true);
    return s;
}

// The parameters and body of a function, named or not: "(params) {...}" or
// "(params) => expression". A definition statement ends its arrow form
// with ';' ([arrow_ends_statement]); a lambda is part of an expression.
std::unique_ptr<Function> Parser::function_rest(std::string name, Pos pos, bool arrow_ends_statement) {
    auto function = std::make_unique<Function>();
    function->name = std::move(name);
    function->pos = pos;
    parameters(*function);
    if (at(Tok::Arrow)) {
        // The arrow form returns the expression.
        Pos arrow = token_.pos;
        advance();
        auto ret = std::make_unique<Stmt>(StmtKind::Return, arrow);
        ret->expr = expression();
        if (arrow_ends_statement) expect(Tok::Semicolon);
        function->body.push_back(std::move(ret));
    } else if (at(Tok::LBrace)) {
        function->body = block();
    } else {
        unexpected("'=>' or '{' after the parameters");
    }
    return function;
}

// Parameters: names, optionally with a default value (every parameter after
// the first one with a default needs one too), or &name for a parameter that
// receives a reference.
void Parser::parameters(Function &function) {
    expect(Tok::LParen);
    std::set<std::string> seen;
    bool defaults = false;
    while (!at(Tok::RParen)) {
        Param param;
        param.pos = token_.pos;
        param.by_ref = accept(Tok::Amp);
        param.name = declared_name("a parameter name");
        if (!seen.insert(param.name).second) fail(param.pos, "duplicate parameter '" + param.name + "'");
        if (accept(Tok::Eq)) {
            if (param.by_ref) fail(param.pos, "a reference parameter cannot have a default value");
            param.default_value = expression();
            defaults = true;
        } else if (defaults) {
            fail(param.pos, "parameter '" + param.name + "' needs a default value, as the ones before it have");
        }
        function.params.push_back(std::move(param));
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RParen);
}

// "class Name(parents) { members }". A member name may appear once per
// table it goes to (fields; methods and meta entries; statics).
StmtPtr Parser::class_definition() {
    auto s = keyword_statement(StmtKind::ClassDef);
    auto decl = std::make_unique<ClassDecl>();
    decl->name = declared_name("a class name");
    s->name = decl->name;
    if (accept(Tok::LParen)) decl->parents = arguments(Tok::RParen);
    expect(Tok::LBrace);
    std::set<std::pair<int, std::string>> seen;
    while (!at(Tok::RBrace)) {
        if (at(Tok::End)) unexpected("'}'");
        ClassMember member = class_member(decl->name);
        // Fields, methods and meta entries, and statics, go to three tables.
        int table = member.kind == MemberKind::Field ? 0
                    : (member.kind == MemberKind::Static || member.kind == MemberKind::StaticMethod) ? 2
                                                                                                   : 1;
        if (!seen.insert({table, member.name}).second)
            fail(member.pos, "duplicate member '" + member.name + "' in class '" + decl->name + "'");
        decl->members.push_back(std::move(member));
    }
    advance();
    s->class_decl = std::move(decl);
    return s;
}

// One member: [static | meta] let name [= value];  or  [static] fn ...
// 'static' and 'meta' are words of class bodies only, not keywords.
ClassMember Parser::class_member(const std::string &class_name) {
    ClassMember member;
    member.pos = token_.pos;
    bool is_static = false, is_meta = false;
    if (at_word("static")) {
        is_static = true;
        advance();
    } else if (at_word("meta")) {
        is_meta = true;
        advance();
    }
    if (at(Tok::Fn)) {
        if (is_meta) fail(token_.pos, "'meta' applies to 'let' members; methods are meta entries already");
        Pos pos = token_.pos;
        advance();
        member.name = expect_name("a method name");
        member.kind = is_static ? MemberKind::StaticMethod : MemberKind::Method;
        member.function = function_rest(class_name + "." + member.name, pos, true);
        return member;
    }
    if (!at(Tok::Let)) unexpected("'let' or 'fn' in a class body");
    advance();
    member.name = expect_name("a member name");
    member.kind = is_static ? MemberKind::Static : is_meta ? MemberKind::Meta : MemberKind::Field;
    if (accept(Tok::Eq)) member.value = expression();
    expect(Tok::Semicolon);
    return member;
}

StmtPtr Parser::if_statement() {
    auto s = keyword_statement(StmtKind::If);
    s->expr = expression();
    s->body = block();
    if (accept(Tok::Else)) {
        if (at(Tok::If)) {
            Depth depth(*this, token_.pos);
            s->else_body.push_back(if_statement());
        } else {
            s->else_body = block();
        }
    }
    return s;
}

// "for (init; condition; update) {...}" is the counting loop; "for x in e"
// and "for k, v in e" walk an iterable.
StmtPtr Parser::for_statement() {
    Pos pos = token_.pos;
    advance();
    if (accept(Tok::LParen)) {
        auto s = std::make_unique<Stmt>(StmtKind::ForCount, pos);
        if (!at(Tok::Semicolon)) s->init = simple_statement();
        expect(Tok::Semicolon);
        if (!at(Tok::Semicolon)) s->expr = expression();
        expect(Tok::Semicolon);
        if (!at(Tok::RParen)) {
            if (at(Tok::Let) || at(Tok::Const)) fail(token_.pos, "the update of a counting loop cannot declare");
            s->update = simple_statement();
        }
        expect(Tok::RParen);
        s->body = block();
        return s;
    }
    auto s = std::make_unique<Stmt>(StmtKind::ForIn, pos);
    s->name = declared_name("a loop variable or '('");
    if (accept(Tok::Comma)) {
        s->name2 = declared_name("a second loop variable");
        if (s->name2 == s->name) fail(pos, "the two loop variables must differ");
    }
    expect(Tok::In);
    s->expr = expression();
    s->body = block();
    return s;
}

// "try {...} catch [name] {...} finally {...}": at least one of the two.
StmtPtr Parser::try_statement() {
    auto s = keyword_statement(StmtKind::Try);
    s->body = block();
    if (accept(Tok::Catch)) {
        s->has_catch = true;
        if (at(Tok::Name)) s->name = declared_name("a name");
        s->catch_body = block();
    }
    if (accept(Tok::Finally)) {
        s->has_finally = true;
        s->finally_body = block();
    }
    if (!s->has_catch && !s->has_finally) unexpected("'catch' or 'finally'");
    return s;
}

// ---------------------------------------------------------------------------
// Expressions

ExprPtr Parser::expression() {
    Depth depth(*this, token_.pos);
    return assignment();
}

// An assignment, when the expression is followed by '=' or a compound
// operator; the target must be a name, a subscript or a member.
ExprPtr Parser::assignment() {
    Pos start = token_.pos;
    ExprPtr target = conditional();
    Op op = compound_op(token_.kind);
    if (!at(Tok::Eq) && op == Op::None) return target;
    Pos pos = token_.pos;
    if (!is_assignable(*target)) fail(start, "cannot assign to this expression");
    if (target->kind == ExprKind::Tuple && op != Op::None)
        fail(pos, "a compound assignment cannot destructure");
    advance();
    auto e = make(ExprKind::Assign, pos);
    e->op = op;
    e->a = std::move(target);
    e->b = expression();  // right-associative
    return e;
}

// "condition ? a : b", right-associative.
ExprPtr Parser::conditional() {
    ExprPtr cond = or_expr();
    if (!at(Tok::Question)) return cond;
    Pos pos = token_.pos;
    advance();
    auto e = make(ExprKind::Conditional, pos);
    e->a = std::move(cond);
    e->b = expression();
    expect(Tok::Colon, "':' of the conditional expression");
    {
        Depth depth(*this, token_.pos);
        e->c = conditional();
    }
    return e;
}

// A left-associative chain of one short-circuit operator ([op], making
// nodes of [kind]) over operands parsed by [operand].
ExprPtr Parser::logical_chain(Tok op, ExprKind kind, ExprPtr (Parser::*operand)()) {
    ExprPtr left = (this->*operand)();
    Chain chain(*this);
    while (at(op)) {
        chain.step(token_.pos);
        Pos pos = token_.pos;
        advance();
        auto e = make(kind, pos);
        e->a = std::move(left);
        e->b = (this->*operand)();
        left = std::move(e);
    }
    return left;
}

ExprPtr Parser::or_expr() { return logical_chain(Tok::Or, ExprKind::Or, &Parser::and_expr); }

ExprPtr Parser::and_expr() { return logical_chain(Tok::And, ExprKind::And, &Parser::not_expr); }

ExprPtr Parser::not_expr() {
    if (!at(Tok::Not)) return comparison();
    Depth depth(*this, token_.pos);
    Pos pos = token_.pos;
    advance();
    auto e = make(ExprKind::Not, pos);
    e->a = not_expr();
    return e;
}

// The comparisons, left-associative, one level: == != < > <= >= in,
// not in, is, is not.
ExprPtr Parser::comparison() {
    ExprPtr left = binary(0);
    Chain chain(*this);
    for (;;) {
        chain.step(token_.pos);
        Pos pos = token_.pos;
        Op op;
        switch (token_.kind) {
        case Tok::EqEq: op = Op::Eq; break;
        case Tok::NotEq: op = Op::NotEq; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::LtEq: op = Op::LtEq; break;
        case Tok::GtEq: op = Op::GtEq; break;
        case Tok::In: op = Op::In; break;
        case Tok::Is: op = Op::Is; break;
        case Tok::Not: op = Op::NotIn; break;
        default: return left;
        }
        advance();
        if (op == Op::NotIn) expect(Tok::In, "'in' after 'not'");
        if (op == Op::Is && accept(Tok::Not)) op = Op::IsNot;
        auto e = make(ExprKind::Binary, pos);
        e->op = op;
        e->a = std::move(left);
        e->b = binary(0);
        left = std::move(e);
    }
}

// The binary operators of [level] and tighter, left-associative.
ExprPtr Parser::binary(int level) {
    if (level == level_count) return unary();
    ExprPtr left = binary(level + 1);
    Chain chain(*this);
    for (;;) {
        chain.step(token_.pos);
        const BinaryLevel &l = levels[level];
        Op op = Op::None;
        for (int i = 0; i < 4; ++i) {
            if (l.ops[i] != Op::None && token_.kind == l.tokens[i]) op = l.ops[i];
        }
        if (op == Op::None) return left;
        Pos pos = token_.pos;
        advance();
        auto e = make(ExprKind::Binary, pos);
        e->op = op;
        e->a = std::move(left);
        e->b = binary(level + 1);
        left = std::move(e);
    }
}

// Prefix minus, plus and tilde, and &name (a reference to a variable).
ExprPtr Parser::unary() {
    Pos pos = token_.pos;
    Op op = Op::None;
    if (at(Tok::Minus)) op = Op::Negate;
    else if (at(Tok::Plus)) op = Op::Plus;
    else if (at(Tok::Tilde)) op = Op::BNot;
    if (op != Op::None) {
        Depth depth(*this, pos);
        advance();
        auto e = make(ExprKind::Unary, pos);
        e->op = op;
        e->a = unary();
        return e;
    }
    if (at(Tok::Amp)) {
        advance();
        auto e = make(ExprKind::Ref, pos);
        e->text = expect_name("a variable name after '&'");
        return e;
    }
    return power();
}

// '**' binds tighter than a unary operator on its left and is
// right-associative: -2 ** 2 is -(2 ** 2), 2 ** 3 ** 2 is 2 ** 9.
ExprPtr Parser::power() {
    ExprPtr base = postfix();
    if (!at(Tok::StarStar)) return base;
    Pos pos = token_.pos;
    advance();
    Depth depth(*this, pos);
    auto e = make(ExprKind::Binary, pos);
    e->op = Op::Pow;
    e->a = std::move(base);
    e->b = unary();
    return e;
}

// Calls, subscripts and members after a primary expression, in any
// number and order.
ExprPtr Parser::postfix() {
    ExprPtr e = primary();
    Chain chain(*this);
    for (;;) {
        chain.step(token_.pos);
        Pos pos = token_.pos;
        if (accept(Tok::LParen)) {
            auto call = make(ExprKind::Call, pos);
            call->a = std::move(e);
            call->items = arguments(Tok::RParen);
            e = std::move(call);
        } else if (accept(Tok::LBracket)) {
            auto index = make(ExprKind::Index, pos);
            index->a = std::move(e);
            index->b = expression();
            expect(Tok::RBracket);
            e = std::move(index);
        } else if (accept(Tok::Dot)) {
            auto member = make(ExprKind::Member, pos);
            member->a = std::move(e);
            member->text = expect_name("a member name after '.'");
            e = std::move(member);
        } else {
            return e;
        }
    }
}

// A comma-separated list of expressions up to [close] (consumed); a
// trailing comma is allowed.
std::vector<ExprPtr> Parser::arguments(Tok close) {
    std::vector<ExprPtr> items;
    while (!at(close)) {
        items.push_back(expression());
        if (!accept(Tok::Comma)) break;
    }
    expect(close);
    return items;
}

// Literals, names, parenthesised expressions, lambdas and intrinsics.
ExprPtr Parser::primary() {
    Pos pos = token_.pos;
    switch (token_.kind) {
    case Tok::Number: {
        auto e = make(ExprKind::Number, pos);
        e->number = token_.number;
        advance();
        return e;
    }
    case Tok::String: {
        auto e = make(ExprKind::String, pos);
        e->text = std::move(token_.text);
        advance();
        // Adjacent string literals are one string, so long texts can be
        // written over several lines.
        while (at(Tok::String)) {
            e->text += token_.text;
            advance();
        }
        return e;
    }
    case Tok::Nil: advance(); return make(ExprKind::Nil, pos);
    case Tok::True: advance(); return make(ExprKind::True, pos);
    case Tok::False: advance(); return make(ExprKind::False, pos);
    case Tok::Name: {
        auto e = make(ExprKind::Name, pos);
        e->text = std::move(token_.text);
        advance();
        return e;
    }
    case Tok::LParen: return paren_or_tuple();
    case Tok::LBracket: return list_literal();
    case Tok::LBrace: return table_literal();
    case Tok::Fn: return lambda();
    case Tok::Intrinsic: return intrinsic();
    default: unexpected("an expression");
    }
}

// "(e)" groups; "()" is the empty tuple, "(e,)" a one-element tuple and
// "(a, b)" a tuple of two.
ExprPtr Parser::paren_or_tuple() {
    Pos pos = token_.pos;
    advance();
    if (accept(Tok::RParen)) return make(ExprKind::Tuple, pos);
    ExprPtr first = expression();
    if (accept(Tok::RParen)) return first;
    expect(Tok::Comma, "')' or ','");
    auto e = make(ExprKind::Tuple, pos);
    e->items.push_back(std::move(first));
    std::vector<ExprPtr> rest = arguments(Tok::RParen);
    for (auto &item : rest) e->items.push_back(std::move(item));
    return e;
}

ExprPtr Parser::list_literal() {
    Pos pos = token_.pos;
    advance();
    auto e = make(ExprKind::List, pos);
    e->items = arguments(Tok::RBracket);
    return e;
}

// Table keys are strings: a string literal or a bare name.
ExprPtr Parser::table_literal() {
    Pos pos = token_.pos;
    advance();
    auto e = make(ExprKind::Table, pos);
    std::set<std::string> seen;
    while (!at(Tok::RBrace)) {
        TableEntry entry;
        entry.pos = token_.pos;
        if (at(Tok::String) || at(Tok::Name)) {
            entry.key = token_.text;
            advance();
        } else {
            unexpected("a table key (a string or a name)");
        }
        if (!seen.insert(entry.key).second) fail(entry.pos, "duplicate table key \"" + entry.key + "\"");
        expect(Tok::Colon, "':' after the table key");
        entry.value = expression();
        e->entries.push_back(std::move(entry));
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RBrace);
    return e;
}

// "fn (params) => expression" or "fn (params) { statements }".
ExprPtr Parser::lambda() {
    Pos pos = token_.pos;
    advance();
    auto e = make(ExprKind::Lambda, pos);
    e->function = function_rest("<anon>", pos, false);
    return e;
}

ExprPtr Parser::intrinsic() {
    Pos pos = token_.pos;
    auto e = make(ExprKind::Intrinsic, pos);
    e->text = token_.text;
    advance();
    expect(Tok::LParen, "'(' after the intrinsic name");
    e->items = arguments(Tok::RParen);
    return e;
}

}  // namespace zt
