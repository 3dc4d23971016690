// Source files and the rendering of translation errors.
#include "source.h"

#include <cstdio>

namespace zt {

namespace {

bool is_continuation_byte(unsigned char c) { return (c & 0xc0) == 0x80; }

// A control byte (other than a tab) or DEL, which a terminal would swallow
// or act on, and which would cut the report at a zero byte.
bool is_control_byte(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// How a byte of the source line is shown: control bytes as \xNN, every
// other byte as itself.
std::string shown_byte(unsigned char c) {
    if (!is_control_byte(c)) return std::string(1, static_cast<char>(c));
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    return buf;
}

// How many columns the byte takes on screen once shown: a control byte
// its escape, the bytes of one UTF-8 character one column together.
size_t shown_width(unsigned char c) {
    if (is_control_byte(c)) return 4;
    return is_continuation_byte(c) ? 0 : 1;
}

}  // namespace

std::string format_error(const Source &main, const TranslationError &error) {
    const Source &source = error.file() != nullptr ? *error.file() : main;
    const Pos &pos = error.pos();
    std::string_view text = source.text;
    size_t start = pos.line_start <= text.size() ? pos.line_start : text.size();
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The column counts characters: the bytes before the offending one
    // that start a character.
    size_t before = pos.column > 0 ? pos.column - 1 : 0;
    if (before > line.size()) before = line.size();
    size_t column = 1;
    for (size_t i = 0; i < before; ++i) {
        if (!is_continuation_byte(static_cast<unsigned char>(line[i]))) ++column;
    }
    if (before == line.size() && pos.column - 1 > line.size()) column += pos.column - 1 - line.size();
    std::string out = source.name + ":" + std::to_string(pos.line) + ":" + std::to_string(column) +
                      ": error: " + error.message() + "\n  ";
    for (unsigned char c : line) out += shown_byte(c);
    out += "\n  ";
    // Keep tabs under tabs so the caret stands under the offending
    // character in a terminal.
    for (size_t i = 0; i < before; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\t') out += '\t';
        else out.append(shown_width(c), ' ');
    }
    out += "^\n";
    return out;
}

bool read_stream(std::FILE *stream, std::string &out) {
    out.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) out.append(buffer, n);
    return std::ferror(stream) == 0;
}

bool read_file(const std::string &path, std::string &out) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = read_stream(file, out);
    std::fclose(file);
    return ok;
}

}  // namespace zt
