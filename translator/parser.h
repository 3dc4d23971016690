// The recursive-descent parser: tokens to a syntax tree.
#pragma once

#include "ast.h"
#include "lexer.h"

namespace zt {

// Parses a whole program; throws TranslationError at the first fault.
Program parse(const Source &source);

class Parser {
public:
    explicit Parser(const Source &source);
    Program program();

private:
    // Statements.
    StmtPtr statement();
    Block block();
    StmtPtr keyword_statement(StmtKind kind);
    StmtPtr let_statement(bool is_const);
    StmtPtr function_definition();
    StmtPtr class_definition();
    StmtPtr if_statement();
    StmtPtr for_statement();
    StmtPtr try_statement();
    StmtPtr simple_statement();  // an expression or a let, without the ';'
    StmtPtr import_statement();
    StmtPtr extern_statement();
    ExternParam extern_type(ExternParam param, bool result);
    std::vector<std::string> destructuring_names();
    std::unique_ptr<Function> function_rest(std::string name, Pos pos, bool arrow_ends_statement);
    void parameters(Function &function);
    ClassMember class_member(const std::string &class_name);

    // Expressions, from the loosest binding to the tightest.
    ExprPtr expression();
    ExprPtr assignment();
    ExprPtr conditional();
    ExprPtr logical_chain(Tok op, ExprKind kind, ExprPtr (Parser::*operand)());
    ExprPtr or_expr();
    ExprPtr and_expr();
    ExprPtr not_expr();
    ExprPtr comparison();
    ExprPtr binary(int level);
    ExprPtr unary();
    ExprPtr power();
    ExprPtr postfix();
    ExprPtr primary();
    ExprPtr paren_or_tuple();
    ExprPtr list_literal();
    ExprPtr table_literal();
    ExprPtr lambda();
    ExprPtr intrinsic();
    std::vector<ExprPtr> arguments(Tok close);

    // Tokens.
    void advance();
    const Token &peek();  // the token after the current one
    bool at(Tok kind) const { return token_.kind == kind; }
    bool accept(Tok kind);
    Token expect(Tok kind, const char *what = nullptr);
    std::string expect_name(const char *what);
    std::string declared_name(const char *what);  // expect_name, refusing the runtime's constants
    bool at_word(const char *word) const { return token_.kind == Tok::Name && token_.text == word; }
    // 'import' and 'extern' are words, not keywords: only "import name",
    // "import \"path\"" and "extern fn" start those statements.
    bool at_import();
    bool at_extern();
    [[noreturn]] void fail(Pos pos, const std::string &message) const;
    [[noreturn]] void unexpected(const char *wanted) const;

    // Nesting guard: a program nested deeper than this is refused rather
    // than exhausting the translator's stack.
    struct Depth {
        Parser &parser;
        explicit Depth(Parser &p, Pos pos);
        ~Depth() { --parser.depth_; }
    };
    // The links of one chain, counted apart from nesting and released
    // together when the chain ends.
    struct Chain {
        Parser &parser;
        int links = 0;
        explicit Chain(Parser &p) : parser(p) {}
        void step(Pos pos);
        ~Chain() { parser.chain_links_ -= links; }
    };

    Lexer lexer_;
    Token token_;
    Token ahead_;
    bool has_ahead_ = false;
    int depth_ = 0;
    int chain_links_ = 0;
};

}  // namespace zt
