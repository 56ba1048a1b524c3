// The RAR 2.0 compressor. It produces exactly what the decoder reads: table
// sets (bit-length code, delta and run-length coded lengths), LZ symbols with
// repeat codes, short distances and the decoder's length adjustments, and
// multimedia blocks whose symbols come from the decoder's own predictor.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "huffman.h"
#include "rarpack.h"

namespace rarpack {
namespace {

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

const uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const uint32_t kDistanceBase[48] = {0,      1,      2,      3,      4,      6,      8,      12,     16,     24,
                                    32,     48,     64,     96,     128,    192,    256,    384,    512,    768,
                                    1024,   1536,   2048,   3072,   4096,   6144,   8192,   12288,  16384,  24576,
                                    32768,  49152,  65536,  98304,  131072, 196608, 262144, 327680, 393216, 458752,
                                    524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const uint8_t kDistanceBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                   7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                   15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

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
const SlotTables kSlots;

int distanceSlot(uint32_t v)
{  // v = distance - 1
    if (v < 4)
        return int(v);
    if (v >= 0x40000)
        return 36 + int((v - 0x40000) >> 16);
    const int top = 31 - __builtin_clz(v);
    return 2 * top + int((v >> (top - 1)) & 1);
}

// Length the decoder adds to a coded length for a long match at this distance.
uint32_t longAdjust(uint32_t d) { return (d >= 0x2000) + (d >= 0x40000); }
// ... and for a match through one of the last four distances.
uint32_t recentAdjust(uint32_t d) { return (d >= 0x101) + (d >= 0x2000) + (d >= 0x40000); }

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

// --- LZ tokens and their statistics ---------------------------------------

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

void fillPrices(const uint8_t* len, int count, uint32_t* price)
{
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max<int>(longest, len[i]);
    const uint32_t unused = uint32_t(std::min(kMaxCodeLength, std::max(longest + 2, 8)));
    for (int i = 0; i < count; ++i)
        price[i] = len[i] ? len[i] : unused;
}

LzPrices pricesFor(const LzStats& s)
{
    const LzLengths l = lengthsFor(s);
    LzPrices p;
    uint32_t rep[kRepeatSymbols];
    fillPrices(l.lit(), kLiteralSymbols, p.lit);
    fillPrices(l.dist(), kDistanceSymbols, p.dist);
    fillPrices(l.rep(), kRepeatSymbols, rep);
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

// --- match finder ----------------------------------------------------------

struct Candidate {
    uint32_t len;
    uint32_t dist;
};

// Binary-tree match finder: one tree per three-byte hash, ordered by the
// strings that start at its positions, so that a search walks towards the
// longest matches instead of through every occurrence of a common prefix.
class MatchFinder {
public:
    MatchFinder(int depth, uint32_t nice) : depth_(depth), nice_(nice), head3_(1 << kHashBits, -1), head2_(65536, -1) {}

    // Adds positions up to `end` (exclusive) without searching.
    void insertUpTo(const std::vector<uint8_t>& buf, uint32_t end)
    {
        grow(buf);
        while (next_ < end) {
            walk(buf, next_, nullptr, 0);
            ++next_;
        }
    }

    // Matches at `pos` (which must be the next position to insert), each
    // longer than the one before and none longer than maxLen; `shortDist` is
    // the nearest distance (up to 256) of a two-byte match, or 0.
    void find(const std::vector<uint8_t>& buf, uint32_t pos, uint32_t maxLen, std::vector<Candidate>& out,
              uint32_t& shortDist)
    {
        grow(buf);
        assert(pos == next_);
        shortDist = 0;
        if (maxLen >= 2 && pos + 1 < buf.size()) {
            const int32_t q = head2_[pair(buf.data() + pos)];
            if (q >= 0 && pos - uint32_t(q) <= 256)
                shortDist = pos - uint32_t(q);
        }
        walk(buf, pos, &out, maxLen);
        ++next_;
    }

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
    void walk(const std::vector<uint8_t>& buf, uint32_t pos, std::vector<Candidate>* out, uint32_t maxLen)
    {
        const uint8_t* data = buf.data();
        if (pos + 1 < buf.size())
            head2_[pair(data + pos)] = int32_t(pos);
        if (pos + 2 >= buf.size())
            return;
        const uint32_t limit = uint32_t(std::min<size_t>(kMaxMatch, buf.size() - pos));
        const uint32_t h = hash3(data + pos);
        int32_t cur = head3_[h];
        head3_[h] = int32_t(pos);
        int32_t* left = &son_[slot(pos)];       // gets the next smaller string
        int32_t* right = &son_[slot(pos) + 1];  // gets the next larger string
        uint32_t lenLeft = 0, lenRight = 0, best = 2;
        const uint8_t* p = data + pos;
        for (int depth = depth_;; --depth) {
            if (cur < 0 || pos - uint32_t(cur) > kMaxDistance || depth == 0) {
                *left = *right = -1;
                return;
            }
            const uint8_t* q = data + cur;
            const uint32_t len = commonLength(p, q, std::min(lenLeft, lenRight), limit);
            if (out && len > best && best < maxLen) {
                best = len;
                out->push_back({std::min(len, maxLen), pos - uint32_t(cur)});
                if (len >= nice_)
                    out = nullptr;  // enough: just finish the insertion
            }
            int32_t* node = &son_[slot(uint32_t(cur))];
            if (len == limit) {
                // Same string as far as we look: `pos` takes the node's place.
                *left = node[0];
                *right = node[1];
                return;
            }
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

    int depth_;
    uint32_t nice_;
    std::vector<int32_t> head3_, head2_, son_;
    uint32_t next_ = 0;
};

// Matches of a stretch of input, found once and reused by every parse pass.
struct MatchList {
    uint32_t begin = 0;
    std::vector<uint32_t> first;  // per position, index into cands (size n + 1)
    std::vector<Candidate> cands;
    std::vector<uint16_t> shortDist;
    std::vector<uint32_t> jump;  // length of a long enough match to take at once, or 0
};

// --- multimedia predictor ---------------------------------------------------

struct AudioChannel {
    int32_t w[5] = {};
    int32_t h[4] = {};
    int32_t prevDelta = 0;
    uint32_t err[11] = {};
    uint32_t counter = 0;
    int32_t prevValue = 0;
};

struct AudioState {
    AudioChannel ch[4];
    int32_t crossDelta = 0;
    int channel = 0;

    // Runs the decoder's predictor for the next byte of channel `c` and
    // returns the symbol that makes it produce `x`.
    uint8_t code(int c, uint8_t x)
    {
        AudioChannel& v = ch[c];
        v.counter++;
        v.h[3] = v.h[2];
        v.h[2] = v.h[1];
        v.h[1] = v.prevDelta - v.h[0];
        v.h[0] = v.prevDelta;
        int32_t p = 8 * v.prevValue + v.w[0] * v.h[0] + v.w[1] * v.h[1] + v.w[2] * v.h[2] + v.w[3] * v.h[3] +
                    v.w[4] * crossDelta;
        p = (p >> 3) & 0xFF;
        const uint8_t delta = uint8_t(p - x);
        const int32_t c32 = p - int32_t(delta);
        const int32_t e = int32_t(int8_t(delta)) * 8;
        v.err[0] += uint32_t(std::abs(e));
        v.err[1] += uint32_t(std::abs(e - v.h[0]));
        v.err[2] += uint32_t(std::abs(e + v.h[0]));
        v.err[3] += uint32_t(std::abs(e - v.h[1]));
        v.err[4] += uint32_t(std::abs(e + v.h[1]));
        v.err[5] += uint32_t(std::abs(e - v.h[2]));
        v.err[6] += uint32_t(std::abs(e + v.h[2]));
        v.err[7] += uint32_t(std::abs(e - v.h[3]));
        v.err[8] += uint32_t(std::abs(e + v.h[3]));
        v.err[9] += uint32_t(std::abs(e - crossDelta));
        v.err[10] += uint32_t(std::abs(e + crossDelta));
        v.prevDelta = crossDelta = int32_t(int8_t(uint8_t(c32 - v.prevValue)));
        v.prevValue = c32;
        if ((v.counter & 31) == 0) {
            int best = 0;
            for (int i = 1; i < 11; ++i)
                if (v.err[i] < v.err[best])
                    best = i;
            std::memset(v.err, 0, sizeof v.err);
            if (best > 0) {
                int32_t& w = v.w[(best - 1) / 2];
                if (best & 1) {
                    if (w >= -16)
                        --w;
                } else {
                    if (w < 16)
                        ++w;
                }
            }
        }
        return delta;
    }
};

// --- table sets ---------------------------------------------------------------

struct LengthSymbol {
    uint8_t sym;
    uint8_t extra;
};

void lengthSymbols(const uint8_t* len, int size, const uint8_t* base, std::vector<LengthSymbol>& out)
{
    out.clear();
    int i = 0;
    while (i < size) {
        if (len[i] == 0) {
            int run = 1;
            while (i + run < size && len[i + run] == 0 && run < 138)
                ++run;
            if (run >= 11) {
                out.push_back({18, uint8_t(run - 11)});
                i += run;
                continue;
            }
            if (run >= 3) {
                out.push_back({17, uint8_t(run - 3)});
                i += run;
                continue;
            }
        } else if (i > 0 && len[i] == len[i - 1]) {
            int run = 0;
            while (i + run < size && len[i + run] == len[i - 1] && run < 6)
                ++run;
            // A run of unchanged lengths costs little as delta symbols; the
            // repeat code pays off when the lengths differ from the base.
            if (run >= 3) {
                bool unchanged = true;
                for (int k = 0; k < run; ++k)
                    unchanged = unchanged && len[i + k] == base[i + k];
                if (!unchanged || run >= 4) {
                    out.push_back({16, uint8_t(run - 3)});
                    i += run;
                    continue;
                }
            }
        }
        out.push_back({uint8_t((len[i] - base[i]) & 15), 0});
        ++i;
    }
}

int extraBitsOf(int sym) { return sym == 16 ? 2 : sym == 17 ? 3 : sym == 18 ? 7 : 0; }

struct TableChoice {
    bool keep = false;
    std::vector<LengthSymbol> symbols;
    uint8_t bcLen[19] = {};
    uint64_t bits = 0;
};

class TableCoder {
public:
    TableCoder() { std::memset(prev_, 0, sizeof prev_); }

    // Cheaper of the two ways (delta to the previous set or from zeros).
    TableChoice choose(const uint8_t* len, int size, bool audio) const
    {
        static const uint8_t zeros[1028] = {};
        TableChoice best;
        for (int keep = 0; keep < 2; ++keep) {
            if (keep && size > prevValid_)
                continue;
            TableChoice c;
            c.keep = keep;
            lengthSymbols(len, size, keep ? prev_ : zeros, c.symbols);
            uint32_t freq[19] = {};
            for (const auto& s : c.symbols)
                freq[s.sym]++;
            buildCodeLengths(freq, 19, kMaxCodeLength, c.bcLen);
            c.bits = 2 + (audio ? 2 : 0) + 19 * 4 + codedBits(freq, c.bcLen, 19);
            for (const auto& s : c.symbols)
                c.bits += uint64_t(extraBitsOf(s.sym));
            if (keep == 0 || c.bits < best.bits)
                best = std::move(c);
        }
        return best;
    }

    uint64_t cost(const uint8_t* len, int size, bool audio) const { return choose(len, size, audio).bits; }

    void write(BitWriter& bw, const uint8_t* len, int size, bool audio, int channels)
    {
        const TableChoice c = choose(len, size, audio);
        bw.put(audio ? 1 : 0, 1);
        bw.put(c.keep ? 1 : 0, 1);
        if (audio)
            bw.put(uint32_t(channels - 1), 2);
        for (int i = 0; i < 19; ++i)
            bw.put(c.bcLen[i], 4);
        uint16_t codes[19];
        buildCodes(c.bcLen, 19, codes);
        for (const auto& s : c.symbols) {
            bw.put(codes[s.sym], c.bcLen[s.sym]);
            bw.put(s.extra, extraBitsOf(s.sym));
        }
        // The decoder keeps the whole length array; only the part just sent
        // is known, so only that part may serve as the next base.
        std::memcpy(prev_, len, size_t(size));
        prevValid_ = size;
    }

private:
    uint8_t prev_[1028];
    int prevValid_ = 1028;  // a fresh stream starts from zeros everywhere
};

struct LevelParams {
    int depth;
    uint32_t nice;
    int passes;       // optimal-parse passes over a unit
    int blockPasses;  // further passes per table block
};

LevelParams levelParams(int level)
{
    switch (level) {
    case 1: return {24, 32, 0, 0};
    case 2: return {24, 48, 1, 0};
    case 3: return {32, 96, 2, 0};
    case 4: return {64, 160, 2, 1};
    default: return {128, 258, 3, 2};
    }
}

constexpr uint32_t kUnitBytes = 1 << 18;
constexpr uint32_t kChunkBytes = 1 << 13;
constexpr uint32_t kModeSegment = 1 << 12;

}  // namespace

struct Rar20Encoder::State {
    EncoderParams params;
    LevelParams lp;
    std::vector<uint8_t> buf;  // the whole stream so far
    MatchFinder finder;
    MatchState match;
    AudioState audio;
    TableCoder tables;
    bool tablesSent = false;
    bool audioMode = false;
    int channelCount = 1;
    uint16_t litCodes[kLiteralSymbols] = {};
    uint8_t litLens[kLiteralSymbols] = {};
    uint16_t distCodes[kDistanceSymbols] = {};
    uint8_t distLens[kDistanceSymbols] = {};
    uint16_t repCodes[kRepeatSymbols] = {};
    uint8_t repLens[kRepeatSymbols] = {};
    uint16_t audioCodes[4][kAudioSymbols] = {};
    uint8_t audioLens[4][kAudioSymbols] = {};
    uint64_t audioBytes = 0;
    uint32_t tableSets = 0;
    BitWriter* bw = nullptr;

    explicit State(const EncoderParams& p)
        : params(clamped(p)), lp(levelParams(params.level)), finder(lp.depth, lp.nice)
    {}

    static EncoderParams clamped(EncoderParams p)
    {
        p.level = std::clamp(p.level, 1, 5);
        p.channels = std::clamp(p.channels, 1, 4);
        return p;
    }

    // ---- table switches ----
    void beginTable(const uint8_t* lens, int size, bool audioTable, int channels)
    {
        if (tablesSent) {
            const uint8_t len = audioMode ? audioLens[audio.channel][kAudioNewTable] : litLens[kNewTable];
            // Only an entry encoded with moreFollows leaves a way to change tables.
            if (len == 0)
                throw Error("solid stream continued after an entry encoded as its last");
            if (audioMode)
                bw->put(audioCodes[audio.channel][kAudioNewTable], len);
            else
                bw->put(litCodes[kNewTable], len);
        }
        tables.write(*bw, lens, size, audioTable, channels);
        tablesSent = true;
        ++tableSets;
        audioMode = audioTable;
        if (audioTable) {
            channelCount = channels;
            if (audio.channel >= channels)
                audio.channel = 0;
            for (int c = 0; c < channels; ++c) {
                std::memcpy(audioLens[c], lens + c * kAudioSymbols, kAudioSymbols);
                buildCodes(audioLens[c], kAudioSymbols, audioCodes[c]);
            }
        } else {
            std::memcpy(litLens, lens, kLiteralSymbols);
            std::memcpy(distLens, lens + kLiteralSymbols, kDistanceSymbols);
            std::memcpy(repLens, lens + kLiteralSymbols + kDistanceSymbols, kRepeatSymbols);
            buildCodes(litLens, kLiteralSymbols, litCodes);
            buildCodes(distLens, kDistanceSymbols, distCodes);
            buildCodes(repLens, kRepeatSymbols, repCodes);
        }
    }

    // A symbol of the current table that is not a table switch: written
    // after the last symbol when filler follows, so that the decoder's
    // look at the end of the entry finds no switch in it.
    void writeHarmlessSymbol()
    {
        if (!tablesSent)
            return;
        if (audioMode) {
            const uint8_t* l = audioLens[audio.channel];
            for (int s = 0; s < kAudioNewTable; ++s)
                if (l[s]) {
                    bw->put(audioCodes[audio.channel][s], l[s]);
                    return;
                }
        } else {
            for (int s = 0; s < kLiteralSymbols; ++s)
                if (litLens[s] && s != kNewTable) {
                    bw->put(litCodes[s], litLens[s]);
                    return;
                }
        }
    }

    // ---- LZ ----
    void findMatches(uint32_t begin, uint32_t end, MatchList& m)
    {
        finder.insertUpTo(buf, begin);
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
            finder.find(buf, pos, std::min(kMaxMatch, end - pos), tmp, sd);
            m.shortDist[i] = uint16_t(sd);
            m.cands.insert(m.cands.end(), tmp.begin(), tmp.end());
            ++pos;
            if (!tmp.empty() && tmp.back().len >= lp.nice) {
                const uint32_t len = std::min(tmp.back().len, 258 + longAdjust(tmp.back().dist));
                m.jump[i] = len;
                const uint32_t stop = pos - 1 + len;
                while (pos < stop) {
                    m.first[pos - begin] = uint32_t(m.cands.size());
                    finder.insertUpTo(buf, pos + 1);
                    ++pos;
                }
            }
        }
        m.first[n] = uint32_t(m.cands.size());
    }

    uint32_t matchLength(uint32_t pos, uint32_t dist, uint32_t maxLen) const
    {
        if (dist == 0 || dist > pos || dist > kMaxDistance)
            return 0;
        const uint8_t* p = buf.data() + pos;
        return commonLength(p, p - dist, 0, maxLen);
    }

    static Token longToken(uint32_t len, uint32_t dist) { return {len, dist, kLong, 0}; }

    // Quick parse used only to get first statistics.
    void greedyParse(uint32_t begin, uint32_t end, const MatchList& m, MatchState st, std::vector<Token>& out)
    {
        out.clear();
        uint32_t pos = begin;
        uint32_t nextJump = begin;  // next position with a long match taken at once
        while (pos < end) {
            const uint32_t i = pos - m.begin;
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
                const uint32_t len = std::min({c.len, maxLen, 258 + longAdjust(c.dist)});
                if (len >= 3 + longAdjust(c.dist) && len > bestLen) {
                    best = longToken(len, c.dist);
                    bestLen = len;
                }
            }
            for (int r = 0; r < 4; ++r) {
                const uint32_t d = st.dist[r];
                uint32_t len = std::min(matchLength(pos, d, maxLen), 257 + recentAdjust(d));
                if (len >= 2 + recentAdjust(d) && len + 1 > bestLen && len >= 2) {
                    best = {len, d, kRecent, uint8_t(r + 1)};
                    bestLen = len + 1;
                }
            }
            if (bestLen == 1 && m.shortDist[i] && maxLen >= 2)
                best = {2, m.shortDist[i], kShort, 0};
            if (best.kind != kLiteral)
                st.push(best.dist, best.len);
            out.push_back(best);
            pos += best.len;
        }
    }

    struct Node {
        uint32_t cost;
        uint32_t from;
        Token tok;
        MatchState st;
    };

    // Cheapest token sequence for [begin, end) under the prices, from `st`.
    void optimalParse(uint32_t begin, uint32_t end, const MatchList& m, const LzPrices& pr, MatchState st,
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
                for (const uint32_t reach = std::min(n, i + kMaxMatch); ready <= reach; ++ready)
                    node[ready].cost = UINT32_MAX;
                const uint32_t pos = begin + i;
                const uint32_t mi = pos - m.begin;
                const uint32_t maxLen = std::min(kMaxMatch, n - i);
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
                relax(1, base + pr.lit[buf[pos]], {1, buf[pos], kLiteral, 0});
                uint32_t recentLen0 = 0;
                for (int r = 0; r < 4; ++r) {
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
                    for (uint32_t l = std::max(covered + 1, 3 + adj); l <= top; ++l)
                        relax(l, c0 + pr.longLen[l - adj], longToken(l, c.dist));
                    covered = std::max(covered, top);
                }
            }
            // Walk back from the segment end.
            seg.clear();
            for (uint32_t j = i; j > s; j = node[j].from)
                seg.push_back(node[j].tok);
            out.insert(out.end(), seg.rbegin(), seg.rend());
            st = node[i].st;
            s = i;
            if (forced) {
                const uint32_t mi = begin + i - m.begin;
                const uint32_t d = m.cands[m.first[mi + 1] - 1].dist;
                Token t = longToken(forced, d);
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
                s = i + forced;
            }
        }
    }

