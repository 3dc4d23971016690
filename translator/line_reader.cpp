// Lines of the interactive prompt, edited through libedit on a terminal.
#include "line_reader.h"

#include "cache.h"

#include <cstdio>
#include <cstdlib>
#include <editline/readline.h>
#include <iostream>
#include <unistd.h>

namespace zt {

std::string history_file() {
    std::string base;
    if (const char *xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/state";
    } else {
        return "";
    }
    return base + "/rirered/history";
}

// The history is read at the start and written after every entry, so an
// ended or killed session keeps what was typed.
LineReader::LineReader() : interactive_(isatty(STDIN_FILENO) != 0) {
    if (!interactive_) return;
    // The prompt ignores interrupts (the host takes them while an entry
    // runs); libedit's own handler would end the line as if input ended.
    rl_catch_signals = 0;
    using_history();
    history_path_ = history_file();
    if (history_path_.empty()) return;
    std::string dir = history_path_.substr(0, history_path_.find_last_of('/'));
    if (!make_dirs(dir)) {
        history_path_.clear();
        return;
    }
    read_history(history_path_.c_str());
}

LineReader::~LineReader() = default;

bool LineReader::read(const char *prompt, std::string &line) {
    if (!interactive_) return static_cast<bool>(std::getline(std::cin, line));
    char *text = readline(prompt);
    if (text == nullptr) {
        std::fputc('\n', stdout);
        return false;
    }
    line = text;
    std::free(text);
    return true;
}

void LineReader::remember(const std::string &entry) {
    if (!interactive_) return;
    add_history(entry.c_str());
    if (!history_path_.empty()) write_history(history_path_.c_str());
}

}  // namespace zt
