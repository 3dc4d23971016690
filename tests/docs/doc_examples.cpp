// Checks every example of the documentation against the command. Each
// fenced block of a page is tagged with what it is:
//   zu       a program; it must translate (modules it imports that cannot
//            be found are stood in for by empty files). When the next block is an
//            'output' block, the program is run (as prog.zu, in a scratch
//            directory) and what it prints on standard output and standard
//            error together must be that block, exactly.
//   output   what the 'zu' block before it prints; words after the tag are
//            options of 'rirered run' (output --debug).
//   session  a session at the prompt: lines starting with ">>> " or "... "
//            are typed (without the prompt), the others are what the prompt
//            prints; fed through a pipe, the prompt must print exactly those.
//   c        C of the interface: as it appears, up to blanks and comments,
//            in the public header or a program test, or else C that
//            compiles against the public header.
//   sh       shell commands, shown for reading only.
// A block without a tag is an error, so no example goes unchecked.
//
// Usage: doc_examples --rirered PATH --root SOURCE_DIR --work DIR PAGE.md...
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Block {
    std::string tag;
    std::string text;
    int line = 0;  // of the opening fence
};

struct Options {
    std::string rirered, root, work;
    std::vector<std::string> pages;
};

int failures = 0;

bool read_text(const std::string &path, std::string &out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return true;
}

