// The hand-written lexer of the language.
#include "lexer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zt {

namespace {

// Pairs a reserved word with its token kind. Lexer::word() compares a complete word with these
// entries, so the spelling has to match exactly, case included.
struct Keyword {
    const char *word;
    Tok kind;
};

// A word missing from this table comes out as a plain Tok::Name. That is how 'super' travels: it
// is an ordinary name here, and Generator::is_super_member recognises it later by its text.
constexpr Keyword keywords[] = {
    {"let", Tok::Let},         {"const", Tok::Const},   {"fn", Tok::Fn},
    {"class", Tok::Class},     {"if", Tok::If},         {"else", Tok::Else},
    {"while", Tok::While},     {"for", Tok::For},       {"in", Tok::In},
    {"break", Tok::Break},     {"continue", Tok::Continue}, {"return", Tok::Return},
    {"throw", Tok::Throw},     {"try", Tok::Try},       {"catch", Tok::Catch},
    {"finally", Tok::Finally}, {"defer", Tok::Defer},   {"and", Tok::And},
    {"or", Tok::Or},           {"not", Tok::Not},       {"is", Tok::Is},
    {"nil", Tok::Nil},         {"true", Tok::True},     {"false", Tok::False},
};

// Explicit ASCII ranges keep the result independent of the C locale, and a byte of 0x80 or above
// is never part of a name, whether char is signed or not.
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

// The -1 for anything but a hexadecimal digit doubles as a stop signal: number() ends its digit
// loop on it and string() rejects a \x escape with it.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Fixed text for a token kind, for use in messages. The switch has no default, so a compiler that
// warns about unhandled enumerators can point out a Tok added without a spelling.
const char *spelling(Tok kind) {
    switch (kind) {
    case Tok::End: return "end of file";
    case Tok::Name: return "a name";
    case Tok::Number: return "a number";
    case Tok::String: return "a string";
    case Tok::Intrinsic: return "an intrinsic";
    case Tok::Let: return "'let'";
    case Tok::Const: return "'const'";
    case Tok::Fn: return "'fn'";
    case Tok::Class: return "'class'";
    case Tok::If: return "'if'";
    case Tok::Else: return "'else'";
    case Tok::While: return "'while'";
    case Tok::For: return "'for'";
    case Tok::In: return "'in'";
    case Tok::Break: return "'break'";
    case Tok::Continue: return "'continue'";
    case Tok::Return: return "'return'";
    case Tok::Throw: return "'throw'";
    case Tok::Try: return "'try'";
    case Tok::Catch: return "'catch'";
    case Tok::Finally: return "'finally'";
    case Tok::Defer: return "'defer'";
    case Tok::And: return "'and'";
    case Tok::Or: return "'or'";
    case Tok::Not: return "'not'";
    case Tok::Is: return "'is'";
    case Tok::Nil: return "'nil'";
    case Tok::True: return "'true'";
    case Tok::False: return "'false'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::LBrace: return "'{'";
    case Tok::RBrace: return "'}'";
    case Tok::Comma: return "','";
    case Tok::Semicolon: return "';'";
    case Tok::Colon: return "':'";
    case Tok::Dot: return "'.'";
    case Tok::Question: return "'?'";
    case Tok::Arrow: return "'=>'";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'";
    case Tok::SlashSlash: return "'//'";
    case Tok::Percent: return "'%'";
    case Tok::StarStar: return "'**'";
    case Tok::Amp: return "'&'";
    case Tok::Pipe: return "'|'";
    case Tok::Caret: return "'^'";
    case Tok::Tilde: return "'~'";
    case Tok::Shl: return "'<<'";
    case Tok::Shr: return "'>>'";
    case Tok::Eq: return "'='";
    case Tok::EqEq: return "'=='";
    case Tok::NotEq: return "'!='";
    case Tok::Lt: return "'<'";
    case Tok::Gt: return "'>'";
    case Tok::LtEq: return "'<='";
    case Tok::GtEq: return "'>='";
    case Tok::PlusEq: return "'+='";
    case Tok::MinusEq: return "'-='";
    case Tok::StarEq: return "'*='";
    case Tok::SlashEq: return "'/='";
    case Tok::SlashSlashEq: return "'//='";
    case Tok::PercentEq: return "'%='";
    case Tok::StarStarEq: return "'**='";
    case Tok::AmpEq: return "'&='";
    case Tok::PipeEq: return "'|='";
    case Tok::CaretEq: return "'^='";
    case Tok::ShlEq: return "'<<='";
    case Tok::ShrEq: return "'>>='";
    }
    // Reached only for a value that none of the cases names; it also gives every path a return
    // value.
    return "a token";
}

// Unlike spelling(), this shows the text of names and intrinsics, so a name foo reads as "name
// 'foo'" and an intrinsic as "'@foo'". Numbers and strings are named by kind only, which keeps
// long literals out of messages.
std::string describe(const Token &token) {
    switch (token.kind) {
    case Tok::Name: return "name '" + token.text + "'";
    case Tok::Number: return "a number";
    case Tok::String: return "a string";
    case Tok::Intrinsic: return "'@" + token.text + "'";
    default: return spelling(token.kind);
    }
}

// The column counts bytes from 1, so a tab or each byte of a multibyte character takes one column.
// With line_start_ 10 and at_ 14 the column is 5. The last field is the offset at which the line
// begins.
Pos Lexer::here() const {
    return Pos{line_, static_cast<uint32_t>(at_ - line_start_ + 1), static_cast<uint32_t>(line_start_)};
}

// Always leaves by exception, which is why callers have no return after it. The error is given a
// position but no file name; Loader::load adds the file to errors that come out of parse().
void Lexer::fail(Pos pos, const std::string &message) const { throw TranslationError(pos, message); }

// Blanks, tabs, carriage returns, line feeds and comments from '#' to the
// end of the line separate tokens.
void Lexer::skip_space_and_comments() {
    while (at_ < text_.size()) {
        char c = text_[at_];
        // The only place where lines are counted. line_start_ is set after the step past the line
        // feed, so the next character gets column 1. The comment branch stops before its line feed
        // so that this branch still sees it.
        if (c == '\n') {
            ++at_;
            ++line_;
            line_start_ = at_;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++at_;
        } else if (c == '#') {
            while (at_ < text_.size() && text_[at_] != '\n') ++at_;
        } else {
            break;
        }
    }
}

// The next token after blanks and comments; End at the end of the text.
Token Lexer::next() {
    skip_space_and_comments();
    // Taken after the skipping, so the position is that of the token's first character and not of
    // the blanks before it.
    Pos pos = here();
    Token token;
    token.pos = pos;
    // The kind is not set here: End has to be what a new Token starts with. Further calls at the
    // end of the text give the same result.
    if (at_ >= text_.size()) return token;
    char c = text_[at_];
    if (is_digit(c)) return number(pos);
    if (c == '"') return string(pos);
    if (is_name_start(c)) return word(pos);
    if (c == '@') {
        // The '@' is stepped over and left out of the token's text, and a name must follow it
        // directly, without a blank.
        ++at_;
        if (at_ >= text_.size() || !is_name_start(text_[at_]))
            fail(pos, "expected an intrinsic name after '@'");
        size_t start = at_;
        while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
        token.kind = Tok::Intrinsic;
        token.text = text_.substr(start, at_ - start);
        return token;
    }
    // Reads past the end give '\0', which equals no operator character, so an operator cut off by
    // the end of the text fails to match without a bounds check in the loop below.
    auto peek = [&](size_t ahead) { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; };
    // Longest match first: three-character, then two, then one.
    struct Op {
        const char *text;
        Tok kind;
    };
    // The first match wins, so an operator must stand before every shorter one that begins it. For
    // "**=" the order gives StarStarEq; were "*" listed first, the same text would become three
    // tokens.
    static constexpr Op ops[] = {
        {"//=", Tok::SlashSlashEq}, {"**=", Tok::StarStarEq}, {"<<=", Tok::ShlEq},
        {">>=", Tok::ShrEq},        {"=>", Tok::Arrow},       {"==", Tok::EqEq},
        {"!=", Tok::NotEq},         {"<=", Tok::LtEq},        {">=", Tok::GtEq},
        {"<<", Tok::Shl},           {">>", Tok::Shr},         {"//", Tok::SlashSlash},
        {"**", Tok::StarStar},      {"+=", Tok::PlusEq},      {"-=", Tok::MinusEq},
        {"*=", Tok::StarEq},        {"/=", Tok::SlashEq},     {"%=", Tok::PercentEq},
        {"&=", Tok::AmpEq},         {"|=", Tok::PipeEq},      {"^=", Tok::CaretEq},
        {"(", Tok::LParen},         {")", Tok::RParen},       {"[", Tok::LBracket},
        {"]", Tok::RBracket},       {"{", Tok::LBrace},       {"}", Tok::RBrace},
        {",", Tok::Comma},          {";", Tok::Semicolon},    {":", Tok::Colon},
        {".", Tok::Dot},            {"?", Tok::Question},     {"+", Tok::Plus},
        {"-", Tok::Minus},          {"*", Tok::Star},         {"/", Tok::Slash},
        {"%", Tok::Percent},        {"&", Tok::Amp},          {"|", Tok::Pipe},
        {"^", Tok::Caret},          {"~", Tok::Tilde},        {"=", Tok::Eq},
        {"<", Tok::Lt},             {">", Tok::Gt},
    };
    for (const Op &op : ops) {
        size_t n = std::strlen(op.text);
        bool match = true;
        for (size_t i = 0; i < n && match; ++i) match = peek(i) == op.text[i];
        if (match) {
            at_ += n;
            token.kind = op.kind;
            return token;
        }
    }
    // "!=" has been matched by the table already, so only a '!' without '=' gets this far.
    if (c == '!') fail(pos, "unexpected character '!' (use 'not' for negation)");
    // Control bytes and bytes outside ASCII are shown in hexadecimal because they may not print.
    // The cast matters where char is signed; the masks with 15 do the same for the digits, so byte
    // 0xC3 gives "0xc3". Such bytes are refused only between tokens: comments skip them and
    // strings take them, except for a zero byte in a string.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
        fail(pos, "unexpected byte 0x" + std::string(1, "0123456789abcdef"[(c >> 4) & 15]) +
                      std::string(1, "0123456789abcdef"[c & 15]));
    fail(pos, std::string("unexpected character '") + c + "'");
}

// Decimal numbers with an optional fraction and exponent, and hexadecimal
// numbers with the prefix 0x. A letter right after a number is an error, so
// "12abc" is not read as 12 followed by a name.
Token Lexer::number(Pos pos) {
    // next() calls this only with at_ on a digit, so ".5" is a Dot followed by a number, and a
    // sign is a token of its own.
    Token token;
    token.kind = Tok::Number;
    token.pos = pos;
    size_t start = at_;
    if (text_[at_] == '0' && at_ + 1 < text_.size() && (text_[at_ + 1] == 'x' || text_[at_ + 1] == 'X')) {
        at_ += 2;
        double value = 0;
        size_t digits = 0;
        while (at_ < text_.size() && hex_value(text_[at_]) >= 0) {
            // Accumulated in a double, so there is no integer overflow; values above 2^53 may be
            // rounded. For 0x1F the steps are 1, then 1 * 16 + 15 = 31.
            value = value * 16 + hex_value(text_[at_]);
            ++at_;
            ++digits;
        }
        if (digits == 0) fail(pos, "expected hexadecimal digits after '0x'");
        if (at_ < text_.size() && is_name_char(text_[at_])) fail(here(), "malformed number");
        token.number = value;
        return token;
    }
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    // The dot belongs to the number only when a digit follows it. "12.foo" therefore gives 12, Dot
    // and the name foo.
    if (at_ + 1 < text_.size() && text_[at_] == '.' && is_digit(text_[at_ + 1])) {
        ++at_;
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    // An 'e' right after the digits always starts an exponent, so "2em" is reported as a malformed
    // exponent. mark looks ahead past the sign, and at_ moves only once a digit is found, which
    // keeps the error position on the 'e'.
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        size_t mark = at_ + 1;
        if (mark < text_.size() && (text_[mark] == '+' || text_[mark] == '-')) ++mark;
        if (mark >= text_.size() || !is_digit(text_[mark])) fail(here(), "malformed exponent");
        at_ = mark;
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && is_name_char(text_[at_])) fail(here(), "malformed number");
    // strtod gets a copy holding just the characters accepted above. Given the source itself it
    // could read further: in "1.e5" this lexer stops after the 1, while strtod would take all of
    // it.
    std::string spelled = text_.substr(start, at_ - start);
    token.number = std::strtod(spelled.c_str(), nullptr);
    return token;
}

// A string in double quotes, on one line, with the escapes \n \t \r \\ \"
// and \xNN. A zero byte cannot be part of a string, whose text the runtime
// ends at its first zero.
Token Lexer::string(Pos pos) {
    Token token;
    token.kind = Tok::String;
    token.pos = pos;
    ++at_;
    for (;;) {
        // Reported at the opening quote, since the place where the text or line runs out says
        // little about which string was left open.
        if (at_ >= text_.size() || text_[at_] == '\n') fail(pos, "unterminated string");
        char c = text_[at_];
        if (c == '"') {
            ++at_;
            return token;
        }
        if (c != '\\') {
            if (c == '\0') fail(here(), "a string cannot hold a zero byte");
            token.text += c;
            ++at_;
            continue;
        }
        // Remembers the backslash, so errors about an escape point at its start although at_ has
        // moved on by then.
        Pos escape = here();
        ++at_;
        if (at_ >= text_.size()) fail(pos, "unterminated string");
        char e = text_[at_++];
        switch (e) {
        case 'n': token.text += '\n'; break;
        case 't': token.text += '\t'; break;
        case 'r': token.text += '\r'; break;
        case '\\': token.text += '\\'; break;
        case '"': token.text += '"'; break;
        case 'x': {
            // A missing digit at the end of the text counts as -1, the same as a wrong one.
            // Exactly two digits are taken: "\x414" is the byte 4 * 16 + 1 = 65, 'A', followed by
            // the character 4.
            int hi = at_ < text_.size() ? hex_value(text_[at_]) : -1;
            int lo = at_ + 1 < text_.size() ? hex_value(text_[at_ + 1]) : -1;
            if (hi < 0 || lo < 0) fail(escape, "expected two hexadecimal digits after '\\x'");
            at_ += 2;
            int byte = hi * 16 + lo;
            if (byte == 0) fail(escape, "a string cannot hold a zero byte");
            token.text += static_cast<char>(byte);
            break;
        }
        default:
            // Handled apart so that the message does not contain a raw line feed.
            if (e == '\n') fail(escape, "unterminated string");
            fail(escape, std::string("unknown escape '\\") + e + "'");
        }
    }
}

// A name, or a keyword when it spells one.
Token Lexer::word(Pos pos) {
    Token token;
    token.pos = pos;
    size_t start = at_;
    while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
    // The whole word is read before the table is consulted, so "letter" is one name and not 'let'
    // with a rest. Keywords keep their text as well.
    token.text = text_.substr(start, at_ - start);
    token.kind = Tok::Name;
    for (const Keyword &k : keywords) {
        if (token.text == k.word) {
            token.kind = k.kind;
            break;
        }
    }
    return token;
}

}  // namespace zt
