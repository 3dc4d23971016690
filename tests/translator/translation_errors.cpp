// Translation errors: each bad program must be refused with its message at
// the right line and column, and no C.
#include "codegen.h"
#include "source.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row of the table: a source text and the single error that translating it must raise. Rows
// are filled by position, so the order of the fields matters, and a new field belongs at the end
// with a default, as 'library' has, or the existing rows would no longer line up.
struct BadProgram {
    // Serves twice: as the label printed with a failure and, with blanks and hyphens turned into
    // underscores, as the last part of the test's name. It therefore has to be unique in the
    // table, also after that replacement, and hold otherwise just letters, digits and underscores,
    // which is what GoogleTest accepts.
    const char *what;
    const char *source;
    unsigned line;
    // Counted from 1 as well, and pointing at the start of what is wrong. In the unterminated
    // string the opening quote is the ninth character, hence 9; in the unknown escape the
    // backslash is the eleventh, hence 11, and not the quote that opens the string.
    unsigned column;
    // The bare text of the error, compared in full. The file name, line and column that a printed
    // report puts in front are not part of it.
    const char *message;
    // Translates the source as library code instead of a program. The default lets rows for
    // programs leave it out; the '@args' row sets it, because its refusal concerns library code.
    bool library = false;
};

const BadProgram bad_programs[] = {
    // Lexical faults.
    {"unterminated string", "let s = \"abc;\n", 1, 9, "unterminated string"},
    {"string across lines", "let s = \"ab\ncd\";", 1, 9, "unterminated string"},
    {"unknown escape", "let s = \"a\\qb\";", 1, 11, "unknown escape '\\q'"},
    {"short hex escape", "let s = \"\\x4\";", 1, 10, "expected two hexadecimal digits after '\\x'"},
    {"zero byte", "let s = \"a\\x00\";", 1, 11, "a string cannot hold a zero byte"},
    {"letter after number", "let n = 12abc;", 1, 11, "malformed number"},
    {"empty exponent", "let n = 1e+;", 1, 10, "malformed exponent"},
    {"empty hex", "let n = 0x;", 1, 9, "expected hexadecimal digits after '0x'"},
    {"stray character", "let a = 1 $ 2;", 1, 11, "unexpected character '$'"},
    {"exclamation", "if !x {}", 1, 4, "unexpected character '!' (use 'not' for negation)"},
    {"bare at sign", "let a = @;", 1, 9, "expected an intrinsic name after '@'"},
    {"control byte", "let a = 1;\n\x01", 2, 1, "unexpected byte 0x01"},
    // Syntax.
    {"missing semicolon", "let x = 1\nlet y = 2;", 2, 1, "expected ';', but found 'let'"},
    {"unclosed block", "fn f() {\n  return 1;\n", 3, 1, "expected '}', but found end of file"},
    {"unclosed paren", "let x = (1 + 2;", 1, 15, "expected ')' or ',', but found ';'"},
    {"empty statement", "let x = 1;;", 1, 11, "empty statement"},
    {"const without value", "const c;", 1, 8, "expected '=' (a constant needs a value), but found ';'"},
    {"assign to literal", "1 = 2;", 1, 1, "cannot assign to this expression"},
    {"assign to call", "f() = 2;", 1, 1, "cannot assign to this expression"},
    {"compound to sum", "a + b += 1;", 1, 1, "cannot assign to this expression"},
    {"not without in", "x not y;", 1, 7, "expected 'in' after 'not', but found name 'y'"},
    {"conditional without colon", "let v = a ? b;", 1, 14, "expected ':' of the conditional expression, but found ';'"},
    {"lambda without body", "let f = fn(x) x;", 1, 15, "expected '=>' or '{' after the parameters, but found name 'x'"},
    {"function without body", "fn f(x) x;", 1, 9, "expected '=>' or '{' after the parameters, but found name 'x'"},
    {"arrow function without semicolon", "fn f(x) => x\nlet y = 1;", 2, 1, "expected ';', but found 'let'"},
    {"member not a name", "a.1;", 1, 3, "expected a member name after '.', but found a number"},
    {"table key not a string", "let t = {1: 2};", 1, 10, "expected a table key (a string or a name), but found a number"},
    {"duplicate table key", "let t = {a: 1, \"a\": 2};", 1, 16, "duplicate table key \"a\""},
    {"try alone", "try { f(); }\nlet x = 1;", 2, 1, "expected 'catch' or 'finally', but found 'let'"},
    {"for without in", "for x of xs {}", 1, 7, "expected 'in', but found name 'of'"},
    {"same loop variables", "for k, k in t {}", 1, 1, "the two loop variables must differ"},
    {"declaring update", "for (let i = 0; i < 3; let j = 1) {}", 1, 24, "the update of a counting loop cannot declare"},
    {"keyword as name", "let if = 1;", 1, 5, "expected a variable name, but found 'if'"},
    {"nesting too deep", "let x = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1", 1, 264, "program nested too deeply"},
    // Parameters and classes.
    {"duplicate parameter", "fn f(a, b, a) {}", 1, 12, "duplicate parameter 'a'"},
    {"default order", "fn f(a = 1, b) {}", 1, 13, "parameter 'b' needs a default value, as the ones before it have"},
    {"reference default", "fn f(&a = 1) {}", 1, 6, "a reference parameter cannot have a default value"},
    {"duplicate member", "class C {\n  fn m(this) {}\n  fn m(this) {}\n}", 3, 3, "duplicate member 'm' in class 'C'"},
    {"meta method", "class C { meta fn m(this) {} }", 1, 16, "'meta' applies to 'let' members; methods are meta entries already"},
    {"class member without let", "class C { x = 1; }", 1, 11, "expected 'let' or 'fn' in a class body, but found name 'x'"},
    // Names the runtime answers from its own fields cannot be declared.
    {"declaring NAN", "let NAN = 1;", 1, 5, "cannot declare 'NAN': the name always means the runtime's own constant"},
    {"constant INFINITY", "const INFINITY = 1;", 1, 7, "cannot declare 'INFINITY': the name always means the runtime's own constant"},
    {"parameter STDIN", "fn f(a, STDIN) {}", 1, 9, "cannot declare 'STDIN': the name always means the runtime's own constant"},
    {"function STDOUT", "fn STDOUT() {}", 1, 4, "cannot declare 'STDOUT': the name always means the runtime's own constant"},
    {"class STDERR", "class STDERR {}", 1, 7, "cannot declare 'STDERR': the name always means the runtime's own constant"},
    {"loop variable NAN", "for k, NAN in t {}", 1, 8, "cannot declare 'NAN': the name always means the runtime's own constant"},
    {"counting loop NAN", "for (let NAN = 0; NAN < 1; NAN += 1) {}", 1, 10, "cannot declare 'NAN': the name always means the runtime's own constant"},
    {"catch variable STDIN", "try { f(); } catch STDIN {}", 1, 20, "cannot declare 'STDIN': the name always means the runtime's own constant"},
    {"destructuring INFINITY", "let (a, INFINITY) = t;", 1, 9, "cannot declare 'INFINITY': the name always means the runtime's own constant"},
    {"extern STDERR", "extern fn STDERR() native;", 1, 11, "cannot declare 'STDERR': the name always means the runtime's own constant"},
    {"declaring nil", "let nil = 1;", 1, 5, "expected a variable name, but found 'nil'"},
    // Control flow the generator refuses.
    {"break outside loop", "fn f() {\n  break;\n}", 2, 3, "'break' outside a loop"},
    {"continue outside loop", "if x { continue; }", 1, 8, "'continue' outside a loop"},
    {"return at top level", "let x = 1;\nreturn x;", 2, 1, "'return' at the top level"},
    {"return in finally", "fn f() { try { g(); } finally { return 1; } }", 1, 33, "'return' in a finally block"},
    {"return in defer", "fn f() { defer { return 1; } }", 1, 18, "'return' in deferred code"},
    {"break out of finally", "for x in l { try { g(); } finally { break; } }", 1, 37,
     "'break' cannot leave a finally block for the loop around it: the block runs on its own, to its end"},
    {"continue out of defer", "fn f() { while true { defer { if x { continue; } } } }", 1, 38,
     "'continue' cannot leave deferred code for the loop around it: the block runs on its own, to its end"},
    {"break in defer outside loops", "fn f() { defer break; }", 1, 16, "'break' outside a loop"},
    // Built-in constants cannot be declared at the top level.
    {"let of a built-in", "let x = 1;\nlet len = 3;", 2, 1, "'len' is a built-in constant; a program cannot declare it at the top level"},
    {"const of a built-in", "const fopen = 1;", 1, 1, "'fopen' is a built-in constant; a program cannot declare it at the top level"},
    {"function of a built-in", "fn print(x) {}", 1, 1, "'print' is a built-in constant; a program cannot declare it at the top level"},
    {"class of a built-in", "class str {}", 1, 1, "'str' is a built-in constant; a program cannot declare it at the top level"},
    // Intrinsics.
    {"unknown intrinsic", "@spawn(f);", 1, 1, "unknown intrinsic '@spawn'"},
    {"intrinsic arity", "let m = @lock();", 1, 9, "'@lock' takes 1 argument, but got 0"},
    {"intrinsic arity two", "@wait(c);", 1, 1, "'@wait' takes 2 arguments, but got 1"},
    {"thread without function", "@thread();", 1, 1, "'@thread' takes at least 1 argument, but got 0"},
    {"intrinsic without parens", "let f = @find;", 1, 14, "expected '(' after the intrinsic name, but found ';'"},
    // Imports, destructuring, super and extern declarations.
    {"import in a block", "if x {\n  import m;\n}", 2, 3, "'import' is allowed only at the top level of a file"},
    {"import in a function", "fn f() { import \"m.zu\"; }", 1, 10, "'import' is allowed only at the top level of a file"},
    {"missing module file", "let a = 1;\nimport \"no/such/file.zu\";", 2, 1, "cannot find module file 'no/such/file.zu'"},
    {"empty module path", "import \"\";", 1, 8, "an empty module path"},
    {"import without semicolon", "import m\nlet a = 1;", 2, 1, "expected ';', but found 'let'"},
    {"duplicate destructured name", "let (a, b, a) = t;", 1, 12, "duplicate name 'a' in destructuring"},
    {"destructuring without value", "let (a, b);", 1, 11, "expected '=' (destructuring needs a value), but found ';'"},
    {"empty destructuring", "let () = t;", 1, 6, "expected a variable name, but found ')'"},
    {"compound destructuring", "(a, b) += 1;", 1, 8, "a compound assignment cannot destructure"},
    {"destructuring a call", "(a, f()) = t;", 1, 1, "cannot assign to this expression"},
    {"super not called", "class C(B) { fn m(this) => super.f; }", 1, 33, "'super' must be called: super.f(arguments)"},
    {"super without receiver", "class C(B) { fn m() => super.f(); }", 1, 29, "'super' needs the method's receiver, its first parameter"},
    {"extern unknown type", "extern fn f(x: float) -> number;", 1, 16, "unknown type 'float' (number, int, bool, string, bytes, pointer or void)"},
    {"extern untyped parameter", "extern fn f(x) -> number;", 1, 13, "parameter 'x' needs a type"},
    {"native typed parameter", "extern fn f(x: number) native;", 1, 13, "the parameters of a native function have no types"},
    {"extern void parameter", "extern fn f(x: void);", 1, 16, "a parameter cannot be void"},
    {"extern bytes result", "extern fn f() -> bytes;", 1, 18, "bytes are only for parameters (a pointer and a length)"},
    {"extern optional number", "extern fn f(x: number?);", 1, 16, "only string, bytes and pointer can be '?' (nil for NULL)"},
    {"extern duplicate parameter", "extern fn f(x: int, x: int);", 1, 21, "duplicate parameter 'x'"},
    {"extern without semicolon", "extern fn f() -> int\nlet a = 1;", 2, 1, "expected ';', but found 'let'"},
    {"args in library code", "let a = @args();", 1, 9, "'@args' is not available in library code", true},
};

