// Code generation of the intrinsic forms: '@name(arguments)' for what the
// language has no word for and the library exports only as C routines
// (name lookup without a throw, type codes, deletion by subscript, threads,
// mutexes, condition variables, the command line, the exit status).
#include "generator.h"

#include <cstring>

namespace zt {

namespace {

struct IntrinsicInfo {
    const char *name;
    int min_args;
    int max_args;  // -1: any number
};

constexpr IntrinsicInfo intrinsics[] = {
    {"find", 1, 1},     {"type_code", 1, 1}, {"args", 0, 0},        {"exit", 1, 1},
    {"thread", 1, -1},  {"join", 1, 1},      {"thread_exit", 1, 1}, {"main_thread", 0, 0},
    {"mutex", 0, 0},    {"lock", 1, 1},      {"unlock", 1, 1},      {"trylock", 1, 1},
    {"cond", 0, 0},     {"wait", 2, 2},      {"signal", 1, 1},      {"broadcast", 1, 1},
    {"delete", 2, 2},   {"program", 0, 0},
};

std::string count_text(int n) { return n == 1 ? "1 argument" : std::to_string(n) + " arguments"; }

}  // namespace

Val Generator::intrinsic(const Expr &e) {
    const IntrinsicInfo *info = nullptr;
    for (const IntrinsicInfo &i : intrinsics) {
        if (e.text == i.name) info = &i;
    }
    if (info == nullptr) fail(e.pos, "unknown intrinsic '@" + e.text + "'");
    int n = static_cast<int>(e.items.size());
    if (n < info->min_args || (info->max_args >= 0 && n > info->max_args)) {
        std::string wanted = info->max_args < 0              ? "at least " + count_text(info->min_args)
                             : info->min_args == info->max_args ? count_text(info->min_args)
                                                                : count_text(info->max_args);
        fail(e.pos, "'@" + e.text + "' takes " + wanted + ", but got " + std::to_string(n));
    }
    const std::string &name = e.text;
    if (name == "thread") {
        std::string function = value(*e.items[0]);
        return {"zu_intrinsic_thread(state, " + function + ", " + arg_list(e.items, 1) + ")"};
    }
    if (name == "main_thread") return {"(zu_thread_main(state) ? state->true_value : state->false_value)"};
    if (name == "args") {
        if (!options_.library_name.empty()) fail(e.pos, "'@args' is not available in library code");
        need(Helper::Args);
        return {"zu_intrinsic_args(state, zr_argc, zr_argv)"};
    }
    if (name == "program") {
        if (!options_.library_name.empty()) fail(e.pos, "'@program' is not available in library code");
        need(Helper::Args);
        return {"zu_make_string_copy(state, zr_argc > 0 ? zr_argv[0] : \"\")"};
    }
    if (name == "mutex") return {"zu_intrinsic_mutex(state)"};
    if (name == "cond") return {"zu_intrinsic_cond(state)"};
    if (name == "wait") {
        std::string c = value(*e.items[0]);
        Val m = expr(*e.items[1]);
        return {"zu_intrinsic_wait(state, " + c + ", " + m.code + ")"};
    }
    if (name == "delete") {
        // The container is evaluated before the key, as for a subscript.
        std::string container = value(*e.items[0]);
        Val key = expr(*e.items[1]);
        return {"zu_del(state, " + container + ", " + key.code + ")"};
    }
    // The rest take one argument and are named as the library names them.
    Val arg = expr(*e.items[0]);
    if (name == "type_code") return {"zu_make_number(state, (double)(" + settle(arg) + ")->type)"};
    return {"zu_intrinsic_" + name + "(state, " + arg.code + ")"};
}

}  // namespace zt
