// Translation speed: parses and translates a generated program of about
// 2,000 lines, mixing every kind of statement, and reports the time per
// translation. Run: build/bench/bench_translate [lines] [repetitions]
// [file]; with a file name the program is also written there, so the time
// the C compiler then takes can be measured with rirered build.
#include "codegen.h"
#include "parser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One block of varied code, about 40 lines, made unique by [n].
std::string chunk(int n) {
    // Each chunk has 40 lines and carries its number in every name it declares at the top level,
    // so chunks can be joined without declaring a name twice. The code only has to parse and
    // translate: nothing here runs it, and the base class Base is not declared in any chunk.
    std::string s = std::to_string(n);
    return "# chunk " + s + "\n"
           "fn work_" + s + "(a, &out, b = 2) {\n"
           "    let total = 0;\n"
           "    for (let i = 0; i < a; i += 1) {\n"
           "        if i % 3 == 0 and i != 4 { continue; } else if i > 100 { break; }\n"
           "        total += i * b - (a // 2) ** 2;\n"
           "    }\n"
           "    for k, v in [[1, \"one\"], (2, \"two\")] { total += k; }\n"
           "    while total > 1000 { total -= 1000; }\n"
           "    out = total;\n"
           "    return total >= 10 ? \"big\" : \"small\";\n"
           "}\n"
           "let table_" + s + " = {name: \"chunk " + s + "\", \"values\": [1, 2.5, 0xff, 1e3], t: (1,)};\n"
           "let lambda_" + s + " = fn(x, y) => fn(z) => x + y + z + " + s + ";\n"
           "class Thing" + s + "(Base) {\n"
           "    let field = [];\n"
           "    meta let note = nil;\n"
           "    static let made = 0;\n"
           "    fn constructor(this, v) { this.field = v; Thing" + s + ".made += 1; }\n"
           "    fn show(this) => \"thing \" + str(this.field);\n"
           "    static fn make() => Thing" + s + "(" + s + ");\n"
           "}\n"
           "fn guarded_" + s + "(x) {\n"
           "    defer println(\"done\", x);\n"
           "    try {\n"
           "        if x is nil { throw \"no value\"; }\n"
           "        return x.show();\n"
           "    } catch e {\n"
           "        println(\"error:\", e);\n"
           "    } finally {\n"
           "        x = nil;\n"
           "    }\n"
           "    return @find(\"x\") and not (x in [1, 2]) or @type_code(x) == 0;\n"
           "}\n"
           "let m_" + s + " = @mutex();\n"
           "fn locked_" + s + "() { @lock(m_" + s + "); let r = table_" + s + ".values[1]; @unlock(m_" + s + "); return r; }\n"
           "let r_" + s + " = 0;\n"
           "work_" + s + "(10, &r_" + s + ", 3);\n"
           "println(lambda_" + s + "(1, 2)(3), guarded_" + s + "(Thing" + s + ".make()), r_" + s + ");\n"
           "\n";
}

}  // namespace

// Builds the source once, then repeats parse and generate on it and keeps the fastest times, which
// are the least disturbed by other load on the machine.
int main(int argc, char **argv) {
    int lines_wanted = argc > 1 ? std::atoi(argv[1]) : 2000;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 50;
    zt::Source source{"bench.zu", ""};
    // Whole chunks are added until the count is reached, so the program may be longer than asked:
    // 2000 lines take exactly 50 chunks, while 2001 take 51 and give 2040 lines. The recount on
    // each round is outside the timing.
    for (int n = 0; static_cast<int>(std::count(source.text.begin(), source.text.end(), '\n')) < lines_wanted; ++n)
        source.text += chunk(n);
    int lines = static_cast<int>(std::count(source.text.begin(), source.text.end(), '\n'));
    if (argc > 3) {
        FILE *out = std::fopen(argv[3], "wb");
        // Binary mode keeps the file byte for byte equal to the source, and a short write counts
        // as a failure.
        if (out == nullptr || std::fwrite(source.text.data(), 1, source.text.size(), out) != source.text.size()) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        std::fclose(out);
    }
    zt::GenOptions options{"bench.zu", false, ""};

    using clock = std::chrono::steady_clock;
    size_t c_bytes = 0;
    // Far larger than a real run in milliseconds, so the first repetition replaces both.
    double parse_best = 1e9, total_best = 1e9;
    for (int r = 0; r < repetitions; ++r) {
        auto t0 = clock::now();
        try {
        zt::Program program = zt::parse(source);
        auto t1 = clock::now();
        std::string c = zt::generate(program, options);
        // Read before program and c are destroyed, so freeing them is not counted.
        auto t2 = clock::now();
        c_bytes = c.size();
        // The two minimums may come from different repetitions, so their difference need not be
        // the time of any single generate call.
        parse_best = std::min(parse_best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        total_best = std::min(total_best, std::chrono::duration<double, std::milli>(t2 - t0).count());
        } catch (const zt::TranslationError &e) {
            std::fputs(zt::format_error(source, e).c_str(), stderr);
            return 1;
        }
    }
    std::printf("translated %d lines (%zu bytes) into %zu bytes of C\n", lines, source.text.size(), c_bytes);
    std::printf("  parse:             %8.3f ms (best of %d)\n", parse_best, repetitions);
    std::printf("  parse + generate:  %8.3f ms (best of %d)\n", total_best, repetitions);
    // Milliseconds to seconds: 2000 lines in 4 ms are 2000 / 0.004 = 500,000 lines per second.
    std::printf("  speed:             %8.0f lines per second\n", lines / (total_best / 1000));
    return 0;
}
