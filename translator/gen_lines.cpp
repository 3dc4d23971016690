// Source positions in the generated C: #line directives for debuggers,
// profilers and sanitizers, and, in debug builds, the state's location
// naming the statement that runs, so that the report of an uncaught error
// names the line that failed and not only the calls that led there.
#include "generator.h"

namespace zt {

// The literal of the file being translated, for #line directives.
const std::string *Generator::line_file() { return &*line_files_.insert(c_string(file_name_)).first; }

// Called as each statement starts. The location is the heading of the
// runtime's error report; it is set before the statement's own code.
void Generator::at_statement(Pos pos) {
    if (options_.line_directives) {
        fn_->source_line = pos.line;
        fn_->line_file = line_file();
    }
    if (options_.debug) fn_->line("state->location = " + site(pos) + ";");
}

// The code of a function before its first statement (its parameters and
// their defaults) belongs to the line that defines it.
void Generator::at_function(CFunction &cf, Pos pos) {
    if (!options_.line_directives) return;
    cf.source_line = pos.line;
    cf.line_file = line_file();
}

// A call made under --debug: once it returns, the location names the
// calling line again (the callee's statements moved it).
std::string Generator::resumed_call(const std::string &call, Pos pos) {
    resumes_ = true;
    return "zr_resumed(state, " + site(pos) + ", " + call + ")";
}

std::string location_helper_text() {
    return R"C(
/* The value of a call, after naming the calling line as the running one
** again. */
static zu_value_t *zr_resumed(zu_state_t *state, const char *where, zu_value_t *result) {
    state->location = where;
    return result;
}
)C";
}

}  // namespace zt
