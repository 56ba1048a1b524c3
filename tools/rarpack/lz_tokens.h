// LZ tokens as the RAR 2.0 decoder reads them (literals, long matches,
// matches through the last four distances, repeats and short matches), the
// decoder state a token sequence depends on, and the statistics and prices
// (bits per symbol) the parser and the table blocks are chosen by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rar20_format.h"

namespace rarpack {

enum TokenKind : uint8_t { kLiteral, kLong, kRecent, kRepeat, kShort };

struct Token {
    uint32_t len;   // bytes produced
    uint32_t dist;  // match distance; the byte for literals
    TokenKind kind;
    uint8_t recent;  // 1..4 for kRecent
};

// Decoder state an LZ parse depends on: the last four distances (most
// recent first) and the previous match length.
struct MatchState {
    uint32_t dist[4] = {0, 0, 0, 0};
    uint32_t prevLen = 0;
    void push(uint32_t d, uint32_t len)
    {
        dist[3] = dist[2];
        dist[2] = dist[1];
        dist[1] = dist[0];
        dist[0] = d;
        prevLen = len;
    }
};

struct LzStats {
    uint32_t lit[kLiteralSymbols] = {};
    uint32_t dist[kDistanceSymbols] = {};
    uint32_t rep[kRepeatSymbols] = {};
    uint64_t extraBits = 0;
    void add(const Token& t)
    {
        switch (t.kind) {
        case kLiteral: lit[t.dist]++; break;
        case kRepeat: lit[kRepeatLast]++; break;
        case kRecent: {
            lit[kFirstRecent + t.recent - 1]++;
            const int s = kSlots.length[t.len - recentAdjust(t.dist) - 2];
            rep[s]++;
            extraBits += kLengthBits[s];
            break;
        }
        case kShort: {
            const int s = kSlots.shortDistance[t.dist - 1];
            lit[kFirstShort + s]++;
            extraBits += kShortBits[s];
            break;
        }
        case kLong: {
            const int s = kSlots.length[t.len - longAdjust(t.dist) - 3];
            lit[kFirstLong + s]++;
            const int d = distanceSlot(t.dist - 1);
            dist[d]++;
            extraBits += kLengthBits[s] + kDistanceBits[d];
            break;
        }
        }
    }
    void merge(const LzStats& o)
    {
        for (int i = 0; i < kLiteralSymbols; ++i)
            lit[i] += o.lit[i];
        for (int i = 0; i < kDistanceSymbols; ++i)
            dist[i] += o.dist[i];
        for (int i = 0; i < kRepeatSymbols; ++i)
            rep[i] += o.rep[i];
        extraBits += o.extraBits;
    }
};

struct LzLengths {
    uint8_t all[kLzTableSize];
    uint8_t* lit() { return all; }
    uint8_t* dist() { return all + kLiteralSymbols; }
    uint8_t* rep() { return all + kLiteralSymbols + kDistanceSymbols; }
    const uint8_t* lit() const { return all; }
    const uint8_t* dist() const { return all + kLiteralSymbols; }
    const uint8_t* rep() const { return all + kLiteralSymbols + kDistanceSymbols; }
};

LzLengths lengthsFor(const LzStats& s);

uint64_t payloadBits(const LzStats& s, const LzLengths& l);

// Prices (bits) used by the parser.
struct LzPrices {
    uint32_t lit[kLiteralSymbols];
    uint32_t dist[kDistanceSymbols];
    uint32_t longLen[259];    // by produced length 3..258 before adjustment
    uint32_t recentLen[258];  // 2..257 before adjustment
    uint32_t shortDist[257];  // 1..256

    uint32_t distance(uint32_t d) const
    {
        const int s = distanceSlot(d - 1);
        return dist[s] + kDistanceBits[s];
    }
};

LzPrices pricesFor(const LzStats& s);

inline Token longToken(uint32_t len, uint32_t dist) { return {len, dist, kLong, 0}; }

// Statistics of toks[from, to).
LzStats statsOf(const std::vector<Token>& toks, size_t from = 0, size_t to = SIZE_MAX);

}  // namespace rarpack
