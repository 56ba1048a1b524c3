// Image decoding, texel conversion and resampling, checked against
// ImageMagick's decode of the same files and against hand-made files whose
// texels are known.
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace fixtures;
using kd3dx::DecodedImage;
using kd3dx::Image;
using kd3dx::Status;
namespace fmt = kd3dx::fmt;

namespace {

constexpr uint32_t kW = 37, kH = 23;  // odd sizes catch row padding and partial blocks

// Writes the pattern picture to a PAM file on the first call and returns the same path after that;
// the function-local static makes the write happen once per process.
const std::filesystem::path& SourcePam()
{
    static const std::filesystem::path path = [] {
        const std::filesystem::path p = TempDir() / "source.pam";
        WritePam(p, Pattern(kW, kH, true));
        return p;
    }();
    return path;
}

struct Variant {
    const char* name;
    const char* target;  // output file, with an ImageMagick coder prefix where needed
    const char* options;
    int tolerance;  // largest channel difference from ImageMagick's decode
    kd3dx::FileKind kind;
    bool alpha;  // whether the decode must report alpha
};

// The tolerance is 0 for lossless files and 3 or 4 for JPEG and DXT. dds_dxt1 expects alpha to be
// reported even though ImageMagick writes it with -alpha off, so a DXT1 decode is required to
// report alpha whatever the file's content.
const Variant kVariants[] = {
    {"tga32", "tga32.tga", "-compress None", 0, kd3dx::FileKind::Tga, true},
    {"tga32_rle", "tga32r.tga", "-compress RLE", 0, kd3dx::FileKind::Tga, true},
    {"tga24", "tga24.tga", "-alpha off -compress None", 0, kd3dx::FileKind::Tga, false},
    {"tga24_rle", "tga24r.tga", "-alpha off -compress RLE", 0, kd3dx::FileKind::Tga, false},
    {"tga24_top_left", "tga24t.tga", "-alpha off -orient TopLeft", 0, kd3dx::FileKind::Tga, false},
    {"tga8_grey", "tga8g.tga", "-alpha off -colorspace Gray -type Grayscale", 0, kd3dx::FileKind::Tga, false},
    {"tga8_palette", "tga8p.tga", "-alpha off -colors 50 -type Palette", 0, kd3dx::FileKind::Tga, false},
    {"bmp24", "BMP3:bmp24.bmp", "-alpha off", 0, kd3dx::FileKind::Bmp, false},
    {"bmp8", "BMP3:bmp8.bmp", "-alpha off -colors 50 -type Palette", 0, kd3dx::FileKind::Bmp, false},
    {"bmp32_alpha", "BMP:bmp32.bmp", "-type TrueColorAlpha", 0, kd3dx::FileKind::Bmp, true},
    {"jpeg", "colour.jpg", "-alpha off -quality 92", 4, kd3dx::FileKind::Jpg, false},
    {"jpeg_grey", "grey.jpg", "-alpha off -colorspace Gray", 4, kd3dx::FileKind::Jpg, false},
    {"dds_argb", "argb.dds", "-define dds:compression=none", 0, kd3dx::FileKind::Dds, true},
    {"dds_xrgb", "xrgb.dds", "-alpha off -define dds:compression=none", 0, kd3dx::FileKind::Dds, false},
    {"dds_dxt1", "dxt1.dds", "-alpha off -define dds:compression=dxt1", 3, kd3dx::FileKind::Dds, true},
    {"dds_dxt5", "dxt5.dds", "-define dds:compression=dxt5", 3, kd3dx::FileKind::Dds, true},
};

// Splits an optional coder prefix off the target so the file lands in TempDir under its plain name
// while ImageMagick still receives prefix and path. For example, BMP3:bmp24.bmp becomes
// TempDir()/bmp24.bmp, written through BMP3:. An existing file is reused, so the truncation test
// and the decode tests share one conversion.
std::filesystem::path Produce(const Variant& v)
{
    std::string target = v.target;
    std::string prefix;
    if (const size_t colon = target.find(':'); colon != std::string::npos) {
        prefix = target.substr(0, colon + 1);
        target = target.substr(colon + 1);
    }
    const std::filesystem::path out = TempDir() / target;
    if (!std::filesystem::exists(out))
        Shell("convert '" + SourcePam().string() + "' " + v.options + " '" + prefix + out.string() + "'");
    return out;
}

class DecodeVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(DecodeVariant, MatchesImageMagickDecode)
{
    // Decodes through the library's dispatcher, checks the kind, size and alpha against the
    // variant, then compares the first face's top level with ImageMagick's own decode of frame
    // [0], within the variant's tolerance.
    const Variant& v = GetParam();
    const std::filesystem::path file = Produce(v);
    const Bytes bytes = ReadFile(file);
    ASSERT_FALSE(bytes.empty()) << "ImageMagick did not write " << file;

    DecodedImage decoded;
    ASSERT_EQ(kd3dx::DecodeImageFile(bytes.data(), bytes.size(), &decoded), Status::Ok);
    EXPECT_EQ(decoded.kind, v.kind);
    EXPECT_EQ(decoded.width, kW);
    EXPECT_EQ(decoded.height, kH);
    EXPECT_EQ(decoded.hasAlpha, v.alpha);
    ASSERT_FALSE(decoded.faces.empty());
    ASSERT_GE(decoded.faces[0].size(), 1u);

