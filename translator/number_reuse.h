// Which variables a loop may update in place: see number_reuse.cpp.
#pragma once

#include "ast.h"

#include <string>
#include <vector>

namespace zt {

// The code of a loop that runs again on each step: its condition, its
// update and its body (whichever it has).
struct LoopParts {
    const Expr *condition = nullptr;
    const Stmt *update = nullptr;
    const Block *body = nullptr;
};

// The names that [loop] assigns an arithmetic result of the slot operators
// to in a statement (x = a op b, x op= e), and otherwise only reads as a
// direct operand of those operators or of a comparison. Such a variable's
// number record is seen by nothing but its cell while the loop runs, so the
// generated code may write the next result into it (_zu_set_bound_number).
std::vector<std::string> reusable_numbers(const LoopParts &loop);

// Whether [e] is an operator that the slot entries compute.
bool slot_operator(Op op);

}  // namespace zt
