// Runs one program test and checks what it prints, its errors and its exit
// status against the expectations written in its source's comments. A
// script test is a .zu file that the rirered command translates, builds and
// runs; an interface test is a C program built against the library, run as
// it is.
//
// Expectations, each in a comment ("#" in the language, "//" in C),
// anywhere on a line:
//   # expect: TEXT                  the next line of standard output
//   # expect no final newline       standard output ends without one
//   # expect stderr: TEXT           the next line of standard error
//   # expect stderr match: REGEX    the next line of standard error matches
//   # expect runtime error: MSG     the error report of an uncaught MSG, and
//                                   exit status 1
//   # expect translation error: LINE:COL: MESSAGE
//                                   translation fails with that report
//                                   (and its line and caret), status 2
//   # expect status: N              the exit status (default 0)
//   # args: A B C                   command-line arguments of the program
//   # flags: --debug                options of 'rirered run'
//   # stdin: TEXT                   a line of standard input
//   # env: NAME=VALUE               an environment variable of the command
//   # stack: KIB                     the stack size limit the command (and
//                                   so the program and its threads) gets
//   # open files: N                 the limit of open descriptors it gets
//
// Usage: test_runner (--rirered PATH --script FILE | --program PATH --source FILE)
//                    [--work DIR] [--timeout S]
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct ErrLine {
    std::string text;
    bool regex = false;
};

struct Expectations {
    std::string stdout_text;
    std::vector<ErrLine> stderr_lines;
    std::string stdin_text;
    std::vector<std::string> args;
    std::vector<std::string> flags;
    std::vector<std::string> env;
    long stack_kib = 0;
    long open_files = 0;
    int status = 0;
    bool status_given = false;
    bool translation_error = false;
    bool no_final_newline = false;
};

struct Outcome {
    std::string out, err;
    int status = -1;
    bool timed_out = false;
};

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> split_words(const std::string &text) {
    std::vector<std::string> words;
    std::string w;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

// The text after "# key" or "// key" in [line], without one leading blank.
bool directive(const std::string &line, const char *key, std::string &rest) {
    size_t at = std::string::npos;
    size_t length = 0;
    for (const char *marker : {"# ", "// "}) {
        std::string full = marker + std::string(key);
        at = line.find(full);
        length = full.size();
        if (at != std::string::npos) break;
    }
    if (at == std::string::npos) return false;
    rest = line.substr(at + length);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    return true;
}

bool read_expectations(const std::string &path, const std::string &shown_path, Expectations &e) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    for (const std::string &line : split_lines(text)) {
        std::string rest;
        // Longer keys first: "expect stderr match:" before "expect stderr:".
        if (directive(line, "expect translation error:", rest)) {
            e.translation_error = true;
            e.stderr_lines.push_back({shown_path + ":" + rest.substr(0, rest.find(": ")) + ": error: " +
                                      (rest.find(": ") == std::string::npos ? "" : rest.substr(rest.find(": ") + 2))});
            if (!e.status_given) e.status = 2;
        } else if (directive(line, "expect runtime error:", rest)) {
            e.stderr_lines.push_back({"Runtime error: uncaught exception: " + rest});
            if (!e.status_given) e.status = 1;
        } else if (directive(line, "expect stderr match:", rest)) {
            e.stderr_lines.push_back({rest, true});
        } else if (directive(line, "expect stderr:", rest)) {
            e.stderr_lines.push_back({rest});
        } else if (directive(line, "expect status:", rest)) {
            e.status = std::atoi(rest.c_str());
            e.status_given = true;
        } else if (directive(line, "expect no final newline", rest)) {
            e.no_final_newline = true;
        } else if (directive(line, "expect:", rest)) {
            e.stdout_text += rest + "\n";
        } else if (directive(line, "args:", rest)) {
            for (const std::string &w : split_words(rest)) e.args.push_back(w);
        } else if (directive(line, "flags:", rest)) {
            for (const std::string &w : split_words(rest)) e.flags.push_back(w);
        } else if (directive(line, "stack:", rest)) {
            e.stack_kib = std::atol(rest.c_str());
        } else if (directive(line, "open files:", rest)) {
            e.open_files = std::atol(rest.c_str());
        } else if (directive(line, "env:", rest)) {
            e.env.push_back(rest);
        } else if (directive(line, "stdin:", rest)) {
            e.stdin_text += rest + "\n";
        }
    }
    if (e.no_final_newline && !e.stdout_text.empty()) e.stdout_text.pop_back();
    return true;
}

double now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Lowers the soft limit [resource] of the calling process to [value].
void lower_limit(int resource, long value) {
    if (value <= 0) return;
    struct rlimit limit;
    getrlimit(resource, &limit);
    limit.rlim_cur = static_cast<rlim_t>(value);
    setrlimit(resource, &limit);
}

