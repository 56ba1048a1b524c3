// Finding the matches the LZ parser chooses from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rar20_format.h"

namespace rarpack {

struct Candidate {
    uint32_t len;
    uint32_t dist;
};

// Matches of a stretch of input, found once and reused by every parse pass.
struct MatchList {
    uint32_t begin = 0;
    std::vector<uint32_t> first;  // per position, index into cands (size n + 1)
    std::vector<Candidate> cands;
    std::vector<uint16_t> shortDist;
    std::vector<uint32_t> jump;  // length of a long enough match to take at once, or 0
};

// Binary-tree match finder: one tree per three-byte hash, ordered by the
// strings that start at its positions, so that a search walks towards the
// longest matches instead of through every occurrence of a common prefix.
class MatchFinder {
public:
    MatchFinder(int depth, uint32_t nice) : depth_(depth), nice_(nice), head3_(1 << kHashBits, -1), head2_(65536, -1) {}

    // Adds positions up to `end` (exclusive) without searching.
    void insertUpTo(const std::vector<uint8_t>& buf, uint32_t end);

    // Matches at `pos` (which must be the next position to insert), each
    // longer than the one before and none longer than maxLen; `shortDist` is
    // the nearest distance (up to 256) of a two-byte match, or 0.
    void find(const std::vector<uint8_t>& buf, uint32_t pos, uint32_t maxLen, std::vector<Candidate>& out,
              uint32_t& shortDist);

    // Finds the matches of every position in [begin, end) into `m`; after a
    // match of at least `nice` bytes the positions it covers are only
    // inserted, and `m.jump` marks it.
    void findMatches(const std::vector<uint8_t>& buf, uint32_t begin, uint32_t end, MatchList& m);

private:
    static constexpr int kHashBits = 17;
    static uint32_t pair(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
    static uint32_t hash3(const uint8_t* p)
    {
        return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
    }
    // The trees only reach back one window, so their links live in a ring
    // of one window's positions; it grows with the input up to that size.
    static constexpr uint32_t kRing = 1u << 20;
    static size_t slot(uint32_t pos) { return 2 * size_t(pos & (kRing - 1)); }
    void grow(const std::vector<uint8_t>& buf)
    {
        const size_t want = 2 * std::min<size_t>(buf.size(), kRing);
        if (son_.size() < want)
            son_.resize(want, -1);
    }

    // Inserts `pos` into its tree, reporting matches on the way when `out`
    // is given.
    void walk(const std::vector<uint8_t>& buf, uint32_t pos, std::vector<Candidate>* out, uint32_t maxLen);

    int depth_;
    uint32_t nice_;
    std::vector<int32_t> head3_, head2_, son_;
    uint32_t next_ = 0;
};

// Length of the match at `pos` with the bytes `dist` back, up to maxLen; 0
// for a distance the decoder cannot reach.
inline uint32_t matchLength(const std::vector<uint8_t>& buf, uint32_t pos, uint32_t dist, uint32_t maxLen)
{
    if (dist == 0 || dist > pos || dist > kMaxDistance)
        return 0;
    const uint8_t* p = buf.data() + pos;
    return commonLength(p, p - dist, 0, maxLen);
}

}  // namespace rarpack