    static LzStats statsOf(const std::vector<Token>& toks, size_t from = 0, size_t to = SIZE_MAX)
    {
        LzStats s;
        to = std::min(to, toks.size());
        for (size_t i = from; i < to; ++i)
            s.add(toks[i]);
        return s;
    }

    void emitToken(const Token& t)
    {
        switch (t.kind) {
        case kLiteral: bw->put(litCodes[t.dist], litLens[t.dist]); break;
        case kRepeat:
            assert(t.dist == match.dist[0] && t.len == match.prevLen);
            bw->put(litCodes[kRepeatLast], litLens[kRepeatLast]);
            break;
        case kRecent: {
            assert(match.dist[t.recent - 1] == t.dist);
            bw->put(litCodes[kFirstRecent + t.recent - 1], litLens[kFirstRecent + t.recent - 1]);
            const uint32_t v = t.len - recentAdjust(t.dist) - 2;
            const int s = kSlots.length[v];
            bw->put(repCodes[s], repLens[s]);
            bw->put(v - kLengthBase[s], kLengthBits[s]);
            break;
        }
        case kShort: {
            const uint32_t v = t.dist - 1;
            const int s = kSlots.shortDistance[v];
            bw->put(litCodes[kFirstShort + s], litLens[kFirstShort + s]);
            bw->put(v - kShortBase[s], kShortBits[s]);
            break;
        }
        case kLong: {
            const uint32_t v = t.len - longAdjust(t.dist) - 3;
            const int s = kSlots.length[v];
            bw->put(litCodes[kFirstLong + s], litLens[kFirstLong + s]);
            bw->put(v - kLengthBase[s], kLengthBits[s]);
            const uint32_t dv = t.dist - 1;
            const int ds = distanceSlot(dv);
            bw->put(distCodes[ds], distLens[ds]);
            bw->put(dv - kDistanceBase[ds], kDistanceBits[ds]);
            break;
        }
        }
        if (t.kind != kLiteral)
            match.push(t.dist, t.len);
    }

