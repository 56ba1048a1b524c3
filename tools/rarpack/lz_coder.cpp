/*
 * Codes a run of the stream as LZ tokens in units of kUnitBytes. For each unit it finds matches,
 * parses greedily, optionally refines with optimal parses priced from the previous parse's
 * statistics, and cuts the tokens into table blocks. Each block may be reparsed with its own
 * prices before its tables and tokens are written. The parsers take the match state by value, so
 * only emitToken advances `match`, keeping it equal to the decoder's state after the tokens
 * actually written.
 */
#include "lz_coder.h"

#include <algorithm>
#include <cassert>

namespace rarpack {
namespace {

// 1 << 18 = 262144 bytes per unit. Tokens never cross a unit end, because both parsers cap lengths
// at the end they are given.
constexpr uint32_t kUnitBytes = 1 << 18;

}  // namespace

void LzCoder::emitToken(const Token& t, const CodeTables& codes, BitWriter& bw)
{
    switch (t.kind) {
    // A literal token carries its byte in dist.
    case kLiteral: bw.put(codes.litCodes[t.dist], codes.litLens[t.dist]); break;
    case kRepeat:
        // A repeat sends one symbol, and the decoder reuses the last distance and length; the
        // assert checks this against the mirrored state.
        assert(t.dist == match.dist[0] && t.len == match.prevLen);
        bw.put(codes.litCodes[kRepeatLast], codes.litLens[kRepeatLast]);
        break;
    case kRecent: {
        assert(match.dist[t.recent - 1] == t.dist);
        bw.put(codes.litCodes[kFirstRecent + t.recent - 1], codes.litLens[kFirstRecent + t.recent - 1]);
        // A recent-match length is sent reduced by 2 plus a distance-dependent adjustment, as a
        // slot symbol and extra bits.
        const uint32_t v = t.len - recentAdjust(t.dist) - 2;
        const int s = kSlots.length[v];
        bw.put(codes.repCodes[s], codes.repLens[s]);
        bw.put(v - kLengthBase[s], kLengthBits[s]);
        break;
    }
    case kShort: {
        // A short distance is sent as distance - 1 through a slot in the literal table.
        const uint32_t v = t.dist - 1;
        const int s = kSlots.shortDistance[v];
        bw.put(codes.litCodes[kFirstShort + s], codes.litLens[kFirstShort + s]);
        bw.put(v - kShortBase[s], kShortBits[s]);
        break;
    }
    case kLong: {
        // A long match sends its reduced length in the literal table, then the distance slot and
        // extra bits from the distance table.
        const uint32_t v = t.len - longAdjust(t.dist) - 3;
        const int s = kSlots.length[v];
        bw.put(codes.litCodes[kFirstLong + s], codes.litLens[kFirstLong + s]);
        bw.put(v - kLengthBase[s], kLengthBits[s]);
        const uint32_t dv = t.dist - 1;
        const int ds = distanceSlot(dv);
        bw.put(codes.distCodes[ds], codes.distLens[ds]);
        bw.put(dv - kDistanceBase[ds], kDistanceBits[ds]);
        break;
    }
    }
    // Updated after each non-literal, in the same order the decoder does.
    if (t.kind != kLiteral)
        match.push(t.dist, t.len);
}

uint64_t LzCoder::blockCost(const LzStats& s, const TableCoder& tables) const
{
    // Counts one kNewTable, so the block's tables leave room for a switch.
    LzStats withSwitch = s;
    withSwitch.lit[kNewTable]++;
    const LzLengths l = lengthsFor(withSwitch);
    return payloadBits(withSwitch, l) + tables.cost(l.all, kLzTableSize, false);
}

std::vector<uint32_t> LzCoder::split(const std::vector<Token>& toks, uint32_t begin, const TableCoder& tables) const
{
    std::vector<uint32_t> cuts;  // token indices where a chunk starts
    std::vector<uint32_t> cutPos;
    const uint32_t chunk = blockBytes ? blockBytes : kChunkBytes;
    uint32_t pos = begin, nextCut = begin + chunk;
    // Cuts fall at the first token starting at or after each chunk boundary, so a cut is always a
    // token start. Example with chunk 100 and begin 0: a token covering 95..210 puts the cut at
    // 210, and the while loop moves nextCut to 300.
    for (size_t k = 0; k < toks.size(); ++k) {
        if (pos >= nextCut) {
            cuts.push_back(uint32_t(k));
            cutPos.push_back(pos);
            while (nextCut <= pos)
                nextCut += chunk;
        }
        pos += toks[k].len;
    }
    // With a fixed block size every cut is kept.
    if (blockBytes)
        return cutPos;
    std::vector<uint32_t> keep;
    LzStats cur = statsOf(toks, 0, cuts.empty() ? toks.size() : cuts[0]);
    for (size_t c = 0; c < cuts.size(); ++c) {
        const size_t end = c + 1 < cuts.size() ? cuts[c + 1] : toks.size();
        const LzStats next = statsOf(toks, cuts[c], end);
        LzStats merged = cur;
        merged.merge(next);
        // A chunk joins the current block while one table costs no more than two separate ones;
        // otherwise its start position becomes a block boundary.
        if (blockCost(merged, tables) <= blockCost(cur, tables) + blockCost(next, tables)) {
            cur = merged;
        } else {
            keep.push_back(cutPos[c]);
            cur = next;
        }
    }
    return keep;
}

void LzCoder::encodeRun(uint32_t begin, uint32_t end, bool switchAfter, TableCoder& tables, int& audioChannel,
                        BitWriter& bw)
{
    for (uint32_t u0 = begin; u0 < end; u0 += kUnitBytes) {
        const uint32_t u1 = std::min(end, u0 + kUnitBytes);
        const bool lastUnit = u1 == end;
        MatchList m;
        // Matches are found once per unit and shared by every parse of it, block reparses
        // included.
        finder.findMatches(buf, u0, u1, m);
        std::vector<Token> toks;
        parser.greedyParse(u0, u1, m, match, toks);
        for (int pass = 0; pass < passes; ++pass) {
            const LzPrices pr = pricesFor(statsOf(toks));
            parser.optimalParse(u0, u1, m, pr, match, toks);
        }
        const std::vector<uint32_t> cuts = split(toks, u0, tables);
        std::vector<uint32_t> bounds{u0};
        bounds.insert(bounds.end(), cuts.begin(), cuts.end());
        bounds.push_back(u1);
        // Each block is coded with its own tables. At the stronger levels
        // it is parsed again with prices from its own statistics, starting
        // from the state the previous block really ended in.
        size_t tk = 0;
        uint32_t pos = u0;
        for (size_t b = 0; b + 1 < bounds.size(); ++b) {
            const uint32_t p0 = bounds[b], p1 = bounds[b + 1];
            std::vector<Token> blockToks;
            // Tokens go to the block in which they start. Cuts are token starts, so the groups
            // line up with bounds.
            while (tk < toks.size() && pos < p1) {
                blockToks.push_back(toks[tk]);
                pos += toks[tk].len;
                ++tk;
            }
            for (int pass = 0; pass < blockPasses; ++pass) {
                const LzPrices pr = pricesFor(statsOf(blockToks));
                parser.optimalParse(p0, p1, m, pr, match, blockToks);
            }
            LzStats st = statsOf(blockToks);
            const bool last = lastUnit && b + 2 == bounds.size();
            // Every block but the run's last counts a table switch; the last one does too when
            // switchAfter asks for room.
            if (!last || switchAfter)
                st.lit[kNewTable]++;
            const LzLengths l = lengthsFor(st);
            // LZ tables carry no channels; audioChannel is passed through so the switch keeps the
            // decoder's running channel.
            tables.beginTable(bw, l.all, kLzTableSize, false, 0, audioChannel);
            for (const Token& t : blockToks)
                emitToken(t, tables.current(), bw);
        }
    }
}

}  // namespace rarpack
