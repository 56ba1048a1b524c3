// Texel formats: sizes, and conversion between ARGB pictures and the texel
// layouts of Direct3D surfaces. Blocks are compressed by our own encoder
// (block_compress.cpp) and decoded by DecompressBlock (libsquish on Linux,
// block_decompress.cpp where there is none).
#include "image.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace kd3dx {

namespace {

// Channel extractors for the 0xAARRGGBB layout of Image pixels; Pack is their inverse and needs
// every value within 0–255, or it spills into the next channel.
inline uint32_t A(uint32_t c) { return c >> 24; }
inline uint32_t R(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t G(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t B(uint32_t c) { return c & 0xFF; }
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// 8 bits to n bits, rounded; and back, replicating the high bits.
inline uint32_t Down(uint32_t v, int bits) { return (v * ((1u << bits) - 1) + 127) / 255; }
// Rounds to the nearest 8-bit value. For 5 bits, Up(31) = (7905 + 15) / 31 = 255 and Up(16) = 4095
// / 31 = 132. A round trip of 200 gives Down = 6327 / 255 = 24, then Up = 6135 / 31 = 197.
inline uint32_t Up(uint32_t v, int bits)
{
    const uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
}

// Weights 77 + 150 + 29 sum to 256, so white gives (255 × 256 + 128) >> 8 = 255 and the result
// stays within 0–255.
inline uint32_t Luma(uint32_t c) { return (R(c) * 77 + G(c) * 150 + B(c) * 29 + 128) >> 8; }

bool Compressed(uint32_t format)
{
    switch (format) {
    case fmt::DXT1:
    case fmt::DXT2:
    case fmt::DXT3:
    case fmt::DXT4:
    case fmt::DXT5: return true;
    }
    return false;
}

// DXT2 and DXT4 hold colour premultiplied by alpha, so CompressRows premultiplies before encoding
// and DecodeSurface unpremultiplies after decoding.
bool Premultiplied(uint32_t format) { return format == fmt::DXT2 || format == fmt::DXT4; }

// Scales each colour channel by alpha / 255 with rounding and keeps alpha. For example, a = 128
// and R = 255 give (32640 + 127) / 255 = 128.
uint32_t Premultiply(uint32_t c)
{
    const uint32_t a = A(c);
    return Pack(a, (R(c) * a + 127) / 255, (G(c) * a + 127) / 255, (B(c) * a + 127) / 255);
}

// Divides by alpha with rounding and clamps at 255, since stored colour can exceed alpha. For
// example, a = 128 and value 128 give (32640 + 64) / 128 = 255. Texels with alpha 0 carry no
// colour and come back as 0.
uint32_t Unpremultiply(uint32_t c)
{
    const uint32_t a = A(c);
    if (a == 0)
        return 0;
    auto un = [a](uint32_t v) { return std::min(255u, (v * 255 + a / 2) / a); };
    return Pack(a, un(R(c)), un(G(c)), un(B(c)));
}

// Stores one ARGB colour as a plain-format texel at p, which needs BitsPerTexel / 8 bytes.
// Multi-byte values are copied in host byte order. Formats not listed, the DXT ones included,
// write nothing.
void WriteTexel(uint32_t format, uint32_t c, uint8_t* p)
{
    switch (format) {
    case fmt::A8R8G8B8: std::memcpy(p, &c, 4); break;
    case fmt::X8R8G8B8:
        c |= 0xFF000000u;
        std::memcpy(p, &c, 4);
        break;
    case fmt::R8G8B8:
        p[0] = uint8_t(B(c));
        p[1] = uint8_t(G(c));
        p[2] = uint8_t(R(c));
        break;
    case fmt::R5G6B5: {
        const uint16_t v = uint16_t(Down(R(c), 5) << 11 | Down(G(c), 6) << 5 | Down(B(c), 5));
        std::memcpy(p, &v, 2);
        break;
    }
    case fmt::X1R5G5B5:
    case fmt::A1R5G5B5: {
        // The single alpha bit is set from alpha 128 up; the X variant always sets it.
        const uint32_t a = format == fmt::A1R5G5B5 ? (A(c) >= 128) : 1;
        const uint16_t v = uint16_t(a << 15 | Down(R(c), 5) << 10 | Down(G(c), 5) << 5 | Down(B(c), 5));
        std::memcpy(p, &v, 2);
        break;
    }
    case fmt::A4R4G4B4:
    case fmt::X4R4G4B4: {
        const uint32_t a = format == fmt::A4R4G4B4 ? Down(A(c), 4) : 15;
        const uint16_t v = uint16_t(a << 12 | Down(R(c), 4) << 8 | Down(G(c), 4) << 4 | Down(B(c), 4));
        std::memcpy(p, &v, 2);
        break;
    }
    case fmt::R3G3B2: p[0] = uint8_t(Down(R(c), 3) << 5 | Down(G(c), 3) << 2 | Down(B(c), 2)); break;
    case fmt::A8R3G3B2: {
        // Alpha goes into the high byte unchanged; colour is packed 3-3-2.
        const uint16_t v = uint16_t(A(c) << 8 | Down(R(c), 3) << 5 | Down(G(c), 3) << 2 | Down(B(c), 2));
        std::memcpy(p, &v, 2);
        break;
    }
    // A8 keeps only alpha; L8 and A8L8 reduce colour to Luma.
    case fmt::A8: p[0] = uint8_t(A(c)); break;
    case fmt::L8: p[0] = uint8_t(Luma(c)); break;
    case fmt::A8L8:
        p[0] = uint8_t(Luma(c));
        p[1] = uint8_t(A(c));
        break;
    }
}

// Inverse of WriteTexel. Formats without alpha read back with alpha 255, and unknown formats give
// 0.
uint32_t ReadTexel(uint32_t format, const uint8_t* p)
{
    uint16_t v16 = 0;
    switch (format) {
    case fmt::A8R8G8B8: {
        uint32_t c;
        std::memcpy(&c, p, 4);
        return c;
    }
    case fmt::X8R8G8B8: {
        uint32_t c;
        std::memcpy(&c, p, 4);
        return c | 0xFF000000u;
    }
    case fmt::R8G8B8: return Pack(255, p[2], p[1], p[0]);
    case fmt::R5G6B5:
        std::memcpy(&v16, p, 2);
        return Pack(255, Up(v16 >> 11, 5), Up((v16 >> 5) & 63, 6), Up(v16 & 31, 5));
    case fmt::X1R5G5B5:
    case fmt::A1R5G5B5:
        std::memcpy(&v16, p, 2);
        return Pack(format == fmt::X1R5G5B5 || (v16 & 0x8000) ? 255 : 0, Up((v16 >> 10) & 31, 5),
                    Up((v16 >> 5) & 31, 5), Up(v16 & 31, 5));
    case fmt::A4R4G4B4:
    case fmt::X4R4G4B4:
        std::memcpy(&v16, p, 2);
        // Four-bit fields expand by × 17, so 15 becomes 255 and 8 becomes 136.
        return Pack(format == fmt::X4R4G4B4 ? 255 : (v16 >> 12) * 17, ((v16 >> 8) & 15) * 17, ((v16 >> 4) & 15) * 17,
                    (v16 & 15) * 17);
    case fmt::R3G3B2: return Pack(255, Up(p[0] >> 5, 3), Up((p[0] >> 2) & 7, 3), Up(p[0] & 3, 2));
    case fmt::A8R3G3B2:
        std::memcpy(&v16, p, 2);
        return Pack(v16 >> 8, Up((v16 >> 5) & 7, 3), Up((v16 >> 2) & 7, 3), Up(v16 & 3, 2));
    case fmt::A8: return Pack(p[0], 0, 0, 0);
    case fmt::L8: return Pack(255, p[0], p[0], p[0]);
    case fmt::A8L8: return Pack(p[1], p[0], p[0], p[0]);
    }
    return 0;
}

// Levels of at least this many blocks are compressed on several threads.
constexpr size_t kBlocksPerThread = 4096;
// Caps the thread count together with the core count and the number of block rows.
constexpr uint32_t kMaxThreads = 4;

// Compresses block rows [first, end) of an image: one 4 × 4 block at a time
// (block_compress.cpp); texels outside the image do not count.
void CompressRows(const Image& image, uint32_t format, uint8_t* dst, size_t pitch, uint32_t first, uint32_t end)
{
    // Block row by starts at dst + by × pitch, and its blocks follow back to back: 8 bytes each
    // for DXT1, 16 for the others.
    const uint32_t w = image.width, h = image.height;
    const size_t blockBytes = format == fmt::DXT1 ? 8 : 16;
    uint32_t block[16];
    for (uint32_t by = first; by < end; ++by) {
        uint8_t* out = dst + size_t(by) * pitch;
        for (uint32_t bx = 0; bx * 4 < w; ++bx, out += blockBytes) {
            // Bit i of used marks texel i (row-major in the block) as inside the image. Outside
            // texels are 0 and left out of the mask; in a 6-wide image the second block column
            // marks only x = 4 and 5.
            uint32_t used = 0;
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                uint32_t c = 0;
                if (x < w && y < h) {
                    c = image.pixels[size_t(y) * w + x];
                    if (Premultiplied(format))
                        c = Premultiply(c);
                    used |= 1u << i;
                }
                block[i] = c;
            }
            CompressBlock(block, used, format, out);
        }
    }
}

}  // namespace

bool IsCompressed(uint32_t format) { return Compressed(format); }

// DXT1 gives 4 and the other DXT formats 8, because their 8- or 16-byte blocks cover 16 texels. 0
// marks an unknown format, which IsKnownFormat relies on.
uint32_t BitsPerTexel(uint32_t format)
{
    switch (format) {
    case fmt::A8R8G8B8:
    case fmt::X8R8G8B8: return 32;
    case fmt::R8G8B8: return 24;
    case fmt::R5G6B5:
    case fmt::X1R5G5B5:
    case fmt::A1R5G5B5:
    case fmt::A4R4G4B4:
    case fmt::X4R4G4B4:
    case fmt::A8R3G3B2:
    case fmt::A8L8: return 16;
    case fmt::R3G3B2:
    case fmt::A8:
    case fmt::L8:
    case fmt::DXT2:
    case fmt::DXT3:
    case fmt::DXT4:
    case fmt::DXT5: return 8;
    case fmt::DXT1: return 4;
    }
    return 0;
}

bool IsKnownFormat(uint32_t format) { return BitsPerTexel(format) != 0; }

bool FormatHasAlpha(uint32_t format)
{
    switch (format) {
    case fmt::A8R8G8B8:
    case fmt::A1R5G5B5:
    case fmt::A4R4G4B4:
    case fmt::A8R3G3B2:
    case fmt::A8:
    case fmt::A8L8:
    case fmt::DXT1:
    case fmt::DXT2:
    case fmt::DXT3:
    case fmt::DXT4:
    case fmt::DXT5: return true;
    }
    return false;
}

// For DXT, a row of 4 × 4 blocks, at least one even for width 0; DXT1 at width 5 is 2 blocks × 8 =
// 16 bytes. Otherwise width × bits / 8, so R8G8B8 at width 3 is 9.
size_t RowBytes(uint32_t format, uint32_t width)
{
    if (IsCompressed(format))
        return size_t(std::max(1u, (width + 3) / 4)) * (format == fmt::DXT1 ? 8 : 16);
    return size_t(width) * BitsPerTexel(format) / 8;
}

// Block rows for DXT (height 5 gives 2), texel rows otherwise.
size_t RowCount(uint32_t format, uint32_t height)
{
    return IsCompressed(format) ? std::max(1u, (height + 3) / 4) : height;
}

// Packed size without padding: a 256 × 256 DXT5 level is 64 × 16 bytes × 64 rows = 65536.
size_t LevelBytes(uint32_t format, uint32_t width, uint32_t height)
{
    return RowBytes(format, width) * RowCount(format, height);
}

// Row (or block row) y goes to dst + y × pitch, so dst must hold that many rows of RowBytes. Fails
// only for an unknown format.
bool ConvertImage(const Image& image, uint32_t format, uint8_t* dst, size_t pitch)
{
    if (!IsKnownFormat(format))
        return false;
    const uint32_t w = image.width, h = image.height;
    if (IsCompressed(format)) {
        // Block rows are independent: a level big enough to pay for a thread
        // is shared among the cores, each writing its own rows, which gives
        // the same bytes as one thread would.
        const uint32_t rows = (h + 3) / 4, across = (w + 3) / 4;
        const unsigned cores = std::thread::hardware_concurrency();
        // Threads start at kBlocksPerThread blocks; 256 × 256 is 64 × 64 = 4096.
        // hardware_concurrency may report 0, which counts as 1.
        const uint32_t parts =
            size_t(rows) * across >= kBlocksPerThread ? std::min({rows, std::max(1u, cores), kMaxThreads}) : 1;
        std::vector<std::thread> helpers;
        helpers.reserve(parts);
        for (uint32_t part = 1; part < parts; ++part) {
            // Part p covers block rows rows × p / parts up to rows × (p + 1) / parts, computed in
            // 64 bits. With 64 rows and 4 parts the helpers take 16–32, 32–48 and 48–64.
            const uint32_t first = uint32_t(uint64_t(rows) * part / parts),
                           end = uint32_t(uint64_t(rows) * (part + 1) / parts);
            try {
                helpers.emplace_back(CompressRows, std::cref(image), format, dst, pitch, first, end);
            } catch (const std::system_error&) {
                CompressRows(image, format, dst, pitch, first, end);  // no thread to be had: this one does it
            }
        }
        // This thread takes part 0 after starting the helpers, so the work overlaps. The joins
        // must come before returning, because the helpers still read image and write dst.
        CompressRows(image, format, dst, pitch, 0, uint32_t(uint64_t(rows) / parts));
        for (std::thread& helper : helpers)
            helper.join();
        return true;
    }
    const uint32_t bytes = BitsPerTexel(format) / 8;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = dst + size_t(y) * pitch;
        const uint32_t* src = &image.pixels[size_t(y) * w];
        for (uint32_t x = 0; x < w; ++x)
            WriteTexel(format, src[x], row + size_t(x) * bytes);
    }
    return true;
}

