// Reading the lines of the interactive prompt: with line editing and a
// history file on a terminal, plainly and without prompts otherwise, so
// that a session can be scripted.
#pragma once

#include <string>

namespace zt {

class LineReader {
public:
    // Line editing and history when standard input is a terminal.
    LineReader();
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    bool interactive() const { return interactive_; }
    // The next line without its line feed; false at the end of input.
    // [prompt] is shown only on a terminal.
    bool read(const char *prompt, std::string &line);
    // Keeps a whole entry in the history (on a terminal only).
    void remember(const std::string &entry);

private:
    bool interactive_ = false;
    std::string history_path_;
};

// The history file: $XDG_STATE_HOME/rirered/history, or
// ~/.local/state/rirered/history. Empty when neither can be named.
std::string history_file();

}  // namespace zt