    uint64_t lzBlockCost(const LzStats& s) const
    {
        LzStats withSwitch = s;
        withSwitch.lit[kNewTable]++;
        const LzLengths l = lengthsFor(withSwitch);
        return payloadBits(withSwitch, l) + tables.cost(l.all, kLzTableSize, false);
    }

    // Splits tokens (with their start positions) into table blocks; returns
    // the start positions of the blocks after the first.
    std::vector<uint32_t> splitLz(const std::vector<Token>& toks, uint32_t begin)
    {
        std::vector<uint32_t> cuts;  // token indices where a chunk starts
        std::vector<uint32_t> cutPos;
        const uint32_t chunk = params.blockBytes ? params.blockBytes : kChunkBytes;
        uint32_t pos = begin, nextCut = begin + chunk;
        for (size_t k = 0; k < toks.size(); ++k) {
            if (pos >= nextCut) {
                cuts.push_back(uint32_t(k));
                cutPos.push_back(pos);
                while (nextCut <= pos)
                    nextCut += chunk;
            }
            pos += toks[k].len;
        }
        if (params.blockBytes)
            return cutPos;
        std::vector<uint32_t> keep;
        LzStats cur = statsOf(toks, 0, cuts.empty() ? toks.size() : cuts[0]);
        for (size_t c = 0; c < cuts.size(); ++c) {
            const size_t end = c + 1 < cuts.size() ? cuts[c + 1] : toks.size();
            const LzStats next = statsOf(toks, cuts[c], end);
            LzStats merged = cur;
            merged.merge(next);
            if (lzBlockCost(merged) <= lzBlockCost(cur) + lzBlockCost(next)) {
                cur = merged;
            } else {
                keep.push_back(cutPos[c]);
                cur = next;
            }
        }
        return keep;
    }