bool write_text(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<Block> blocks_of(const std::string &page) {
    std::vector<Block> out;
    size_t at = 0;
    int line = 0;
    Block *open = nullptr;
    while (at < page.size()) {
        size_t end = page.find('\n', at);
        if (end == std::string::npos) end = page.size();
        std::string text = page.substr(at, end - at);
        ++line;
        if (text.rfind("```", 0) == 0) {
            if (open == nullptr) {
                out.push_back({text.substr(3), "", line});
                open = &out.back();
            } else {
                open = nullptr;
            }
        } else if (open != nullptr) {
            open->text += text + "\n";
        }
        at = end + 1;
    }
    return out;
}

// Runs [argv] in [dir] with [input] on standard input; standard output and
// standard error go to one pipe, so their order is kept.
int run(const std::vector<std::string> &argv, const std::string &dir, const std::string &input, std::string &output) {
    std::string input_path = dir + "/input.txt";
    write_text(input_path, input);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input_path.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    output.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void fail(const std::string &where, const std::string &what) {
    std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
    ++failures;
}

// An example may import modules the page only names: empty files stand in
// for the ones the translator cannot find, so the example itself is still
// checked. Returns the translator's verdict; [made] receives the files.
bool translates_with_stand_ins(const Options &o, std::string &output, std::vector<std::string> &made) {
    for (int tries = 0; tries < 10; ++tries) {
        if (run({o.rirered, "emit", "prog.zu", "-o", "prog.c"}, o.work, "", output) == 0) return true;
        std::string marker = "cannot find module '";
        size_t at = output.find(marker);
        if (at == std::string::npos) at = output.find(marker = "cannot find module file '");
        if (at == std::string::npos) return false;
        size_t end = output.find('\'', at + marker.size());
        std::string name = output.substr(at + marker.size(), end - at - marker.size());
        std::string path = name.size() > 3 && name.compare(name.size() - 3, 3, ".zu") == 0 ? name : name + ".zu";
        if (path.empty() || path[0] == '/' || path.find("..") != std::string::npos) return false;
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir((o.work + "/" + path.substr(0, slash)).c_str(), 0700);
        write_text(o.work + "/" + path, "");
        made.push_back(o.work + "/" + path);
    }
    return false;
}

void check_program(const Options &o, const std::string &where, const Block &program, const Block *expected) {
    write_text(o.work + "/prog.zu", program.text);
    std::string output;
    std::vector<std::string> made;
    bool translates = translates_with_stand_ins(o, output, made);
    if (!translates && expected == nullptr) fail(where, "the example does not translate:\n" + output);
    if (expected == nullptr) {
        for (const std::string &path : made) unlink(path.c_str());
        return;
    }
    std::vector<std::string> argv = {o.rirered, "run"};
    std::string options = expected->tag.substr(std::strlen("output"));
    for (size_t at = 0; at < options.size();) {
        size_t end = options.find(' ', at);
        if (end == std::string::npos) end = options.size();
        if (end > at) argv.push_back(options.substr(at, end - at));
        at = end + 1;
    }
    argv.push_back("prog.zu");
    run(argv, o.work, "", output);
    for (const std::string &path : made) unlink(path.c_str());
    if (output != expected->text)
        fail(where, "the example prints:\n" + output + "but the page shows:\n" + expected->text);
}

void check_session(const Options &o, const std::string &where, const Block &session) {
    std::string input, expected;
    size_t at = 0;
    while (at < session.text.size()) {
        size_t end = session.text.find('\n', at);
        std::string line = session.text.substr(at, end - at);
        if (line.rfind(">>> ", 0) == 0 || line.rfind("... ", 0) == 0) input += line.substr(4) + "\n";
        else expected += line + "\n";
        at = end + 1;
    }
    std::string output;
    run({o.rirered, "repl"}, o.work, input, output);
    if (output != expected) fail(where, "the session prints:\n" + output + "but the page shows:\n" + expected);
}

// C text without comments and with every run of blanks as one space.
std::string normalized(const std::string &c) {
    std::string out;
    bool blank = false;
    for (size_t i = 0; i < c.size(); ++i) {
        if (c.compare(i, 2, "/*") == 0) {
            size_t end = c.find("*/", i + 2);
            i = end == std::string::npos ? c.size() : end + 1;
            blank = true;
            continue;
        }
        if (c[i] == ' ' || c[i] == '\t' || c[i] == '\n') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c[i];
    }
    return out;
}

void check_c(const Options &o, const std::string &where, const Block &block) {
    std::string wanted = normalized(block.text);
    std::vector<std::string> sources = {o.root + "/include/dovi.h"};
    std::string list;
    if (run({"/bin/sh", "-c", "ls " + o.root + "/tests/programs/*.c"}, o.work, "", list) == 0) {
        size_t at = 0;
        while (at < list.size()) {
            size_t end = list.find('\n', at);
            if (end == std::string::npos) end = list.size();
            if (end > at) sources.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    }
    for (const std::string &path : sources) {
        std::string text;
        if (read_text(path, text) && normalized(text).find(wanted) != std::string::npos) return;
    }
    write_text(o.work + "/example.c", block.text);
    std::string output;
    int status = run({"/bin/sh", "-c", "cc -std=c11 -Wall -Wextra -Werror -fsyntax-only -I" + o.root +
                                           "/include example.c"},
                     o.work, "", output);
    if (status != 0) fail(where, "this C is in no file of the interface and does not compile:\n" + output);
}

bool is_output(const Block &b) { return b.tag == "output" || b.tag.rfind("output ", 0) == 0; }

void check_page(const Options &o, const std::string &page_path) {
    std::string page;
    if (!read_text(page_path, page)) {
        fail(page_path, "cannot read the page");
        return;
    }
    std::vector<Block> blocks = blocks_of(page);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block &b = blocks[i];
        std::string where = page_path + ":" + std::to_string(b.line);
        const Block *next = i + 1 < blocks.size() ? &blocks[i + 1] : nullptr;
        if (b.tag == "zu") {
            check_program(o, where, b, next != nullptr && is_output(*next) ? next : nullptr);
        } else if (is_output(b)) {
            if (i == 0 || blocks[i - 1].tag != "zu") fail(where, "an output block that follows no program");
        } else if (b.tag == "session") {
            check_session(o, where, b);
        } else if (b.tag == "c") {
            check_c(o, where, b);
        } else if (b.tag != "sh") {
            fail(where, "a block tagged '" + b.tag + "'; examples are tagged zu, output, session, c or sh");
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--rirered" && i + 1 < argc) o.rirered = argv[++i];
        else if (a == "--root" && i + 1 < argc) o.root = argv[++i];
        else if (a == "--work" && i + 1 < argc) o.work = argv[++i];
        else o.pages.push_back(a);
    }
    if (o.rirered.empty() || o.work.empty() || o.pages.empty()) {
        std::fprintf(stderr, "usage: doc_examples --rirered PATH --root DIR --work DIR PAGE.md...\n");
        return 2;
    }
    mkdir(o.work.c_str(), 0700);
    // The checks run in the scratch directory: every path is made absolute.
    char resolved[4096];
    for (std::string *path : {&o.rirered, &o.root, &o.work}) {
        if (!path->empty() && realpath(path->c_str(), resolved) != nullptr) *path = resolved;
    }
    setenv("XDG_CACHE_HOME", (o.work + "/cache").c_str(), 1);
    for (const std::string &page : o.pages) check_page(o, page);
    return failures == 0 ? 0 : 1;
}
