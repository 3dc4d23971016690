// Checks shared by the file built-ins, and the reading of standard input.
#pragma once

#include <dovi.h>

#include <stdint.h>

namespace zu_files {

// The first argument as a file ("expected first argument to be: file, ...").
zu_value_t *expect_file(zu_state_t *state, zu_value_t *value);

// Throws "file is closed" for a file that is no longer open.
void expect_open(zu_state_t *state, zu_value_t *file);

// Throw "file is not readable" / "file is not writeable" unless the stored
// mode permits the access. Only the 4 bytes of the mode are read: a full
// mode carries no terminator.
void expect_readable(zu_state_t *state, zu_value_t *file);
void expect_writeable(zu_state_t *state, zu_value_t *file);

// True for the process's standard input, output and error streams.
bool is_standard_stream(FILE *stream);

}  // namespace zu_files

// Reads the process's standard input to its end. Returns the bytes (on the
// collected heap, pointer-free) and stores their number in *count; returns
// null when memory ran out, *count then holding what had been read. Time
// is linear in the size of the input.
char *_read_stdin(uint64_t *count);
