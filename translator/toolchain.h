// The C toolchain of translated programs: where the runtime's header and
// library are, and the compiler command that builds a program against them.
#pragma once

#include <string>
#include <vector>

namespace zt {

struct Toolchain {
    std::string include_dir;  // holds dovi.h
    std::string lib_dir;      // holds librirered.so and librirered.a
    std::vector<std::string> cc;  // the C compiler command ($CC or cc)
};

struct BuildFlags {
    bool debug = false;   // -g
    bool strict = false;  // -Wall -Wextra -Werror, as the tests build
    bool static_link = false;
    // Optimise the C: worth it for a standalone executable; 'run' skips it,
    // since translated code is nearly all calls into the library and the
    // compiler's time is what a first run waits for.
    bool optimize = true;
    // A shared object rather than an executable: an entry of the
    // interactive prompt, loaded into the session's host.
    bool shared_object = false;
    // Links the dynamic loader: the host of the interactive prompt.
    bool loads_objects = false;
    // More C files compiled into the program, and linker options (-lNAME,
    // -LDIR) for the libraries its extern functions come from.
    std::vector<std::string> c_files;
    std::vector<std::string> link;
};

// Finds the header and library: installed next to this executable
// (<bin>/../include, <bin>/../lib), else in the build tree that made it.
// False, with [error] set, when neither holds them.
bool find_toolchain(Toolchain &toolchain, std::string &error);

// The installed module folder (<prefix>/share/rirered/modules, beside
// this executable's prefix) and the build tree's, in that order.
std::vector<std::string> module_folders();

// The compiler command that turns [c_file] into the executable [output].
std::vector<std::string> compile_command(const Toolchain &toolchain, const BuildFlags &flags,
                                         const std::string &c_file, const std::string &output);

// Writes [c_text] to [c_file], compiles it into [output] and removes the C
// file. False when any step fails, after a line on standard error saying
// which (below the compiler's own messages).
bool compile_c(const Toolchain &toolchain, const BuildFlags &flags, const std::string &c_text,
               const std::string &c_file, const std::string &output);

}  // namespace zt
