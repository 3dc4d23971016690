// Hashing, the cache directory and temporary files.
#include "cache.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zt {

namespace {

// Provides the file-system side of the build cache: a content hash, the cache directory, and
// temporary directories and files. cache_dir takes its location from cache_path, creates it with
// make_dirs and then tests access, returning an empty string if a step fails. A directory from
// make_temp_dir is to be handed to remove_temp_dir by its user. The mixing step here finishes both
// lanes of content_hash; its shifts and odd multiplications can each be undone, so it never merges
// two different lane values.
uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

// Creates [path] and its missing parents with mode 0700.
bool make_dirs(const std::string &path) {
    if (path.empty()) return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    // For "/x/y" this creates "/x" first; there the slash is at position 0, so the recursion stops
    // before the root.
    if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash))) return false;
    // EEXIST counts as success because another process may create the directory after the stat
    // above.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Two independent 64-bit FNV-1a lanes (different offsets), each finished
// with a mixing step and the length: collisions between distinct programs
// are not a practical concern at 128 bits.
std::string content_hash(const std::string &text) {
    uint64_t a = 0xcbf29ce484222325ULL, b = 0x84222325cbf29ce4ULL;
    for (unsigned char c : text) {
        a = (a ^ c) * 0x100000001b3ULL;
        b = (b ^ c) * 0x100000001b3ULL;
        // The extra shift makes this lane evolve differently from the first, beyond its other
        // start value.
        b ^= b >> 29;
    }
    a = mix(a ^ text.size());
    b = mix(b + text.size() * 0x9e3779b97f4a7c15ULL);
    char out[33];
    // Zero padding keeps the length at 32 digits even when a lane starts with zeros; the 33rd byte
    // is the terminator.
    std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return out;
}

std::string cache_path() {
    // A relative path is treated like an unset variable, so the cache never depends on the working
    // directory.
    if (const char *xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/rirered";
    if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/rirered";
    return "";
}

std::string cache_dir(std::string *why) {
    std::string dir = cache_path();
    if (dir.empty()) {
        if (why) *why = "neither XDG_CACHE_HOME nor HOME names a directory";
        return "";
    }
    if (!make_dirs(dir)) {
        if (why) *why = "cannot create " + dir + ": " + std::strerror(errno);
        return "";
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        if (why) *why = "cannot write " + dir + ": " + std::strerror(errno);
        return "";
    }
    return dir;
}

std::string make_temp_dir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/rirered-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

void remove_temp_dir(const std::string &dir) {
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            // unlink does not remove subdirectories, so the directory must be flat for the rmdir
            // below to succeed.
            if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool write_file(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that it runs even after a short write; buffered data may reach the
    // disk only here, so its failure counts too.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace zt
