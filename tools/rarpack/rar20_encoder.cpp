// The RAR 2.0 compressor. It produces exactly what the decoder reads: table
// sets (bit-length code, delta and run-length coded lengths), LZ symbols with
// repeat codes, short distances and the decoder's length adjustments, and
// multimedia blocks whose symbols come from the decoder's own predictor.
//
// The work is shared among the LZ coder (lz_coder.h, with the match finder
// in match_finder.h and the parser in lz_parser.h), the audio coder
// (audio_coder.h) and the table coder (table_coder.h); this file decides
// where multimedia mode pays, run by run.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <vector>

#include "audio_coder.h"
#include "huffman.h"
#include "lz_coder.h"
#include "lz_tokens.h"
#include "match_finder.h"
#include "rar20_format.h"
#include "rarpack.h"
#include "table_coder.h"

namespace rarpack {
namespace {

// LZ versus multimedia is decided per 4096-byte segment.
constexpr uint32_t kModeSegment = 1 << 12;

}  // namespace

// Holds everything that persists between encode calls: the stream so far, both coders, and the
// table state.
struct Rar20Encoder::State {
    EncoderParams params;
    std::vector<uint8_t> buf;  // the whole stream so far
    LzCoder lzCoder;
    AudioCoder audioCoder;
    TableCoder tables;

    // Members are initialized in declaration order, so params is clamped and buf exists before
    // lzCoder reads the level and takes a reference to buf.
    explicit State(const EncoderParams& p)
        : params(clamped(p)), lzCoder(buf, levelParams(params.level), params.blockBytes)
    {}

    static EncoderParams clamped(EncoderParams p)
    {
        // Keeps the level within 1..5 and the channel count within 1..4.
        p.level = std::clamp(p.level, 1, 5);
        p.channels = std::clamp(p.channels, 1, 4);
        return p;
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
        // This is a separate one-candidate hash over four bytes, with 65536 heads, so the estimate
        // never touches the real match finder's state.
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
                // Tries the last distance first, as a recent match capped at 257 bytes.
                const uint32_t r = std::min(rarpack::matchLength(buf, pos, st.dist[0], maxLen), 257u);
                if (r >= 3 + recentAdjust(st.dist[0]))
                    t = {r, st.dist[0], kRecent, 1};
                // Only earlier positions inside this range are used. A long match replaces the
                // recent one only if it is long enough after longAdjust and more than one byte
                // longer.
                if (q >= 0 && int32_t(begin) <= q) {
                    const uint32_t len = rarpack::matchLength(buf, pos, pos - uint32_t(q), maxLen);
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
        // Prices come from this pass's own statistics, so each segment's cost reflects codes
        // fitted to the whole range.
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
            // A token counts wholly toward the segment where it starts, even when its match runs
            // into the next segment.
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
        // Force makes the whole range one multimedia run. Off, or a range under two segments (8192
        // bytes), makes it all LZ.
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
        // A penalty is the price of entering a mode: a fixed 600 bits for LZ, and the measured
        // table-set cost for each channel count.
        penalty[0] = 600;
        for (int ch = 1; ch <= 4; ++ch) {
            // The predictor state is copied so the trial leaves the real coder untouched. Bytes go
            // to channels by i % ch starting at 0, whatever channel the decoder is on.
            AudioState a = audioCoder.audio;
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
                // A symbol without a code is counted at kMaxCodeLength bits.
                cost[i / kModeSegment][size_t(ch)] += l ? l : kMaxCodeLength;
            }
            penalty[size_t(ch)] = tables.cost(lens.data(), ch * kAudioSymbols, true);
        }
        // Cheapest sequence of modes over the segments, paying a table set
        // at every change.
        std::vector<std::array<uint64_t, 5>> total(segs);
        std::vector<std::array<uint8_t, 5>> from(segs);
        // Dynamic programme: total[s][m] is the cheapest cost of segments 0..s ending in mode m.
        // The first segment pays its mode's penalty, and every later change pays the penalty of
        // the mode entered.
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
        // The cheapest final mode is picked, then the choices are traced back through `from`.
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
        // Consecutive segments in the same mode merge into one run; the last segment may be
        // shorter than 4096 bytes.
        for (size_t s = 0; s < segs; ++s) {
            const uint32_t a = begin + uint32_t(s) * kModeSegment, b = std::min(end, a + kModeSegment);
            if (!runs.empty() && runs.back().channels == mode[s])
                runs.back().end = b;
            else
                runs.push_back({a, b, mode[s]});
        }
        // Entering a multimedia run from LZ, move the boundary so that the
        // decoder's running channel lines up with the byte's place in the file.
        int channel = audioCoder.audio.channel;
        // Example: the decoder is on channel 1 with 2 channels, and the run starts 4096 bytes
        // after begin. Since 4096 % 2 = 0, the shift is 1, so the LZ run takes one more byte. No
        // shift is made if it would empty the run.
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
            // Tracks the channel the decoder will be on after this run, for the next multimedia
            // run.
            channel = int((uint32_t(channel) + runs[r].end - runs[r].begin) % uint32_t(ch));
        }
        return runs;
    }
};

// The encoder owns State through new here and delete in the destructor.
Rar20Encoder::Rar20Encoder(const EncoderParams& params) : state_(new State(params)) {}

Rar20Encoder::~Rar20Encoder() { delete state_; }

uint64_t Rar20Encoder::audioBytes() const { return state_->audioCoder.audioBytes; }
uint32_t Rar20Encoder::tableSets() const { return state_->tables.tableSets(); }

std::vector<uint8_t> Rar20Encoder::encode(const uint8_t* data, size_t size, bool moreFollows, bool padTo16)
{
    State& s = *state_;
    // This limit keeps every stream position within uint32_t.
    if (s.buf.size() + size > 0xFFFFFFF0u)
        throw Error("stream too large for the RAR 2.0 writer (4 GiB)");
    BitWriter bw;
    const uint32_t begin = uint32_t(s.buf.size());
    s.buf.insert(s.buf.end(), data, data + size);
    const uint32_t end = uint32_t(s.buf.size());
    if (size == 0) {
        if (!s.tables.current().tablesSent) {
            // The decoder reads a table set at the start of a fresh stream.
            uint8_t lens[kLzTableSize] = {};
            // Lengths where only kNewTable has a code.
            lens[kNewTable] = 1;
            s.tables.beginTable(bw, lens, kLzTableSize, false, 0, s.audioCoder.audio.channel);
        }
    } else {
        std::vector<State::Run> runs = s.chooseRuns(begin, end);
        for (size_t r = 0; r < runs.size(); ++r) {
            // Every run but the last signals a switch, and so does the last one when more data is
            // to follow in a later call.
            const bool switchAfter = r + 1 < runs.size() || moreFollows;
            if (runs[r].channels == 0)
                s.lzCoder.encodeRun(runs[r].begin, runs[r].end, switchAfter, s.tables, s.audioCoder.audio.channel, bw);
            else
                s.audioCoder.encodeRun(s.buf, runs[r].begin, runs[r].end, runs[r].channels, switchAfter,
                                       s.params.blockBytes, s.tables, bw);
        }
    }
    // When padTo16 is set, writeHarmlessSymbol adds one more symbol before the bits are finished.
    if (padTo16)
        s.tables.writeHarmlessSymbol(bw, s.audioCoder.audio.channel);
    return bw.finish();
}

}  // namespace rarpack
