// C literals and the C function buffer.
#include "c_text.h"

#include <cctype>
#include <cstdio>

namespace zt {

// Turns program text and numbers into C source, collects the lines of a generated function, and
// searches finished C for a name. CFunction's open and close both write through line, which places
// the #line directive, the indentation and the jump mark, so code added to body directly would
// bypass all three. The literal writers return complete C tokens that callers paste into such
// lines.
std::string c_string(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '?': out += "\\?"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char buf[8];
                // Three digits are the most an octal escape can take, so a digit that follows in
                // the text stays separate: byte 7 and then '1' give \0071.
                std::snprintf(buf, sizeof buf, "\\%03o", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string c_double(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    std::string s = buf;
    // Seventeen digits restore the same double, but 3 prints as "3", which C would read as an int;
    // it becomes "3.0", while "1e+20" is left alone.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string c_ident(const std::string &name) {
    std::string out;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        // Different names can give the same fragment ("a-b" and "a_b"), and a leading digit is
        // kept, so the result is not unique or a whole identifier by itself.
        out += ok ? c : '_';
    }
    return out;
}

void CFunction::line(const std::string &text) {
    if (line_file != nullptr && source_line > 0) {
        body += "#line " + std::to_string(source_line) + " ";
        body += *line_file;
        body += '\n';
    }
    body.append(static_cast<size_t>(indent) * 4, ' ');
    body += text;
    body += '\n';
    bool jump = false;
    for (const char *word : {"return ", "return;", "goto ", "break;", "continue;"}) jump = jump || text.rfind(word, 0) == 0;
    // Any other line resets the mark, including the "}" from close, so a return inside a block
    // does not make the code after the block count as unreachable.
    jumped_at = jump ? indent : -1;
}

void CFunction::open(const std::string &text) {
    line(text + " {");
    ++indent;
}

void CFunction::close(const std::string &text) {
    // Lowered first, so the closing text lines up with the line that opened the block.
    --indent;
    line(text);
}

// Scans [code] outside its string and character literals, so that a name
// of the program written as a string ("args") is not taken for a use.
bool mentions(const std::string &code, const std::string &identifier) {
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"' || c == '\'') {
            for (++i; i < code.size() && code[i] != c; ++i) {
                // Steps over the escaped character, so \" does not end the literal.
                if (code[i] == '\\') ++i;
            }
            continue;
        }
        if (ident(c) && (i == 0 || !ident(code[i - 1])) && code.compare(i, identifier.size(), identifier) == 0 &&
            (i + identifier.size() == code.size() || !ident(code[i + identifier.size()])))
            return true;
    }
    return false;
}

}  // namespace zt
