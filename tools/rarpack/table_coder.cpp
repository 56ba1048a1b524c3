/*
 * Turns an array of Huffman code lengths into the RAR 2.0 table-set encoding and tracks what the
 * decoder holds once it is sent. lengthSymbols maps the lengths to symbols 0..18 against a base
 * array. choose prices that against zeros and against the last set sent (prev_), and keeps the
 * cheaper. write emits the header bits, the 19 bit-length codes and the symbols, then makes the
 * sent lengths the next base. beginTable wraps write and rebuilds the codes in force (current_),
 * so calls must follow stream order.
 */
#include "table_coder.h"

#include <cstring>
#include <utility>

#include "rarpack.h"

namespace rarpack {
namespace {

// Symbols 0..15 carry (len - base) mod 16; 16 repeats the previous length 3..6 times (2 extra
// bits); 17 and 18 code zero runs of 3..10 and 11..138 (3 and 7 extra bits). Zeros never go
// through 16. Example with a zero base and lengths 5,5,5,5: a delta 5, then 16 with extra 0 for
// the last three.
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
                // A run of exactly three that matches the base falls through to three delta-0
                // symbols; four or more, or any change from the base, takes symbol 16.
                if (!unchanged || run >= 4) {
                    out.push_back({16, uint8_t(run - 3)});
                    i += run;
                    continue;
                }
            }
        }
        // Mod 16, so a length below its base still fits four bits: base 7 and length 5 give 14.
        out.push_back({uint8_t((len[i] - base[i]) & 15), 0});
        ++i;
    }
}

int extraBitsOf(int sym) { return sym == 16 ? 2 : sym == 17 ? 3 : sym == 18 ? 7 : 0; }

}  // namespace

TableChoice TableCoder::choose(const uint8_t* len, int size, bool audio) const
{
    // The all-zero base for sending from scratch; 1028 covers four multimedia tables of 257
    // lengths.
    static const uint8_t zeros[1028] = {};
    TableChoice best;
    for (int keep = 0; keep < 2; ++keep) {
        // The previous set can serve as base only where it covered every position sent now.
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
        // keep wins only when strictly cheaper, so on a tie (as on a fresh stream, whose prev_ is
        // all zeros) the set goes from zeros.
        if (keep == 0 || c.bits < best.bits)
            best = std::move(c);
    }
    return best;
}

void TableCoder::write(BitWriter& bw, const uint8_t* len, int size, bool audio, int channels)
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

void TableCoder::beginTable(BitWriter& bw, const uint8_t* lens, int size, bool audioTable, int channels,
                            int& audioChannel)
{
    // Only a stream's first set is sent bare; later ones are announced by the switch symbol under
    // the old codes, which is why it goes out before current_ is overwritten.
    if (current_.tablesSent) {
        const uint8_t len =
            current_.audioMode ? current_.audioLens[audioChannel][kAudioNewTable] : current_.litLens[kNewTable];
        // Only an entry encoded with moreFollows leaves a way to change tables.
        if (len == 0)
            throw Error("solid stream continued after an entry encoded as its last");
        if (current_.audioMode)
            bw.put(current_.audioCodes[audioChannel][kAudioNewTable], len);
        else
            bw.put(current_.litCodes[kNewTable], len);
    }
    write(bw, lens, size, audioTable, channels);
    current_.tablesSent = true;
    ++tableSets_;
    current_.audioMode = audioTable;
    if (audioTable) {
        current_.channelCount = channels;
        if (audioChannel >= channels)
            audioChannel = 0;
        for (int c = 0; c < channels; ++c) {
            // Multimedia lengths arrive channel after channel, 257 each; LZ lengths arrive as 298
            // literal, 48 distance and 28 repeat lengths.
            std::memcpy(current_.audioLens[c], lens + c * kAudioSymbols, kAudioSymbols);
            buildCodes(current_.audioLens[c], kAudioSymbols, current_.audioCodes[c]);
        }
    } else {
        std::memcpy(current_.litLens, lens, kLiteralSymbols);
        std::memcpy(current_.distLens, lens + kLiteralSymbols, kDistanceSymbols);
        std::memcpy(current_.repLens, lens + kLiteralSymbols + kDistanceSymbols, kRepeatSymbols);
        buildCodes(current_.litLens, kLiteralSymbols, current_.litCodes);
        buildCodes(current_.distLens, kDistanceSymbols, current_.distCodes);
        buildCodes(current_.repLens, kRepeatSymbols, current_.repCodes);
    }
}

void TableCoder::writeHarmlessSymbol(BitWriter& bw, int audioChannel) const
{
    if (!current_.tablesSent)
        return;
    if (current_.audioMode) {
        const uint8_t* l = current_.audioLens[audioChannel];
        // The search stops below 256, so the switch symbol is never picked; the lowest symbol that
        // has a code is written, and nothing if none has one.
        for (int s = 0; s < kAudioNewTable; ++s)
            if (l[s]) {
                bw.put(current_.audioCodes[audioChannel][s], l[s]);
                return;
            }
    } else {
        for (int s = 0; s < kLiteralSymbols; ++s)
            if (current_.litLens[s] && s != kNewTable) {
                bw.put(current_.litCodes[s], current_.litLens[s]);
                return;
            }
    }
}

}  // namespace rarpack
