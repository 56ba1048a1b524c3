// The LZ parser: which tokens code a stretch of input, given the matches the
// match finder found there. A quick greedy parse gives first statistics; the
// optimal parse then finds the cheapest token sequence under the prices
// those statistics give.
#pragma once

#include <cstdint>
#include <vector>

#include "lz_tokens.h"
#include "match_finder.h"

namespace rarpack {

class LzParser {
public:
    // `buf` is the whole stream so far; it may grow between calls.
    explicit LzParser(const std::vector<uint8_t>& stream) : buf(stream) {}

    // Quick parse used only to get first statistics.
    void greedyParse(uint32_t begin, uint32_t end, const MatchList& m, MatchState st, std::vector<Token>& out);

    // Cheapest token sequence for [begin, end) under the prices, from `st`.
    void optimalParse(uint32_t begin, uint32_t end, const MatchList& m, const LzPrices& pr, MatchState st,
                      std::vector<Token>& out);

private:
    struct Node {
        uint32_t cost;
        uint32_t from;
        Token tok;
        MatchState st;
    };

    uint32_t matchLength(uint32_t pos, uint32_t dist, uint32_t maxLen) const
    {
        return rarpack::matchLength(buf, pos, dist, maxLen);
    }

    const std::vector<uint8_t>& buf;
};

}  // namespace rarpack
