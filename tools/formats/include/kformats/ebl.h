// EBL billboard lists: the places, sizes and kinds of the tree sprites.
#pragma once

#include <cstdint>
#include <vector>

namespace kformats {

struct EblTree {
    float x = 0, y = 0, z = 0;
    float size = 0;  // half-width of the sprite
    int32_t kind = 0;
};

std::vector<uint8_t> WriteEbl(const std::vector<EblTree>& trees);

}  // namespace kformats
