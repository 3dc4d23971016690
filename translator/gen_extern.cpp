// Code generation of extern declarations. "extern fn f(x: T, ...) -> T"
// becomes a wrapper of the native body type that checks and converts each
// argument, calls the C function and converts its result; the C function is
// declared under a name of the generated code and bound to its own symbol
// with an assembler label, so its prototype can never clash with a
// compiler built-in or a name of the translation unit. "extern fn f(...)
// native" binds a zu_native_fn of another C file as a built-in function,
// whose result is checked.
#include "generator.h"

namespace zt {

namespace {

// The C parameter text of one language parameter (bytes take two).
std::string c_params(const ExternParam &p) {
    switch (p.type) {
    case CType::Number: return "double";
    case CType::Int: return "int64_t";
    case CType::Bool: return "_Bool";
    case CType::String: return "const char *";
    case CType::Bytes: return "const void *, size_t";
    case CType::Pointer: return "void *";
    case CType::Void: break;
    }
    return "void";
}

const char *c_result(CType type) {
    switch (type) {
    case CType::Number: return "double";
    case CType::Int: return "int64_t";
    case CType::Bool: return "_Bool";
    case CType::String: return "const char *";
    case CType::Pointer: return "void *";
    case CType::Bytes:
    case CType::Void: break;
    }
    return "void";
}

}  // namespace

void Generator::extern_statement(const Stmt &s) {
    const ExternDecl &d = *s.extern_decl;
    int id = ++next_id_;
    std::string c_name = "zf_" + std::to_string(id) + "_c_" + c_ident(d.name);
    std::string label = " __asm__(" + c_string(d.name) + ")";
    std::string value;
    if (d.native) {
        extern_decls_.push_back("zu_value_t *" + c_name + "(zu_state_t *, uint64_t, zu_list_t *)" + label + ";");
        value = "zu_make_builtin_function(state, " + c_string(d.name) + ", " + std::to_string(d.params.size()) +
                ", " + native_wrapper(d, c_name) + ")";
    } else {
        std::string params;
        for (const ExternParam &p : d.params) params += (params.empty() ? "" : ", ") + c_params(p);
        extern_decls_.push_back(std::string(c_result(d.result.type)) + " " + c_name + "(" +
                                (params.empty() ? "void" : params) + ")" + label + ";");
        value = "zu_make_builtin_function(state, " + c_string(d.name) + ", " + std::to_string(d.params.size()) +
                ", " + extern_wrapper(d, c_name) + ")";
    }
    declare(s.name);
    bind(s.name, value);
}

// The body of a native function's value: the function itself, with its
// result checked, so that a NULL returned by mistake is a thrown message
// rather than a crash somewhere later.
std::string Generator::native_wrapper(const ExternDecl &d, const std::string &c_name) {
    std::string name = "zf_" + std::to_string(++next_id_) + "_" + c_ident(d.name);
    auto cf = std::make_unique<CFunction>();
    cf->header = "static zu_value_t *" + name + "(zu_state_t *state, uint64_t argc, zu_list_t *args)";
    cf->line("return zu_extern_native_result(state, " + c_string(d.name) + ", " + c_name +
             "(state, argc, args));");
    done_.push_back(std::move(cf));
    return name;
}

// The wrapper of [d]: argument count, each argument in order, the call.
std::string Generator::extern_wrapper(const ExternDecl &d, const std::string &c_name) {
    std::string name = "zf_" + std::to_string(++next_id_) + "_" + c_ident(d.name);
    auto cf = std::make_unique<CFunction>();
    cf->header = "static zu_value_t *" + name + "(zu_state_t *state, uint64_t argc, zu_list_t *args)";
    std::string fn = c_string(d.name);
    cf->line("zu_extern_count(state, " + fn + ", argc, " + std::to_string(d.params.size()) + ");");
    if (d.params.empty()) cf->line("(void)args;");
    std::string call;
    for (size_t i = 0; i < d.params.size(); ++i) {
        const ExternParam &p = d.params[i];
        std::string arg = "a" + std::to_string(i);
        std::string v = "(zu_value_t *)args->items[" + std::to_string(i) + "]";
        std::string head = "(state, " + fn + ", " + c_string(p.name) + ", " + v;
        std::string opt = p.optional ? "1" : "0";
        switch (p.type) {
        case CType::Number: cf->line("double " + arg + " = zu_extern_number" + head + ");"); break;
        case CType::Int: cf->line("int64_t " + arg + " = zu_extern_int" + head + ");"); break;
        case CType::Bool: cf->line("_Bool " + arg + " = zu_extern_bool" + head + ");"); break;
        case CType::String: cf->line("const char *" + arg + " = zu_extern_string" + head + ", " + opt + ");"); break;
        case CType::Pointer: cf->line("void *" + arg + " = zu_extern_pointer" + head + ", " + opt + ");"); break;
        case CType::Bytes:
            cf->line("size_t " + arg + "_length;");
            cf->line("const void *" + arg + " = zu_extern_bytes" + head + ", " + opt + ", &" + arg + "_length);");
            arg += ", " + arg + "_length";
            break;
        case CType::Void: break;
        }
        call += (call.empty() ? "" : ", ") + arg;
    }
    call = c_name + "(" + call + ")";
    std::string opt = d.result.optional ? "1" : "0";
    switch (d.result.type) {
    case CType::Number:
    case CType::Int: cf->line("return zu_make_number(state, (double)" + call + ");"); break;
    case CType::Bool: cf->line("return " + call + " ? state->true_value : state->false_value;"); break;
    case CType::String:
        cf->line("return zu_extern_result_string(state, " + fn + ", " + call + ", " + opt + ");"); break;
    case CType::Pointer:
        cf->line("return zu_extern_result_pointer(state, " + fn + ", " + call + ", " + opt + ");"); break;
    case CType::Bytes:
    case CType::Void:
        cf->line(call + ";");
        cf->line("return state->nil_value;");
        break;
    }
    done_.push_back(std::move(cf));
    return name;
}

}  // namespace zt
