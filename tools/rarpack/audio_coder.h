// The audio coder: RAR 2.0 multimedia blocks. The decoder predicts each
// byte of up to four interleaved channels from the channel's last deltas and
// the other channels' last one; the coder runs the same predictor and sends
// the symbol that makes it produce the byte.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "huffman.h"
#include "rar20_format.h"
#include "table_coder.h"

namespace rarpack {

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

class AudioCoder {
public:
    AudioState audio;         // the decoder's predictor and running channel
    uint64_t audioBytes = 0;  // bytes coded in multimedia mode so far

    // Bits of a block with these symbol counts per channel, its table set
    // included.
    uint64_t blockCost(const std::vector<std::array<uint32_t, kAudioSymbols>>& h, int channels,
                       const TableCoder& tables) const;

    // Codes buf[begin, end) with `channels` channels, in table blocks where
    // the statistics make new tables pay (every blockBytes bytes when that
    // is not 0); with switchAfter the last block leaves room for a switch.
    void encodeRun(const std::vector<uint8_t>& buf, uint32_t begin, uint32_t end, int channels, bool switchAfter,
                   uint32_t blockBytes, TableCoder& tables, BitWriter& bw);
};

}  // namespace rarpack
