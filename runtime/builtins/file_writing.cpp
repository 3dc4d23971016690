// Writing files: fputc, fwrite, fputs and "file.write".
#include "memory/gc.h"

#include "builtins/args.h"
#include "builtins/files.h"

using namespace zu_builtins;
using namespace zu_files;

namespace {

// A string of exactly one byte.
bool is_single_character(const zu_value_t *value) {
    return value->type == ZU_STRING && value->string[0] != '\0' && value->string[1] == '\0';
}

}  // namespace

extern "C" {

// A number is written as its value truncated to an int, of which stdio
// keeps the low 8 bits; a one-character string as its byte. Write errors
// are not reported.
ZU_API zu_value_t *zu_builtin_fputc(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = expect_file(state, arg(state, argc, args, 0));
    zu_value_t *c = arg(state, argc, args, 1);
    if (c->type != ZU_NUMBER && !is_single_character(c)) {
        wrong_type(state, SECOND, "number or string of length 1", c);
    }
    expect_open(state, file);
    expect_writeable(state, file);
    int byte = c->type == ZU_NUMBER ? to_int32(c->number)
                                    : static_cast<unsigned char>(c->string[0]);
    fputc(byte, file->file);
    return state->nil_value;
}

// Strings and lists are converted to bytes first (a list must hold
// numbers; the conversion throws its own message otherwise), and only then
// are the open and mode checks made. Returns the number of bytes written.
ZU_API zu_value_t *zu_builtin_fwrite(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = expect_file(state, arg(state, argc, args, 0));
    zu_value_t *data = arg(state, argc, args, 1);
    if (data->type == ZU_STRING || data->type == ZU_LIST) data = zu_cast(state, ZU_BYTES, data);
    expect(state, data, ZU_BYTES, SECOND);
    expect_open(state, file);
    expect_writeable(state, file);
    size_t written = fwrite(data->bytes->data, 1, data->bytes->length, file->file);
    return zu_make_number(state, static_cast<double>(written));
}

// Returns stdio's result as an unsigned count: its success value as it is,
// the failure value -1 as the largest count.
ZU_API zu_value_t *zu_builtin_fputs(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *file = expect_file(state, arg(state, argc, args, 0));
    zu_value_t *text = expect(state, arg(state, argc, args, 1), ZU_STRING, SECOND);
    expect_open(state, file);
    expect_writeable(state, file);
    auto result = static_cast<uint64_t>(static_cast<int64_t>(fputs(text->string, file->file)));
    return zu_make_number(state, static_cast<double>(result));
}

// The write method: fwrite with the receiver as the file.
ZU_API zu_value_t *zu_pseudomethod_file_write(zu_state_t *state, uint64_t argc,
                                              zu_list_t *args) {
    return zu_builtin_fwrite(state, argc, args);
}

}