// Test output names a case by what it checks.
void PrintTo(const BadProgram &bad, std::ostream *os) { *os << bad.what; }

// Holds no state of its own; it exists to hand one table row to each run of the test below through
// GetParam().
class TranslationErrors : public ::testing::TestWithParam<BadProgram> {};

// Translates the row's source and passes when a TranslationError comes out with the expected text,
// line and column. An exception of another type is not caught here, so GoogleTest reports it as a
// failure of this row, and the other rows still run.
TEST_P(TranslationErrors, AreReportedWithTheirPosition) {
    const BadProgram &bad = GetParam();
    zt::Source source{"bad.zu", bad.source};
    zt::GenOptions options;
    options.file_name = "bad.zu";
    // Giving a library name is what selects library translation. For the other rows the name keeps
    // its default, so the source is treated as a program, where for example the ban on declaring
    // built-in constants at the top level applies.
    if (bad.library) options.library_name = "lib_init";
    try {
        std::string c = zt::translate(source, options);
        // Reached when translate() returns normally, which means that the bad program was
        // accepted. FAIL() records the failure and returns from the test, so the handler below
        // does not run in that case.
        FAIL() << bad.what << ": translated without error";
    } catch (const zt::TranslationError &e) {
        // Three separate expectations that do not stop the test: when wording and position have
        // both changed, one run shows all the differences.
        EXPECT_EQ(e.message(), bad.message) << bad.what;
        EXPECT_EQ(e.pos().line, bad.line) << bad.what;
        EXPECT_EQ(e.pos().column, bad.column) << bad.what;
    }
}

