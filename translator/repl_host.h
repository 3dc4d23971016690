// The host process of the interactive prompt: a small C program, built
// against the runtime like any translated program, that holds the one live
// state of a session and runs each entry in it.
#pragma once

namespace zt {

// The C text of the host. It is started with three arguments: the file
// descriptor it reads entries from (lines "NAME<tab>PATH" naming a shared
// object and the entry function in it), the descriptor it writes one byte
// per entry to when the entry is done ('0' ran, '1' failed), and "1" for a
// debug state or "0". At the end of its input it ends the program as the
// end of a program does.
extern const char repl_host_text[];

}  // namespace zt
