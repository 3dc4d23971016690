// Parsing of the forms that words rather than keywords start: imports,
// extern declarations, and the names of a destructuring declaration.
#include "parser.h"

#include <set>

namespace zt {

bool Parser::at_import() { return at_word("import") && (peek().kind == Tok::Name || peek().kind == Tok::String); }

bool Parser::at_extern() { return at_word("extern") && peek().kind == Tok::Fn; }

// "(a, b, ...)" after let or const: distinct names, at least one.
std::vector<std::string> Parser::destructuring_names() {
    expect(Tok::LParen);
    std::vector<std::string> names;
    std::set<std::string> seen;
    while (!at(Tok::RParen)) {
        Pos pos = token_.pos;
        std::string name = declared_name("a variable name");
        if (!seen.insert(name).second) fail(pos, "duplicate name '" + name + "' in destructuring");
        names.push_back(std::move(name));
        if (!accept(Tok::Comma)) break;
    }
    if (names.empty()) unexpected("a variable name");
    expect(Tok::RParen);
    return names;
}

// "import name;" or "import \"path.zu\";". The loader finds the file.
StmtPtr Parser::import_statement() {
    auto s = keyword_statement(StmtKind::Import);
    s->quoted = at(Tok::String);
    s->name = token_.text;
    if (s->quoted && s->name.empty()) fail(token_.pos, "an empty module path");
    advance();
    expect(Tok::Semicolon);
    return s;
}

// "extern fn name(p: T, ...) [-> T];" or "extern fn name(p, ...) native;".
StmtPtr Parser::extern_statement() {
    Pos pos = token_.pos;
    advance();  // extern
    advance();  // fn
    auto decl = std::make_unique<ExternDecl>();
    decl->pos = pos;
    decl->name = declared_name("a function name");
    expect(Tok::LParen);
    std::set<std::string> seen;
    while (!at(Tok::RParen)) {
        ExternParam param;
        param.pos = token_.pos;
        param.name = expect_name("a parameter name");
        if (!seen.insert(param.name).second) fail(param.pos, "duplicate parameter '" + param.name + "'");
        if (accept(Tok::Colon)) param = extern_type(std::move(param), false);
        else param.type = CType::Void;  // no type written: allowed only for native functions
        decl->params.push_back(std::move(param));
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RParen);
    decl->result.pos = token_.pos;
    decl->result.type = CType::Void;
    if (at_word("native")) {
        decl->native = true;
        advance();
    } else if (accept(Tok::Minus)) {
        // "->" is two tokens, '-' then '>'.
        expect(Tok::Gt, "'>' of '->'");
        decl->result = extern_type(std::move(decl->result), true);
    }
    for (const ExternParam &p : decl->params) {
        if (decl->native && p.type != CType::Void) fail(p.pos, "the parameters of a native function have no types");
        if (!decl->native && p.type == CType::Void) fail(p.pos, "parameter '" + p.name + "' needs a type");
    }
    expect(Tok::Semicolon);
    auto s = std::make_unique<Stmt>(StmtKind::Extern, pos);
    s->name = decl->name;
    s->extern_decl = std::move(decl);
    return s;
}

// A C type name, with '?' for one that may be NULL (nil in the language).
ExternParam Parser::extern_type(ExternParam param, bool result) {
    static const struct {
        const char *name;
        CType type;
    } types[] = {{"number", CType::Number}, {"int", CType::Int},   {"bool", CType::Bool},
                 {"string", CType::String}, {"bytes", CType::Bytes}, {"void", CType::Void},
                 {"pointer", CType::Pointer}};
    Pos pos = token_.pos;
    std::string name = expect_name("a type (number, int, bool, string, bytes, pointer or void)");
    bool found = false;
    for (const auto &t : types) {
        if (name == t.name) {
            param.type = t.type;
            found = true;
        }
    }
    if (!found) fail(pos, "unknown type '" + name + "' (number, int, bool, string, bytes, pointer or void)");
    if (accept(Tok::Question)) {
        if (param.type != CType::String && param.type != CType::Bytes && param.type != CType::Pointer)
            fail(pos, "only string, bytes and pointer can be '?' (nil for NULL)");
        param.optional = true;
    }
    if (param.type == CType::Void && !result) fail(pos, "a parameter cannot be void");
    if (param.type == CType::Bytes && result) fail(pos, "bytes are only for parameters (a pointer and a length)");
    return param;
}

}  // namespace zt
