// MurmurHash3, x86 128-bit variant, as published (public domain algorithm).
#include "memory/table.h"

#include <string.h>

namespace {

// Here r must lie between 1 and 31, since a shift by 32 would be undefined; the callers pass
// constants from 13 to 19.
inline uint32_t rotl32(uint32_t x, int8_t r) { return (x << r) | (x >> (32 - r)); }

// Shifts carry high bits down and multiplications carry low bits up, so each input bit can reach
// the whole word. Zero stays zero.
inline uint32_t fmix32(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

// Copying through memcpy allows a key at any alignment. The word takes the machine's byte order.
inline uint32_t block(const uint8_t *p, int i) {
    uint32_t k;
    memcpy(&k, p + i * 4, 4);
    return k;
}

}  // namespace

// Reads exactly len bytes, so a string's terminator is not hashed. The table takes the whole
// result modulo its capacity for the home slot and the upper half as the slot's tag.
extern "C" uint64_t MM86128(const void *key, int len, uint32_t seed) {
    const uint8_t *data = static_cast<const uint8_t *>(key);
    const int nblocks = len / 16;
    uint32_t h1 = seed, h2 = seed, h3 = seed, h4 = seed;
    const uint32_t c1 = 0x239b961b, c2 = 0xab0e9789, c3 = 0x38b34ae5, c4 = 0xa1e38b93;

    // The order of the lanes matters: h1 adds h2 before this block changes it, while h4 adds the
    // h1 already updated.
    for (int i = 0; i < nblocks; i++) {
        const uint8_t *b = data + i * 16;
        uint32_t k1 = block(b, 0), k2 = block(b, 1), k3 = block(b, 2), k4 = block(b, 3);
        k1 *= c1; k1 = rotl32(k1, 15); k1 *= c2; h1 ^= k1;
        h1 = rotl32(h1, 19); h1 += h2; h1 = h1 * 5 + 0x561ccd1b;
        k2 *= c2; k2 = rotl32(k2, 16); k2 *= c3; h2 ^= k2;
        h2 = rotl32(h2, 17); h2 += h3; h2 = h2 * 5 + 0x0bcaa747;
        k3 *= c3; k3 = rotl32(k3, 17); k3 *= c4; h3 ^= k3;
        h3 = rotl32(h3, 15); h3 += h4; h3 = h3 * 5 + 0x96cd1c35;
        k4 *= c4; k4 = rotl32(k4, 18); k4 *= c1; h4 ^= k4;
        h4 = rotl32(h4, 13); h4 += h1; h4 = h4 * 5 + 0x32ac3b17;
    }

    const uint8_t *tail = data + nblocks * 16;
    uint32_t k1 = 0, k2 = 0, k3 = 0, k4 = 0;
    // Control enters at the number of leftover bytes and falls through to 1. For len 21, tail
    // starts at byte 16 and case 5 mixes tail[4] into h2, then cases 4 to 1 gather tail[3] to
    // tail[0] for h1. A multiple of 16 matches no case.
    switch (len & 15) {
        case 15: k4 ^= static_cast<uint32_t>(tail[14]) << 16; [[fallthrough]];
        case 14: k4 ^= static_cast<uint32_t>(tail[13]) << 8; [[fallthrough]];
        case 13: k4 ^= static_cast<uint32_t>(tail[12]) << 0;
                 k4 *= c4; k4 = rotl32(k4, 18); k4 *= c1; h4 ^= k4; [[fallthrough]];
        case 12: k3 ^= static_cast<uint32_t>(tail[11]) << 24; [[fallthrough]];
        case 11: k3 ^= static_cast<uint32_t>(tail[10]) << 16; [[fallthrough]];
        case 10: k3 ^= static_cast<uint32_t>(tail[9]) << 8; [[fallthrough]];
        case 9:  k3 ^= static_cast<uint32_t>(tail[8]) << 0;
                 k3 *= c3; k3 = rotl32(k3, 17); k3 *= c4; h3 ^= k3; [[fallthrough]];
        case 8:  k2 ^= static_cast<uint32_t>(tail[7]) << 24; [[fallthrough]];
        case 7:  k2 ^= static_cast<uint32_t>(tail[6]) << 16; [[fallthrough]];
        case 6:  k2 ^= static_cast<uint32_t>(tail[5]) << 8; [[fallthrough]];
        case 5:  k2 ^= static_cast<uint32_t>(tail[4]) << 0;
                 k2 *= c2; k2 = rotl32(k2, 16); k2 *= c3; h2 ^= k2; [[fallthrough]];
        case 4:  k1 ^= static_cast<uint32_t>(tail[3]) << 24; [[fallthrough]];
        case 3:  k1 ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
        case 2:  k1 ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
        case 1:  k1 ^= static_cast<uint32_t>(tail[0]) << 0;
                 k1 *= c1; k1 = rotl32(k1, 15); k1 *= c2; h1 ^= k1;
    }

    // Trailing zero bytes leave the tail words unchanged, so only the length separates a key from
    // the same key with a zero byte added.
    const uint32_t n = static_cast<uint32_t>(len);
    h1 ^= n; h2 ^= n; h3 ^= n; h4 ^= n;
    // Summing before and after fmix32 lets h3 and h4, which are not returned, affect the result.
    h1 += h2; h1 += h3; h1 += h4;
    h2 += h1; h3 += h1; h4 += h1;
    h1 = fmix32(h1); h2 = fmix32(h2); h3 = fmix32(h3); h4 = fmix32(h4);
    h1 += h2; h1 += h3; h1 += h4;
    h2 += h1; h3 += h1; h4 += h1;
    return static_cast<uint64_t>(h1) | (static_cast<uint64_t>(h2) << 32);
}
