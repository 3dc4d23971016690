// Reading files: fread, fgets, fgetc, _read_stdin and "file.read".
#include "memory/budget.h"
#include "memory/gc.h"

#include "builtins/args.h"
#include "builtins/files.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zu_builtins;
using namespace zu_files;

namespace {

// Reads without a known length go in chunks of this size, the buffer at
// least doubling each time, so reading n bytes costs O(n).
constexpr uint64_t CHUNK = 64 * 1024;

// A byte buffer that grows geometrically. Its memory comes straight from
// the collector (pointer-free) rather than through zu_malloc_atomic, which
// aborts: a read that outgrows memory must end in a thrown message, not in
// the death of the process. The record lives on the stack; its data is
// reachable from there for the collector.
struct ReadBuffer {
    char *data;
    uint64_t length;
    uint64_t capacity;
};

// Makes room for [needed] bytes in total. False when the memory cannot be
// had; the buffer is then unchanged.
bool reserve(ReadBuffer *buffer, uint64_t needed) {
    if (needed <= buffer->capacity) return true;
    if (needed > zu_largest_block()) return false;
    void *grown = buffer->data == nullptr ? GC_malloc_atomic(needed)
                                          : GC_realloc(buffer->data, needed);
    if (grown == nullptr) return false;
    buffer->data = static_cast<char *>(grown);
    buffer->capacity = needed;
    return true;
}

// The number of bytes between the position of [stream] and the end of the
// regular file under it, or UINT64_MAX when the stream cannot tell (a pipe,
// a terminal, a device).
uint64_t remaining_length(FILE *stream) {
    int fd = fileno(stream);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return UINT64_MAX;
    long position = ftell(stream);
    if (position < 0) return UINT64_MAX;
    if (info.st_size <= position) return 0;
    return static_cast<uint64_t>(info.st_size - position);
}

// True when [stream] has at least one more byte; the byte stays unread.
bool more_input(FILE *stream) {
    int c = getc(stream);
    if (c == EOF) return false;
    ungetc(c, stream);
    return true;
}

// Reads up to [limit] bytes from the position of [stream] into [buffer],
// stopping early at the end of input. When the remaining length is known
// the buffer is sized by it, so a size far beyond the file costs nothing;
// otherwise the reads go in geometrically growing chunks. False when memory
// ran out (the buffer then holds what had been read).
bool read_up_to(FILE *stream, uint64_t limit, ReadBuffer *buffer) {
    uint64_t remaining = remaining_length(stream);
    if (remaining != UINT64_MAX && limit > 0) {
        uint64_t first = remaining < limit ? remaining : limit;
        if (!reserve(buffer, first)) return false;
        size_t got = first > 0 ? fread(buffer->data, 1, first, stream) : 0;
        buffer->length = got;
        // A short read is the end of input; a file that grew since the
        // length was taken is read on below.
        if (got < first || buffer->length == limit || !more_input(stream)) return true;
    }
    while (buffer->length < limit) {
        uint64_t step = buffer->length > CHUNK ? buffer->length : CHUNK;
        uint64_t wanted = limit - buffer->length < step ? limit - buffer->length : step;
        if (!reserve(buffer, buffer->length + wanted)) return false;
        size_t got = fread(buffer->data + buffer->length, 1, wanted, stream);
        buffer->length += got;
        if (got < wanted) break;
    }
    return true;
}

// Thrown when a read outgrows the memory it may have.
[[noreturn]] void out_of_memory(zu_state_t *state) {
    zu_throw_format(state, "out of memory while reading");
}

// Reads the whole content of a stream that is not standard input. A stream
// that reports its length is read from its start, whatever its position;
// one that cannot (a pipe or terminal opened by path) is read from its
// position to the end of input, as standard input is.
bool read_whole(FILE *stream, ReadBuffer *buffer) {
    if (fseek(stream, 0, SEEK_END) == 0) {
        long end = ftell(stream);
        if (end >= 0 && fseek(stream, 0, SEEK_SET) == 0) {
            return read_up_to(stream, static_cast<uint64_t>(end), buffer);
        }
    }
    clearerr(stream);
    return read_up_to(stream, UINT64_MAX, buffer);
}

// The checks shared by fread, fgets and fgetc, in their order: the file,
// then (for fread and fgets) the size, then open, then readable.
zu_value_t *readable_file(zu_state_t *state, uint64_t argc, zu_list_t *args, bool sized) {
    zu_value_t *file = expect_file(state, arg(state, argc, args, 0));
    if (sized) expect(state, arg(state, argc, args, 1), ZU_NUMBER, SECOND);
    expect_open(state, file);
    expect_readable(state, file);
    return file;
}

// Reads one line of at most [limit] bytes, stopping after a newline, as
// stdio's fgets with a limit of [limit] + 1 would, but into a buffer that
// grows with the line instead of one sized by the limit. The stream stays
// locked for the loop; nothing in it can throw. False when memory ran out.
bool read_line(FILE *stream, uint64_t limit, ReadBuffer *buffer) {
    bool enough_memory = true;
    flockfile(stream);
    while (buffer->length < limit) {
        int c = getc_unlocked(stream);
        if (c == EOF) break;
        if (buffer->length + 1 >= buffer->capacity) {
            uint64_t grown = buffer->capacity < 64 ? 128 : buffer->capacity * 2;
            if (!reserve(buffer, grown)) {
                ungetc(c, stream);
                enough_memory = false;
                break;
            }
        }
        buffer->data[buffer->length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    funlockfile(stream);
    return enough_memory;
}

}  // namespace

// Reads from the position of standard input to its end, in chunks.
char *_read_stdin(uint64_t *count) {
    ReadBuffer buffer = {nullptr, 0, 0};
    bool complete = read_up_to(stdin, UINT64_MAX, &buffer);
    static char nothing[1] = {'\0'};
    *count = buffer.length;
    if (!complete) return nullptr;
    return buffer.data != nullptr ? buffer.data : nothing;
}

extern "C" {

// A negative size reads everything; a size of 0 or more is truncated to a
// count (NaN reads nothing). The result holds the bytes actually read, so
// a size beyond the stream's content reads what is there.
ZU_API zu_value_t *zu_builtin_fread(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = readable_file(state, argc, args, true);
    double size = arg(state, argc, args, 1)->number;
    ReadBuffer buffer = {nullptr, 0, 0};
    if (size < 0 && file->file == stdin) {
        uint64_t count = 0;
        char *data = _read_stdin(&count);
        if (data == nullptr) out_of_memory(state);
        return zu_make_bytes(state, data, count);
    }
    bool complete = size < 0 ? read_whole(file->file, &buffer)
                             : read_up_to(file->file, to_count(size), &buffer);
    if (!complete) out_of_memory(state);
    return zu_make_bytes(state, buffer.data, buffer.length);
}

// The size n allows n - 1 bytes, as stdio's fgets does; n is an unsigned
// count of any size, not cut to 32 bits. Sizes 0 and 1 leave no room for a
// byte: they read nothing and give the empty string while input remains,
// and "reached EOF" at its end, like every other size.
ZU_API zu_value_t *zu_builtin_fgets(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = readable_file(state, argc, args, true);
    uint64_t size = to_count(arg(state, argc, args, 1)->number);
    if (size <= 1) {
        if (!more_input(file->file)) zu_throw_format(state, "reached EOF");
        return state->empty_string;
    }
    ReadBuffer buffer = {nullptr, 0, 0};
    bool complete = read_line(file->file, size - 1, &buffer);
    if (!complete) out_of_memory(state);
    if (buffer.length == 0) zu_throw_format(state, "reached EOF");
    buffer.data[buffer.length] = '\0';
    return zu_make_string(state, buffer.data);
}

// One byte as a number 0..255, or -1 at the end of input or on error.
ZU_API zu_value_t *zu_builtin_fgetc(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = readable_file(state, argc, args, false);
    int c = fgetc(file->file);
    return zu_make_number(state, c == EOF ? -1 : c);
}

// The read method: fread with the receiver, and -1 (everything) when no
// size was given.
ZU_API zu_value_t *zu_pseudomethod_file_read(zu_state_t *state, uint64_t argc,
                                             zu_list_t *args) {
    if (has_arg(argc, args, 1)) return zu_builtin_fread(state, argc, args);
    zu_list_t *forwarded = zu_list_make();
    zu_list_push(forwarded, arg(state, argc, args, 0));
    zu_list_push(forwarded, zu_make_number(state, -1));
    return zu_builtin_fread(state, forwarded->count, forwarded);
}

}
