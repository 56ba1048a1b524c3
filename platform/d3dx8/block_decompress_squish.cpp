// Block decoding through libsquish (the Linux build).
#include "image.h"

#include <squish.h>

namespace kd3dx {

void DecompressBlock(const uint8_t* block, uint32_t format, uint8_t rgba[64])
{
    int flags = squish::kDxt1;
    if (format == fmt::DXT2 || format == fmt::DXT3)
        flags = squish::kDxt3;
    else if (format == fmt::DXT4 || format == fmt::DXT5)
        flags = squish::kDxt5;
    squish::Decompress(rgba, block, flags);
}

}  // namespace kd3dx