    Image reference;
    ASSERT_TRUE(ReferenceDecode(file.string() + "[0]", kW, kH, &reference));
    EXPECT_LE(MaxChannelError(decoded.faces[0][0], reference), v.tolerance);
}

// The name generator gives each instance the variant's name, such as
// Formats/DecodeVariant.MatchesImageMagickDecode/tga32_rle.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeVariant, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeDds, StoredMipLevelsAreKeptAndSized)
{
    const std::filesystem::path out = TempDir() / "mips.dds";
    // The resize makes a 32 by 16 picture, and asking for mipmaps=5 yields six levels in all: each
    // level halves both sides, and once the height reaches 1 it stays at 1, so the last two levels
    // are 2 by 1 and 1 by 1. raw keeps each level's stored bytes at four per texel.
    Shell("convert '" + SourcePam().string() + "' -resize 32x16! -define dds:compression=none -define dds:mipmaps=5 '" +
          out.string() + "'");
    const Bytes bytes = ReadFile(out);
    ASSERT_FALSE(bytes.empty());
    DecodedImage d;
    ASSERT_EQ(kd3dx::DecodeImageFile(bytes.data(), bytes.size(), &d), Status::Ok);
    ASSERT_EQ(d.levels, 6u);
    ASSERT_EQ(d.faces[0].size(), 6u);
    const uint32_t sizes[6][2] = {{32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(d.faces[0][i].width, sizes[i][0]);
        EXPECT_EQ(d.faces[0][i].height, sizes[i][1]);
        EXPECT_EQ(d.raw[0][i].size(), size_t(sizes[i][0]) * sizes[i][1] * 4);
    }
}

// ---------------------------------------------------------------------------
// Hand-made files

uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// A 16-bit TGA stored from the top-left corner, run-length encoded with a run
// that crosses a row boundary.
TEST(DecodeTga, SixteenBitTopLeftRleAcrossRows)
{
    // The texel words put alpha in bit 15 and 5-bit red, green and blue fields from bits 10, 5 and
    // 0, so A is opaque red, B opaque green, C blue with its alpha bit clear and D opaque white.
    const uint32_t w = 3, h = 2;
    // Texels in file order (top row first): A, B, B | B, C, D.
    const uint16_t A = 0x8000 | (31 << 10), B = 0x8000 | (31 << 5), C = 0x001F /* no alpha bit */, D = 0xFFFF;
    // The 12-byte TGA header has no ID and no colour map; image type 10 is run-length true colour.
    // Width and height follow as little-endian 16-bit values.
    Bytes f = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(f, w);
    Put16(f, h);
    f.push_back(16);
    f.push_back(0x20 | 1);  // top-left origin, one attribute bit
    // A packet header with the high bit clear is raw, and its low seven bits hold the count minus
    // one, so exactly one texel follows.
    f.push_back(0x00);
    Put16(f, A);  // raw packet of 1
    // A run packet with count field 2 repeats B three times: two finish the top row and one starts
    // the second, which tests that a run carries on across rows.
    f.push_back(0x80 | 2);
    Put16(f, B);  // run of 3 crossing into row 2
    f.push_back(0x01);
    Put16(f, C);
    Put16(f, D);  // raw packet of 2

    DecodedImage d;
    ASSERT_EQ(kd3dx::DecodeTga(f.data(), f.size(), &d), Status::Ok);
    EXPECT_EQ(d.format, fmt::A1R5G5B5);
    EXPECT_TRUE(d.hasAlpha);
    const Image& img = d.faces[0][0];
    // Expand5 copies a field's top bits into the low three, so 31 becomes 255 and 16 becomes 132;
    // the alpha bit maps to 0 or 255.
    auto argb = [](uint16_t v) {
        return ((v & 0x8000) ? 0xFF000000u : 0u) | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 |
               Expand5(v & 31);
    };
    const uint16_t expected[2][3] = {{A, B, B}, {B, C, D}};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            EXPECT_EQ(img.at(x, y), argb(expected[y][x])) << x << "," << y;
}

TEST(DecodeTga, BottomLeftAndRightToLeftOrigins)
{
    // 2 × 2, 24-bit; stored rows: bottom row first. Descriptor bit 4 mirrors x.
    for (const bool mirrored : {false, true}) {
        // Type 2 is uncompressed true colour, 2 by 2 at 24 bits. The descriptor is 0x10 for the
        // mirrored pass and 0 otherwise; origin bit 5 stays clear in both, so rows are stored
        // bottom-up.
        Bytes f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, uint8_t(mirrored ? 0x10 : 0)};
        // Each value is written low byte first, which is blue, green, red order, and decodes with
        // alpha 0xFF since a 24-bit texel has none.
        const uint32_t stored[4] = {0x000001, 0x000002, 0x000003, 0x000004};
        for (uint32_t c : stored) {
            f.push_back(uint8_t(c));
            f.push_back(uint8_t(c >> 8));
            f.push_back(uint8_t(c >> 16));
        }
        DecodedImage d;
        ASSERT_EQ(kd3dx::DecodeTga(f.data(), f.size(), &d), Status::Ok);
        const Image& img = d.faces[0][0];
        // The first stored row is the bottom one.
        EXPECT_EQ(img.at(mirrored ? 1 : 0, 1), 0xFF000001u);
        EXPECT_EQ(img.at(mirrored ? 0 : 1, 1), 0xFF000002u);
        EXPECT_EQ(img.at(mirrored ? 1 : 0, 0), 0xFF000003u);
        EXPECT_EQ(img.at(mirrored ? 0 : 1, 0), 0xFF000004u);
    }
}

// Builds a minimal 24-bit BMP: a 14-byte file header and a 40-byte info header, hence the pixel
// offset of 54. Rows are padded to four bytes, so width 7 gives 21 bytes padded to 24. They are
// stored bottom row first unless topDown is set.
Bytes Bmp24(const Image& img, bool topDown)
{
    const uint32_t stride = (img.width * 3 + 3) & ~3u;
    Bytes f = {'B', 'M'};
    Put32(f, 54 + stride * img.height);
    Put32(f, 0);
    Put32(f, 54);
    Put32(f, 40);
    Put32(f, img.width);
    // A negative height marks a top-down file; height 5 is written as its two's complement,
    // 0xFFFFFFFB.
    Put32(f, topDown ? uint32_t(-int32_t(img.height)) : img.height);
    Put16(f, 1);
    Put16(f, 24);
    // The six zero DWORDs are compression (none), image size, the two resolutions, the used-colour
    // count and the important-colour count.
    for (int i = 0; i < 6; ++i)
        Put32(f, 0);
    for (uint32_t row = 0; row < img.height; ++row) {
        const uint32_t y = topDown ? row : img.height - 1 - row;
        for (uint32_t x = 0; x < img.width; ++x) {
            const uint32_t c = img.at(x, y);
            f.push_back(uint8_t(c));
            f.push_back(uint8_t(c >> 8));
            f.push_back(uint8_t(c >> 16));
        }
        for (uint32_t p = img.width * 3; p < stride; ++p)
            f.push_back(0);
    }
    return f;
}

TEST(DecodeBmp, TopDownAndBottomUpGiveThePicture)
{
    // Both storage orders of the same 7 by 5 picture must decode exactly to the source.
    const Image source = Pattern(7, 5, false);
    for (const bool topDown : {false, true}) {
        const Bytes f = Bmp24(source, topDown);
        DecodedImage d;
        ASSERT_EQ(kd3dx::DecodeBmp(f.data(), f.size(), &d), Status::Ok);
        EXPECT_EQ(MaxChannelError(d.faces[0][0], source), 0) << (topDown ? "top-down" : "bottom-up");
    }
}

// Builds the 128-byte DDS prefix: the magic, then a 124-byte header with flags, height before
// width, zero pitch and depth, the level count and eleven reserved DWORDs. A 32-byte pixel format
// follows, holding flags, four-character code, bit count and four masks in red, green, blue, alpha
// order, and then the caps. More than one level, or any caps2 bits, adds extra flag and caps bits.
Bytes DdsHeader(uint32_t w, uint32_t h, uint32_t levels, uint32_t pixelFlags, uint32_t fourCC, uint32_t bits,
                const uint32_t masks[4], uint32_t caps2)
{
    Bytes f = {'D', 'D', 'S', ' '};
    Put32(f, 124);
    Put32(f, 0x1007 | (levels > 1 ? 0x20000 : 0));
    Put32(f, h);
    Put32(f, w);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, levels);
    for (int i = 0; i < 11; ++i)
        Put32(f, 0);
    Put32(f, 32);
    Put32(f, pixelFlags);
    Put32(f, fourCC);
    Put32(f, bits);
    for (int i = 0; i < 4; ++i)
        Put32(f, masks ? masks[i] : 0);
    Put32(f, 0x1000 | (levels > 1 ? 0x400008 : 0) | (caps2 ? 0x8 : 0));
    Put32(f, caps2);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, 0);
    return f;
}