// Runs [argv] with [input_path] as standard input, collecting both output
// streams; kills the whole process group after [timeout] seconds. The
// limits of [e] apply to the child.
Outcome run(const std::vector<std::string> &argv, const std::string &input_path, double timeout,
            const Expectations &e) {
    Outcome o;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        o.err = std::string("pipe: ") + std::strerror(errno);
        return o;
    }
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        lower_limit(RLIMIT_STACK, e.stack_kib * 1024);
        lower_limit(RLIMIT_NOFILE, e.open_files);
        int in = open(input_path.c_str(), O_RDONLY);
        if (in >= 0) dup2(in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    double deadline = now() + timeout;
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        double left = deadline - now();
        if (left <= 0) {
            o.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        int r = poll(fds, 2, static_cast<int>(left * 1000) + 1);
        if (r < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? o.out : o.err).append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto &fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    if (o.timed_out) {
        waitpid(pid, &status, 0);
        return o;
    }
    // The streams closed; the program may still be finishing.
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (now() > deadline) {
            o.timed_out = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return o;
        }
        usleep(1000);
    }
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) o.status = 128 + WTERMSIG(status);
    return o;
}

// Whether [line] matches the pattern; a malformed pattern matches nothing.
bool matches(const std::string &line, const std::string &pattern) {
    try {
        return std::regex_match(line, std::regex(pattern));
    } catch (const std::regex_error &) {
        return false;
    }
}

// A line diff of [want] against [got] (longest common subsequence):
// "-" lines are expected but missing, "+" lines came unexpected.
void print_diff(const char *what, const std::vector<std::string> &want, const std::vector<std::string> &got,
                const std::vector<bool> *regex = nullptr) {
    size_t n = want.size(), m = got.size();
    auto same = [&](size_t i, size_t j) {
        return regex && (*regex)[i] ? matches(got[j], want[i]) : want[i] == got[j];
    };
    std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            lcs[i][j] = same(i, j) ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::printf("%s differs (- expected, + actual):\n", what);
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && same(i, j)) {
            std::printf("  %s\n", got[j].c_str());
            ++i, ++j;
        } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
            std::printf("+ %s\n", got[j].c_str());
            ++j;
        } else {
            std::printf("- %s%s\n", want[i].c_str(), regex && (*regex)[i] ? "   (pattern)" : "");
            ++i;
        }
    }
}

bool check_stderr(const Expectations &e, const std::string &err) {
    std::vector<std::string> got = split_lines(err);
    std::vector<std::string> want;
    std::vector<bool> regex;
    for (const ErrLine &l : e.stderr_lines) {
        want.push_back(l.text);
        regex.push_back(l.regex);
    }
    if (e.translation_error) {
        // The report is its first line, then the source line and a caret.
        bool ok = !got.empty() && got[0] == want[0] && got.size() == 3 && !got[2].empty() && got[2].back() == '^';
        if (!ok) print_diff("standard error", want, got);
        return ok;
    }
    bool ok = got.size() == want.size();
    for (size_t i = 0; ok && i < want.size(); ++i) {
        ok = regex[i] ? matches(got[i], want[i]) : got[i] == want[i];
    }
    if (!ok) print_diff("standard error", want, got, &regex);
    return ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: test_runner (--rirered PATH --script FILE | --program PATH --source FILE)"
                 " [--work DIR] [--timeout SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string rirered, script, program, work = ".";
    double timeout = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--rirered") rirered = argv[i + 1];
        else if (k == "--script" || k == "--source") script = argv[i + 1];
        else if (k == "--program") program = argv[i + 1];
        else if (k == "--work") work = argv[i + 1];
        else if (k == "--timeout") timeout = std::atof(argv[i + 1]);
        else return usage();
    }
    if (script.empty() || rirered.empty() == program.empty()) return usage();
    Expectations e;
    if (!read_expectations(script, script, e)) {
        std::printf("cannot read %s\n", script.c_str());
        return 1;
    }
    mkdir(work.c_str(), 0700);
    // Programs are cached in the test's own tree, never in the user's home.
    std::string cache = work + "/cache";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    for (const std::string &assignment : e.env) {
        size_t eq = assignment.find('=');
        if (eq != std::string::npos) setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 1);
    }
    std::string name = script;
    for (char &c : name) {
        if (c == '/') c = '_';
    }
    std::string input = "/dev/null";
    if (!e.stdin_text.empty()) {
        input = work + "/" + name + ".stdin";
        FILE *f = std::fopen(input.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(e.stdin_text.data(), 1, e.stdin_text.size(), f);
            std::fclose(f);
        }
    }
    std::vector<std::string> cmd = {program};
    if (program.empty()) {
        cmd = {rirered, "run", "--strict"};
        cmd.insert(cmd.end(), e.flags.begin(), e.flags.end());
        cmd.push_back(script);
    }
    cmd.insert(cmd.end(), e.args.begin(), e.args.end());
    Outcome o = run(cmd, input, timeout, e);

    bool ok = true;
    if (o.timed_out) {
        std::printf("timed out after %g seconds\n", timeout);
        ok = false;
    }
    if (!o.timed_out && o.status != e.status) {
        std::printf("exit status: expected %d, got %d\n", e.status, o.status);
        ok = false;
    }
    if (o.out != e.stdout_text) {
        print_diff("standard output", split_lines(e.stdout_text), split_lines(o.out));
        ok = false;
    }
    if (!check_stderr(e, o.err)) ok = false;
    if (!ok) {
        std::printf("command:");
        for (const std::string &a : cmd) std::printf(" %s", a.c_str());
        std::printf("\n");
        return 1;
    }
    return 0;
}
