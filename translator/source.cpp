// Source files and the rendering of translation errors.
#include "source.h"

#include <cstdio>

namespace zt {

std::string format_error(const Source &main, const TranslationError &error) {
    const Source &source = error.file() != nullptr ? *error.file() : main;
    const Pos &pos = error.pos();
    std::string out = source.name + ":" + std::to_string(pos.line) + ":" +
                      std::to_string(pos.column) + ": error: " + error.message() + "\n";
    std::string_view text = source.text;
    size_t start = pos.line_start <= text.size() ? pos.line_start : text.size();
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += "  ";
    out += line;
    out += "\n  ";
    // Keep tabs under tabs so the caret stands under the offending byte.
    for (size_t i = 0; i + 1 < pos.column && i < line.size(); ++i)
        out += line[i] == '\t' ? '\t' : ' ';
    out += "^\n";
    return out;
}

bool read_file(const std::string &path, std::string &out) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    out.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace zt
