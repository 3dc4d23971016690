// The lexer: turns program text into tokens, one at a time, by hand.
#pragma once

#include "source.h"

#include <string>

namespace zt {

enum class Tok {
    End,
    Name,
    Number,
    String,
    Intrinsic,  // @name
    // Keywords.
    Let, Const, Fn, Class, If, Else, While, For, In, Break, Continue, Return, Throw,
    Try, Catch, Finally, Defer, And, Or, Not, Is, Nil, True, False,
    // Punctuation.
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Comma, Semicolon, Colon, Dot,
    Question, Arrow,  // =>
    // Operators.
    Plus, Minus, Star, Slash, SlashSlash, Percent, StarStar, Amp, Pipe, Caret, Tilde,
    Shl, Shr, Eq, EqEq, NotEq, Lt, Gt, LtEq, GtEq,
    PlusEq, MinusEq, StarEq, SlashEq, SlashSlashEq, PercentEq, StarStarEq, AmpEq, PipeEq,
    CaretEq, ShlEq, ShrEq,
};

struct Token {
    Tok kind = Tok::End;
    Pos pos;
    std::string text;   // name, intrinsic name (without @), decoded string
    double number = 0;  // number literal
};

// How a token reads in a message: "'('", "name 'x'", "end of file".
std::string describe(const Token &token);
// The spelling of a token kind, for "expected ..." messages.
const char *spelling(Tok kind);

class Lexer {
public:
    explicit Lexer(const Source &source) : text_(source.text) {
        // A UTF-8 byte-order mark at the start is not part of the program.
        if (text_.compare(0, 3, "\xef\xbb\xbf") == 0) at_ = line_start_ = 3;
    }
    // The next token; throws TranslationError on a malformed one.
    Token next();

private:
    void skip_space_and_comments();
    Token number(Pos pos);
    Token string(Pos pos);
    Token word(Pos pos);
    Pos here() const;
    [[noreturn]] void fail(Pos pos, const std::string &message) const;

    const std::string &text_;
    size_t at_ = 0;
    uint32_t line_ = 1;
    size_t line_start_ = 0;
};

}  // namespace zt