    void encodeLzRun(uint32_t begin, uint32_t end, bool switchAfter)
    {
        for (uint32_t u0 = begin; u0 < end; u0 += kUnitBytes) {
            const uint32_t u1 = std::min(end, u0 + kUnitBytes);
            const bool lastUnit = u1 == end;
            MatchList m;
            findMatches(u0, u1, m);
            std::vector<Token> toks;
            greedyParse(u0, u1, m, match, toks);
            for (int pass = 0; pass < lp.passes; ++pass) {
                const LzPrices pr = pricesFor(statsOf(toks));
                optimalParse(u0, u1, m, pr, match, toks);
            }
            const std::vector<uint32_t> cuts = splitLz(toks, u0);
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
                while (tk < toks.size() && pos < p1) {
                    blockToks.push_back(toks[tk]);
                    pos += toks[tk].len;
                    ++tk;
                }
                for (int pass = 0; pass < lp.blockPasses; ++pass) {
                    const LzPrices pr = pricesFor(statsOf(blockToks));
                    optimalParse(p0, p1, m, pr, match, blockToks);
                }
                LzStats st = statsOf(blockToks);
                const bool last = lastUnit && b + 2 == bounds.size();
                if (!last || switchAfter)
                    st.lit[kNewTable]++;
                const LzLengths l = lengthsFor(st);
                beginTable(l.all, kLzTableSize, false, 0);
                for (const Token& t : blockToks)
                    emitToken(t);
            }
        }
    }

