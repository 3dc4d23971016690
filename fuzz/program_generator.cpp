// The program generator (see program_generator.h). The programs work on
// odd values (nil, NaN, infinities, -0, huge numbers, empty and long
// strings, nested and self-containing lists and tables, objects whose
// methods throw or decline) and call every built-in and library function
// except those that touch files, the process or the recursion limit, so
// that every run is repeatable and harmless.
#include "program_generator.h"

#include <vector>

namespace zf {

namespace {

// Source text for leaf expressions, pasted in as it stands. nil is at index 0, which is what
// pick() gives once the input is used up. Names such as long_text, self_list and thrower are
// declared by the prelude and by objects(), so an entry that needs a new helper name needs its
// declaration there.
const char *const kValues[] = {
    "nil", "true", "false", "NAN", "INFINITY", "-INFINITY", "-0", "0", "1", "-1", "2", "0.5",
    "1e308", "-1e308", "5e-324", "9007199254740993", "4294967296", "255", "256", "\"\"",
    "\"abc\"", "\"a\"", "\"10\"", "\"-1.5e3\"", "\"nan\"", "long_text", "[]", "[1, [2, [3]]]",
    "self_list", "{}", "{\"a\": 1, \"b\": [2]}", "self_table", "(1, 2)", "()", "bytes([0, 255])",
    "thrower", "decliner", "STDOUT", "fail", "decline", "fn(x) => x", "nested",
};

const char *const kFunctions[] = {
    "print", "println", "set_meta_table", "get_meta_table", "has_meta_table",
    "delete_meta_table", "has_method", "delete_method", "set_pseudomethod", "has_pseudomethod",
    "unset_pseudomethod", "set_global", "unset_global", "get_global", "get_globals",
    "get_rlimit", "fread", "fgets", "fgetc", "fputc", "fseek", "ftell", "fflush", "fclosed",
    "chr", "ord", "len", "type", "list_copy", "list_push", "list_insert", "list_delete",
    "list_pop", "table_copy", "table_delete", "table_get", "func_name", "func_argc",
    "func_call", "data_tag", "repr", "str", "bool", "num", "int", "bytes", "list", "tuple",
    "table", "ref", "iter", "iter_next", "iter_end", "deref", "ref_set", "is_object", "assert",
    "hex", "oct", "format", "formatl", "formatd", "table_keys", "table_values", "reduce", "sum",
    "product", "all", "any", "map", "filter", "zip", "enumerate", "list_remove", "list_join",
    "list_pop_at", "list_sort", "list_sorted", "list_shift", "list_unshift", "head", "tail",
    "min", "max", "reverse", "is_defined", "is_table", "slice", "str_startswith",
    "str_endswith", "str_split", "str_replace", "str_index", "str_lstrip", "str_rstrip",
    "str_strip", "str_toupper", "str_tolower",
};

const char *const kBinary[] = {"+", "-", "*", "/", "%", "==", "!=", "<", ">", "<=", ">=", "and", "or"};

// The methods every odd object answers; one kind throws a message, the
// other declines (throws nil).
const char *const kMethods[] = {
    "__add", "__sub", "__mul", "__div", "__mod", "__lt", "__gt", "__equals", "__in", "__bool",
    "__len", "__str", "__repr", "__num", "__iter", "__index", "__index_set", "__del", "__call",
    "__type", "__list", "__table", "__bytes", "__tuple",
};

// fail and decline have to exist before objects() names them. nested takes in its previous value
// twice in each of the 200 rounds, directly and under "n", so a walk that does not remember what
// it has visited faces 2^200 paths.
const char kPrelude[] =
    "fn fail() { throw \"method failed\"; }\n"
    "fn decline() { throw nil; }\n"
    "let long_text = \"xy\" * 5000;\n"
    "let self_list = [1]; list_push(self_list, self_list);\n"
    "let self_table = {\"k\": 1}; self_table[\"me\"] = self_table;\n"
    "let nested = []; for (let i = 0; i < 200; i += 1) { nested = [nested, {\"n\": nested}]; }\n";

template <size_t N>
constexpr size_t count_of(const char *const (&)[N]) {
    return N;
}

// Turns the input bytes into program text by recursive descent: each choice in statement(),
// expr(), call() and variable() takes one byte through pick() while bytes remain. at_ and names_
// carry the state between them, so a Generator serves for one program. Two things end the
// recursion: the depth limits, and the zeros that pick() returns after the last byte, which select
// the simplest case.
class Generator {
public:
    Generator(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    std::string program() {
        // The prelude and the odd objects come first, since any statement may use their names.
        // Empty input gives 1 + 0 statements, and that one prints nil.
        std::string out = kPrelude;
        out += objects();
        int statements = 1 + pick(40);
        for (int i = 0; i < statements; i++) out += statement(0);
        return out;
    }

private:
    // Borrowed from the caller, who must keep the bytes until program() returns.
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
    int names_ = 0;

    // Returns a value from 0 to n - 1; n must be positive. One byte is used, so an index beyond
    // 255 cannot be reached. With the 42 entries of kValues, byte 45 gives 45 % 42 = 3, which is
    // NAN. Changing a table's length therefore changes which program an existing input produces.
    int pick(int n) {
        if (at_ >= size_) return 0;
        return data_[at_++] % n;
    }

    std::string objects() {
        std::string thrower = "let thrower = {}; set_meta_table(thrower, {";
        std::string decliner = "let decliner = {}; set_meta_table(decliner, {";
        for (size_t i = 0; i < count_of(kMethods); i++) {
            std::string sep = i == 0 ? "" : ", ";
            thrower += sep + "\"" + kMethods[i] + "\": fail";
            decliner += sep + "\"" + kMethods[i] + "\": decline";
        }
        return thrower + "});\n" + decliner + "});\n";
    }

    std::string expr(int depth) {
        // From depth 4 on only literals and variables are left, so nesting stops there.
        int limit = depth > 3 ? 2 : 7;
        switch (pick(limit)) {
            case 0: return kValues[pick(static_cast<int>(count_of(kValues)))];
            case 1: return variable();
            case 2: return "(" + expr(depth + 1) + " " + kBinary[pick(static_cast<int>(count_of(kBinary)))] +
                           " " + expr(depth + 1) + ")";
            case 3: return call(depth);
            case 4: return expr(depth + 1) + "[" + expr(depth + 1) + "]";
            case 5: return pick(2) ? "(-" + expr(depth + 1) + ")" : "(not " + expr(depth + 1) + ")";
            default: return "[" + expr(depth + 1) + ", " + expr(depth + 1) + "]";
        }
    }

    std::string call(int depth) {
        std::string out = kFunctions[pick(static_cast<int>(count_of(kFunctions)))];
        out += "(";
        // From 0 to 3 arguments, whatever number the function expects, so wrong counts are tried
        // too.
        int args = pick(4);
        for (int i = 0; i < args; i++) out += (i ? ", " : "") + expr(depth + 1);
        return out + ")";
    }

    std::string variable() {
        // Avoids pick(0), which would divide by zero while input remains.
        if (names_ == 0) return "nil";
        return "v" + std::to_string(pick(names_));
    }

    std::string block(int depth) {
        std::string out = "{\n";
        int n = 1 + pick(3);
        for (int i = 0; i < n; i++) out += statement(depth + 1);
        return out + "}";
    }

    // Loops run a bounded number of times, so every program ends.
    std::string statement(int depth) {
        // From depth 3 on only the cases without a block remain. Loops can therefore stand three
        // deep at most, and with up to 4 rounds each the innermost block runs at most 4 * 4 * 4 =
        // 64 times for one outer statement.
        int limit = depth > 2 ? 3 : 8;
        switch (pick(limit)) {
            case 0: return "try { println(" + expr(0) + "); } catch e { println(\"caught\", e); }\n";
            case 1: return "let v" + std::to_string(names_++) + " = " + expr(0) + ";\n";
            case 2: return "try { " + variable() + "[" + expr(0) + "] = " + expr(0) + "; } catch e { }\n";
            case 3: return "try " + block(depth) + " catch e { println(\"caught\", e); }\n";
            case 4: return "try " + block(depth) + " finally " + block(depth) + "\n";
            case 5:
                // The depth in the counter's name keeps nested loops from sharing one.
                return "for (let i" + std::to_string(depth) + " = 0; i" + std::to_string(depth) + " < " +
                       std::to_string(pick(5)) + "; i" + std::to_string(depth) + " += 1) " + block(depth) + "\n";
            case 6: {
                // Functions are declared at the top level only; deeper down this case prints
                // instead.
                if (depth > 0) return "println(" + expr(0) + ");\n";
                std::string name = "f" + std::to_string(names_);
                return "fn " + name + "(a) { defer " + block(depth) + " return " + expr(0) + "; }\n" +
                       "try { println(" + name + "(" + expr(0) + ")); } catch e { println(\"caught\", e); }\n";
            }
            default: return "println(" + expr(0) + ");\n";
        }
    }
};

}  // namespace

std::string generate_program(const uint8_t *data, size_t size) {
    return Generator(data, size).program();
}

}  // namespace zf
