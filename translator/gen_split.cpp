// Long top levels and long function bodies are written as several C
// functions. A C compiler's time and memory grow faster than linearly with
// the size of one function (2,000 statements in one took seconds, 20,000
// minutes and a gigabyte); pieces of bounded size keep a program's build
// time in proportion to its length.
#include "generator.h"

namespace zt {

namespace {

// Bytes of C after which the next outermost statement starts a new piece.
constexpr size_t piece_size = 24 * 1024;

}  // namespace

// Writes the outermost statements of the top level ([top_level]) or of a
// function body into the current C function until it has grown past the
// piece size, then into pieces that it calls in order. Between outermost
// statements no runtime scope, loop or temporary is open, so a piece
// starts where the previous one ended; a return in a function's piece
// returns its value to the function, which returns it in turn (a piece
// that runs to its end returns NULL, which no value is).
void Generator::outermost_statements(const Block &body, bool top_level) {
    CFunction *owner = fn_;
    CFunction *saved_main = main_;
    CFunction *piece = owner;
    for (const StmtPtr &s : body) {
        if (piece->body.size() > piece_size) {
            if (piece != owner && !top_level && !piece->ends_in_jump()) piece->line("return NULL;");
            auto next = std::make_unique<CFunction>();
            std::string name = "zc_" + std::to_string(++next_id_);
            next->header = std::string(top_level ? "static void " : "static zu_value_t *") + name + "(zu_state_t *state)";
            next->no_return = owner->no_return;
            next->source_line = piece->source_line;
            next->line_file = piece->line_file;
            if (top_level) {
                owner->line(name + "(state);");
            } else {
                owner->open("");
                owner->line("zu_value_t *zr_result = " + name + "(state);");
                owner->line("if (zr_result != NULL) return zr_result;");
                owner->close();
            }
            piece = next.get();
            done_.push_back(std::move(next));
            fn_ = piece;
            if (top_level) main_ = piece;
        }
        statement(*s);
    }
    if (piece != owner && !top_level && !piece->ends_in_jump()) piece->line("return NULL;");
    fn_ = owner;
    main_ = saved_main;
}

}  // namespace zt