const uint32_t kArgbMasks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};

TEST(DecodeDds, CubeMapFacesInOrderWithTheirLevels)
{
    // Pixel flags 0x41 are RGB with alpha, and caps2 0x200 | 0xFC00 is a cube map with all six
    // faces. The data follows face by face, each face with both of its levels.
    Bytes f = DdsHeader(4, 4, 2, 0x41, 0, 32, kArgbMasks, 0x200 | 0xFC00);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 2; ++level) {
            const uint32_t side = 4 >> level;
            for (uint32_t i = 0; i < side * side; ++i)
                Put32(f, 0x80000000u | face << 16 | level << 8 | i);
        }
    DecodedImage d;
    ASSERT_EQ(kd3dx::DecodeDds(f.data(), f.size(), &d), Status::Ok);
    EXPECT_TRUE(d.cube);
    EXPECT_EQ(d.format, fmt::A8R8G8B8);
    ASSERT_EQ(d.faces.size(), 6u);
    for (uint32_t face = 0; face < 6; ++face) {
        ASSERT_EQ(d.faces[face].size(), 2u);
        EXPECT_EQ(d.faces[face][0].at(3, 0), 0x80000000u | face << 16 | 3);
        EXPECT_EQ(d.faces[face][1].at(1, 1), 0x80000000u | face << 16 | 1 << 8 | 3);
    }

    // A cube with only +X and -Z stored: the others are black, the stored ones
    // keep their places.
    Bytes partial = DdsHeader(2, 2, 1, 0x41, 0, 32, kArgbMasks, 0x200 | 0x400 | 0x8000);
    for (int i = 0; i < 4; ++i)
        Put32(partial, 0xFF112233);
    for (int i = 0; i < 4; ++i)
        Put32(partial, 0xFF445566);
    ASSERT_EQ(kd3dx::DecodeDds(partial.data(), partial.size(), &d), Status::Ok);
    EXPECT_EQ(d.faces[0][0].at(0, 0), 0xFF112233u);
    // -Z is the second face stored but lands at index 5, its fixed place among the six.
    EXPECT_EQ(d.faces[5][0].at(1, 1), 0xFF445566u);
    EXPECT_EQ(d.faces[2][0].at(0, 0), 0xFF000000u);
}

