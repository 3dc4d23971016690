// Code generation for the interactive prompt: an expression statement at
// the top level of an entry shows its value, as a calculator would.
#include "generator.h"

namespace zt {

// The value is shown in its repr form on a line of its own; nil, the value
// of most calls made for their effect, and assignments show nothing.
void Generator::echo_statement(const Expr &e) {
    if (e.kind == ExprKind::Assign) {
        discard(e);
        return;
    }
    std::string v = force(expr(e));
    fn_->line("zr_echo(state, " + v + ");");
    echoes_ = true;
}

std::string echo_helper_text() {
    return R"C(
#include <stdio.h>

/* Shows a value of an expression statement typed at the prompt. */
static void zr_echo(zu_state_t *state, zu_value_t *value) {
    if (value == state->nil_value)
        return;
    fputs(_zu_repr(state, zu_list_make(), value, 1), stdout);
    fputc('\n', stdout);
}
)C";
}

}  // namespace zt