// Creates one test per row, named like
// Table/TranslationErrors.AreReportedWithTheirPosition/unterminated_string, so a single case can
// be picked with a filter. Without the naming function the last part would be the row's index,
// which shifts whenever a row is inserted before it.
INSTANTIATE_TEST_SUITE_P(Table, TranslationErrors, ::testing::ValuesIn(bad_programs),
                         [](const ::testing::TestParamInfo<BadProgram> &info) {
                             std::string name;
                             // Replaces the two characters used in the labels that a test name may
                             // not contain: "let of a built-in" becomes "let_of_a_built_in". A
                             // label with other punctuation, such as a quote or a dot, would need
                             // it replaced here too.
                             for (const char *p = info.param.what; *p; ++p)
                                 name += (*p == ' ' || *p == '-') ? '_' : *p;
                             return name;
                         });

// The report: file, line and column, then the line and a caret under the
// column, tabs kept so the caret lines up.
TEST(TranslationErrorReport, ShowsTheLineWithACaret) {
    // The fault is on the middle line, so the report has to pick out one line and leave its
    // neighbours out. That line starts with a tab, which counts as one column: the tab is column
    // 1, the parenthesis column 10 and the offending semicolon column 12.
    zt::Source source{"prog.zu", "let a = 1;\n\tlet b = (2;\nlet c = 3;\n"};
    try {
        zt::translate(source, zt::GenOptions{"prog.zu", false, ""});
        FAIL() << "translated without error";
    } catch (const zt::TranslationError &e) {
        // The source line and the caret line share an indent of two blanks. The caret line then
        // repeats the tab and adds ten blanks, one for each character of "let b = (2", so the
        // caret lands under the semicolon whatever width the terminal gives a tab.
        EXPECT_EQ(zt::format_error(source, e),
                  "prog.zu:2:12: error: expected ')' or ',', but found ';'\n"
                  "  \tlet b = (2;\n"
                  "  \t          ^\n");
    }
}

