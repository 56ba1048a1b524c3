/*
 * Codes a run of bytes in RAR 2.0 multimedia mode. Each byte is first turned into the symbol the
 * shared predictor in `audio` needs, with channels taken in turn, so the predictor advances
 * exactly once per byte and in order. The run is then cut into table blocks, either every
 * blockBytes bytes or where merging chunk histograms would cost more than keeping them apart. Each
 * block writes its table set through TableCoder before its codes, and audio.channel carries the
 * running channel from one run to the next.
 */
#include "audio_coder.h"

#include <algorithm>
#include <utility>

namespace rarpack {

// Each channel's histogram gets one extra kAudioNewTable count, so the cost includes room for a
// later switch. The total adds the cost of sending all channels' lengths as one table set.
uint64_t AudioCoder::blockCost(const std::vector<std::array<uint32_t, kAudioSymbols>>& h, int channels,
                               const TableCoder& tables) const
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

void AudioCoder::encodeRun(const std::vector<uint8_t>& buf, uint32_t begin, uint32_t end, int channels,
                           bool switchAfter, uint32_t blockBytes, TableCoder& tables, BitWriter& bw)
{
    // Channel after the table set is read, then the symbols of the run.
    int channel = audio.channel >= channels ? 0 : audio.channel;
    // The saved channel is reset to 0 when it is not below channels, e.g. channel 3 after a
    // 4-channel run when this run has 2.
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
    const uint32_t chunk = blockBytes ? blockBytes : kChunkBytes;
    if (blockBytes) {
        for (uint32_t p = chunk; p < n; p += chunk)
            bounds.push_back(p);
    } else {
        Hist cur = histOf(0, std::min(n, chunk));
        // Greedy merging: each chunk joins the current block while one table set for both costs no
        // more than two; otherwise it starts a new block at p. With chunks A, B, C, if A+B pays,
        // A+B is then tested against C.
        for (uint32_t p = chunk; p < n; p += chunk) {
            Hist next = histOf(p, std::min(n, p + chunk));
            Hist merged = cur;
            for (int c = 0; c < channels; ++c)
                for (int s = 0; s < kAudioSymbols; ++s)
                    merged[size_t(c)][size_t(s)] += next[size_t(c)][size_t(s)];
            if (blockCost(merged, channels, tables) <=
                blockCost(cur, channels, tables) + blockCost(next, channels, tables)) {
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
            // The switch symbol is counted in the channel the decoder will be on when it reads it.
            // That is the next block's first channel, or the channel after the run.
            const int endChannel = e < n ? chan[e] : channel;
            h[size_t(endChannel)][kAudioNewTable]++;
        }
        std::vector<uint8_t> lens(size_t(channels) * kAudioSymbols);
        for (int c = 0; c < channels; ++c)
            buildCodeLengths(h[size_t(c)].data(), kAudioSymbols, kMaxCodeLength, lens.data() + c * kAudioSymbols);
        // Later blocks record their first byte's channel, so the table switch carries it.
        if (b > 0)
            audio.channel = chan[a];
        tables.beginTable(bw, lens.data(), channels * kAudioSymbols, true, channels, audio.channel);
        for (uint32_t i = a; i < e; ++i)
            bw.put(tables.current().audioCodes[chan[i]][sym[i]], tables.current().audioLens[chan[i]][sym[i]]);
    }
    // Leaves the channel that follows the last byte for the next run.
    audio.channel = channel;
    audioBytes += n;
}

}  // namespace rarpack
