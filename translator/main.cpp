// The rirered command: translate a program, build it against the runtime
// library, run it.
#include "cache.h"
#include "imports.h"
#include "codegen.h"
#include "process.h"
#include "source.h"
#include "toolchain.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef RIRERED_VERSION
#define RIRERED_VERSION "0"
#endif

namespace {

using namespace zt;

// Every failure of the command itself (usage, translation, compilation)
// ends with this status; a program run by 'run' passes its own status.
constexpr int status_failure = 2;

const char usage_text[] =
    "usage: rirered run [--debug] [FILE.c...] [-lNAME...] PROGRAM.zu [ARGUMENTS...]\n"
    "       rirered build [--debug] [--static] PROGRAM.zu [FILE.c...] [-lNAME...] -o EXECUTABLE\n"
    "       rirered emit [--debug] [--library NAME] PROGRAM.zu [-o FILE.c]\n"
    "       rirered --version\n"
    "\n"
    "  run       translate, build (cached by content) and run the program\n"
    "  build     make a standalone executable\n"
    "  emit      print the generated C\n"
    "  --debug   tracebacks of uncaught errors name file and line of each call\n"
    "  --static  link the runtime statically instead of through librirered.so\n"
    "  --library emit C with no main: the top level runs in void NAME(zu_state_t *)\n"
    "  --strict  compile the generated C with -Wall -Wextra -Werror\n"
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

// Options come before the program for 'run' (what follows it belongs to
// the program); 'build' and 'emit' take them anywhere.
bool parse_command(int argc, char **argv, Command &cmd, std::string &error) {
    cmd.verb = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (!cmd.program.empty() && cmd.verb == "run") {
            cmd.args.push_back(a);
        } else if (a == "--debug") {
            cmd.flags.debug = true;
        } else if (a == "--strict") {
            cmd.flags.strict = true;
        } else if (a == "--static" && cmd.verb == "build") {
            cmd.flags.static_link = true;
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
    source.name = cmd.program;
    if (!read_file(cmd.program, source.text)) {
        std::fprintf(stderr, "rirered: cannot read %s: %s\n", cmd.program.c_str(), std::strerror(errno));
        return false;
    }
    GenOptions options;
    options.file_name = cmd.program;
    options.debug = cmd.flags.debug;
    options.library_name = cmd.library;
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

// Compiles [c_text] into [output]. The C goes to a file next to the output
// (unique per process), removed afterwards.
bool compile(const Toolchain &toolchain, const BuildFlags &flags, const std::string &c_text,
             const std::string &c_file, const std::string &output) {
    if (!write_file(c_file, c_text)) {
        failure("cannot write " + c_file + ": " + std::strerror(errno));
        return false;
    }
    std::string error;
    int status = run_process(compile_command(toolchain, flags, c_file, output), error);
    unlink(c_file.c_str());
    if (status < 0) {
        failure(error);
        return false;
    }
    if (status != 0) {
        failure("the C compiler failed on the translated program (status " + std::to_string(status) + ")");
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
    Toolchain toolchain;
    if (!find_toolchain(toolchain, error)) return failure(error);
    std::string c_file = cmd.output + "." + std::to_string(getpid()) + ".c";
    return compile(toolchain, cmd.flags, c_text, c_file, cmd.output) ? 0 : status_failure;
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

int run(const Command &cmd) {
    std::string c_text, error;
    if (!translate_program(cmd, c_text)) return status_failure;
    Toolchain toolchain;
    if (!find_toolchain(toolchain, error)) return failure(error);
    std::vector<std::string> argv = {cmd.program};
    argv.insert(argv.end(), cmd.args.begin(), cmd.args.end());

    std::string dir = cache_dir();
    if (!dir.empty()) {
        std::string binary = dir + "/" + cache_key(toolchain, cmd.flags, c_text);
        if (!file_exists(binary)) {
            // Built under a name of this process's own and renamed into
            // place, so two runs of the same program never see half a file.
            std::string partial = binary + "." + std::to_string(getpid());
            if (!compile(toolchain, cmd.flags, c_text, partial + ".c", partial)) return status_failure;
            if (rename(partial.c_str(), binary.c_str()) != 0) {
                unlink(partial.c_str());
                return failure("cannot store " + binary + ": " + std::strerror(errno));
            }
        }
        std::fflush(nullptr);
        exec_program(binary, argv, error);
        return failure(error);
    }
    // No usable cache: build in a private temporary directory, run, clean up.
    std::string tmp = make_temp_dir();
    if (tmp.empty()) return failure("cannot create a temporary directory");
    std::string binary = tmp + "/program";
    if (!compile(toolchain, cmd.flags, c_text, tmp + "/program.c", binary)) {
        remove_temp_dir(tmp);
        return status_failure;
    }
    std::vector<std::string> exec_argv = argv;
    exec_argv[0] = binary;
    int status = run_process(exec_argv, error);
    remove_temp_dir(tmp);
    if (status < 0) return failure(error);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage_error("no command given");
    std::string verb = argv[1];
    if (verb == "--version") {
        std::printf("rirered " RIRERED_VERSION "\n");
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
