// Running other programs without a shell: an argument vector handed to
// execvp, so no text of the user's is ever interpreted by a shell.
#pragma once

#include <string>
#include <vector>

namespace zt {

// Runs [argv] and waits for it. Returns its exit status, 128 + the signal
// number when a signal ended it, or -1 when it could not be started
// ([error] then says why).
// [path], when given, is the file run, and argv[0] only the name the
// program sees.
int run_process(const std::vector<std::string> &argv, std::string &error, const std::string &path = "");

// Replaces this process by [path] run with [argv]; returns only on failure,
// with [error] set.
void exec_program(const std::string &path, const std::vector<std::string> &argv, std::string &error);

// Splits a command such as the value of CC on blanks.
std::vector<std::string> split_words(const std::string &text);

}  // namespace zt
