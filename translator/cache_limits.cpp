// Validation, size limit and cleaning of the cache of built programs.
#include "cache_limits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace zt {

namespace {

// Keeps the cache directory within a size limit and tells whole executables from damaged ones.
// Trimming and cleaning both work on a snapshot of the directory taken by entries. The used field
// is the file's modification time, which touch_entry sets to now when a program is reused, and
// this is what makes trim_cache remove the least recently used entries first.
struct Entry {
    std::string path;
    uint64_t size;
    time_t used;
};

// The files of [dir]: every entry the cache made (built programs, the
// prompt's host, partial files of builds that were cut short).
std::vector<Entry> entries(const std::string &dir) {
    std::vector<Entry> out;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return out;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        // lstat does not follow symbolic links, so links are skipped along with directories and
        // are neither counted nor deleted.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({path, static_cast<uint64_t>(st.st_size), st.st_mtime});
    }
    closedir(d);
    return out;
}

}  // namespace

uint64_t cache_limit() {
    const uint64_t mib = 1024 * 1024;
    if (const char *text = std::getenv("RIRERED_CACHE_LIMIT"); text != nullptr && *text != '\0') {
        char *end = nullptr;
        unsigned long long n = std::strtoull(text, &end, 10);
        // "64" gives 67108864 bytes; trailing text such as "64M", or a number whose product would
        // not fit in 64 bits, falls back to the default.
        if (*end == '\0' && n < (UINT64_MAX / mib)) return n * mib;
    }
    return 256 * mib;
}

bool cache_entry_usable(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return false;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    Elf64_Ehdr header;
    // A file shorter than the ELF header fails this read and is refused.
    bool read = std::fread(&header, sizeof header, 1, f) == 1;
    std::fclose(f);
    if (!read || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    // With the table at offset 14000 and 30 headers of 64 bytes, the file must hold at least 15920
    // bytes; one cut off earlier is refused.
    uint64_t end = header.e_shoff + static_cast<uint64_t>(header.e_shnum) * header.e_shentsize;
    uint64_t program_end = header.e_phoff + static_cast<uint64_t>(header.e_phnum) * header.e_phentsize;
    return end <= static_cast<uint64_t>(st.st_size) && program_end <= static_cast<uint64_t>(st.st_size);
}

void touch_entry(const std::string &path) { utime(path.c_str(), nullptr); }

void trim_cache(const std::string &dir, uint64_t limit, const std::string &keep) {
    std::vector<Entry> all = entries(dir);
    uint64_t total = 0;
    for (const Entry &e : all) total += e.size;
    if (total <= limit) return;
    // Oldest first: with sizes 60, 50 and 40 and a limit of 100, removing the 60 leaves 90 and the
    // loop stops.
    std::sort(all.begin(), all.end(), [](const Entry &a, const Entry &b) { return a.used < b.used; });
    for (const Entry &e : all) {
        if (total <= limit) break;
        // Paths are compared as text, so keep must be spelled as entries builds it: dir, a slash,
        // the name.
        if (e.path == keep) continue;
        // Only a successful removal lowers the total, so a file that cannot be deleted makes the
        // loop go on to newer ones.
        if (unlink(e.path.c_str()) == 0) total -= e.size;
    }
}

int clean_cache(const std::string &dir) {
    int removed = 0;
    for (const Entry &e : entries(dir)) {
        // Files that could not be removed are left out of the count.
        if (unlink(e.path.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace zt
