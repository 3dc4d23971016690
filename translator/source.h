// Source files and translation errors: positions, and the report that names
// file, line and column and shows the offending line with a caret.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zt {

// A position in a source file: 1-based line and column (the column counts
// bytes; reports turn it into characters), and the byte offset of the
// line's first character.
struct Pos {
    uint32_t line = 1;
    uint32_t column = 1;
    uint32_t line_start = 0;
};

// The text of one program and the name it is reported under.
struct Source {
    std::string name;
    std::string text;
};

// A translation error: the first fault found stops translation.
class TranslationError : public std::runtime_error {
public:
    TranslationError(Pos pos, std::string message)
        : std::runtime_error(message), pos_(pos), message_(std::move(message)) {}
    const Pos &pos() const { return pos_; }
    const std::string &message() const { return message_; }

private:
    Pos pos_;
    std::string message_;
};

// Formats [error] for a human: "file:line:column: error: message", then the
// source line and a caret under the column (tabs are kept so the caret
// lines up in a terminal).
std::string format_error(const Source &source, const TranslationError &error);

// Reads a whole file into [out]; false when it cannot be read.
bool read_file(const std::string &path, std::string &out);

// Reads what is left of [stream] into [out]; false on a read error.
bool read_stream(std::FILE *stream, std::string &out);

}  // namespace zt
