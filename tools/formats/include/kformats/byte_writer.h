// Little-endian appender shared by the format writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kformats {

class ByteWriter {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v);
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U32(uint32_t v);
    void F32(float v);
    // The text and its terminating zero, no length prefix.
    void String(const std::string& text);
    void Raw(const void* data, size_t size);

    std::vector<uint8_t> bytes;
};

}  // namespace kformats
