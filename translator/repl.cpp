// The interactive prompt. Each entry (a statement, a declaration, or the
// lines typed while a bracket is open) is translated as library code,
// compiled to a shared object, and handed to a host process that loads it
// into the session's one state and runs it under a trap of its own. The
// command itself never links the runtime; the host is built against it
// as any program is, once, and kept in the cache.
#include "repl.h"

#include "cache.h"
#include "cache_limits.h"
#include "codegen.h"
#include "lexer.h"
#include "line_reader.h"
#include "process.h"
#include "repl_host.h"
#include "toolchain.h"
#include "version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>


namespace zt {

namespace {

constexpr int status_failure = 2;

int failure(const std::string &message) {
    std::fprintf(stderr, "rirered: %s\n", message.c_str());
    return status_failure;
}

// The host executable: taken from the cache when one was built by the
// same compiler command against the same header, else built there (or in
// [work] when there is no cache).
std::string host_executable(const Toolchain &toolchain, const std::string &work) {
    BuildFlags flags;
    flags.loads_objects = true;
    std::string header;
    read_file(toolchain.include_dir + "/dovi.h", header);
    std::string key = "rirered " RIRERED_VERSION " prompt host\n";
    for (const std::string &w : compile_command(toolchain, flags, "in.c", "out")) key += w + "\n";
    key += header;
    key += repl_host_text;
    std::string dir = cache_dir();
    std::string path = (dir.empty() ? work : dir) + "/host-" + content_hash(key);
    if (cache_entry_usable(path)) {
        touch_entry(path);
        return path;
    }
    std::string partial = path + "." + std::to_string(getpid());
    if (!compile_c(toolchain, flags, repl_host_text, partial + ".c", partial)) return "";
    if (rename(partial.c_str(), path.c_str()) != 0) {
        unlink(partial.c_str());
        return "";
    }
    if (!dir.empty()) trim_cache(dir, cache_limit(), path);
    return path;
}

// The running host and the two pipes to it.
struct Host {
    pid_t pid = -1;
    int entries = -1;  // written: one line per entry
    int done = -1;     // read: one byte per finished entry
};

bool start_host(const std::string &path, bool debug, Host &host) {
    int to_host[2], from_host[2];
    if (pipe(to_host) != 0) return false;
    if (pipe(from_host) != 0) {
        close(to_host[0]);
        close(to_host[1]);
        return false;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(to_host[1]);
        close(from_host[0]);
        std::string in = std::to_string(to_host[0]), out = std::to_string(from_host[1]);
        execl(path.c_str(), path.c_str(), in.c_str(), out.c_str(), debug ? "1" : "0", static_cast<char *>(nullptr));
        std::fprintf(stderr, "rirered: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
        _exit(127);
    }
    close(to_host[0]);
    close(from_host[1]);
    fcntl(to_host[1], F_SETFD, FD_CLOEXEC);
    fcntl(from_host[0], F_SETFD, FD_CLOEXEC);
    host.pid = pid;
    host.entries = to_host[1];
    host.done = from_host[0];
    return true;
}

// Ends the session: the host sees the end of its input and ends the
// program (closing scopes, running finalisers). Its exit status is the
// session's.
int finish_host(Host &host) {
    if (host.entries >= 0) close(host.entries);
    if (host.done >= 0) close(host.done);
    host.entries = host.done = -1;
    int status = 0;
    while (waitpid(host.pid, &status, 0) < 0) {
        if (errno != EINTR) return status_failure;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "rirered: the session ended: %s\n",
                     WTERMSIG(status) == SIGINT ? "interrupted" : strsignal(WTERMSIG(status)));
        return 128 + WTERMSIG(status);
    }
    return 1;
}

// True while the text typed so far leaves a parenthesis, bracket or brace
// open, so the entry goes on on the next line. A lexical fault ends the
// entry: translating it reports the fault.
bool entry_is_open(const std::string &text) {
    Source source{"<stdin>", text};
    Lexer lexer(source);
    int depth = 0;
    try {
        for (Token t = lexer.next(); t.kind != Tok::End; t = lexer.next()) {
            if (t.kind == Tok::LParen || t.kind == Tok::LBracket || t.kind == Tok::LBrace) ++depth;
            if (t.kind == Tok::RParen || t.kind == Tok::RBracket || t.kind == Tok::RBrace) --depth;
        }
    } catch (const TranslationError &) {
        return false;
    }
    return depth > 0;
}

bool only_blanks_and_comments(const std::string &text) {
    Source source{"<stdin>", text};
    Lexer lexer(source);
    try {
        return lexer.next().kind == Tok::End;
    } catch (const TranslationError &) {
        return false;
    }
}

// Translates an entry into the C of library code whose function is
// [name]. A last statement without its ';' is taken as if it had one, as
// a calculator would. On a translation error, prints it and returns false.
bool translate_entry(const std::string &text, const std::string &name, bool debug, std::string &c_text) {
    GenOptions options;
    options.file_name = "<stdin>";
    options.debug = debug;
    options.library_name = name;
    options.echo_values = true;
    Source source{"<stdin>", text};
    try {
        c_text = translate(source, options);
        return true;
    } catch (const TranslationError &e) {
        const std::string missing = "expected ';', but found end of file";
        if (e.message() != missing) {
            std::fputs(format_error(source, e).c_str(), stderr);
            return false;
        }
    }
    Source completed{"<stdin>", text + ";"};
    try {
        c_text = translate(completed, options);
        return true;
    } catch (const TranslationError &e) {
        std::fputs(format_error(source, e).c_str(), stderr);
        return false;
    }
}

// Reads one entry: lines until no bracket is left open. False at the end
// of input with nothing typed.
bool read_entry(LineReader &reader, std::string &entry) {
    entry.clear();
    std::string line;
    if (!reader.read(">>> ", line)) return false;
    entry = line;
    while (entry_is_open(entry)) {
        if (!reader.read("... ", line)) break;
        entry += "\n" + line;
    }
    return true;
}

}  // namespace

int run_repl(bool debug) {
    Toolchain toolchain;
    std::string error;
    if (!find_toolchain(toolchain, error)) return failure(error);
    std::string work = make_temp_dir();
    if (work.empty()) return failure("cannot create a temporary directory");
    std::string host_path = host_executable(toolchain, work);
    Host host;
    std::signal(SIGINT, SIG_IGN);
    if (host_path.empty() || !start_host(host_path, debug, host)) {
        remove_temp_dir(work);
        return failure("cannot start the session");
    }
    // A write to a host that has ended must not end the command, and an
    // interrupt is the host's to take (see the host).
    std::signal(SIGPIPE, SIG_IGN);
    LineReader reader;
    if (reader.interactive()) std::printf("%s -- @exit(0) or end of input (Ctrl-D) leaves\n", RIRERED_INFO_TEXT);
    BuildFlags flags;
    flags.debug = debug;
    flags.optimize = false;
    flags.shared_object = true;
    std::string entry;
    for (int n = 1; read_entry(reader, entry); ++n) {
        if (only_blanks_and_comments(entry)) continue;
        reader.remember(entry);
        std::string name = "zu_entry_" + std::to_string(n), c_text;
        if (!translate_entry(entry, name, debug, c_text)) continue;
        std::string object = work + "/" + name + ".so";
        if (!compile_c(toolchain, flags, c_text, work + "/" + name + ".c", object)) continue;
        std::string line = name + "\t" + object + "\n";
        std::fflush(nullptr);
        char result;
        if (write(host.entries, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            read(host.done, &result, 1) != 1) {
            break;  // the host has ended: @exit, or a fatal error
        }
    }
    int status = finish_host(host);
    remove_temp_dir(work);
    return status;
}

}  // namespace zt