    // ---- multimedia ----
    uint64_t audioBlockCost(const std::vector<std::array<uint32_t, kAudioSymbols>>& h, int channels) const
    {
        std::vector<uint8_t> lens(size_t(channels) * kAudioSymbols);
        uint64_t bits = 0;
        for (int c = 0; c < channels; ++c) {
            std::array<uint32_t, kAudioSymbols> f = h[size_t(c)];
            f[kAudioNewTable]++;
            buildCodeLengths(f.data(), kAudioSymbols, kMaxCodeLength, lens.data() + c * kAudioSymbols);
            bits += codedBits(f.data(), lens.data() + c * kAudioSymbols, kAudioSymbols);
        }
        return bits + tables.cost(lens.data(), channels * kAudioSymbols, true);
    }

    void encodeAudioRun(uint32_t begin, uint32_t end, int channels, bool switchAfter)
    {
        // Channel after the table set is read, then the symbols of the run.
        int channel = audio.channel >= channels ? 0 : audio.channel;
        const uint32_t n = end - begin;
        std::vector<uint8_t> sym(n), chan(n);
        for (uint32_t i = 0; i < n; ++i) {
            chan[i] = uint8_t(channel);
            sym[i] = audio.code(channel, buf[begin + i]);
            channel = (channel + 1) % channels;
        }
        using Hist = std::vector<std::array<uint32_t, kAudioSymbols>>;
        auto histOf = [&](uint32_t a, uint32_t b) {
            Hist h(size_t(channels), std::array<uint32_t, kAudioSymbols>{});
            for (uint32_t i = a; i < b; ++i)
                h[chan[i]][sym[i]]++;
            return h;
        };
        std::vector<uint32_t> bounds{0};
        const uint32_t chunk = params.blockBytes ? params.blockBytes : kChunkBytes;
        if (params.blockBytes) {
            for (uint32_t p = chunk; p < n; p += chunk)
                bounds.push_back(p);
        } else {
            Hist cur = histOf(0, std::min(n, chunk));
            for (uint32_t p = chunk; p < n; p += chunk) {
                Hist next = histOf(p, std::min(n, p + chunk));
                Hist merged = cur;
                for (int c = 0; c < channels; ++c)
                    for (int s = 0; s < kAudioSymbols; ++s)
                        merged[size_t(c)][size_t(s)] += next[size_t(c)][size_t(s)];
                if (audioBlockCost(merged, channels) <=
                    audioBlockCost(cur, channels) + audioBlockCost(next, channels)) {
                    cur = std::move(merged);
                } else {
                    bounds.push_back(p);
                    cur = std::move(next);
                }
            }
        }
        bounds.push_back(n);
        for (size_t b = 0; b + 1 < bounds.size(); ++b) {
            const uint32_t a = bounds[b], e = bounds[b + 1];
            Hist h = histOf(a, e);
            const bool last = b + 2 == bounds.size();
            if (!last || switchAfter) {
                const int endChannel = e < n ? chan[e] : channel;
                h[size_t(endChannel)][kAudioNewTable]++;
            }
            std::vector<uint8_t> lens(size_t(channels) * kAudioSymbols);
            for (int c = 0; c < channels; ++c)
                buildCodeLengths(h[size_t(c)].data(), kAudioSymbols, kMaxCodeLength, lens.data() + c * kAudioSymbols);
            if (b > 0)
                audio.channel = chan[a];
            beginTable(lens.data(), channels * kAudioSymbols, true, channels);
            for (uint32_t i = a; i < e; ++i)
                bw->put(audioCodes[chan[i]][sym[i]], audioLens[chan[i]][sym[i]]);
        }
        audio.channel = channel;
        audioBytes += n;
    }

