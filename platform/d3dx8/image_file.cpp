// Picks the decoder from the first bytes of a file. TGA has no signature, so
// anything that is none of the others is tried as TGA, whose header checks
// turn away most other data.
#include "image.h"

#include <cstring>
#include <new>

namespace kd3dx {

Status DecodeImageFile(const uint8_t* data, size_t size, DecodedImage* out)
{
    if (!data || size == 0 || !out)
        return Status::InvalidData;
    try {
        if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
            return DecodeDds(data, size, out);
        if (size >= 2 && data[0] == 'B' && data[1] == 'M')
            return DecodeBmp(data, size, out);
        if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
            return DecodeJpeg(data, size, out);
        if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0)
            return Status::InvalidData;
        return DecodeTga(data, size, out);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

}  // namespace kd3dx
