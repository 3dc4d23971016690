// Starting programs with fork and execvp, and waiting for them.
#include "process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zt {

namespace {

// The pointers borrow the strings of [argv], so the result is usable only while that vector lives
// unchanged. The closing null is the end mark the exec calls require.
std::vector<char *> c_argv(const std::vector<std::string> &argv) {
    std::vector<char *> out;
    for (const std::string &a : argv) out.push_back(const_cast<char *>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

int run_process(const std::vector<std::string> &argv, std::string &error, const std::string &path) {
    std::vector<char *> args = c_argv(argv);
    // A pipe closed on exec tells the parent whether execvp failed.
    int report[2];
    if (pipe(report) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        close(report[0]);
        {
            // A successful exec closes this end, and the parent then reads 0 bytes; a failed one
            // leaves it open to carry errno.
            int flags = fcntl(report[1], F_GETFD);
            fcntl(report[1], F_SETFD, flags | FD_CLOEXEC);
        }
        if (path.empty()) execvp(args[0], args.data());
        else execv(path.c_str(), args.data());
        int e = errno;
        ssize_t written = write(report[1], &e, sizeof e);
        (void)written;
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which exit
        // would flush a second time.
        _exit(127);
    }
    // This must come before the read: while the parent itself holds a write end, the read would
    // never see end of file after a successful exec.
    close(report[1]);
    int exec_errno = 0;
    ssize_t got;
    do {
        got = read(report[0], &exec_errno, sizeof exec_errno);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    // A child whose exec failed is reaped here too, before its error is reported.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno);
            return -1;
        }
    }
    // A whole int arrived, so exec failed and the child's 127 is dropped. A program that itself
    // exits with 127 sends nothing, and 127 is returned.
    if (got == static_cast<ssize_t>(sizeof exec_errno)) {
        error = "cannot run " + (path.empty() ? argv[0] : path) + ": " + std::strerror(exec_errno);
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

void exec_program(const std::string &path, const std::vector<std::string> &argv, std::string &error) {
    std::vector<char *> args = c_argv(argv);
    execv(path.c_str(), args.data());
    error = "cannot run " + path + ": " + std::strerror(errno);
}

// "cc  -m32" gives "cc" and "-m32": a run of blanks makes no empty word, and quotes are ordinary
// characters.
std::vector<std::string> split_words(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace zt
