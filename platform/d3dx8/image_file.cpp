// Picks the decoder from the first bytes of a file. TGA has no signature, so
// anything that is none of the others is tried as TGA, whose header checks
// turn away most other data.
#include "image.h"

#include <cstring>
#include <new>
#include <utility>

namespace kd3dx {

Status DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return Status::InvalidData;
    Image image;
    if (!DecodeJpegPixels(data, size, &image))
        return Status::InvalidData;
    out->kind = FileKind::Jpg;
    out->format = fmt::X8R8G8B8;
    out->hasAlpha = false;
    out->cube = false;
    out->width = image.width;
    out->height = image.height;
    out->levels = 1;
    out->palette.clear();
    out->raw.clear();
    out->faces.assign(1, {});
    out->faces[0].push_back(std::move(image));
    return Status::Ok;
}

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
