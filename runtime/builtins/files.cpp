// Files: fopen, fseek, ftell, fflush, fclose, fclosed, the mode checks and "file.rewind".
#include "memory/gc.h"

#include "builtins/args.h"
#include "builtins/files.h"
#include "values/state.h"

#include <errno.h>

#include <string.h>

using namespace zu_builtins;

namespace {

// The modes a program may open a file with, exactly as written.
const char *const OPEN_MODES[] = {"w", "r", "a", "a+", "w+", "r+"};

// True when the 4-byte mode of [file] holds exactly [mode] (at most three
// characters). strncmp stops at 4 bytes, so a mode without terminator is
// never read past its end.
bool mode_is(const zu_value_t *file, const char *mode) {
    return strncmp(file->mode, mode, sizeof file->mode) == 0;
}

// True for the six modes fopen accepts, written exactly.
bool valid_open_mode(const char *mode) {
    for (const char *candidate : OPEN_MODES) {
        if (strcmp(mode, candidate) == 0) return true;
    }
    return false;
}

}  // namespace

namespace zu_files {

zu_value_t *expect_file(zu_state_t *state, zu_value_t *value) {
    return expect(state, value, ZU_FILE, FIRST);
}

void expect_open(zu_state_t *state, zu_value_t *file) {
    if (!file->is_open) zu_throw_format(state, "file is closed");
}

void expect_readable(zu_state_t *state, zu_value_t *file) {
    if (!(mode_is(file, "a+") || mode_is(file, "r") || mode_is(file, "w+") ||
          mode_is(file, "r+"))) {
        zu_throw_format(state, "file is not readable");
    }
}

void expect_writeable(zu_state_t *state, zu_value_t *file) {
    if (!(mode_is(file, "a") || mode_is(file, "a+") || mode_is(file, "w") ||
          mode_is(file, "w+") || mode_is(file, "r+"))) {
        zu_throw_format(state, "file is not writeable");
    }
}

bool is_standard_stream(FILE *stream) {
    return stream == stdin || stream == stdout || stream == stderr;
}

}  // namespace zu_files

namespace {

// Opens a stream; when the process or the system is out of descriptors,
// files the program dropped may still hold theirs until the collector finds
// them, so one full collection runs, then their finalisers (which close
// them), and the open is tried once more. A built-in holds no runtime lock,
// so this is a safe point for finalisers.
FILE *open_collecting(const char *path, const char *mode) {
    FILE *stream = fopen(path, mode);
    if (stream != nullptr || (errno != EMFILE && errno != ENFILE)) return stream;
    GC_gcollect();
    zu_run_pending_finalizers();
    return fopen(path, mode);
}

}  // namespace

using namespace zu_files;

extern "C" {

// Streams are opened in binary mode ("%sb") so that line ends are never
// translated; the file value keeps the mode as the program wrote it.
ZU_API zu_value_t *zu_builtin_fopen(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *path = expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST);
    zu_value_t *mode = expect(state, arg(state, argc, args, 1), ZU_STRING, SECOND);
    if (!valid_open_mode(mode->string)) {
        zu_throw_format(state, "invalid mode: %s", repr_of(state, mode));
    }
    char binary[4];
    snprintf(binary, sizeof binary, "%sb", mode->string);
    FILE *stream = open_collecting(path->string, binary);
    if (stream == nullptr) zu_throw_format(state, "cannot open file: %s", repr_of(state, path));
    return zu_make_file(state, stream, mode->string);
}

// Origins 0, 1 and 2 are SEEK_SET, SEEK_CUR and SEEK_END; stdio's result
// is ignored, so a bad origin or a stream that cannot seek changes nothing.
ZU_API zu_value_t *zu_builtin_fseek(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = expect_file(state, arg(state, argc, args, 0));
    zu_value_t *position = expect(state, arg(state, argc, args, 1), ZU_NUMBER, SECOND);
    zu_value_t *origin = expect(state, arg(state, argc, args, 2), ZU_NUMBER, THIRD);
    expect_open(state, file);
    fseek(file->file, static_cast<long>(to_int64(position->number)),
          to_int32(origin->number));
    return state->nil_value;
}

// A stream that cannot report its position (a pipe) gives -1, which reads
// as the largest unsigned count.
ZU_API zu_value_t *zu_builtin_ftell(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = expect_file(state, arg(state, argc, args, 0));
    expect_open(state, file);
    auto position = static_cast<uint64_t>(static_cast<int64_t>(ftell(file->file)));
    return zu_make_number(state, static_cast<double>(position));
}

// Flushes the stream; stdio's result is ignored.
ZU_API zu_value_t *zu_builtin_fflush(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = expect_file(state, arg(state, argc, args, 0));
    expect_open(state, file);
    fflush(file->file);
    return state->nil_value;
}

// The open flag is cleared with an atomic exchange before the stream is
// closed, so two threads closing one file value close its stream once; the
// loser reports "already closed".
ZU_API zu_value_t *zu_builtin_fclose(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = expect_file(state, arg(state, argc, args, 0));
    if (!file->is_open) zu_throw_format(state, "already closed");
    if (is_standard_stream(file->file)) zu_throw_format(state, "cannot close standard streams");
    if (__atomic_exchange_n(&file->is_open, 0, __ATOMIC_ACQ_REL) == 0) {
        zu_throw_format(state, "already closed");
    }
    fclose(file->file);
    return file;
}

// True once the file has been closed.
ZU_API zu_value_t *zu_builtin_fclosed(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = expect_file(state, arg(state, argc, args, 0));
    return file->is_open ? state->false_value : state->true_value;
}

// The rewind method: fseek(file, 0, 0) with the receiver as the file, so
// its messages are those of fseek.
ZU_API zu_value_t *zu_pseudomethod_file_rewind(zu_state_t *state, uint64_t argc,
                                               zu_list_t *args) {
    zu_list_t *forwarded = zu_list_make();
    zu_list_push(forwarded, arg(state, argc, args, 0));
    zu_list_push(forwarded, state->zero_value);
    zu_list_push(forwarded, state->zero_value);
    zu_builtin_fseek(state, forwarded->count, forwarded);
    return state->nil_value;
}

}
