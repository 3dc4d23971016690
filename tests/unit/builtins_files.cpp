// File built-ins: opening, mode checks, reading and writing round trips,
// positions, closing, and the reads that must neither abort nor hang.
#include "fixture.h"

#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

using namespace zu_test;

namespace {

// Runs a built-in by its global name through zu_call, so the checks made on the way in are part of
// what is tested.
zu_value_t *call(const char *name, std::initializer_list<zu_value_t *> items) {
    return zu_call(state(), zu_get(state(), name), args(items));
}

// A temporary file under /tmp holding [content], removed with the fixture.
class TempFile : public ::testing::Test {
  protected:
    std::string path;

    void SetUp() override {
        // mkstemp replaces the X characters in place, so the name must be a writable array. It
        // also creates the file, which keeps the name unique; the descriptor is closed because the
        // tests open the file by its path.
        char name[] = "/tmp/rirered-files-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
    }
    void TearDown() override { unlink(path.c_str()); }

    // Replaces whatever the file held. Closing the stream brings the bytes to the file before a
    // built-in opens it.
    void write_content(const std::string &content) {
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    // Reads from the file itself, so data written by a built-in shows here once its stream was
    // flushed or closed. The character is kept in an int so that byte 255 is not taken for EOF.
    std::string content() {
        FILE *f = fopen(path.c_str(), "rb");
        std::string out;
        int c;
        while ((c = getc(f)) != EOF) out += static_cast<char>(c);
        fclose(f);
        return out;
    }
    zu_value_t *open(const char *mode) { return call("fopen", {str(path.c_str()), str(mode)}); }
};

// The bytes of a bytes value as a std::string.
std::string bytes_of(zu_value_t *v) {
    EXPECT_EQ(v->type, static_cast<uint32_t>(ZU_BYTES));
    // The length is passed along, since the data may contain zero bytes.
    return std::string(v->bytes->data, v->bytes->length);
}

}  // namespace

using Files = TempFile;

TEST_F(Files, OpenFailures) {
    EXPECT_STREQ(thrown([] { call("fopen", {str("/nonexistent/dir/x"), str("r")}); }),
                 "cannot open file: \"/nonexistent/dir/x\"");
    // The file exists, so only the mode can be at fault. The C library would accept "rb" and
    // "r+b", but the built-in takes just its own set of modes and matches them exactly, case
    // included.
    const char *bad_modes[] = {"rb", "x", "", "r+b", "wr", "R"};
    for (const char *mode : bad_modes) {
        SCOPED_TRACE(mode);
        std::string message = std::string("invalid mode: \"") + mode + "\"";
        EXPECT_STREQ(thrown([&] { open(mode); }), message.c_str());
    }
    // Both arguments are wrong here, and the first one is reported.
    EXPECT_STREQ(thrown([] { call("fopen", {num(1), num(2)}); }),
                 "expected first argument to be: string, but got: number");
    EXPECT_STREQ(thrown([] { call("fopen", {str("p"), num(2)}); }),
                 "expected second argument to be: string, but got: number");
}

TEST_F(Files, WriteThenReadRoundTrip) {
    zu_value_t *f = open("w");
    EXPECT_EQ(f->type, static_cast<uint32_t>(ZU_FILE));
    EXPECT_STREQ(f->mode, "w");
    EXPECT_EQ(call("fwrite", {f, str("hello ")}), num(6));
    // A list of numbers is converted to bytes first, and the result counts the bytes written, with
    // the zero byte among them.
    EXPECT_EQ(call("fwrite", {f, list({num(104), num(105), num(0), num(255)})}), num(4));
    EXPECT_EQ(call("fputs", {f, str("\nline two\n")})->type, static_cast<uint32_t>(ZU_NUMBER));
    // Only the low byte is written: 321 - 256 = 65, which is the letter A.
    EXPECT_EQ(call("fputc", {f, num(321)}), state()->nil_value);
    EXPECT_EQ(call("fputc", {f, str("B")}), state()->nil_value);
    EXPECT_EQ(call("fclose", {f}), f);
    // The length is given because the literal contains a zero byte: 6 bytes of "hello ", 4 from
    // the list, 10 from fputs and 2 from fputc make 22.
    EXPECT_EQ(content(), std::string("hello hi\0\xff\nline two\nAB", 22));

    zu_value_t *r = open("r");
    EXPECT_STREQ(text(call("fgets", {r, num(100)})), "hello hi");  // stops at the zero byte
    // The call before consumed its line up to the newline, so the bytes 0 and 255 after "hi" are
    // passed over and reading goes on with the next line.
    EXPECT_STREQ(text(call("fgets", {r, num(100)})), "line two\n");
    EXPECT_EQ(call("fgetc", {r}), num(65));
    EXPECT_EQ(bytes_of(call("fread", {r, num(10)})), "B");
    // The end of the file shows in three ways: fread returns the shared empty bytes value, fgetc
    // returns -1, and fgets throws.
    EXPECT_EQ(call("fread", {r, num(10)}), state()->empty_bytes);
    EXPECT_EQ(call("fgetc", {r}), num(-1));
    EXPECT_STREQ(thrown([&] { call("fgets", {r, num(10)}); }), "reached EOF");
    // A negative size reads the whole file from its start.
    EXPECT_EQ(bytes_of(call("fread", {r, num(-1)})),
              std::string("hello hi\0\xff\nline two\nAB", 22));
    call("fclose", {r});
}

TEST_F(Files, FgetsReadsAtMostSizeMinusOneBytes) {
    write_content("abcdefgh\nrest");
    zu_value_t *f = open("r");
    // The size leaves room for a terminator, as in C: 5 reads four bytes, 5.9 is cut to 5, and 2
    // reads a single byte, here the newline that the earlier calls had not reached.
    EXPECT_STREQ(text(call("fgets", {f, num(5)})), "abcd");
    EXPECT_STREQ(text(call("fgets", {f, num(5.9)})), "efgh");
    EXPECT_STREQ(text(call("fgets", {f, num(2)})), "\n");
    // A last line without a newline is returned as it is; only a read that finds nothing throws.
    EXPECT_STREQ(text(call("fgets", {f, num(100)})), "rest");
    call("fclose", {f});
}

// Sizes 0 and 1 leave no room for a byte: the empty string while input
// remains, "reached EOF" at its end; nothing is consumed. Sizes beyond
// 32 bits and beyond memory read the line as it is.
TEST_F(Files, FgetsOddSizes) {
    write_content("xy\nz");
    zu_value_t *f = open("r");
    for (double size : {0.0, 1.0, -3.0, static_cast<double>(NAN)}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(call("fgets", {f, num(size)}), state()->empty_string);
    }
    // This is 2^32 + 2. Cut to 32 bits it would be 2 and read just "x", so the full line shows
    // that the size is not narrowed. It also shows that the four calls above consumed nothing.
    EXPECT_STREQ(text(call("fgets", {f, num(4294967298.0)})), "xy\n");
    EXPECT_STREQ(text(call("fgets", {f, num(1e300)})), "z");
    // With the input used up, even sizes that have no room for a byte throw instead of returning
    // the empty string.
    EXPECT_STREQ(thrown([&] { call("fgets", {f, num(1)}); }), "reached EOF");
    EXPECT_STREQ(thrown([&] { call("fgets", {f, num(0)}); }), "reached EOF");
    EXPECT_STREQ(thrown([&] { call("fgets", {f, num(2147483648.0)}); }), "reached EOF");
    call("fclose", {f});
}

TEST_F(Files, FgetsLongLine) {
    std::string line(300000, 'q');
    write_content(line + "\nnext");
    zu_value_t *f = open("r");
    // The line has 300001 bytes with its newline and must come back from one call. The size of
    // 1e12 is only an upper limit, so memory has to follow the line and not the argument.
    zu_value_t *got = call("fgets", {f, num(1e12)});
    EXPECT_EQ(std::string(got->string), line + "\n");
    EXPECT_STREQ(text(call("fgets", {f, num(1e12)})), "next");
    call("fclose", {f});
}

// A size far beyond the file reads what is there; NaN reads nothing.
TEST_F(Files, FreadHugeAndOddSizes) {
    write_content("0123456789");
    zu_value_t *f = open("r");
    // 3.9 is cut to 3. The NaN read that follows does not move the position, so the third read
    // starts at byte 3.
    EXPECT_EQ(bytes_of(call("fread", {f, num(3.9)})), "012");
    EXPECT_EQ(call("fread", {f, state()->nan_value}), state()->empty_bytes);
    EXPECT_EQ(bytes_of(call("fread", {f, num(1e18)})), "3456789");
    call("fseek", {f, num(0), num(0)});
    EXPECT_EQ(bytes_of(call("fread", {f, state()->inf_value})), "0123456789");
    call("fseek", {f, num(2), num(0)});
    // Negative infinity counts as a negative size: the file is read from its start, whatever the
    // seek to 2 did.
    EXPECT_EQ(bytes_of(call("fread", {f, state()->neg_inf_value})), "0123456789");
    call("fclose", {f});
}

// A file that grows after it was opened is read to its new end.
TEST_F(Files, FreadLargeFileAndGrowth) {
    // The odd 17 bytes keep the size from being a multiple of any usual buffer, so the last,
    // partly filled block is tested too.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, zero and 255
    // included.
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
    write_content(big);
    zu_value_t *f = open("a+");
    EXPECT_EQ(bytes_of(call("fread", {f, num(-1)})), big);
    call("fwrite", {f, str("tail")});
    // C requires a flush or a seek between writing to an update stream and reading from it. The
    // seek then goes to 4 bytes before the new end, where "tail" starts.
    call("fflush", {f});
    call("fseek", {f, num(-4), num(2)});
    EXPECT_EQ(bytes_of(call("fread", {f, num(1e15)})), "tail");
    call("fclose", {f});
}

TEST_F(Files, PositionsAndSeeking) {
    write_content("abcdef");
    zu_value_t *f = open("r+");
    EXPECT_EQ(call("ftell", {f}), num(0));
    // Origins 0, 1 and 2 count from the start, the current position and the end. From 2, a step of
    // 1 leads to 3, which holds d; -1 from the end leads to 5, which holds f, and reading it
    // leaves the position at 6.
    call("fseek", {f, num(2), num(0)});
    EXPECT_EQ(call("ftell", {f}), num(2));
    call("fseek", {f, num(1), num(1)});
    EXPECT_EQ(call("fgetc", {f}), num('d'));
    call("fseek", {f, num(-1), num(2)});
    EXPECT_EQ(call("fgetc", {f}), num('f'));
    call("fseek", {f, num(0), num(7)});  // a bad origin changes nothing
    EXPECT_EQ(call("ftell", {f}), num(6));
    EXPECT_STREQ(thrown([&] { call("fseek", {f, str("0"), num(0)}); }),
                 "expected second argument to be: number, but got: string");
    EXPECT_STREQ(thrown([&] { call("fseek", {f, num(0), str("0")}); }),
                 "expected third argument to be: number, but got: string");
    call("fclose", {f});
}

// Permission checks read the stored mode, after the type and open checks.
TEST_F(Files, ModePermissions) {
    struct Case {
        const char *mode;
        bool readable;
        bool writeable;
    };
    const Case cases[] = {{"r", true, false},  {"w", false, true},  {"a", false, true},
                          {"r+", true, true},  {"w+", true, true},  {"a+", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // The content is written anew for each mode, because "w" and "w+" empty the file.
        write_content("data");
        zu_value_t *f = open(c.mode);
        // Reading an emptied file may end in "reached EOF"; only the
        // permission refusal matters here.
        auto refused = [](const char *message, const char *refusal) {
            // thrown gives null when nothing was thrown, so that is tested before strcmp. Any
            // other message, such as the one for the end of the file, does not count as a refusal.
            return message != nullptr && strcmp(message, refusal) == 0;
        };
        const char *r = "file is not readable";
        const char *w = "file is not writeable";
        // Comparing with the negated flag checks both directions: the refusal must come when the
        // mode forbids reading and must stay away when it allows it.
        EXPECT_EQ(refused(thrown([&] { call("fread", {f, num(1)}); }), r), !c.readable);
        EXPECT_EQ(refused(thrown([&] { call("fgets", {f, num(2)}); }), r), !c.readable);
        EXPECT_EQ(refused(thrown([&] { call("fgetc", {f}); }), r), !c.readable);
        EXPECT_EQ(refused(thrown([&] { call("fputc", {f, num(65)}); }), w), !c.writeable);
        EXPECT_EQ(refused(thrown([&] { call("fwrite", {f, str("x")}); }), w), !c.writeable);
        EXPECT_EQ(refused(thrown([&] { call("fputs", {f, str("x")}); }), w), !c.writeable);
        call("fclose", {f});
    }
    // The standard streams carry a mode as well and are checked like opened files.
    EXPECT_STREQ(thrown([] { call("fgetc", {state()->stdout_file}); }), "file is not readable");
    EXPECT_STREQ(thrown([] { call("fputs", {state()->stdin_file, str("x")}); }),
                 "file is not writeable");
}

// A mode of four bytes carries no terminator; it matches no permission
// and the checks never read past it.
TEST_F(Files, FourByteModeMatchesNothing) {
    write_content("data");
    // The stream itself can both read and write, so the refusals below can only come from the
    // stored mode.
    FILE *stream = fopen(path.c_str(), "r+b");
    zu_value_t *f = zu_make_file(state(), stream, "r+xyz");
    // Only four bytes are kept of "r+xyz". They are compared with memcmp because a string function
    // would run past them in search of a terminator.
    EXPECT_EQ(memcmp(f->mode, "r+xy", 4), 0);
    EXPECT_STREQ(thrown([&] { call("fread", {f, num(1)}); }), "file is not readable");
    EXPECT_STREQ(thrown([&] { call("fputs", {f, str("x")}); }), "file is not writeable");
    // Both values wrap the same stream, so just one of them is closed at the end; closing the
    // other too would close the same FILE twice.
    zu_value_t *w = zu_make_file(state(), stream, "wwww");
    EXPECT_STREQ(thrown([&] { call("fputs", {w, str("x")}); }), "file is not writeable");
    EXPECT_STREQ(thrown([&] { call("fgetc", {w}); }), "file is not readable");
    call("fclose", {f});
}

TEST_F(Files, ArgumentChecksInOrder) {
    write_content("");
    zu_value_t *f = open("w");
    struct Case {
        const char *name;
        std::initializer_list<zu_value_t *> items;
        const char *message;
    };
    // The file is open for writing only, yet fread and fgets report the wrong size argument and
    // not the mode, so types are checked before permissions. Elements are counted from 0 in the
    // list message: "x" is #1. For fputc, a string must hold exactly one byte, so both "ab" and
    // the empty string are refused.
    const Case cases[] = {
        {"fread", {num(1), str("1")}, "expected first argument to be: file, but got: number"},
        {"fread", {f, str("1")}, "expected second argument to be: number, but got: string"},
        {"fgets", {f, state()->nil_value},
         "expected second argument to be: number, but got: nil"},
        {"fputc", {f, str("ab")},
         "expected second argument to be: number or string of length 1, but got: string"},
        {"fputc", {f, state()->empty_string},
         "expected second argument to be: number or string of length 1, but got: string"},
        {"fwrite", {f, num(1)}, "expected second argument to be: bytes, but got: number"},
        {"fwrite", {f, list({num(1), str("x")})},
         "cannot cast list to bytes (expected list of numbers, but element #1 is string)"},
        {"fputs", {f, num(1)}, "expected second argument to be: string, but got: number"},
        {"ftell", {list({})}, "expected first argument to be: file, but got: list"},
        {"fclosed", {state()->nil_value}, "expected first argument to be: file, but got: nil"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_STREQ(thrown([&] { call(c.name, c.items); }), c.message);
    }
    call("fclose", {f});
    // None of the refused writes may have put anything into the file, not even the valid first
    // element of the mixed list.
    EXPECT_EQ(content(), "");
}

TEST_F(Files, ClosedFilesAreRefused) {
    zu_state_t *s = state();
    // The mode allows both reading and writing, so after fclose the closed state is the only
    // reason left to refuse a call.
    zu_value_t *f = open("w+");
    EXPECT_EQ(call("fclosed", {f}), s->false_value);
    EXPECT_EQ(call("fclose", {f}), f);
    EXPECT_EQ(call("fclosed", {f}), s->true_value);
    EXPECT_STREQ(thrown([&] { call("fclose", {f}); }), "already closed");
    // These take the file as their only argument and can share a loop; the others need further
    // valid arguments to get as far as the open check.
    const char *refusals[][1] = {{"ftell"}, {"fflush"}, {"fgetc"}};
    for (auto &name : refusals) {
        SCOPED_TRACE(name[0]);
        EXPECT_STREQ(thrown([&] { call(name[0], {f}); }), "file is closed");
    }
    EXPECT_STREQ(thrown([&] { call("fread", {f, num(1)}); }), "file is closed");
    EXPECT_STREQ(thrown([&] { call("fgets", {f, num(3)}); }), "file is closed");
    EXPECT_STREQ(thrown([&] { call("fputc", {f, num(65)}); }), "file is closed");
    EXPECT_STREQ(thrown([&] { call("fputs", {f, str("x")}); }), "file is closed");
    EXPECT_STREQ(thrown([&] { call("fseek", {f, num(0), num(0)}); }), "file is closed");
    // The conversion of the data comes before the open check.
    EXPECT_STREQ(thrown([&] { call("fwrite", {f, str("x")}); }), "file is closed");
    EXPECT_STREQ(thrown([&] { call("fwrite", {f, num(1)}); }),
                 "expected second argument to be: bytes, but got: number");
}

TEST(StandardStreams, CannotBeClosed) {
    zu_state_t *s = state();
    for (zu_value_t *f : {s->stdin_file, s->stdout_file, s->stderr_file}) {
        EXPECT_STREQ(thrown([&] { call("fclose", {f}); }), "cannot close standard streams");
        // The refusal must come before any change of state: the value still counts as open, and
        // the process keeps its streams.
        EXPECT_EQ(f->is_open, 1);
        EXPECT_EQ(call("fclosed", {f}), s->false_value);
    }
}

TEST_F(Files, NativePseudomethods) {
    write_content("abcdef");
    zu_value_t *f = open("r+");
    zu_value_t *read = zu_get_method(state(), f, "read");
    zu_value_t *rewind = zu_get_method(state(), f, "rewind");
    zu_value_t *write = zu_get_method(state(), f, "write");
    // Without a size, the method reads the whole file.
    EXPECT_EQ(bytes_of(zu_call(state(), read, args({f}))), "abcdef");
    EXPECT_EQ(zu_call(state(), rewind, args({f})), state()->nil_value);
    // Reading three bytes leaves the position at 3, so the write below replaces d and e and the
    // file ends up as "abcXYf".
    EXPECT_EQ(bytes_of(zu_call(state(), read, args({f, num(3)}))), "abc");
    EXPECT_EQ(zu_call(state(), write, args({f, str("XY")})), num(2));
    // The receiver counts as an argument: write needs the file and the data, and got only the
    // file.
    EXPECT_STREQ(thrown([&] { zu_call(state(), write, args({f})); }),
                 "not enough positional arguments in call to 'file.write': need at least 2, "
                 "got 1");
    EXPECT_STREQ(thrown([&] { zu_call(state(), read, args({num(1)})); }),
                 "expected first argument to be: file, but got: number");
    call("fclose", {f});
    EXPECT_EQ(content(), "abcXYf");
}

// A directory opens for reading on this platform; reading it gives nothing
// and must not allocate by whatever length the system reports for it.
TEST(Directories, ReadNothing) {
    zu_value_t *d = call("fopen", {str("/tmp"), str("r")});
    EXPECT_EQ(call("fread", {d, num(-1)}), state()->empty_bytes);
    EXPECT_EQ(call("fread", {d, num(1e18)}), state()->empty_bytes);
    // Finding nothing is an empty result for fread, but fgets has no line to return and throws.
    EXPECT_STREQ(thrown([&] { call("fgets", {d, num(1e18)}); }), "reached EOF");
    call("fclose", {d});
}

// A named pipe opened by path cannot report its length: a negative size
// reads to the end of its input, a positive one what arrives, ftell reads
// as the largest count.
class Pipe : public ::testing::Test {
  protected:
    std::string dir;
    std::string path;
    std::thread writer;

    void SetUp() override {
        // mkfifo does not make up a unique name, so the pipe is put into a fresh directory of its
        // own.
        char name[] = "/tmp/rirered-pipe-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        path = dir + "/fifo";
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    void TearDown() override {
        // The writer has to finish first: destroying a thread that is still joinable ends the
        // process. The pipe is removed before its directory, because rmdir only takes empty ones.
        if (writer.joinable()) writer.join();
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    // Writes [content] into the pipe from another thread, then closes it.
    void feed(std::string content) {
        std::string p = path;
        // The thread works on its own copies of the path and the content and shares nothing with
        // the fixture.
        writer = std::thread([p, content] {
            // Opening a pipe for writing waits until another side opens it for reading. On the
            // test's own thread this would hang, as the reader is opened only after feed returns.
            int fd = ::open(p.c_str(), O_WRONLY);
            size_t done = 0;
            while (done < content.size()) {
                // A pipe may take only part of the data at once, so the loop goes on from the
                // bytes already written. An error ends it, and closing the descriptor then lets
                // the reader see the end of the input.
                ssize_t n = ::write(fd, content.data() + done, content.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(fd);
        });
    }
};

TEST_F(Pipe, NegativeSizeReadsToTheEnd) {
    // This is more than a pipe usually buffers, so the writer is still at work while the test
    // reads, and the data arrives in several pieces.
    std::string content(200000, 'p');
    content += "end";
    feed(content);
    zu_value_t *f = call("fopen", {str(path.c_str()), str("r")});
    // This is -1 read as an unsigned 64-bit number. It is compared by its numeric value, not by
    // address as the small numbers are.
    EXPECT_EQ(call("ftell", {f})->number, 18446744073709551615.0);
    EXPECT_EQ(bytes_of(call("fread", {f, num(2)})), "pp");
    // A pipe cannot go back, so the negative size gives what is left after the two bytes already
    // read, where a regular file would start over.
    EXPECT_EQ(bytes_of(call("fread", {f, num(-1)})), content.substr(2));
    EXPECT_EQ(call("fread", {f, num(-1)}), state()->empty_bytes);
    call("fclose", {f});
}

TEST_F(Pipe, HugeSizeReadsWhatArrives) {
    feed("line one\nline two");
    zu_value_t *f = call("fopen", {str(path.c_str()), str("r")});
    EXPECT_STREQ(text(call("fgets", {f, num(1e18)})), "line one\n");
    // The read ends when the writer closes the pipe, however large the size is. It also has to
    // include bytes that the fgets call had already brought into the stream's buffer.
    EXPECT_EQ(bytes_of(call("fread", {f, num(1e18)})), "line two");
    call("fclose", {f});
}

// Standard input read to its end keeps every byte value, 0 and 255
// included, from a regular file and from a pipe (which cannot report its
// length), and reads large inputs in one go.
TEST_F(Pipe, StandardInputReadsEveryByte) {
    std::string content = std::string("a\0b\xff", 4);
    // The pattern repeats every 251 bytes, out of step with buffers sized by powers of two, so a
    // lost or doubled block changes the content. Byte 255 does not occur in it and comes from the
    // prefix.
    for (int i = 0; i < 5 * 1024 * 1024; i++) content += static_cast<char>(i % 251);
    feed(content);
    // Puts the pipe in place of the process's standard input. The open waits for the writer
    // started by feed, so feed must come first.
    ASSERT_NE(freopen(path.c_str(), "rb", stdin), nullptr);
    zu_value_t *all = call("fread", {state()->stdin_file, num(-1)});
    EXPECT_EQ(all->bytes->length, content.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data; the length
    // is checked separately above.
    EXPECT_TRUE(bytes_of(all) == content);
    EXPECT_EQ(call("fread", {state()->stdin_file, num(-1)}), state()->empty_bytes);

    // The second half repeats the read with a regular file, which can report its length.
    char name[] = "/tmp/rirered-stdin-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    ASSERT_NE(freopen(name, "rb", stdin), nullptr);
    EXPECT_EQ(call("fgetc", {state()->stdin_file}), num('a'));
    // On standard input, a negative size continues from the current position even for a regular
    // file: the byte read by fgetc is not returned again, unlike with a file opened by fopen.
    EXPECT_TRUE(bytes_of(call("fread", {state()->stdin_file, num(-5)})) == content.substr(1));
    // Only the name goes away; standard input stays attached to the open file.
    unlink(name);
}
