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
    // The file the error is in, when it is not the one being translated
    // (a module); set once, by the first handler that knows the file.
    const Source *file() const { return has_file_ ? &file_ : nullptr; }
    void set_file(const Source &file) {
        if (has_file_) return;
        file_ = file;
        has_file_ = true;
    }

private:
    Pos pos_;
    std::string message_;
    Source file_;
    bool has_file_ = false;
};

// Formats [error] for a human: "file:line:column: error: message", then the
// source line and a caret under the column (tabs are kept so the caret
// lines up in a terminal). An error that names its own file (a module's)
// is shown in that file.
std::string format_error(const Source &source, const TranslationError &error);

// Reads a whole file into [out]; false when it cannot be read.
bool read_file(const std::string &path, std::string &out);

// Reads what is left of [stream] into [out]; false on a read error.
bool read_stream(std::FILE *stream, std::string &out);

}  // namespace zt
