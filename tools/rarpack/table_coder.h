// The table coder: RAR 2.0 table sets (a bit-length code, then each code
// length as a delta to the previous set or as a run), the cheaper of the two
// ways to send one, and the code tables in force once it is sent.
#pragma once

#include <cstdint>
#include <vector>

#include "huffman.h"
#include "rar20_format.h"

namespace rarpack {

struct LengthSymbol {
    uint8_t sym;
    uint8_t extra;
};

struct TableChoice {
    bool keep = false;
    std::vector<LengthSymbol> symbols;
    uint8_t bcLen[19] = {};
    uint64_t bits = 0;
};

// Table blocks are decided in chunks of this many input bytes (unless
// EncoderParams::blockBytes fixes their size).
constexpr uint32_t kChunkBytes = 1 << 13;

// The codes the decoder reads with: those of the last table set.
struct CodeTables {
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
};

class TableCoder {
public:
    TableCoder() { std::memset(prev_, 0, sizeof prev_); }

    // Cheaper of the two ways (delta to the previous set or from zeros).
    TableChoice choose(const uint8_t* len, int size, bool audio) const;

    uint64_t cost(const uint8_t* len, int size, bool audio) const { return choose(len, size, audio).bits; }

    // Switches to a new table set of `size` lengths (LZ, or `channels`
    // multimedia tables): the switch symbol of the tables in force, unless
    // this is the stream's first set, then the set itself. `audioChannel` is
    // the decoder's running channel, which a set with fewer channels resets.
    void beginTable(BitWriter& bw, const uint8_t* lens, int size, bool audioTable, int channels, int& audioChannel);

    // A symbol of the current table that is not a table switch: written
    // after the last symbol when filler follows, so that the decoder's
    // look at the end of the entry finds no switch in it.
    void writeHarmlessSymbol(BitWriter& bw, int audioChannel) const;

    const CodeTables& current() const { return current_; }
    uint32_t tableSets() const { return tableSets_; }

private:
    void write(BitWriter& bw, const uint8_t* len, int size, bool audio, int channels);

    uint8_t prev_[1028];
    int prevValid_ = 1028;  // a fresh stream starts from zeros everywhere
    CodeTables current_;
    uint32_t tableSets_ = 0;
};

}  // namespace rarpack