    // ---- choosing between LZ and multimedia ----
    struct Run {
        uint32_t begin, end;
        int channels;  // 0: LZ
    };

    // Bits per segment of a quick LZ pass (one candidate per position).
    std::vector<uint64_t> lzEstimate(uint32_t begin, uint32_t end)
    {
        const uint32_t n = end - begin;
        const size_t segs = (n + kModeSegment - 1) / kModeSegment;
        std::vector<int32_t> head(1 << 16, -1);
        std::vector<Token> toks;
        std::vector<uint32_t> at;
        MatchState st;
        uint32_t pos = begin;
        const uint8_t* d = buf.data();
        while (pos < end) {
            Token t{1, d[pos], kLiteral, 0};
            if (pos + 4 <= end) {
                const uint32_t h = ((uint32_t(d[pos]) | uint32_t(d[pos + 1]) << 8 | uint32_t(d[pos + 2]) << 16 |
                                     uint32_t(d[pos + 3]) << 24) *
                                    2654435761u) >>
                                   16;
                const int32_t q = head[h];
                head[h] = int32_t(pos);
                const uint32_t maxLen = std::min(kMaxMatch - 2, end - pos);
                const uint32_t r = std::min(matchLength(pos, st.dist[0], maxLen), 257u);
                if (r >= 3 + recentAdjust(st.dist[0]))
                    t = {r, st.dist[0], kRecent, 1};
                if (q >= 0 && int32_t(begin) <= q) {
                    const uint32_t len = matchLength(pos, pos - uint32_t(q), maxLen);
                    if (len >= 4 + longAdjust(pos - uint32_t(q)) && len > t.len + 1)
                        t = longToken(len, pos - uint32_t(q));
                }
            }
            if (t.kind != kLiteral)
                st.push(t.dist, t.len);
            toks.push_back(t);
            at.push_back(pos);
            pos += t.len;
        }
        const LzStats s = statsOf(toks);
        const LzPrices pr = pricesFor(s);
        std::vector<uint64_t> cost(segs, 0);
        for (size_t k = 0; k < toks.size(); ++k) {
            const Token& t = toks[k];
            uint64_t c = 0;
            if (t.kind == kLiteral)
                c = pr.lit[t.dist];
            else if (t.kind == kRecent)
                c = pr.lit[kFirstRecent] + pr.recentLen[t.len - recentAdjust(t.dist)];
            else
                c = pr.longLen[t.len - longAdjust(t.dist)] + pr.distance(t.dist);
            cost[(at[k] - begin) / kModeSegment] += c;
        }
        // The real parse does better than this quick one.
        for (auto& c : cost)
            c = c * 7 / 8;
        return cost;
    }

