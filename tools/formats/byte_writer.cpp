/*
 * Appends values to a byte vector in little-endian order, low byte first. Every wider write breaks
 * down into U8 calls, floats are written as their raw bit pattern, and strings end with a zero
 * byte.
 */
#include "kformats/byte_writer.h"

#include <cstring>

namespace kformats {

void ByteWriter::U16(uint16_t v)
{
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
}

void ByteWriter::U32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        U8(uint8_t(v >> (8 * i)));
}

void ByteWriter::F32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void ByteWriter::String(const std::string& text)
{
    Raw(text.data(), text.size());
    U8(0);
}

void ByteWriter::Raw(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

}  // namespace kformats
