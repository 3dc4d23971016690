// Locating the runtime and composing the C compiler command.
#include "toolchain.h"

#include "cache.h"
#include "process.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <unistd.h>

#ifndef RIRERED_BUILD_INCLUDE_DIR
// Each default below holds only where the build has not defined the macro. The values must be
// string literals, since find_toolchain joins two of them into its message by literal
// concatenation.
#define RIRERED_BUILD_INCLUDE_DIR ""
#endif
#ifndef RIRERED_BUILD_LIB_DIR
#define RIRERED_BUILD_LIB_DIR ""
#endif
#ifndef RIRERED_INSTALL_INCLUDEDIR
#define RIRERED_INSTALL_INCLUDEDIR "include"
#endif
#ifndef RIRERED_INSTALL_LIBDIR
#define RIRERED_INSTALL_LIBDIR "lib"
#endif
#ifndef RIRERED_PROGRAM_CC
#define RIRERED_PROGRAM_CC "cc"
#endif
#ifndef RIRERED_PROGRAM_FLAGS
#define RIRERED_PROGRAM_FLAGS ""
#endif
#ifndef RIRERED_BUILD_MODULE_DIR
#define RIRERED_BUILD_MODULE_DIR ""
#endif
#ifndef RIRERED_INSTALL_DATADIR
#define RIRERED_INSTALL_DATADIR "share"
#endif
#ifndef RIRERED_GC_LIBS
#define RIRERED_GC_LIBS "-lgc"
#endif
#ifndef RIRERED_GC_ARCHIVE
#define RIRERED_GC_ARCHIVE ""
#endif

