// The LZ coder: a run of input as LZ tokens, found by the match finder and
// chosen by the parser, in table blocks where the statistics make new
// tables pay.
#pragma once

#include <cstdint>
#include <vector>

#include "huffman.h"
#include "lz_parser.h"
#include "lz_tokens.h"
#include "match_finder.h"
#include "table_coder.h"

namespace rarpack {

// The effort of a compression level.
struct LevelParams {
    int depth;
    uint32_t nice;
    int passes;       // optimal-parse passes over a unit
    int blockPasses;  // further passes per table block
};

inline LevelParams levelParams(int level)
{
    switch (level) {
    case 1: return {24, 32, 0, 0};
    case 2: return {24, 48, 1, 0};
    case 3: return {32, 96, 2, 0};
    case 4: return {64, 160, 2, 1};
    default: return {128, 258, 3, 2};
    }
}

class LzCoder {
public:
    // `stream` is the whole stream so far; it may grow between runs.
    // fixedBlockBytes: EncoderParams::blockBytes.
    LzCoder(const std::vector<uint8_t>& stream, const LevelParams& lp, uint32_t fixedBlockBytes)
        : buf(stream),
          finder(lp.depth, lp.nice),
          parser(stream),
          passes(lp.passes),
          blockPasses(lp.blockPasses),
          blockBytes(fixedBlockBytes)
    {}

    // Codes buf[begin, end); with switchAfter the last block leaves room for
    // a table switch. `audioChannel` is the decoder's running multimedia
    // channel, which the table switches carry.
    void encodeRun(uint32_t begin, uint32_t end, bool switchAfter, TableCoder& tables, int& audioChannel,
                   BitWriter& bw);

private:
    void emitToken(const Token& t, const CodeTables& codes, BitWriter& bw);
    uint64_t blockCost(const LzStats& s, const TableCoder& tables) const;
    // Splits tokens (with their start positions) into table blocks; returns
    // the start positions of the blocks after the first.
    std::vector<uint32_t> split(const std::vector<Token>& toks, uint32_t begin, const TableCoder& tables) const;

    const std::vector<uint8_t>& buf;
    MatchFinder finder;
    LzParser parser;
    MatchState match;  // the decoder's last distances and match length
    int passes;        // optimal-parse passes over a unit
    int blockPasses;   // further passes per table block
    uint32_t blockBytes;
};

}  // namespace rarpack
