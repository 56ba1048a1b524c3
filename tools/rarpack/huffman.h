// Length-limited Huffman code lengths and canonical codes, MSB first, in the
// order the RAR 2.0 decoder assigns them (by length, then by symbol value).
#pragma once

#include <cstdint>
#include <vector>

namespace rarpack {

// Code lengths (0 for unused symbols) from frequencies, none above maxLength.
// A single used symbol gets length 1.
void buildCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths);

// Canonical codes for the lengths.
void buildCodes(const uint8_t* lengths, int count, uint16_t* codes);

// Sum of freq[i] * lengths[i].
uint64_t codedBits(const uint32_t* freq, const uint8_t* lengths, int count);

class BitWriter {
public:
    void put(uint32_t value, int bits)
    {
        if (bits == 0)
            return;
        acc_ = (acc_ << bits) | (value & ((1u << bits) - 1));
        fill_ += bits;
        total_ += uint64_t(bits);
        while (fill_ >= 8) {
            fill_ -= 8;
            out_.push_back(uint8_t(acc_ >> fill_));
        }
    }
    uint64_t bitCount() const { return total_; }
    std::vector<uint8_t> finish()
    {
        if (fill_ > 0)
            out_.push_back(uint8_t(acc_ << (8 - fill_)));
        fill_ = 0;
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
    uint64_t acc_ = 0;
    int fill_ = 0;
    uint64_t total_ = 0;
};

}  // namespace rarpack