    std::vector<Run> chooseRuns(uint32_t begin, uint32_t end)
    {
        const uint32_t n = end - begin;
        if (params.audio == AudioMode::Force)
            return {{begin, end, std::clamp(params.channels, 1, 4)}};
        if (params.audio == AudioMode::Off || n < 2 * kModeSegment)
            return {{begin, end, 0}};
        const size_t segs = (n + kModeSegment - 1) / kModeSegment;
        std::vector<std::array<uint64_t, 5>> cost(segs);
        std::array<uint64_t, 5> penalty{};
        const std::vector<uint64_t> lz = lzEstimate(begin, end);
        for (size_t s = 0; s < segs; ++s)
            cost[s][0] = lz[s];
        penalty[0] = 600;
        for (int ch = 1; ch <= 4; ++ch) {
            AudioState a = audio;
            std::vector<uint8_t> sym(n);
            std::vector<std::array<uint32_t, kAudioSymbols>> h(size_t(ch), std::array<uint32_t, kAudioSymbols>{});
            for (uint32_t i = 0; i < n; ++i) {
                const int c = int(i % uint32_t(ch));
                sym[i] = a.code(c, buf[begin + i]);
                h[size_t(c)][sym[i]]++;
            }
            std::vector<uint8_t> lens(size_t(ch) * kAudioSymbols);
            for (int c = 0; c < ch; ++c)
                buildCodeLengths(h[size_t(c)].data(), kAudioSymbols, kMaxCodeLength, lens.data() + c * kAudioSymbols);
            for (uint32_t i = 0; i < n; ++i) {
                const int c = int(i % uint32_t(ch));
                const uint8_t l = lens[size_t(c) * kAudioSymbols + sym[i]];
                cost[i / kModeSegment][size_t(ch)] += l ? l : kMaxCodeLength;
            }
            penalty[size_t(ch)] = tables.cost(lens.data(), ch * kAudioSymbols, true);
        }
        // Cheapest sequence of modes over the segments, paying a table set
        // at every change.
        std::vector<std::array<uint64_t, 5>> total(segs);
        std::vector<std::array<uint8_t, 5>> from(segs);
        for (int m = 0; m < 5; ++m)
            total[0][size_t(m)] = cost[0][size_t(m)] + penalty[size_t(m)];
        for (size_t s = 1; s < segs; ++s)
            for (int m = 0; m < 5; ++m) {
                uint64_t best = UINT64_MAX;
                for (int q = 0; q < 5; ++q) {
                    const uint64_t c = total[s - 1][size_t(q)] + (q == m ? 0 : penalty[size_t(m)]);
                    if (c < best) {
                        best = c;
                        from[s][size_t(m)] = uint8_t(q);
                    }
                }
                total[s][size_t(m)] = best + cost[s][size_t(m)];
            }
        int m = 0;
        for (int q = 1; q < 5; ++q)
            if (total[segs - 1][size_t(q)] < total[segs - 1][size_t(m)])
                m = q;
        std::vector<int> mode(segs);
        for (size_t s = segs; s-- > 0;) {
            mode[s] = m;
            if (s > 0)
                m = from[s][size_t(m)];
        }
        std::vector<Run> runs;
        for (size_t s = 0; s < segs; ++s) {
            const uint32_t a = begin + uint32_t(s) * kModeSegment, b = std::min(end, a + kModeSegment);
            if (!runs.empty() && runs.back().channels == mode[s])
                runs.back().end = b;
            else
                runs.push_back({a, b, mode[s]});
        }
        // Entering a multimedia run from LZ, move the boundary so that the
        // decoder's running channel lines up with the byte's place in the file.
        int channel = audio.channel;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (runs[r].channels == 0)
                continue;
            const int ch = runs[r].channels;
            if (channel >= ch)
                channel = 0;
            if (r > 0 && runs[r - 1].channels == 0) {
                const uint32_t want = uint32_t(channel);
                uint32_t shift = 0;
                while ((runs[r].begin + shift - begin) % uint32_t(ch) != want)
                    ++shift;
                if (runs[r].begin + shift < runs[r].end) {
                    runs[r].begin += shift;
                    runs[r - 1].end += shift;
                }
            }
            channel = int((uint32_t(channel) + runs[r].end - runs[r].begin) % uint32_t(ch));
        }
        return runs;
    }
};

