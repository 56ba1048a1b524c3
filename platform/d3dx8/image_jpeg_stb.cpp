// JPEG through stb_image, for builds without libjpeg (Windows). Only the
// JPEG reader of stb_image is compiled in; the other file kinds are ours.
#include "image.h"

#include <cstdlib>

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace kd3dx {

Status DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || size > size_t(0x7FFFFFFF))
        return Status::InvalidData;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &channels) || !SaneImageSize(width, height))
        return Status::InvalidData;
    unsigned char* rgb = stbi_load_from_memory(data, int(size), &width, &height, &channels, 3);
    if (!rgb)
        return Status::InvalidData;
    Image image(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = rgb + 3 * (size_t(y) * width + x);
            image.at(x, y) = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    stbi_image_free(rgb);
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

}  // namespace kd3dx
