// What the generated code of a numeric loop may do without the general
// path: update numbers in place, and run a step without its block scope.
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

// The names a loop step ([loop]'s body and update) reads and assigns when
// it is plain numeric code: assignment statements of number literals,
// names and the slot operators over them, and if statements whose
// conditions compare such values (with and, or, not), and nothing else.
// Empty when the step is anything else, or uses no name. With every such
// name a number of a scope only this thread can reach, no user code can
// run in the step, so the step needs no block scope of its own
// (_zu_plain_step).
std::vector<std::string> plain_step_names(const LoopParts &loop);

}  // namespace zt