Rar20Encoder::Rar20Encoder(const EncoderParams& params) : state_(new State(params)) {}

Rar20Encoder::~Rar20Encoder() { delete state_; }

uint64_t Rar20Encoder::audioBytes() const { return state_->audioBytes; }
uint32_t Rar20Encoder::tableSets() const { return state_->tableSets; }

std::vector<uint8_t> Rar20Encoder::encode(const uint8_t* data, size_t size, bool moreFollows, bool padTo16)
{
    State& s = *state_;
    if (s.buf.size() + size > 0xFFFFFFF0u)
        throw Error("stream too large for the RAR 2.0 writer (4 GiB)");
    BitWriter bw;
    s.bw = &bw;
    const uint32_t begin = uint32_t(s.buf.size());
    s.buf.insert(s.buf.end(), data, data + size);
    const uint32_t end = uint32_t(s.buf.size());
    if (size == 0) {
        if (!s.tablesSent) {
            // The decoder reads a table set at the start of a fresh stream.
            uint8_t lens[kLzTableSize] = {};
            lens[kNewTable] = 1;
            s.beginTable(lens, kLzTableSize, false, 0);
        }
    } else {
        std::vector<State::Run> runs = s.chooseRuns(begin, end);
        for (size_t r = 0; r < runs.size(); ++r) {
            const bool switchAfter = r + 1 < runs.size() || moreFollows;
            if (runs[r].channels == 0)
                s.encodeLzRun(runs[r].begin, runs[r].end, switchAfter);
            else
                s.encodeAudioRun(runs[r].begin, runs[r].end, runs[r].channels, switchAfter);
        }
    }
    if (padTo16)
        s.writeHarmlessSymbol();
    s.bw = nullptr;
    return bw.finish();
}

}  // namespace rarpack