// The end of the file has no character to point at, so the position is one past the last
// character, and the report must still print the line and the caret.
TEST(TranslationErrorReport, PointsPastTheEndOfAnUnfinishedLastLine) {
    zt::Source source{"prog.zu", "let a = [1, 2"};
    try {
        zt::translate(source, zt::GenOptions{"prog.zu", false, ""});
        FAIL() << "translated without error";
    } catch (const zt::TranslationError &e) {
        // The caret follows fifteen blanks, two of indent and thirteen for the text, so it stands
        // just behind the 2. The source line is ended with a newline in the report although the
        // source has none.
        EXPECT_EQ(zt::format_error(source, e),
                  "prog.zu:1:14: error: expected ']', but found end of file\n"
                  "  let a = [1, 2\n"
                  "               ^\n");
    }
}

// Columns count characters, not bytes, and bytes a terminal would not show
// (a zero byte would cut the report short) are written as escapes, with the
// caret still under the offending character.
TEST(TranslationErrorReport, CountsCharactersAndShowsControlBytes) {
    // A text and the whole report expected for it, compared as one string, so that column number,
    // escaped line and caret are checked together.
    struct Case {
        const char *what;
        // A std::string and not a C string, because one text contains a zero byte. That row passes
        // its length, 14, explicitly; built from the bare literal, the text would end before the
        // zero byte.
        std::string text;
        const char *report;
    };
    // In the first row two characters take five bytes, so the semicolon is column 26, where
    // counting bytes would give 29. In the last row the control byte is one column in the source
    // but four characters on the screen: the column stays 16, while the caret moves three further
    // right, to stand after 2 + 15 + 3 = 20 blanks.
    const Case cases[] = {
        {"UTF-8 text before the fault", "let s = \"h\xc3\xa9\xe2\x82\xac\"; let x = (1;",
         "prog.zu:1:26: error: expected ')' or ',', but found ';'\n"
         "  let s = \"h\xc3\xa9\xe2\x82\xac\"; let x = (1;\n"
         "                           ^\n"},
        {"zero byte", std::string("let a = 1 \0 2;", 14),
         "prog.zu:1:11: error: unexpected byte 0x00\n"
         "  let a = 1 \\x00 2;\n"
         "            ^\n"},
        {"escape before the fault", "let s = \"\x01\"; (1;",
         "prog.zu:1:16: error: expected ')' or ',', but found ';'\n"
         "  let s = \"\\x01\"; (1;\n"
         "                    ^\n"},
    };
    for (const Case &c : cases) {
        zt::Source source{"prog.zu", c.text};
        try {
            zt::translate(source, zt::GenOptions{"prog.zu", false, ""});
            // Records the failure without leaving the test, so the remaining cases are still
            // tried. FAIL() would end the loop at the first one.
            ADD_FAILURE() << c.what << ": translated without error";
        } catch (const zt::TranslationError &e) {
            EXPECT_EQ(zt::format_error(source, e), c.report) << c.what;
        }
    }
}

