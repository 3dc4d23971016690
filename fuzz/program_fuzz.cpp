// Fuzz target: the runtime through generated programs. Each input becomes
// a random valid program (program_generator.cpp), which the rirered
// command builds and which then runs as its own process. A clean outcome is
// a normal exit, or exit status 1 with an uncaught-error report on standard
// error; a signal, any other status, a translation error, a build failure
// or a run past the time limit is a finding.
#include "program_generator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kTimeLimit = 20;

struct Outcome {
    int status = -1;
    int signal = 0;
    bool timed_out = false;
    std::string err;
};

double now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Runs [argv] with no input, standard output dropped and standard error
// collected; kills its process group after the time limit.
Outcome run(const std::vector<std::string> &argv) {
    Outcome o;
    int err_pipe[2];
    if (pipe(err_pipe) != 0) abort();
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err_pipe[1], 2);
        close(err_pipe[0]);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(err_pipe[1]);
    double deadline = now() + kTimeLimit;
    struct pollfd fd = {err_pipe[0], POLLIN, 0};
    for (;;) {
        double left = deadline - now();
        if (left <= 0) {
            o.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        if (poll(&fd, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        char buf[4096];
        ssize_t n = read(err_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        if (o.err.size() < (1u << 20)) o.err.append(buf, static_cast<size_t>(n));
    }
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    return o;
}

[[noreturn]] void finding(const char *what, const std::string &program, const Outcome &o) {
    fprintf(stderr, "finding: %s (status %d, signal %d)\n--- program\n%s\n--- stderr\n%s\n", what, o.status,
            o.signal, program.c_str(), o.err.c_str());
    abort();
}

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (g_dir.empty()) {
        char dir[] = "/tmp/rirered_fuzz_XXXXXX";
        if (mkdtemp(dir) == nullptr) abort();
        g_dir = dir;
    }
    std::string program = zf::generate_program(data, size);
    std::string source = g_dir + "/program.zu", binary = g_dir + "/program";
    FILE *f = fopen(source.c_str(), "w");
    if (f == nullptr) abort();
    fwrite(program.data(), 1, program.size(), f);
    fclose(f);
    unlink(binary.c_str());
    Outcome built = run({RIRERED_COMMAND, "build", source, "-o", binary});
    if (built.status != 0) finding("the program was not built", program, built);
    Outcome o = run({binary});
    if (o.timed_out) finding("time limit", program, o);
    if (o.signal != 0) finding("signal", program, o);
    if (o.status == 0) return 0;
    if (o.status == 1 && o.err.find("Runtime error") != std::string::npos) return 0;
    finding("unclean exit", program, o);
}
