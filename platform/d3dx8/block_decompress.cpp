// Block decoding of our own, for builds without libsquish (Windows). The
// layout is the one block_compress.cpp writes: a colour block of two 5:6:5
// end points and 2-bit indices, after an alpha block for DXT2 to DXT5 (4 bits
// per texel for DXT2/3; two end points and 3-bit indices for DXT4/5).
#include "image.h"

namespace kd3dx {

namespace {

uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void Expand565(uint16_t v, int out[3])
{
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// `fourColours`: the palette of two end points and two thirds between them
// (every block of DXT2 to DXT5, and DXT1 blocks with c0 > c1).
void DecodeColour(const uint8_t* block, bool fourColours, uint8_t rgba[64])
{
    const uint16_t c0 = Load16(block), c1 = Load16(block + 2);
    int palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    const bool four = fourColours || c0 > c1;
    for (int k = 0; k < 3; ++k) {
        if (four) {
            palette[2][k] = (2 * palette[0][k] + palette[1][k]) / 3;
            palette[3][k] = (palette[0][k] + 2 * palette[1][k]) / 3;
        } else {
            palette[2][k] = (palette[0][k] + palette[1][k]) / 2;
            palette[3][k] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = four ? 255 : 0;
    const uint32_t indices =
        uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i) {
        const int* c = palette[(indices >> (2 * i)) & 3];
        for (int k = 0; k < 4; ++k)
            rgba[4 * i + k] = uint8_t(c[k]);
    }
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t rgba[64])
{
    for (int i = 0; i < 16; ++i) {
        const int a = (block[i / 2] >> (4 * (i % 2))) & 15;
        rgba[4 * i + 3] = uint8_t(a * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t rgba[64])
{
    const int a0 = block[0], a1 = block[1];
    int steps[8] = {a0, a1};
    if (a0 > a1) {
        for (int k = 1; k <= 6; ++k)
            steps[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (int k = 1; k <= 4; ++k)
            steps[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        steps[6] = 0;
        steps[7] = 255;
    }
    uint64_t bits = 0;
    for (int b = 0; b < 6; ++b)
        bits |= uint64_t(block[2 + b]) << (8 * b);
    for (int i = 0; i < 16; ++i)
        rgba[4 * i + 3] = uint8_t(steps[(bits >> (3 * i)) & 7]);
}

}  // namespace

void DecompressBlock(const uint8_t* block, uint32_t format, uint8_t rgba[64])
{
    if (format == fmt::DXT1) {
        DecodeColour(block, false, rgba);
        return;
    }
    DecodeColour(block + 8, true, rgba);
    if (format == fmt::DXT2 || format == fmt::DXT3)
        DecodeExplicitAlpha(block, rgba);
    else
        DecodeInterpolatedAlpha(block, rgba);
}

}  // namespace kd3dx