// Reverse of ConvertImage: reads width × height texels at pitch bytes per row and replaces *out.
bool DecodeSurface(uint32_t format, const uint8_t* src, size_t size, uint32_t width, uint32_t height, size_t pitch,
                   Image* out)
{
    if (!IsKnownFormat(format) || width == 0 || height == 0)
        return false;
    const size_t rows = RowCount(format, height);
    if (pitch < RowBytes(format, width))
        return false;
    // The last row needs only RowBytes, not a full pitch: 4 rows at pitch 1024 with RowBytes 1000
    // need 3 × 1024 + 1000 = 4072 bytes. rows is at least 1 here, so rows − 1 does not wrap.
    if ((rows - 1) * pitch + RowBytes(format, width) > size)
        return false;
    *out = Image(width, height);
    if (IsCompressed(format)) {
        const size_t blockBytes = format == fmt::DXT1 ? 8 : 16;
        uint8_t rgba[16 * 4];
        for (uint32_t by = 0; by < rows; ++by) {
            const uint8_t* block = src + size_t(by) * pitch;
            for (uint32_t bx = 0; bx * 4 < width; ++bx, block += blockBytes) {
                // Each block decodes to 16 texels of R, G, B, A bytes; those past the image edge
                // are dropped.
                DecompressBlock(block, format, rgba);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    if (x >= width || y >= height)
                        continue;
                    const uint8_t* p = &rgba[4 * i];
                    const uint32_t c = Pack(p[3], p[0], p[1], p[2]);
                    out->at(x, y) = Premultiplied(format) ? Unpremultiply(c) : c;
                }
            }
        }
        return true;
    }
    const uint32_t bytes = BitsPerTexel(format) / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = src + size_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x)
            out->at(x, y) = ReadTexel(format, row + size_t(x) * bytes);
    }
    return true;
}

// && stops at the first false, so width × height is formed only once both sides are within
// kMaxImageSide.
bool SaneImageSize(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImageTexels;
}

// Texels equal to key, alpha included, become 0. A key of 0 could only turn 0 into 0, so it
// returns at once.
void ApplyColorKey(Image* image, uint32_t key)
{
    if (key == 0)
        return;
    for (uint32_t& c : image->pixels)
        if (c == key)
            c = 0;
}

}  // namespace kd3dx
