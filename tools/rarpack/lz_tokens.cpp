/*
 * Turns LZ statistics into Huffman code lengths, coded sizes and the per-token prices the parser
 * uses. lengthsFor builds the literal, distance and repeat tables into one LzLengths array.
 * payloadBits totals the bits those codes take plus the extra bits. pricesFor derives lengths from
 * the same statistics and then precomputes prices by produced length and by short distance.
 * statsOf counts a range of tokens.
 */
#include "lz_tokens.h"

#include <algorithm>

#include "huffman.h"

namespace rarpack {
namespace {

// A symbol with no code still gets a price, so the parser can weigh it: two bits above the longest
// code, at least 8 and capped at kMaxCodeLength. For example, a longest code of 5 gives max(7, 8)
// = 8.
void fillPrices(const uint8_t* len, int count, uint32_t* price)
{
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max<int>(longest, len[i]);
    const uint32_t unused = uint32_t(std::min(kMaxCodeLength, std::max(longest + 2, 8)));
    for (int i = 0; i < count; ++i)
        price[i] = len[i] ? len[i] : unused;
}

}  // namespace

LzLengths lengthsFor(const LzStats& s)
{
    LzLengths l;
    buildCodeLengths(s.lit, kLiteralSymbols, kMaxCodeLength, l.lit());
    buildCodeLengths(s.dist, kDistanceSymbols, kMaxCodeLength, l.dist());
    buildCodeLengths(s.rep, kRepeatSymbols, kMaxCodeLength, l.rep());
    return l;
}

uint64_t payloadBits(const LzStats& s, const LzLengths& l)
{
    return codedBits(s.lit, l.lit(), kLiteralSymbols) + codedBits(s.dist, l.dist(), kDistanceSymbols) +
           codedBits(s.rep, l.rep(), kRepeatSymbols) + s.extraBits;
}

LzPrices pricesFor(const LzStats& s)
{
    const LzLengths l = lengthsFor(s);
    LzPrices p;
    uint32_t rep[kRepeatSymbols];
    fillPrices(l.lit(), kLiteralSymbols, p.lit);
    fillPrices(l.dist(), kDistanceSymbols, p.dist);
    fillPrices(l.rep(), kRepeatSymbols, rep);
    // Tables are indexed by the length before adjustment, so a lookup costs the slot symbol's
    // price plus that slot's extra bits.
    for (uint32_t n = 3; n <= 258; ++n) {
        const int t = kSlots.length[n - 3];
        p.longLen[n] = p.lit[kFirstLong + t] + kLengthBits[t];
    }
    for (uint32_t n = 2; n <= 257; ++n) {
        const int t = kSlots.length[n - 2];
        p.recentLen[n] = rep[t] + kLengthBits[t];
    }
    for (uint32_t d = 1; d <= 256; ++d) {
        const int t = kSlots.shortDistance[d - 1];
        p.shortDist[d] = p.lit[kFirstShort + t] + kShortBits[t];
    }
    return p;
}

LzStats statsOf(const std::vector<Token>& toks, size_t from, size_t to)
{
    LzStats s;
    to = std::min(to, toks.size());
    for (size_t i = from; i < to; ++i)
        s.add(toks[i]);
    return s;
}

}  // namespace rarpack