TEST(DecodeDds, SixteenBitMaskFormatsAreRecognised)
{
    struct Case {
        uint32_t masks[4];
        uint32_t pixelFlags;
        uint32_t format;
        uint16_t texel;
        uint32_t argb;
    };
    // 0xF800 under R5G6B5 is full red with no alpha mask, so it decodes opaque. 0x03E0 under
    // A1R5G5B5 is full green with the alpha bit clear, so alpha is 0. 0x80F0 under A4R4G4B4 has
    // alpha nibble 8 and green nibble F, and each nibble doubles to 0x88 and 0xFF.
    const Case cases[] = {
        {{0xF800, 0x7E0, 0x1F, 0}, 0x40, fmt::R5G6B5, 0xF800, 0xFFFF0000},
        {{0x7C00, 0x3E0, 0x1F, 0x8000}, 0x41, fmt::A1R5G5B5, 0x03E0, 0x0000FF00},
        {{0xF00, 0xF0, 0xF, 0xF000}, 0x41, fmt::A4R4G4B4, 0x80F0, 0x8800FF00},
    };
    for (const Case& c : cases) {
        Bytes f = DdsHeader(2, 2, 1, c.pixelFlags, 0, 16, c.masks, 0);
        for (int i = 0; i < 4; ++i)
            Put16(f, c.texel);
        DecodedImage d;
        ASSERT_EQ(kd3dx::DecodeDds(f.data(), f.size(), &d), Status::Ok);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.faces[0][0].at(1, 1), c.argb);
    }
}

// ---------------------------------------------------------------------------
// Damaged files

TEST(DecodeDamaged, TruncatedFilesFailCleanly)
{
    for (const Variant& v : kVariants) {
        const Bytes whole = ReadFile(Produce(v));
        ASSERT_FALSE(whole.empty()) << v.name;
        // Each variant is cut at fixed lengths and at a third and a half of its size; std::min
        // caps a fixed cut at the file's length, and every cut must fail with InvalidData.
        for (const size_t cut : {size_t(1), size_t(10), size_t(17), size_t(60), whole.size() / 3, whole.size() / 2}) {
            Bytes part(whole.begin(), whole.begin() + std::min(cut, whole.size()));
            part.shrink_to_fit();  // so that a read past the end is caught by the sanitizer
            DecodedImage d;
            EXPECT_EQ(kd3dx::DecodeImageFile(part.data(), part.size(), &d), Status::InvalidData)
                << v.name << " cut at " << cut;
        }
    }
}

TEST(DecodeDamaged, HeadersThatLie)
{
    std::vector<std::pair<std::string, Bytes>> cases;
    // DDS: absurd size, zero size, unknown four-character code, non-square
    // cube, more levels than the size allows, volume texture.
    cases.push_back({"dds huge", DdsHeader(100000, 100000, 1, 0x41, 0, 32, kArgbMasks, 0)});
    cases.push_back({"dds zero", DdsHeader(0, 4, 1, 0x41, 0, 32, kArgbMasks, 0)});
    cases.push_back({"dds fourcc", DdsHeader(4, 4, 1, 0x4, fmt::FourCC('A', 'T', 'I', '1'), 0, nullptr, 0)});
    cases.push_back({"dds cube", DdsHeader(4, 2, 1, 0x41, 0, 32, kArgbMasks, 0xFE00)});
    cases.push_back({"dds levels", DdsHeader(4, 4, 9, 0x41, 0, 32, kArgbMasks, 0)});
    cases.push_back({"dds volume", DdsHeader(4, 4, 1, 0x41, 0, 32, kArgbMasks, 0x200000)});
    // Single low bits as masks match no known layout, and pixel flag 0x40 claims no alpha.
    static const uint32_t kOddMasks[4] = {1, 2, 4, 0};
    cases.push_back({"dds masks", DdsHeader(4, 4, 1, 0x40, 0, 32, kOddMasks, 0)});
    // Apart from the three headers that are wrong on their own, each DDS case gets 384 zero bytes
    // (4 by 4 texels of 4 bytes for six faces), so lack of data is never the cause of the
    // rejection.
    for (auto& c : cases) {
        if (c.first == "dds huge" || c.first == "dds zero" || c.first == "dds fourcc")
            continue;
        c.second.resize(c.second.size() + 4 * 4 * 4 * 6, 0);  // enough texels that size is not the reason
    }
    // BMP: texels beyond the end, an unknown depth, a huge width, an RLE8
    // delta that leaves the picture.
    Bytes bmp = Bmp24(Pattern(4, 4, false), false);
    Bytes offset = bmp;
    // Bytes 10 to 13 hold the pixel data offset; setting the low two bytes turns 54 into 65535,
    // far past the end of the file.
    offset[10] = 0xFF;
    offset[11] = 0xFF;
    cases.push_back({"bmp offset", offset});
    Bytes depth = bmp;
    // Byte 28 is the low byte of the bit count, which turns 24 into the unsupported 7.
    depth[28] = 7;
    cases.push_back({"bmp depth", depth});
    Bytes wide = bmp;
    // Bytes 18 to 21 hold the width; with 0x40 in the top byte it becomes 0x40000000.
    wide[18] = 0;
    wide[19] = 0;
    wide[20] = 0;
    wide[21] = 0x40;
    cases.push_back({"bmp width", wide});
    // A 4 by 4, 8-bit BMP with compression 1 (RLE8) is built by hand, with the file size left at
    // zero and the pixel offset placed after a 1024-byte palette of zeros.
    Bytes rle = {'B', 'M'};
    Put32(rle, 0);
    Put32(rle, 0);
    Put32(rle, 14 + 40 + 1024);
    Put32(rle, 40);
    Put32(rle, 4);
    Put32(rle, 4);
    Put16(rle, 1);
    Put16(rle, 8);
    Put32(rle, 1);
    for (int i = 0; i < 5; ++i)
        Put32(rle, 0);
    rle.resize(rle.size() + 1024, 0);
    // Escape 0,2 is a delta whose next two bytes move 0 right and 200 down, outside a 4-row
    // picture; 0,0 ends a line and 0,1 ends the bitmap.
    for (uint8_t b : {0, 2, 0, 200, 0, 0, 0, 1})
        rle.push_back(b);  // delta 200 rows down
    cases.push_back({"bmp rle delta", rle});
    // TGA: unknown type, a colour map that is not there, a run past the end.
    cases.push_back({"tga type", Bytes{0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0, 1, 2, 3}});
    // Colour-map type 1 with image type 1 claims 256 map entries of 24 bits, but only four bytes
    // follow the header.
    cases.push_back({"tga map", Bytes{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0, 0, 0, 0, 0}});
    // Packet header 0xFF is a run of 128 texels in a picture of only four.
    cases.push_back({"tga run", Bytes{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0, 0xFF, 1, 2, 3}});
    // JPEG: a start-of-image marker and nothing sensible after it.
    cases.push_back({"jpeg junk", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12, 0x34, 0x56}});
    // A PNG signature must be refused with InvalidData like any other unknown format.
    cases.push_back({"png", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}});

    for (auto& c : cases) {
        // Trimming capacity to the exact size lets an address checker catch any read past the end.
        c.second.shrink_to_fit();
        DecodedImage d;
        EXPECT_EQ(kd3dx::DecodeImageFile(c.second.data(), c.second.size(), &d), Status::InvalidData) << c.first;
    }
}

