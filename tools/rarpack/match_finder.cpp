/*
 * Finds earlier matches for each position with binary trees keyed by a three-byte hash. Positions
 * must enter in increasing order: next_ is the next one to insert. insertUpTo only inserts. find
 * searches at exactly next_, also recording the nearest two-byte match through head2_. Both go
 * through walk, which inserts into the tree and optionally reports longer and longer candidates.
 * findMatches drives find over a range into a MatchList and skips searching inside matches of at
 * least nice_ bytes.
 */
#include "match_finder.h"

#include <algorithm>
#include <cassert>

namespace rarpack {

void MatchFinder::insertUpTo(const std::vector<uint8_t>& buf, uint32_t end)
{
    grow(buf);
    while (next_ < end) {
        walk(buf, next_, nullptr, 0);
        ++next_;
    }
}

void MatchFinder::find(const std::vector<uint8_t>& buf, uint32_t pos, uint32_t maxLen, std::vector<Candidate>& out,
                       uint32_t& shortDist)
{
    grow(buf);
    // The trees and head2_ reflect only positions before `pos`, which is what makes every reported
    // distance point backwards.
    assert(pos == next_);
    shortDist = 0;
    if (maxLen >= 2 && pos + 1 < buf.size()) {
        // This is read before walk overwrites head2_ with `pos`, so q is the latest earlier
        // position starting with the same two bytes; it is kept only within 256.
        const int32_t q = head2_[pair(buf.data() + pos)];
        if (q >= 0 && pos - uint32_t(q) <= 256)
            shortDist = pos - uint32_t(q);
    }
    walk(buf, pos, &out, maxLen);
    ++next_;
}

void MatchFinder::walk(const std::vector<uint8_t>& buf, uint32_t pos, std::vector<Candidate>* out, uint32_t maxLen)
{
    const uint8_t* data = buf.data();
    if (pos + 1 < buf.size())
        head2_[pair(data + pos)] = int32_t(pos);
    // The hash needs three bytes, so the last two positions update only head2_.
    if (pos + 2 >= buf.size())
        return;
    const uint32_t limit = uint32_t(std::min<size_t>(kMaxMatch, buf.size() - pos));
    const uint32_t h = hash3(data + pos);
    int32_t cur = head3_[h];
    head3_[h] = int32_t(pos);
    int32_t* left = &son_[slot(pos)];       // gets the next smaller string
    int32_t* right = &son_[slot(pos) + 1];  // gets the next larger string
    // Starting best at 2 means only matches of 3 or more bytes are reported, each longer than the
    // one before.
    uint32_t lenLeft = 0, lenRight = 0, best = 2;
    const uint8_t* p = data + pos;
    for (int depth = depth_;; --depth) {
        // The search stops on an empty link, a node beyond the window, or a spent depth, and
        // closes both open links. A ring slot reused by a far older position is caught by the
        // distance test.
        if (cur < 0 || pos - uint32_t(cur) > kMaxDistance || depth == 0) {
            *left = *right = -1;
            return;
        }
        const uint8_t* q = data + cur;
        // Both bounds share their first min(lenLeft, lenRight) bytes with `pos`, so the comparison
        // starts there.
        const uint32_t len = commonLength(p, q, std::min(lenLeft, lenRight), limit);
        if (out && len > best && best < maxLen) {
            best = len;
            out->push_back({std::min(len, maxLen), pos - uint32_t(cur)});
            if (len >= nice_)
                out = nullptr;  // enough: just finish the insertion
        }
        int32_t* node = &son_[slot(uint32_t(cur))];
        // The node matches over the whole limit, so `pos` inherits its children and the older
        // position drops out of the tree.
        if (len == limit) {
            // Same string as far as we look: `pos` takes the node's place.
            *left = node[0];
            *right = node[1];
            return;
        }
        // The node sorts below `pos`, so it becomes the left bound, and the search continues into
        // its larger subtree.
        if (q[len] < p[len]) {
            *left = cur;
            left = &node[1];
            cur = *left;
            lenLeft = len;
        } else {
            *right = cur;
            right = &node[0];
            cur = *right;
            lenRight = len;
        }
    }
}

void MatchFinder::findMatches(const std::vector<uint8_t>& buf, uint32_t begin, uint32_t end, MatchList& m)
{
    insertUpTo(buf, begin);
    const uint32_t n = end - begin;
    m.begin = begin;
    m.first.assign(n + 1, 0);
    m.cands.clear();
    m.shortDist.assign(n, 0);
    m.jump.assign(n, 0);
    std::vector<Candidate> tmp;
    uint32_t pos = begin;
    while (pos < end) {
        const uint32_t i = pos - begin;
        m.first[i] = uint32_t(m.cands.size());
        tmp.clear();
        uint32_t sd = 0;
        find(buf, pos, std::min(kMaxMatch, end - pos), tmp, sd);
        m.shortDist[i] = uint16_t(sd);
        m.cands.insert(m.cands.end(), tmp.begin(), tmp.end());
        ++pos;
        // After a match of at least nice_ bytes, the covered positions are inserted but not
        // searched, and their candidate lists stay empty. The jump is capped at 258 + longAdjust
        // so one long token can code it.
        if (!tmp.empty() && tmp.back().len >= nice_) {
            const uint32_t len = std::min(tmp.back().len, 258 + longAdjust(tmp.back().dist));
            m.jump[i] = len;
            const uint32_t stop = pos - 1 + len;
            while (pos < stop) {
                m.first[pos - begin] = uint32_t(m.cands.size());
                insertUpTo(buf, pos + 1);
                ++pos;
            }
        }
    }
    // This sentinel lets first[i+1] - first[i] give the candidate count of the last position too.
    m.first[n] = uint32_t(m.cands.size());
}

}  // namespace rarpack
