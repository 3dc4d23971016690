// C text: literals for strings and numbers, and the buffer of one C
// function being written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zt {

// A C string literal whose bytes are exactly [text]. Bytes outside
// printable ASCII are written as three-digit octal escapes, '?' is escaped
// against trigraphs.
std::string c_string(const std::string &text);

// A C expression for the double [x]; x is finite and not negative.
std::string c_double(double x);

// A C identifier fragment made of the letters, digits and underscores of
// [name], for readable function names.
std::string c_ident(const std::string &name);

// True when [identifier] is used as a name in the C text [code] (outside
// string and character literals).
bool mentions(const std::string &code, const std::string &identifier);

// The text of one C function as it is written. Temporaries and labels are
// numbered per function; [scope_depth] counts the runtime scopes the code
// written so far has opened and not closed, so that an early exit knows
// how many to close.
struct CFunction {
    std::string header;  // the C declarator line, without the body
    std::string body;
    int indent = 1;
    int temps = 0;
    int labels = 0;
    int scope_depth = 0;
    // The indent of the last line written when it is an unconditional jump
    // (return, goto, break, continue), else -1: a line written after it at
    // the same level could not run.
    int jumped_at = -1;
    bool ends_in_jump() const { return jumped_at == indent; }

    // Where an early exit may go from here.
    struct Loop {
        int id;
        int depth_break;  // scope depth where a break lands
        int depth_next;   // scope depth where a continue lands (inside the iteration scope)
        bool breaks = false;
        bool continues = false;
    };
    std::vector<Loop> loops;
    // Why a return is refused here, or null when it is allowed.
    const char *no_return = nullptr;
    // The kind of code this function runs on its own (a finally block,
    // deferred code) when a loop is open around it in the source: a break
    // or continue cannot leave it for that loop. Null otherwise.
    const char *inside_loop_of = nullptr;

    // The source line the code written now belongs to, and the C string
    // literal of its file: each C line is preceded by a #line directive
    // naming them, so debuggers and sanitizers report the program's own
    // lines. No directives while [line_file] is null.
    uint32_t source_line = 0;
    const std::string *line_file = nullptr;

    void line(const std::string &text);
    void open(const std::string &text);  // "text {" and indent
    void close(const std::string &text = "}");
    std::string temp(const char *prefix = "t") { return prefix + std::to_string(++temps); }
};

}  // namespace zt