// ---------------------------------------------------------------------------
// Texel formats

TEST(Convert, KnownTexelLayouts)
{
    struct Case {
        uint32_t format;
        uint32_t argb;
        std::vector<uint8_t> bytes;
    };
    // Bytes are listed in memory order, low byte first. X8R8G8B8 writes 0xFF into the unused byte
    // and R8G8B8 drops alpha. A1R5G5B5 keeps the alpha bit for 0x80 but not for 0x7F, and A8 keeps
    // only alpha.
    const Case cases[] = {
        {fmt::A8R8G8B8, 0x80112233, {0x33, 0x22, 0x11, 0x80}},
        {fmt::X8R8G8B8, 0x00112233, {0x33, 0x22, 0x11, 0xFF}},
        {fmt::R8G8B8, 0x80112233, {0x33, 0x22, 0x11}},
        {fmt::R5G6B5, 0xFFFF0000, {0x00, 0xF8}},
        {fmt::R5G6B5, 0xFF00FF00, {0xE0, 0x07}},
        {fmt::A1R5G5B5, 0x80FF0000, {0x00, 0xFC}},
        {fmt::A1R5G5B5, 0x7F0000FF, {0x1F, 0x00}},
        {fmt::X1R5G5B5, 0x000000FF, {0x1F, 0x80}},
        {fmt::A4R4G4B4, 0xFF00FF00, {0xF0, 0xF0}},
        {fmt::A8, 0x7F123456, {0x7F}},
        {fmt::L8, 0xFFFFFFFF, {0xFF}},
    };
    for (const Case& c : cases) {
        Image img(1, 1, c.argb);
        // One guard byte of 0xCD after the texel shows whether the conversion wrote past it; the
        // pitch passed is the texel's own size.
        std::vector<uint8_t> out(c.bytes.size() + 1, 0xCD);
        ASSERT_TRUE(kd3dx::ConvertImage(img, c.format, out.data(), c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.bytes) << std::hex << c.format << " " << c.argb;
        EXPECT_EQ(out.back(), 0xCD) << "wrote past the texel";
    }
}

TEST(Convert, RoundTripsWithinTheFormatsPrecision)
{
    const Image source = Pattern(19, 11, true);
    struct Case {
        uint32_t format;
        int tolerance;
    };
    // A1R5G5B5 allows 128 because a single alpha bit moves alpha to 0 or 255 whatever its value
    // was.
    const Case cases[] = {{fmt::A8R8G8B8, 0}, {fmt::R5G6B5, 5},   {fmt::A1R5G5B5, 128}, {fmt::X1R5G5B5, 5},
                          {fmt::A4R4G4B4, 9}, {fmt::X4R4G4B4, 9}, {fmt::R3G3B2, 43},    {fmt::A8R3G3B2, 43}};
    for (const Case& c : cases) {
        // Six spare bytes per row make both the conversion and the decode honour the pitch rather
        // than assume packed rows.
        const size_t pitch = kd3dx::RowBytes(c.format, source.width) + 6;  // a pitch wider than the row
        std::vector<uint8_t> surface(pitch * source.height);
        ASSERT_TRUE(kd3dx::ConvertImage(source, c.format, surface.data(), pitch));
        Image back;
        ASSERT_TRUE(
            kd3dx::DecodeSurface(c.format, surface.data(), surface.size(), source.width, source.height, pitch, &back));
        Image expected = source;
        // Formats without alpha decode as opaque, so the expected picture gets alpha 255 for them.
        if (!kd3dx::FormatHasAlpha(c.format))
            for (uint32_t& p : expected.pixels)
                p |= 0xFF000000u;
        EXPECT_LE(MaxChannelError(back, expected), c.tolerance) << c.format;
    }
}

// Blocks the mean error of a smooth picture says nothing about: a single
// colour and two-colour blocks come back exactly (red rising where green
// falls included), DXT1 keeps texels of alpha below 128 transparent black and
// the rest opaque, and a level smaller than a block is encoded from its own
// texels alone.
TEST(Convert, BlockCompressionKeepsSimpleBlocksExact)
{
    // Compresses with the format's tight row pitch and decodes again, so each check sees only the
    // codec's loss.
    auto roundTrip = [](const Image& source, uint32_t format) {
        const size_t pitch = kd3dx::RowBytes(format, source.width);
        std::vector<uint8_t> blocks(kd3dx::LevelBytes(format, source.width, source.height));
        EXPECT_TRUE(kd3dx::ConvertImage(source, format, blocks.data(), pitch));
        Image back;
        EXPECT_TRUE(
            kd3dx::DecodeSurface(format, blocks.data(), blocks.size(), source.width, source.height, pitch, &back));
        return back;
    };
    for (uint32_t format : {fmt::DXT1, fmt::DXT3, fmt::DXT5}) {
        // The solid 8 by 4 picture spans two blocks, and its colour may drift by 4 per channel
        // because it need not fit 5:6:5 exactly.
        Image solid(8, 4, 0xFF29B5E6);
        EXPECT_LE(MaxChannelError(roundTrip(solid, format), solid), 4) << format;

        // Colours that 5:6:5 holds exactly, one per half of each block.
        Image opposed(8, 4);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                opposed.at(x, y) = x % 4 < 2 ? 0xFFFF0000u : 0xFF00FF00u;
        EXPECT_EQ(MaxChannelError(roundTrip(opposed, format), opposed), 0) << format;

        // A 3 by 2 level is smaller than one block, and its single white texel must come back
        // exactly.
        Image tiny(3, 2, 0xFF000000u);
        tiny.at(1, 1) = 0xFFFFFFFFu;
        EXPECT_EQ(MaxChannelError(roundTrip(tiny, format), tiny), 0) << format;
    }
    // In the top row, alpha 0x7F is below 128 and must decode as transparent black, while 0x80
    // decodes as opaque red; the other rows stay opaque green.
    Image cutOut(4, 4, 0xFF00FF00u);
    for (uint32_t x = 0; x < 4; ++x)
        cutOut.at(x, 0) = x < 2 ? 0x7F00FF00u : 0x80FF0000u;
    const Image back = roundTrip(cutOut, fmt::DXT1);
    EXPECT_EQ(back.at(0, 0), 0u);
    EXPECT_EQ(back.at(1, 0), 0u);
    EXPECT_EQ(back.at(2, 0), 0xFFFF0000u);
    EXPECT_EQ(back.at(0, 1), 0xFF00FF00u);
}

// Block compression keeps the picture close: the mean colour channel error
// of a smooth picture stays under 4, or under 6 for the premultiplied DXT2
// and DXT4 (undoing the premultiplication magnifies the error where alpha is
// low); the alpha error stays under 4 for the interpolated alpha of DXT4/5
// and under 9 for the 4-bit alpha of DXT2/3.
TEST(Convert, BlockCompressionMeanError)
{
    Image smooth(64, 48);
    for (uint32_t y = 0; y < smooth.height; ++y)
        for (uint32_t x = 0; x < smooth.width; ++x)
            smooth.at(x, y) = uint32_t(128 + x) << 24 | (x * 4) << 16 | (y * 5) << 8 | ((x + y) * 2);
    struct Case {
        uint32_t format;
        double colour, alpha;
    };
    const Case cases[] = {
        {fmt::DXT1, 4, -1}, {fmt::DXT2, 6, 9}, {fmt::DXT3, 4, 9}, {fmt::DXT4, 6, 4}, {fmt::DXT5, 4, 4}};
    for (const Case& c : cases) {
        Image source = smooth;
        // An alpha bound of -1 marks DXT1; its source is made opaque and its alpha is not
        // compared.
        if (c.alpha < 0)
            for (uint32_t& p : source.pixels)
                p |= 0xFF000000u;
        const size_t pitch = kd3dx::RowBytes(c.format, source.width);
        std::vector<uint8_t> blocks(kd3dx::LevelBytes(c.format, source.width, source.height));
        ASSERT_TRUE(kd3dx::ConvertImage(source, c.format, blocks.data(), pitch));
        Image back;
        ASSERT_TRUE(
            kd3dx::DecodeSurface(c.format, blocks.data(), blocks.size(), source.width, source.height, pitch, &back));
        EXPECT_LT(MeanError(back, source, false), c.colour) << c.format;
        if (c.alpha > 0) {
            Image alphaOnlyA = source, alphaOnlyB = back;
            for (uint32_t& p : alphaOnlyA.pixels)
                p &= 0xFF000000u;
            for (uint32_t& p : alphaOnlyB.pixels)
                p &= 0xFF000000u;
            EXPECT_LT(MeanError(alphaOnlyA, alphaOnlyB, true) * 4, c.alpha) << c.format;
        }
    }
}

// The encoder's bytes for a few kinds of block stay what they have always
// been (pictures compressed at start-up are compared with earlier captures):
// a gradient whose green falls as its red rises, three colours, noise, and
// an alpha ramp that DXT1 partly cuts out, in DXT1 and DXT5.
TEST(Convert, BlockCompressionBytesStayTheSame)
{
    // Four 16-texel blocks: a gradient, three repeating colours, hashed noise, and an alpha ramp
    // of 17 per texel from 0 to 255 over varied colours.
    uint32_t blocks[4][16];
    for (uint32_t i = 0; i < 16; ++i) {
        blocks[0][i] = 0xFF000000u | (40 + i * 12) << 16 | (200 - i * 9) << 8 | (90 + (i % 4) * 5);
        blocks[1][i] = i % 3 == 0 ? 0xFF203040u : i % 3 == 1 ? 0xFFC0A080u : 0xFF6080A0u;
        const uint32_t s = 2654435761u * (i + 1);
        blocks[2][i] = 0xFF000000u | ((s ^ (s >> 11)) & 0xFFFFFFu);
        blocks[3][i] = (i * 17) << 24 | (0x00336699u ^ (i * 0x010203u));
    }
    const uint8_t colour[4][8] = {
        {0x4D, 0xCA, 0xEB, 0x35, 0xD5, 0xFF, 0xAA, 0x00},
        {0xD3, 0xB4, 0xC9, 0x29, 0x61, 0x18, 0x86, 0x61},
        {0x6B, 0xD7, 0xBC, 0x20, 0x3E, 0xBF, 0xA4, 0xA7},
        {0xF7, 0x43, 0x10, 0x33, 0x7F, 0x5F, 0xB5, 0xA0},
    };
    const uint8_t cutOut[8] = {0x90, 0x3B, 0xF7, 0x43, 0xFF, 0xFF, 0x40, 0x55};
    const uint8_t opaqueAlpha[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    const uint8_t rampAlpha[8] = {0xFF, 0x00, 0xC9, 0x6F, 0xB7, 0xE4, 0x26, 0x01};
    // The DXT5 block holds eight alpha bytes and then a colour half that must equal colour[b] for
    // every block, the ramp included. For the ramp, DXT1 gives different bytes because its colour
    // block must also mark the transparent texels.
    for (int b = 0; b < 4; ++b) {
        uint8_t dxt1[8], dxt5[16];
        kd3dx::CompressBlock(blocks[b], 0xFFFF, fmt::DXT1, dxt1);
        kd3dx::CompressBlock(blocks[b], 0xFFFF, fmt::DXT5, dxt5);
        EXPECT_EQ(0, std::memcmp(dxt1, b == 3 ? cutOut : colour[b], 8)) << "block " << b;
        EXPECT_EQ(0, std::memcmp(dxt5, b == 3 ? rampAlpha : opaqueAlpha, 8)) << "block " << b;
        EXPECT_EQ(0, std::memcmp(dxt5 + 8, colour[b], 8)) << "block " << b;
    }
}

// A level large enough to be compressed on several threads gives the bytes
// of compressing its blocks one by one: every block row written once, at its
// own place in a surface whose pitch is wider than a row, and the partial
// blocks of the last row and column encoded from their own texels.
TEST(Convert, LargeLevelCompressesLikeItsBlocksOneByOne)
{
    // A 517 by 263 picture of linear-congruential values leaves no simple block. 517 and 263 are 1
    // and 3 past a multiple of 4, so the last block column is 1 texel wide and the last block row
    // 3 high.
    Image picture(517, 263);
    uint32_t seed = 12345;
    for (uint32_t& p : picture.pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = seed ^ (seed >> 13);
    }
    for (uint32_t format : {fmt::DXT1, fmt::DXT4, fmt::DXT5}) {
        // Sixteen bytes past each row start as 0xCD and must be left as they are.
        const size_t rowBytes = kd3dx::RowBytes(format, picture.width), pitch = rowBytes + 16;
        const size_t rows = kd3dx::RowCount(format, picture.height);
        std::vector<uint8_t> surface(rows * pitch, 0xCD);
        ASSERT_TRUE(kd3dx::ConvertImage(picture, format, surface.data(), pitch));
        for (uint32_t by = 0; by < rows; ++by) {
            for (uint32_t bx = 0; bx * 4 < picture.width; ++bx) {
                // Each block is cut out, clipped at the picture's edge, and compressed on its own.
                // Its bytes must sit at by times pitch plus bx times the block size, which is 8 or
                // 16.
                Image block(std::min(4u, picture.width - bx * 4), std::min(4u, picture.height - by * 4));
                for (uint32_t y = 0; y < block.height; ++y)
                    for (uint32_t x = 0; x < block.width; ++x)
                        block.at(x, y) = picture.at(bx * 4 + x, by * 4 + y);
                std::vector<uint8_t> alone(kd3dx::LevelBytes(format, block.width, block.height));
                ASSERT_TRUE(kd3dx::ConvertImage(block, format, alone.data(), alone.size()));
                ASSERT_EQ(0, std::memcmp(alone.data(), surface.data() + by * pitch + bx * alone.size(), alone.size()))
                    << "format " << format << ", block " << bx << ", " << by;
            }
            // The bytes past the row are the caller's.
            EXPECT_EQ(surface[by * pitch + rowBytes], 0xCD);
        }
    }
}

TEST(Convert, BlockSizes)
{
    // A 1 by 1 DXT1 level still takes a full 8-byte block, and 37 by 23 rounds up to 10 by 6
    // blocks. Uncompressed R5G6B5 at 3 by 3 is 9 texels of 2 bytes, with no row padding.
    EXPECT_EQ(kd3dx::LevelBytes(fmt::DXT1, 1, 1), 8u);
    EXPECT_EQ(kd3dx::LevelBytes(fmt::DXT5, 2, 2), 16u);
    EXPECT_EQ(kd3dx::LevelBytes(fmt::DXT1, 37, 23), 10u * 6 * 8);
    EXPECT_EQ(kd3dx::RowBytes(fmt::DXT3, 37), 10u * 16);
    EXPECT_EQ(kd3dx::LevelBytes(fmt::R5G6B5, 3, 3), 18u);
}

// ---------------------------------------------------------------------------
// Resampling and mip chains

TEST(Resample, BoxMipAveragesEachQuad)
{
    Image img(4, 2);
    // Texels are row-major: the top row is black, blue and two transparent whites, and the bottom
    // row is green, red and two half-greys.
    const uint32_t texels[8] = {0xFF000000, 0xFF0000FF, 0x00FFFFFF, 0x00FFFFFF,
                                0xFF00FF00, 0xFFFF0000, 0x80808080, 0x80808080};
    std::memcpy(img.pixels.data(), texels, sizeof(texels));
    const Image mip = kd3dx::NextMipLevel(img, kd3dx::filter::Box);
    ASSERT_EQ(mip.width, 2u);
    ASSERT_EQ(mip.height, 1u);
    // 63.75 rounds to 64, which is 0x40.
    EXPECT_EQ(mip.at(0, 0), 0xFF404040u);  // (0+0+0+255)/4 = 63.75 per channel, alpha all 255
    // Colour is averaged without weighting by alpha, so the transparent whites still count; 191.5
    // rounds to 192, which is 0xC0.
    EXPECT_EQ(mip.at(1, 0), 0x40C0C0C0u);  // (0+0+128+128)/4 alpha, (255+255+128+128)/4 colour
}

// Halving the picture exactly (even sides, or a side of 1) gives what the
// general box filter gives, texel for texel, lines and columns included.
TEST(Resample, HalvingMatchesTheGeneralBoxFilter)
{
    const std::pair<uint32_t, uint32_t> sizes[] = {{8, 6}, {8, 1}, {1, 8}, {2, 2}, {16, 4}};
    for (const auto& [w, h] : sizes) {
        Image img(w, h);
        for (size_t i = 0; i < img.pixels.size(); ++i)
            img.pixels[i] = uint32_t(i * 2654435761u) ^ uint32_t(i * 97);
        const Image mip = kd3dx::NextMipLevel(img, kd3dx::filter::Box);
        // std::max keeps a side of 1 at 1, matching how the mip step treats it.
        const Image general = kd3dx::Resample(img, std::max(1u, w / 2), std::max(1u, h / 2), kd3dx::filter::Box);
        EXPECT_EQ(mip.width, general.width);
        EXPECT_EQ(mip.pixels, general.pixels) << w << " x " << h;
    }
}

TEST(Resample, OddSizesAndChainLength)
{
    // The chain runs down to 1 by 1 following the larger side: 256 gives 9 levels, and 37 gives
    // 37, 18, 9, 4, 2, 1, which is six levels.
    EXPECT_EQ(kd3dx::FullMipCount(1, 1), 1u);
    EXPECT_EQ(kd3dx::FullMipCount(256, 256), 9u);
    EXPECT_EQ(kd3dx::FullMipCount(256, 64), 9u);
    EXPECT_EQ(kd3dx::FullMipCount(37, 23), 6u);
    const Image odd(5, 3, 0xFF336699);
    const Image half = kd3dx::NextMipLevel(odd, kd3dx::filter::Box);
    // Odd sides round down when halved, so 5 by 3 becomes 2 by 1.
    EXPECT_EQ(half.width, 2u);
    EXPECT_EQ(half.height, 1u);
    EXPECT_EQ(half.at(1, 0), 0xFF336699u);  // a flat picture stays flat
    const Image one = kd3dx::NextMipLevel(Image(1, 1, 0x12345678), kd3dx::filter::Box);
    EXPECT_EQ(one.width, 1u);
    EXPECT_EQ(one.at(0, 0), 0x12345678u);
}

TEST(Resample, FiltersScaleBothWays)
{
    const Image flat(3, 3, 0xFF204060);
    // Upscaling a flat 3 by 3 to 8 by 5 with the triangle filter must keep every texel unchanged,
    // at the edges as well as inside.
    const Image up = kd3dx::Resample(flat, 8, 5, kd3dx::filter::Triangle);
    for (uint32_t p : up.pixels)
        ASSERT_EQ(p, 0xFF204060u);

    Image checker(4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            checker.at(x, y) = ((x + y) % 2) ? 0xFFFFFFFF : 0xFF000000;
    const Image point = kd3dx::Resample(checker, 2, 2, kd3dx::filter::Point);
    EXPECT_EQ(point.at(0, 0), checker.at(1, 1));
    const Image box = kd3dx::Resample(checker, 2, 2, kd3dx::filter::Box);
    // Each quad has two black and two white texels, and 127.5 rounds to 128, which is 0x80.
    EXPECT_EQ(box.at(0, 0), 0xFF808080u);
    // Filter None copies texels at the same coordinates and leaves the area beyond the source's
    // width, x 4 and 5, as zero.
    const Image none = kd3dx::Resample(checker, 6, 2, kd3dx::filter::None);
    EXPECT_EQ(none.at(3, 1), checker.at(3, 1));
    EXPECT_EQ(none.at(5, 0), 0u);
}

TEST(Resample, ColorKeyClearsExactMatchesOnly)
{
    Image img(3, 1);
    // Only a texel equal in all 32 bits, alpha included, is cleared to zero; 0xFEFF00FF differs in
    // alpha alone and is kept.
    img.pixels = {0xFFFF00FF, 0xFEFF00FF, 0xFF000000};
    kd3dx::ApplyColorKey(&img, 0xFFFF00FF);
    EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0, 0xFEFF00FF, 0xFF000000}));
}

}  // namespace

namespace {

// Every seed of the texture fuzz target is a valid picture.
TEST(Seeds, EveryCorpusFileDecodes)
{
    // The corpus is read in place from the source tree, and at least 20 files must be found, so an
    // emptied or moved directory fails the test instead of passing it vacuously.
    const std::filesystem::path dir =
        std::filesystem::path(KESTRUNE_SOURCE_DIR) / "tests/fuzz/corpus/texture_from_file";
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const Bytes bytes = ReadFile(entry.path());
        DecodedImage d;
        EXPECT_EQ(kd3dx::DecodeImageFile(bytes.data(), bytes.size(), &d), Status::Ok) << entry.path().filename();
        ++count;
    }
    EXPECT_GE(count, 20u);
}

}  // namespace
