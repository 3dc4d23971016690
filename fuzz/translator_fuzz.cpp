// Fuzz target: the translator on any bytes. Every input must either fail
// with a translation error that points into the text (line and column in
// range, a message) or give C; some of the accepted programs (one in
// eight, chosen by the input's hash so that a run can be repeated) are
// handed to the C compiler, which must accept them.
#include "codegen.h"
#include "source.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The number of lines of [text], as the translator counts them.
uint32_t line_count(const std::string &text) {
    uint32_t lines = 1;
    for (char c : text) lines += c == '\n';
    return lines;
}

uint64_t hash_of(const std::string &text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Runs the C compiler on [c_text] (syntax and types only); false when it
// rejects it.
bool compiles(const std::string &c_text) {
    char path[] = "/tmp/rirered_fuzz_XXXXXX.c";
    int fd = mkstemps(path, 2);
    if (fd < 0) return true;
    FILE *f = fdopen(fd, "w");
    fwrite(c_text.data(), 1, c_text.size(), f);
    fclose(f);
    std::string cmd = std::string("cc -std=c11 -fsyntax-only -w -I") + RIRERED_INCLUDE_DIR + " " + path +
                      " 2>/dev/null";
    int status = system(cmd.c_str());
    unlink(path);
    return status == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zt::Source source;
    source.name = "fuzz.zu";
    source.text.assign(reinterpret_cast<const char *>(data), size);
    zt::GenOptions options;
    options.file_name = source.name;
    std::string c_text;
    try {
        c_text = zt::translate(source, options);
    } catch (const zt::TranslationError &e) {
        const zt::Pos &pos = e.pos();
        if (e.message().empty() || pos.line < 1 || pos.line > line_count(source.text) || pos.column < 1)
            abort();
        std::string report = zt::format_error(source, e);
        if (report.rfind("fuzz.zu:", 0) != 0) abort();
        return 0;
    }
    if (c_text.empty()) abort();
    if (hash_of(source.text) % 8 == 0 && !compiles(c_text)) {
        fprintf(stderr, "accepted program whose C does not compile\n");
        abort();
    }
    return 0;
}
