// What the RAR 2.0 decoder fixes: the symbols of its code tables, the bases
// and extra bits of lengths and distances, and the lengths it adds to a
// match at a long distance. Shared by every part of the compressor.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace rarpack {

constexpr int kLiteralSymbols = 298;
constexpr int kDistanceSymbols = 48;
constexpr int kRepeatSymbols = 28;
constexpr int kLzTableSize = kLiteralSymbols + kDistanceSymbols + kRepeatSymbols;  // 374
constexpr int kAudioSymbols = 257;
constexpr int kMaxCodeLength = 15;
constexpr uint32_t kMaxDistance = 0xFFFFF;
constexpr uint32_t kMaxMatch = 260;

constexpr int kRepeatLast = 256;   // repeat the previous match
constexpr int kFirstRecent = 257;  // 257..260: one of the last four distances
constexpr int kFirstShort = 261;   // 261..268: length 2, distance up to 256
constexpr int kNewTable = 269;
constexpr int kFirstLong = 270;
constexpr int kAudioNewTable = 256;

inline constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                            24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint32_t kDistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr uint8_t kDistanceBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                              7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                              15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

struct SlotTables {
    uint8_t length[256];
    uint8_t shortDistance[256];
    SlotTables()
    {
        for (int t = 0; t < 28; ++t)
            for (int v = kLengthBase[t]; v < kLengthBase[t] + (1 << kLengthBits[t]) && v < 256; ++v)
                length[v] = uint8_t(t);
        for (int t = 0; t < 8; ++t)
            for (int v = kShortBase[t]; v < kShortBase[t] + (1 << kShortBits[t]) && v < 256; ++v)
                shortDistance[v] = uint8_t(t);
    }
};
inline const SlotTables kSlots;

inline int distanceSlot(uint32_t v)
{  // v = distance - 1
    if (v < 4)
        return int(v);
    if (v >= 0x40000)
        return 36 + int((v - 0x40000) >> 16);
    const int top = 31 - __builtin_clz(v);
    return 2 * top + int((v >> (top - 1)) & 1);
}

// Length the decoder adds to a coded length for a long match at this distance.
inline uint32_t longAdjust(uint32_t d) { return (d >= 0x2000) + (d >= 0x40000); }
// ... and for a match through one of the last four distances.
inline uint32_t recentAdjust(uint32_t d) { return (d >= 0x101) + (d >= 0x2000) + (d >= 0x40000); }

// Length of the common prefix of p and q, from `len` up to `limit`, eight
// bytes at a time where it can.
inline uint32_t commonLength(const uint8_t* p, const uint8_t* q, uint32_t len, uint32_t limit)
{
    while (std::endian::native == std::endian::little && len + 8 <= limit) {
        uint64_t a, b;
        std::memcpy(&a, p + len, 8);
        std::memcpy(&b, q + len, 8);
        if (a != b)
            return len + uint32_t(__builtin_ctzll(a ^ b) >> 3);
        len += 8;
    }
    while (len < limit && p[len] == q[len])
        ++len;
    return len;
}

}  // namespace rarpack
