// Small image files made in memory for tests: 24-bit BMP from a pixel function.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

// colour(x, y) returns 0xRRGGBB; y = 0 is the top row.
inline std::vector<uint8_t> MakeBmp24(int width, int height, const std::function<uint32_t(int, int)>& colour)
{
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t imageSize = (uint32_t)(stride * height);
    std::vector<uint8_t> file(54 + imageSize, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        file[at] = v & 0xFF;
        file[at + 1] = v >> 8;
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = (v >> (8 * i)) & 0xFF;
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, (uint32_t)file.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, (uint32_t)width);
    put32(22, (uint32_t)height);  // bottom-up
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &file[54 + (size_t)(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            row[x * 3 + 0] = c & 0xFF;
            row[x * 3 + 1] = (c >> 8) & 0xFF;
            row[x * 3 + 2] = (c >> 16) & 0xFF;
        }
    }
    return file;
}

}  // namespace testsupport
