// The interactive prompt: entries typed one after another run in one live
// state, so variables, functions and classes persist from entry to entry.
#pragma once

namespace zt {

// Runs a session on standard input; returns the exit status of the
// command (the status given to @exit, 0 at the end of input).
int run_repl(bool debug);

}  // namespace zt
