// Keeping the cache of built programs sound and bounded: entries that were
// cut short or lost their execute permission are rebuilt, the oldest
// entries go once the cache grows past its limit, and 'rirered cache clean'
// empties it.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

// The most the cache may hold, in bytes: $RIRERED_CACHE_LIMIT (in MiB)
// when set to a number, else 256 MiB.
uint64_t cache_limit();

// True when [path] is a complete executable: a regular file the user may
// run, an ELF image whose section headers (written last) fit in it.
bool cache_entry_usable(const std::string &path);

// Marks an entry as just used, so the least recently used go first.
void touch_entry(const std::string &path);

// Removes the least recently used entries of [dir] until it holds at most
// [limit] bytes; [keep] (the entry about to run) is never removed.
void trim_cache(const std::string &dir, uint64_t limit, const std::string &keep);

// Removes every entry of [dir]; returns how many files went.
int clean_cache(const std::string &dir);

}  // namespace zt
