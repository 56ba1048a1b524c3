// The DXT block decoder of the Windows build (ours; Linux decodes through
// libsquish): palettes of both DXT1 modes, both alpha kinds, and blocks made
// by our own encoder read back.
#include <gtest/gtest.h>

#include <cstdint>

#include "image.h"

namespace {

using kd3dx::DecompressBlock;
namespace fmt = kd3dx::fmt;

struct Texel {
    int r, g, b, a;
};

Texel At(const uint8_t rgba[64], int i) { return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]}; }

// A colour block: end points, then texel i takes index i % 4.
void ColourBlock(uint8_t* out, uint16_t c0, uint16_t c1)
{
    out[0] = uint8_t(c0);
    out[1] = uint8_t(c0 >> 8);
    out[2] = uint8_t(c1);
    out[3] = uint8_t(c1 >> 8);
    for (int b = 0; b < 4; ++b)
        out[4 + b] = 0xE4;  // indices 0, 1, 2, 3 in each row
}

TEST(BlockDecode, ColourPalettes)
{
    struct Case {
        const char* name;
        uint32_t format;
        uint16_t c0, c1;
        Texel expected[4];
    } const cases[] = {
        {"DXT1 four colours",
         fmt::DXT1,
         0xF800,
         0x001F,
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        {"DXT1 three colours and transparent",
         fmt::DXT1,
         0x001F,
         0xF800,
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        {"DXT3 colours are always four",
         fmt::DXT3,
         0x001F,
         0xF800,
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}}},
    };
    for (const Case& c : cases) {
        uint8_t block[16] = {};
        uint8_t* colour = c.format == fmt::DXT1 ? block : block + 8;
        if (c.format == fmt::DXT3)
            for (int b = 0; b < 8; ++b)
                block[b] = 0xFF;
        ColourBlock(colour, c.c0, c.c1);
        uint8_t rgba[64];
        DecompressBlock(block, c.format, rgba);
        for (int i = 0; i < 16; ++i) {
            const Texel t = At(rgba, i), e = c.expected[i % 4];
            EXPECT_EQ(t.r, e.r) << c.name << " texel " << i;
            EXPECT_EQ(t.g, e.g) << c.name << " texel " << i;
            EXPECT_EQ(t.b, e.b) << c.name << " texel " << i;
            EXPECT_EQ(t.a, e.a) << c.name << " texel " << i;
        }
    }
}

TEST(BlockDecode, AlphaBlocks)
{
    uint8_t block[16] = {};
    ColourBlock(block + 8, 0xFFFF, 0x0000);
    // DXT3: four bits per texel, texel i = i.
    for (int b = 0; b < 8; ++b)
        block[b] = uint8_t((2 * b) | ((2 * b + 1) << 4));
    uint8_t rgba[64];
    DecompressBlock(block, fmt::DXT3, rgba);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(At(rgba, i).a, i * 17) << "texel " << i;

    // DXT5, eight steps (a0 > a1) then six and the two ends (a0 <= a1); texel
    // i takes index i % 8.
    const uint64_t indices = 0xFAC688FAC688ull;  // 0..7, 0..7 in 3-bit fields
    struct Case {
        uint8_t a0, a1;
        int steps[8];
    } const cases[] = {
        {252, 0, {252, 0, 216, 180, 144, 108, 72, 36}},
        {0, 250, {0, 250, 50, 100, 150, 200, 0, 255}},
    };
    for (const Case& c : cases) {
        block[0] = c.a0;
        block[1] = c.a1;
        for (int b = 0; b < 6; ++b)
            block[2 + b] = uint8_t(indices >> (8 * b));
        DecompressBlock(block, fmt::DXT5, rgba);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(At(rgba, i).a, c.steps[i % 8]) << "a0 " << int(c.a0) << " texel " << i;
    }
}

TEST(BlockDecode, ReadsBackOurEncoder)
{
    // Two colours exactly representable in 5:6:5 and two alpha levels come
    // back unchanged through every format.
    uint32_t argb[16];
    for (int i = 0; i < 16; ++i)
        argb[i] = (i % 3 == 0) ? 0xFFFF0000u : 0x000000FFu | (i % 2 ? 0xFF000000u : 0x00000000u);
    for (uint32_t format : {fmt::DXT3, fmt::DXT5}) {
        uint8_t block[16], rgba[64];
        kd3dx::CompressBlock(argb, 0xFFFF, format, block);
        DecompressBlock(block, format, rgba);
        for (int i = 0; i < 16; ++i) {
            const uint32_t a = argb[i] >> 24;
            const Texel t = At(rgba, i);
            EXPECT_EQ(uint32_t(t.a), a) << "texel " << i;
            EXPECT_EQ(uint32_t(t.r), (argb[i] >> 16) & 0xFF) << "texel " << i;
            EXPECT_EQ(uint32_t(t.b), argb[i] & 0xFF) << "texel " << i;
        }
    }
}

}  // namespace
