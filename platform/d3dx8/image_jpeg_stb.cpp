// JPEG through stb_image, for builds without libjpeg (Windows). Only the
// JPEG reader of stb_image is compiled in; the other file kinds are ours.
#include "image.h"

#include <cstdlib>
#include <utility>

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace kd3dx {

bool DecodeJpegPixels(const uint8_t* data, size_t size, Image* out)
{
    if (size > size_t(0x7FFFFFFF))
        return false;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &channels) || !SaneImageSize(width, height))
        return false;
    unsigned char* rgb = stbi_load_from_memory(data, int(size), &width, &height, &channels, 3);
    if (!rgb)
        return false;
    Image image(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = rgb + 3 * (size_t(y) * width + x);
            image.at(x, y) = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    stbi_image_free(rgb);
    *out = std::move(image);
    return true;
}

}  // namespace kd3dx
