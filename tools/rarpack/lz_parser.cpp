/*
 * Turns a unit of the stream into LZ tokens from a precomputed MatchList. greedyParse takes the
 * best single choice at each position; optimalParse finds the cheapest token path under given
 * prices. Both take the decoder's match state by value and update their copy as tokens are chosen.
 * So recent-distance and repeat options follow the parse, while the caller's state stays
 * unchanged. Positions flagged in m.jump cut off greedy match lengths before them and split
 * optimalParse into segments, with a match forced at each flag.
 */
#include "lz_parser.h"

#include <algorithm>
#include <cstdint>

namespace rarpack {

void LzParser::greedyParse(uint32_t begin, uint32_t end, const MatchList& m, MatchState st, std::vector<Token>& out)
{
    out.clear();
    uint32_t pos = begin;
    uint32_t nextJump = begin;  // next position with a long match taken at once
    while (pos < end) {
        const uint32_t i = pos - m.begin;
        // Finds the next flagged position after pos, searching again only once pos reaches it.
        if (nextJump <= pos) {
            nextJump = pos + 1;
            while (nextJump < end && !m.jump[nextJump - m.begin])
                ++nextJump;
        }
        // Matches stop at such a position: the positions after it have
        // no candidates of their own.
        const uint32_t maxLen = std::min(kMaxMatch, nextJump - pos);
        Token best{1, buf[pos], kLiteral, 0};
        uint32_t bestLen = 1;
        for (uint32_t k = m.first[i]; k < m.first[i + 1]; ++k) {
            const Candidate& c = m.cands[k];
            // A long match is capped at 258 plus its distance's adjustment and needs at least 3
            // plus it.
            const uint32_t len = std::min({c.len, maxLen, 258 + longAdjust(c.dist)});
            if (len >= 3 + longAdjust(c.dist) && len > bestLen) {
                best = longToken(len, c.dist);
                bestLen = len;
            }
        }
        for (int r = 0; r < 4; ++r) {
            const uint32_t d = st.dist[r];
            uint32_t len = std::min(matchLength(pos, d, maxLen), 257 + recentAdjust(d));
            // A recent match scores len + 1, so it beats a long match of equal length, and a later
            // slot needs a strictly longer match. Example: a long match of 5 gives bestLen 5, and
            // recent slot 1 with 5 bytes then wins with bestLen 6.
            if (len >= 2 + recentAdjust(d) && len + 1 > bestLen && len >= 2) {
                best = {len, d, kRecent, uint8_t(r + 1)};
                bestLen = len + 1;
            }
        }
        // A short match is taken only when nothing longer was found; greedy parsing never emits
        // repeat tokens.
        if (bestLen == 1 && m.shortDist[i] && maxLen >= 2)
            best = {2, m.shortDist[i], kShort, 0};
        if (best.kind != kLiteral)
            st.push(best.dist, best.len);
        out.push_back(best);
        pos += best.len;
    }
}

void LzParser::optimalParse(uint32_t begin, uint32_t end, const MatchList& m, const LzPrices& pr, MatchState st,
                            std::vector<Token>& out)
{
    out.clear();
    const uint32_t n = end - begin;
    std::vector<Node> node(n + 1);
    std::vector<Token> seg;
    uint32_t s = 0;  // segment start, relative to begin
    while (s < n) {
        node[s].cost = 0;
        node[s].st = st;
        uint32_t ready = s + 1;  // nodes below this are set up for the segment
        uint32_t i = s;
        uint32_t forced = 0;
        for (; i < n; ++i) {
            // Node costs are reset lazily up to kMaxMatch past i. So nodes left over from the
            // previous segment are cleared before any relaxation can reach them.
            for (const uint32_t reach = std::min(n, i + kMaxMatch); ready <= reach; ++ready)
                node[ready].cost = UINT32_MAX;
            const uint32_t pos = begin + i;
            const uint32_t mi = pos - m.begin;
            const uint32_t maxLen = std::min(kMaxMatch, n - i);
            // A flagged position after the segment start ends the segment, provided its last
            // candidate gives a match long enough to be a long match. The cheapest path to i is
            // kept, and that match of up to m.jump[mi] bytes is forced there.
            if (m.jump[mi] && i > s) {
                const uint32_t d = m.cands[m.first[mi + 1] - 1].dist;
                const uint32_t len = std::min({m.jump[mi], maxLen, 258 + longAdjust(d)});
                if (len >= 3 + longAdjust(d)) {
                    forced = len;
                    break;
                }
            }
            const Node& at = node[i];
            const uint32_t base = at.cost;
            // Each node keeps only its cheapest arrival, together with the match state that path
            // leaves. Later options are priced from that state alone.
            auto relax = [&](uint32_t len, uint32_t cost, const Token& t) {
                Node& to = node[i + len];
                if (cost < to.cost) {
                    to.cost = cost;
                    to.from = i;
                    to.tok = t;
                    to.st = at.st;
                    if (t.kind != kLiteral)
                        to.st.push(t.dist, t.len);
                }
            };
            // The literal edge reaches i + 1 from every node, so every node up to the segment end
            // gets a finite cost and the walk back always succeeds.
            relax(1, base + pr.lit[buf[pos]], {1, buf[pos], kLiteral, 0});
            uint32_t recentLen0 = 0;
            for (int r = 0; r < 4; ++r) {
                // A distance already held by a lower slot is skipped.
                const uint32_t d = at.st.dist[r];
                bool seen = false;
                for (int q = 0; q < r; ++q)
                    seen = seen || at.st.dist[q] == d;
                if (seen)
                    continue;
                const uint32_t adj = recentAdjust(d);
                const uint32_t len = std::min(matchLength(pos, d, maxLen), 257 + adj);
                if (r == 0)
                    recentLen0 = len;
                const uint32_t c0 = base + pr.lit[kFirstRecent + r];
                for (uint32_t l = 2 + adj; l <= len; ++l)
                    relax(l, c0 + pr.recentLen[l - adj], {l, d, kRecent, uint8_t(r + 1)});
            }
            // A repeat needs prevLen bytes to match at the last distance. recentLen0 is reused
            // when it already covers that length; otherwise the match is measured up to prevLen.
            if (at.st.prevLen && at.st.prevLen <= maxLen &&
                (recentLen0 >= at.st.prevLen || matchLength(pos, at.st.dist[0], at.st.prevLen) == at.st.prevLen))
                relax(at.st.prevLen, base + pr.lit[kRepeatLast], {at.st.prevLen, at.st.dist[0], kRepeat, 0});
            if (m.shortDist[mi] && maxLen >= 2)
                relax(2, base + pr.shortDist[m.shortDist[mi]], {2, m.shortDist[mi], kShort, 0});
            uint32_t covered = 0;
            for (uint32_t k = m.first[mi]; k < m.first[mi + 1]; ++k) {
                const Candidate& c = m.cands[k];
                const uint32_t adj = longAdjust(c.dist);
                const uint32_t top = std::min({c.len, maxLen, 258 + adj});
                const uint32_t c0 = base + pr.distance(c.dist);
                // Lengths already priced from an earlier candidate at this position are skipped.
                // Each remaining length costs the distance price plus its length price.
                for (uint32_t l = std::max(covered + 1, 3 + adj); l <= top; ++l)
                    relax(l, c0 + pr.longLen[l - adj], longToken(l, c.dist));
                covered = std::max(covered, top);
            }
        }
        // Walk back from the segment end.
        seg.clear();
        // Follows the from links back to the segment start and appends the tokens in forward
        // order. The segment's end state becomes the next start state.
        for (uint32_t j = i; j > s; j = node[j].from)
            seg.push_back(node[j].tok);
        out.insert(out.end(), seg.rbegin(), seg.rend());
        st = node[i].st;
        s = i;
        if (forced) {
            const uint32_t mi = begin + i - m.begin;
            const uint32_t d = m.cands[m.first[mi + 1] - 1].dist;
            Token t = longToken(forced, d);
            // The forced match is sent in the cheapest form the state allows: a repeat when
            // distance and length equal the last ones, else a recent slot holding the distance,
            // else a long match.
            if (st.dist[0] == d && st.prevLen == forced)
                t = {forced, d, kRepeat, 0};
            else
                for (int r = 0; r < 4; ++r)
                    if (st.dist[r] == d && forced <= 257 + recentAdjust(d)) {
                        t = {forced, d, kRecent, uint8_t(r + 1)};
                        break;
                    }
            out.push_back(t);
            st.push(d, forced);
            // Parsing resumes after the forced match, which ends at the unit end at most, since
            // its length is capped by n - i.
            s = i + forced;
        }
    }
}

}  // namespace rarpack
