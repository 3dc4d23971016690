// The cache of built programs: binaries kept by a hash of what made them
// (the C text, the compiler command, the header), so running an unchanged
// program again skips the C compiler.
#pragma once

#include <string>

namespace zt {

// A 128-bit hash of [text] as 32 hexadecimal digits.
std::string content_hash(const std::string &text);

// Where the cache is ($XDG_CACHE_HOME/rirered or ~/.cache/rirered), or
// empty when neither variable names a directory.
std::string cache_path();

// The cache directory, created when missing. Empty when it cannot be
// created or written; [why], when given, then says why.
std::string cache_dir(std::string *why = nullptr);

// Creates [path] and its missing parents with mode 0700; true when it is
// a directory afterwards.
bool make_dirs(const std::string &path);

// A new private directory under the system's temporary directory, or empty.
std::string make_temp_dir();

// Removes a directory made by make_temp_dir and the files in it.
void remove_temp_dir(const std::string &dir);

bool file_exists(const std::string &path);

// Writes [text] to [path] whole; false on failure.
bool write_file(const std::string &path, const std::string &text);

}  // namespace zt