namespace zt {

namespace {

// Gives the folder of the running binary from Linux's /proc link. When the link cannot be read the
// result is empty, and the callers then skip the installed locations.
std::string executable_dir() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so one byte of the buffer is kept back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    std::string p = path;
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

// An absolute [dir] ignores the prefix: under "/opt/bin/..", "lib" gives "/opt/bin/../lib", while
// "/usr/lib" stays as it is.
std::string under(const std::string &prefix, const std::string &dir) {
    return !dir.empty() && dir[0] == '/' ? dir : prefix + "/" + dir;
}

// [path] without '.', '..' or symbolic links, when it exists.
std::string canonical(const std::string &path) {
    char resolved[PATH_MAX];
    // A path that cannot be resolved is returned unchanged rather than reported.
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Only the header and the shared library are looked for; the static archive that a static link
// names is not checked.
bool holds_runtime(const std::string &include_dir, const std::string &lib_dir) {
    return !include_dir.empty() && file_exists(include_dir + "/dovi.h") &&
           file_exists(lib_dir + "/librirered.so");
}

}  // namespace

// The installed pair is tried before the build tree, and header and library are taken from the
// same one of the two, so they cannot be mixed. The compiler command is set first and stays set
// even when the search fails.
bool find_toolchain(Toolchain &toolchain, std::string &error) {
    const char *cc = std::getenv("CC");
    // CC may carry flags: "gcc -m32" becomes two words of the command. An unset or blank CC falls
    // back to the configured compiler.
    toolchain.cc = split_words(cc != nullptr ? cc : "");
    if (toolchain.cc.empty()) toolchain.cc = {RIRERED_PROGRAM_CC};
    std::string bin = executable_dir();
    std::string prefix = bin.empty() ? "" : bin + "/..";
    std::string include_dir = under(prefix, RIRERED_INSTALL_INCLUDEDIR);
    std::string lib_dir = under(prefix, RIRERED_INSTALL_LIBDIR);
    if (!prefix.empty() && holds_runtime(include_dir, lib_dir)) {
        // "/opt/bin/../lib" becomes "/opt/lib" here; compile_command later writes the library
        // folder into the rpath of what it links.
        toolchain.include_dir = canonical(include_dir);
        toolchain.lib_dir = canonical(lib_dir);
        return true;
    }
    if (holds_runtime(RIRERED_BUILD_INCLUDE_DIR, RIRERED_BUILD_LIB_DIR)) {
        toolchain.include_dir = canonical(RIRERED_BUILD_INCLUDE_DIR);
        toolchain.lib_dir = canonical(RIRERED_BUILD_LIB_DIR);
        return true;
    }
    error = "cannot find the rirered header and library (looked in " + include_dir + " and " + lib_dir;
    if (RIRERED_BUILD_LIB_DIR[0] != '\0')
        error += ", and in the build tree " RIRERED_BUILD_INCLUDE_DIR " and " RIRERED_BUILD_LIB_DIR;
    error += ")";
    return false;
}

// The installed folder comes before the build tree's, and neither is checked for existence.
std::vector<std::string> module_folders() {
    std::vector<std::string> folders;
    std::string bin = executable_dir();
    if (!bin.empty()) folders.push_back(under(bin + "/..", RIRERED_INSTALL_DATADIR) + "/rirered/modules");
    if (RIRERED_BUILD_MODULE_DIR[0] != '\0') folders.push_back(RIRERED_BUILD_MODULE_DIR);
    return folders;
}

// The prompt also hashes this list, with fixed file names, into the cache key of its host, so a
// changed flag or folder leads to a newly built host.
std::vector<std::string> compile_command(const Toolchain &toolchain, const BuildFlags &flags,
                                         const std::string &c_file, const std::string &output) {
    std::vector<std::string> cmd = toolchain.cc;
    cmd.insert(cmd.end(), {"-std=c11", "-pthread"});
    // The flags the library was built with that programs must share (the
    // sanitizers of a sanitizer build).
    for (const std::string &w : split_words(RIRERED_PROGRAM_FLAGS)) cmd.push_back(w);
    // A strict build ignores flags.optimize, and with -Werror a single warning makes the
    // compilation fail.
    if (flags.strict) {
        // Optimising makes the compiler check more (values kept across
        // setjmp among them).
        cmd.insert(cmd.end(), {"-O2", "-Wall", "-Wextra", "-Werror"});
    } else {
        cmd.insert(cmd.end(), {flags.optimize ? "-O1" : "-O0", "-w"});
    }
    if (flags.debug) cmd.push_back("-g");
    if (flags.shared_object) cmd.insert(cmd.end(), {"-shared", "-fPIC"});
    cmd.push_back("-I" + toolchain.include_dir);
    // Sources and extra link inputs go before the libraries, because a linker takes from a static
    // archive only what earlier inputs left undefined.
    cmd.insert(cmd.end(), {"-o", output, c_file});
    cmd.insert(cmd.end(), flags.c_files.begin(), flags.c_files.end());
    cmd.insert(cmd.end(), flags.link.begin(), flags.link.end());
    if (flags.static_link) {
        cmd.push_back(toolchain.lib_dir + "/librirered.a");
        // The collector's archive where it still is (the command may have
        // been installed on a machine without it); the shared one otherwise.
        if (RIRERED_GC_ARCHIVE[0] != '\0' && file_exists(RIRERED_GC_ARCHIVE)) {
            cmd.push_back(RIRERED_GC_ARCHIVE);
        } else {
            for (const std::string &w : split_words(RIRERED_GC_LIBS)) cmd.push_back(w);
        }
        // A C compiler driver does not add the C++ runtime by itself, so the static link has to
        // name it.
        cmd.insert(cmd.end(), {"-lstdc++", "-lm"});
    } else {
        // The rpath records the library folder in the output, so the loader finds the shared
        // library at run time without any environment setting.
        cmd.insert(cmd.end(), {"-L" + toolchain.lib_dir, "-lrirered", "-Wl,-rpath," + toolchain.lib_dir});
        for (const std::string &w : split_words(RIRERED_GC_LIBS)) cmd.push_back(w);
        cmd.push_back("-lm");
    }
    if (flags.loads_objects) cmd.push_back("-ldl");
    return cmd;
}

// [c_file] is scratch: it is written, compiled and removed whether or not the compiler succeeded.
// Failures are printed here, so callers need only the result.
bool compile_c(const Toolchain &toolchain, const BuildFlags &flags, const std::string &c_text,
               const std::string &c_file, const std::string &output) {
    std::string error;
    int status = -1;
    if (!write_file(c_file, c_text)) {
        error = "cannot write " + c_file + ": " + std::strerror(errno);
    } else {
        status = run_process(compile_command(toolchain, flags, c_file, output), error);
        unlink(c_file.c_str());
        // Only a positive status needs a message made here; at -1 run_process has already filled
        // in [error].
        if (status > 0) error = "the C compiler failed on the translated program (status " + std::to_string(status) + ")";
    }
    if (status != 0) std::fprintf(stderr, "rirered: %s\n", error.c_str());
    return status == 0;
}

}  // namespace zt