// Names of built-in constants are free below the top level, and in library
// code (the standard library declares some of them).
TEST(TranslationLimits, BuiltInConstantsAreRefusedOnlyAtTheTopLevelOfPrograms) {
    // The first three declare a built-in name inside a function, inside a block and as the
    // variable of a counting loop, which has a scope of its own even when the loop stands at the
    // top level. The last declares names at the top level that merely begin with 'len', so the
    // check has to compare whole names.
    const char *fine[] = {"fn f() { let len = 3; return len; }", "if true { let print = 1; }",
                          "for (let str = 0; str < 2; str += 1) {}", "let length = 1; let lens = 2;"};
    for (const char *text : fine) {
        zt::Source source{"ok.zu", text};
        EXPECT_NO_THROW(zt::translate(source, zt::GenOptions{"ok.zu", false, ""})) << text;
    }
    // A declaration at the top level, the place where a program is refused. It has to pass here
    // because the options on the next line name a library.
    zt::Source library{"lib.zu", "const SEEK_SET = 0;"};
    EXPECT_NO_THROW(zt::translate(library, zt::GenOptions{"lib.zu", false, "lib_init"}));
}

// A long left-associative chain is not nesting: a thousand links of each
// kind translate, while real nesting is bounded and an absurdly long chain
// is refused with a message of its own rather than exhausting the stack.
TEST(TranslationLimits, ChainsAreNotNesting) {
    // Builds one declaration whose value is [first] followed by [link] repeated [n] times:
    // chain("0", " + 1", 3) gives "let x = 0 + 1 + 1 + 1;" and a newline.
    auto chain = [](const std::string &first, const std::string &link, int n) {
        std::string text = "let x = " + first;
        for (int i = 0; i < n; ++i) text += link;
        return text + ";\n";
    };
    // One chain for each kind of link: arithmetic, 'and', 'or', member access, call and
    // comparison. A thousand links is far more than the depth at which the table's row of
    // parentheses is refused, and still under the limit of 4096, so a kind that was wrongly
    // counted as nesting would fail here.
    const std::string chains[] = {
        chain("0", " + 1", 1000), chain("a", " and b", 1000), chain("a", " or b", 1000),
        chain("a", ".b", 1000),   chain("f", "(1)", 1000),    chain("a", " < b", 1000),
    };
    for (const std::string &text : chains) {
        zt::Source source{"long.zu", text};
        // The label is cut to 40 characters, which shows the kind of link; the full text runs to
        // thousands of characters.
        EXPECT_NO_THROW(zt::translate(source, zt::GenOptions{"long.zu", false, ""})) << text.substr(0, 40);
    }
    // Above the limit of 4096 links, so this has to end in an ordinary TranslationError.
    zt::Source too_long{"long.zu", chain("0", " + 1", 5000)};
    try {
        zt::translate(too_long, zt::GenOptions{"long.zu", false, ""});
        ADD_FAILURE() << "a chain of 5000 links translated";
    } catch (const zt::TranslationError &e) {
        // Checks that the limit on length has been hit and not the one on nesting, whose message
        // is "program nested too deeply".
        EXPECT_EQ(e.message(), "expression too long: more than 4096 operators in a row");
    }
}

}  // namespace
