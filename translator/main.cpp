// The rirered command: translate a program, build it against the runtime
// library, run it.
#include "cache.h"
#include "cache_limits.h"
#include "imports.h"
#include "codegen.h"
#include "process.h"
#include "repl.h"
#include "source.h"
#include "toolchain.h"
#include "version.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>


namespace {

using namespace zt;

// Every failure of the command itself (usage, translation, compilation)
// ends with this status; a program run by 'run' passes its own status.
constexpr int status_failure = 2;

const char usage_text[] =
    "usage: rirered run [--debug] [FILE.c...] [-lNAME...] PROGRAM.zu|- [ARGUMENTS...]\n"
    "       rirered build [--debug] [--shared] PROGRAM.zu [FILE.c...] [-lNAME...] -o EXECUTABLE\n"
    "       rirered emit [--debug] [--library NAME] PROGRAM.zu [-o FILE.c]\n"
    "       rirered repl [--debug]\n"
    "       rirered cache clean\n"
    "       rirered --version\n"
    "\n"
    "  run       translate, build (cached by content) and run the program ('-':\n"
    "            read it from standard input); it sees its path as @program()\n"
    "  build     make an executable that runs on its own: the runtime is linked\n"
    "            in, so it keeps working when rirered is moved or removed\n"
    "  emit      print the generated C\n"
    "  cache clean  empty the cache of built programs ($XDG_CACHE_HOME/rirered\n"
    "            or ~/.cache/rirered; at most $RIRERED_CACHE_LIMIT MiB, 256 by\n"
    "            default, the least recently used going first)\n"
    "  repl      the interactive prompt (also 'rirered' alone on a terminal):\n"
    "            each entry runs in one live state; an expression shows its value\n"
    "  --debug   uncaught errors name the failing line and each call's file and\n"
    "            line; the C is built with debugging information (-g) for gdb\n"
    "  --shared  build against librirered.so instead: a smaller executable that\n"
    "            needs the library where it was when the program was built\n"
    "  --library emit C with no main: the top level runs in void NAME(zu_state_t *)\n"
    "  --strict  compile the generated C with -Wall -Wextra -Werror\n"
    "  --no-line-directives\n"
    "            leave out the #line directives that make debuggers, profilers\n"
    "            and sanitizers name the program's own file and lines\n"
    "  FILE.c    more C (native functions) compiled into the program\n"
    "  -lNAME    link the library NAME (-LDIR: look for libraries in DIR)\n"
    "\n"
    "Modules named by 'import NAME;' are NAME.zu beside the importing file, then\n"
    "in the folders of RIRERED_PATH (colon-separated), then in the module folder.\n";

struct Command {
    std::string verb;
    std::string program;
    std::string output;
    std::string library;
    std::vector<std::string> args;
    BuildFlags flags;
    bool line_directives = true;
};

int usage_error(const std::string &message) {
    std::fprintf(stderr, "rirered: %s\n%s", message.c_str(), usage_text);
    return status_failure;
}

int failure(const std::string &message) {
    std::fprintf(stderr, "rirered: %s\n", message.c_str());
    return status_failure;
}

// A name for the entry of library code: a C identifier that cannot clash
// with C itself, with main, or with the names the generator gives its own
// functions (zf_, zd_, zh_, zr_ and zl_ prefixes).
bool is_library_name(const std::string &s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    static const char *const reserved[] = {
        "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum",
        "extern", "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return",
        "short", "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void",
        "volatile", "while", "main", "state", "argc", "argv", "args"};
    for (const char *r : reserved) {
        if (s == r) return false;
    }
    if (s[0] == '_' && s.size() > 1 && (s[1] == '_' || (s[1] >= 'A' && s[1] <= 'Z'))) return false;
    for (const char *prefix : {"zf_", "zd_", "zh_", "zr_", "zl_"}) {
        if (s.rfind(prefix, 0) == 0) return false;
    }
    return true;
}

// The runtime is linked in by default when building an executable; 'run'
// keeps the shared library, which links faster.
void set_defaults(Command &cmd) { cmd.flags.static_link = cmd.verb == "build"; }

// A build's output must be a file that can be written, which the linker
// would otherwise report in its own words, after all the work.
bool output_is_writable(const std::string &output, std::string &error) {
    struct stat st;
    if (stat(output.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return error = "cannot write " + output + ": it is a directory", false;
        if (access(output.c_str(), W_OK) != 0) return error = "cannot write " + output + ": " + std::strerror(errno), false;
        return true;
    }
    size_t slash = output.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return error = "cannot write " + output + ": no directory " + dir, false;
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return error = "cannot write " + output + ": " + std::strerror(errno), false;
    return true;
}

// Options come before the program for 'run' (what follows it belongs to
// the program); 'build' and 'emit' take them anywhere.
bool parse_command(int argc, char **argv, Command &cmd, std::string &error) {
    cmd.verb = argv[1];
    set_defaults(cmd);
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (!cmd.program.empty() && cmd.verb == "run") {
            cmd.args.push_back(a);
        } else if (a == "--debug") {
            cmd.flags.debug = true;
        } else if (a == "--strict") {
            cmd.flags.strict = true;
        } else if (a == "--no-line-directives") {
            cmd.line_directives = false;
        } else if (a == "--static" && cmd.verb == "build") {
            cmd.flags.static_link = true;
        } else if (a == "--shared" && cmd.verb == "build") {
            cmd.flags.static_link = false;
        } else if (a == "--library" && cmd.verb == "emit") {
            if (++i >= argc) return error = "--library needs a name", false;
            cmd.library = argv[i];
            if (!is_library_name(cmd.library))
                return error = "--library needs a C identifier that is not a C keyword, main, or a name of the generated code", false;
        } else if ((a.rfind("-l", 0) == 0 || a.rfind("-L", 0) == 0) && a.size() > 2 && cmd.verb != "emit") {
            cmd.flags.link.push_back(a);
        } else if (a.size() > 2 && a.compare(a.size() - 2, 2, ".c") == 0 && cmd.verb != "emit") {
            cmd.flags.c_files.push_back(a);
        } else if (a == "-o" && cmd.verb != "run") {
            if (++i >= argc) return error = "-o needs a file name", false;
            cmd.output = argv[i];
        } else if (a.size() > 1 && a[0] == '-') {
            return error = "unknown option " + a, false;
        } else if (cmd.program.empty()) {
            cmd.program = a;
        } else {
            return error = "more than one program given", false;
        }
    }
    if (cmd.program.empty()) return error = "no program given", false;
    if (cmd.verb == "build" && cmd.output.empty()) return error = "build needs -o EXECUTABLE", false;
    cmd.flags.optimize = cmd.verb != "run";
    return true;
}


// Reads and translates the program; on a translation error prints it and
// returns false.
bool translate_program(const Command &cmd, std::string &c_text) {
    Source source;
    // '-' is the program read from standard input, reported as <stdin>.
    bool from_stdin = cmd.program == "-";
    source.name = from_stdin ? "<stdin>" : cmd.program;
    if (!(from_stdin ? read_stream(stdin, source.text) : read_file(cmd.program, source.text))) {
        std::fprintf(stderr, "rirered: cannot read %s: %s\n", source.name.c_str(), std::strerror(errno));
        return false;
    }
    GenOptions options;
    options.file_name = source.name;
    options.debug = cmd.flags.debug;
    options.library_name = cmd.library;
    options.line_directives = cmd.line_directives;
    const char *path = std::getenv("RIRERED_PATH");
    std::vector<std::string> module_dirs = split_path_list(path != nullptr ? path : "");
    for (const std::string &folder : module_folders()) module_dirs.push_back(folder);
    try {
        c_text = translate(source, options, module_dirs);
    } catch (const TranslationError &e) {
        std::fputs(format_error(source, e).c_str(), stderr);
        return false;
    }
    return true;
}

int emit(const Command &cmd) {
    std::string c_text;
    if (!translate_program(cmd, c_text)) return status_failure;
    if (cmd.output.empty()) {
        std::fwrite(c_text.data(), 1, c_text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : status_failure;
    }
    if (!write_file(cmd.output, c_text)) return failure("cannot write " + cmd.output + ": " + std::strerror(errno));
    return 0;
}

int build(const Command &cmd) {
    std::string c_text, error;
    if (!translate_program(cmd, c_text)) return status_failure;
    if (!output_is_writable(cmd.output, error)) return failure(error);
    Toolchain toolchain;
    if (!find_toolchain(toolchain, error)) return failure(error);
    std::string c_file = cmd.output + "." + std::to_string(getpid()) + ".c";
    return compile_c(toolchain, cmd.flags, c_text, c_file, cmd.output) ? 0 : status_failure;
}

// The hash key of a built program: everything that decides the binary.
std::string cache_key(const Toolchain &toolchain, const BuildFlags &flags, const std::string &c_text) {
    std::string key = "rirered " RIRERED_VERSION "\n";
    for (const std::string &w : compile_command(toolchain, flags, "in.c", "out")) key += w + "\n";
    std::string header;
    read_file(toolchain.include_dir + "/dovi.h", header);
    key += header;
    key += '\0';
    key += c_text;
    // The extra C files are part of the program: their text, not only
    // their names, decides the binary.
    for (const std::string &file : flags.c_files) {
        std::string text;
        if (!read_file(file, text)) text = "unreadable";
        key += '\0';
        key += text;
    }
    return content_hash(key);
}

// Runs the program from the cache: an entry is built when missing or
// unusable (cut short, no longer executable), then replaces this process.
// Returns only when that cannot be done: with [error] saying why, and the
// caller then builds the program afresh; or with [compile_failed] set
// after the compiler's failure was reported, and the command ends.
void run_cached(const Command &cmd, const Toolchain &toolchain, const std::string &dir, const std::string &c_text,
                const std::vector<std::string> &argv, bool &compile_failed, std::string &error) {
    std::string binary = dir + "/" + cache_key(toolchain, cmd.flags, c_text);
    if (!cache_entry_usable(binary)) {
        unlink(binary.c_str());
        // Built under a name of this process's own and renamed into
        // place, so two runs of the same program never see half a file.
        std::string partial = binary + "." + std::to_string(getpid());
        if (!compile_c(toolchain, cmd.flags, c_text, partial + ".c", partial)) {
            compile_failed = true;
            return;
        }
        if (rename(partial.c_str(), binary.c_str()) != 0) {
            error = "cannot store " + binary + ": " + std::strerror(errno);
            unlink(partial.c_str());
            return;
        }
        trim_cache(dir, cache_limit(), binary);
    } else {
        touch_entry(binary);
    }
    std::fflush(nullptr);
    exec_program(binary, argv, error);
    // An entry the system refuses to run is no use to a later run either.
    unlink(binary.c_str());
}

// Builds in a private temporary directory, runs, cleans up.
int run_uncached(const Toolchain &toolchain, const BuildFlags &flags, const std::string &c_text,
                 const std::vector<std::string> &argv) {
    std::string tmp = make_temp_dir(), error;
    if (tmp.empty()) return failure("cannot create a temporary directory");
    std::string binary = tmp + "/program";
    if (!compile_c(toolchain, flags, c_text, tmp + "/program.c", binary)) {
        remove_temp_dir(tmp);
        return status_failure;
    }
    int status = run_process(argv, error, binary);
    remove_temp_dir(tmp);
    if (status < 0) return failure(error);
    return status;
}

// A cache that cannot be used is said once, in one line, and the program
// still runs, built afresh.
int run(const Command &cmd) {
    std::string c_text, error;
    if (!translate_program(cmd, c_text)) return status_failure;
    Toolchain toolchain;
    if (!find_toolchain(toolchain, error)) return failure(error);
    std::vector<std::string> argv = {cmd.program};
    argv.insert(argv.end(), cmd.args.begin(), cmd.args.end());
    std::string why;
    std::string dir = cache_dir(&why);
    if (!dir.empty()) {
        bool compile_failed = false;
        run_cached(cmd, toolchain, dir, c_text, argv, compile_failed, why);
        if (compile_failed) return status_failure;
    }
    std::fprintf(stderr, "rirered: warning: the cache is not used (%s); the program is built afresh\n", why.c_str());
    return run_uncached(toolchain, cmd.flags, c_text, argv);
}

// 'cache clean' empties the cache of built programs.
int cache_command(int argc, char **argv) {
    if (argc != 3 || std::strcmp(argv[2], "clean") != 0) return usage_error("the cache command is 'rirered cache clean'");
    std::string dir = cache_path();
    if (dir.empty()) return failure("no cache: neither XDG_CACHE_HOME nor HOME names a directory");
    int removed = clean_cache(dir);
    std::printf("removed %d file%s from %s\n", removed, removed == 1 ? "" : "s", dir.c_str());
    return 0;
}

// 'repl' takes only --debug.
int repl(int argc, char **argv) {
    bool debug = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") != 0) return usage_error(std::string("unknown option ") + argv[i]);
        debug = true;
    }
    return run_repl(debug);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return run_repl(false);
    if (argc < 2) return usage_error("no command given");
    std::string verb = argv[1];
    if (verb == "repl") return repl(argc, argv);
    if (verb == "cache") return cache_command(argc, argv);
    if (verb == "--version") {
        std::printf("%s\n", RIRERED_INFO_TEXT);
        return 0;
    }
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (verb != "run" && verb != "build" && verb != "emit") return usage_error("unknown command '" + verb + "'");
    Command cmd;
    std::string error;
    if (!parse_command(argc, argv, cmd, error)) return usage_error(error);
    if (verb == "emit") return emit(cmd);
    if (verb == "build") return build(cmd);
    return run(cmd);
}
