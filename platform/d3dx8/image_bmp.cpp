// Windows bitmaps: 1, 4 and 8 bits with a palette (plain or RLE8), 16, 24 and
// 32 bits (plain or with bit-field masks), bottom-up or top-down, with the
// OS/2 core header or any of the Windows info headers.
#include "image.h"

#include <algorithm>
#include <cstring>

namespace kd3dx {

namespace {

// Little-endian readers; the file stores all fields low byte first.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Compression codes from the info header; only these four are accepted.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiBitfields = 3, kBiAlphaBitfields = 6;

// A channel mask: where it sits and how wide it is.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Shift is the lowest set bit and bits the run of ones above it, e.g. 0x03E0 gives shift 5,
    // bits 5; a zero mask leaves bits 0.
    explicit Channel(uint32_t m = 0) : mask(m)
    {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    // Scales the field to 0..255 with rounding, e.g. a 5-bit 31 gives (7905 + 15) / 31 = 255 and
    // 16 gives 4095 / 31 = 132; an absent channel returns `absent`.
    uint32_t Extract(uint32_t v, uint32_t absent) const
    {
        if (!bits)
            return absent;
        const uint32_t raw = (v & mask) >> shift;
        const uint64_t max = (uint64_t(1) << bits) - 1;
        return uint32_t((uint64_t(raw) * 255 + max / 2) / max);
    }
};

}  // namespace

// Reads the headers into width, height, bit count, compression, masks and palette, checks each
// against the file length, then expands the texels into one opaque-black-initialised ARGB picture.
Status DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out)
{
    // Needs the 14-byte file header plus the smallest (12-byte) core header.
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return Status::InvalidData;
    const uint32_t offBits = U32(data + 10);
    const uint8_t* info = data + 14;
    const uint32_t headerSize = U32(info);
    // Since size is at least 26 here, size - 14 cannot wrap; the header must fit inside the file.
    if (headerSize < 12 || headerSize > size - 14)
        return Status::InvalidData;

    int64_t width, height;
    uint32_t bitCount, compression = kBiRgb, colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    bool haveMasks = false;
    size_t paletteEntry = 4;
    // The core header has 16-bit unsigned sides, no compression field and 3-byte palette entries.
    if (headerSize == 12) {
        width = U16(info + 4);
        height = U16(info + 6);
        bitCount = U16(info + 10);
        paletteEntry = 3;
    } else {
        if (headerSize < 40)
            return Status::InvalidData;
        // Signed sides; a negative height marks rows stored top-down.
        width = int32_t(U32(info + 4));
        height = int32_t(U32(info + 8));
        bitCount = U16(info + 14);
        compression = U32(info + 16);
        colorsUsed = U32(info + 32);
        // Longer info headers carry the colour masks at 40 and the alpha mask at 52.
        if (headerSize >= 52) {
            for (int i = 0; i < 3; ++i)
                masks[i] = U32(info + 40 + 4 * i);
            haveMasks = true;
        }
        if (headerSize >= 56)
            masks[3] = U32(info + 52);
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    // A negative width is passed as 0 so the size check cannot see a huge unsigned value; the next
    // test rejects it.
    if (!SaneImageSize(uint64_t(std::max<int64_t>(width, 0)), uint64_t(height)))
        return Status::InvalidData;
    if (width <= 0)
        return Status::InvalidData;

    // Masks may follow a 40-byte header instead of living inside it.
    size_t afterHeader = 14 + size_t(headerSize);
    // With a 40-byte header the masks follow it, three or four of them, and the palette offset
    // moves past them.
    if ((compression == kBiBitfields || compression == kBiAlphaBitfields) && !haveMasks) {
        const size_t n = compression == kBiAlphaBitfields ? 4 : 3;
        if (size - afterHeader < n * 4)
            return Status::InvalidData;
        for (size_t i = 0; i < n; ++i)
            masks[i] = U32(data + afterHeader + 4 * i);
        afterHeader += n * 4;
        haveMasks = true;
    }

    const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    // Palettised depths allow plain storage, or RLE8 at 8 bits only; 16 and 32 allow plain or
    // masks; 24 only plain.
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
        if (compression != kBiRgb && !(compression == kBiRle8 && bitCount == 8))
            return Status::InvalidData;
        break;
    case 16:
    case 32:
        if (compression != kBiRgb && !bitfields)
            return Status::InvalidData;
        break;
    case 24:
        if (compression != kBiRgb)
            return Status::InvalidData;
        break;
    default: return Status::InvalidData;
    }
    // Plain 16-bit is 5:5:5 and plain 24/32-bit is 8:8:8, both without alpha.
    if (!bitfields) {
        if (bitCount == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
            masks[3] = 0;
        } else if (bitCount == 32 || bitCount == 24) {
            masks[0] = 0xFF0000;
            masks[1] = 0xFF00;
            masks[2] = 0xFF;
            masks[3] = 0;
        }
    }

    // Palette.
    std::vector<uint32_t> palette;
    if (bitCount <= 8) {
        const uint32_t maxColors = 1u << bitCount;
        // colorsUsed caps the entries read at 2^bitCount; the division keeps the length test from
        // overflowing.
        const uint32_t n = colorsUsed ? std::min(colorsUsed, maxColors) : maxColors;
        if (afterHeader > size || (size - afterHeader) / paletteEntry < n)
            return Status::InvalidData;
        // Unread entries stay opaque black, so any index the texels hold stays inside the palette.
        palette.resize(maxColors, 0xFF000000u);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = data + afterHeader + i * paletteEntry;
            // Entries are stored blue, green, red and always made opaque.
            palette[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }

    if (offBits >= size)
        return Status::InvalidData;
    const uint8_t* bits = data + offBits;
    const size_t available = size - offBits;
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    Image image(w, h, 0xFF000000u);
    // Bottom-up files store the last picture row first, so stored row 0 lands at h - 1.
    auto rowOf = [&](uint32_t stored) { return topDown ? stored : h - 1 - stored; };

    // RLE8 works in byte pairs: a nonzero count repeats a palette index; 0,0 ends a row, 0,1 ends
    // the picture, 0,2 moves by the next two bytes, and 0,n copies n literal indices padded to an
    // even length.
    if (compression == kBiRle8) {
        size_t pos = 0;
        uint32_t x = 0, y = 0;  // y counts stored rows
        while (true) {
            if (available - pos < 2)
                return Status::InvalidData;
            const uint8_t count = bits[pos], value = bits[pos + 1];
            pos += 2;
            if (count) {
                // Runs past the right edge are clipped, and texels left out keep the opaque black
                // fill.
                for (uint32_t i = 0; i < count && x < w; ++i, ++x)
                    if (y < h)
                        image.at(x, rowOf(y)) = palette[value];
                continue;
            }
            if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (available - pos < 2)
                    return Status::InvalidData;
                x += bits[pos];
                y += bits[pos + 1];
                pos += 2;
            } else {
                // E.g. a literal run of 3 occupies 4 bytes.
                const size_t padded = (size_t(value) + 1) & ~size_t(1);
                if (available - pos < padded)
                    return Status::InvalidData;
                for (uint32_t i = 0; i < value; ++i, ++x)
                    if (x < w && y < h)
                        image.at(x, rowOf(y)) = palette[bits[pos + i]];
                pos += padded;
            }
            // y may reach h after the final end-of-row, but not pass it; a stream without an end
            // code fails when it runs out of bytes.
            if (y > h)
                return Status::InvalidData;
        }
    } else {
        // Rows are padded to 4 bytes, e.g. 3 texels at 24 bits is 9 bytes stored as 12.
        const size_t stride = ((size_t(w) * bitCount + 31) / 32) * 4;
        // The last row need only be as long as its texels.
        const size_t lastRow = (size_t(w) * bitCount + 7) / 8;
        if ((size_t(h) - 1) * stride + lastRow > available)
            return Status::InvalidData;
        const Channel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
        for (uint32_t sy = 0; sy < h; ++sy) {
            const uint8_t* row = bits + size_t(sy) * stride;
            const uint32_t dy = rowOf(sy);
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t c;
                switch (bitCount) {
                // 1-bit texels take the most significant bit first; 4-bit texels take the high
                // nibble first.
                case 1: c = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: c = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
                case 8: c = palette[row[x]]; break;
                case 24:
                    // 24-bit texels are stored blue, green, red.
                    c = 0xFF000000u | uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
                    break;
                default: {
                    const uint32_t v = bitCount == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
                    // Without an alpha mask Extract yields 255, so the texel is opaque.
                    c = a.Extract(v, 255) << 24 | r.Extract(v, 0) << 16 | g.Extract(v, 0) << 8 | b.Extract(v, 0);
                }
                }
                image.at(x, dy) = c;
            }
        }
    }

    out->kind = FileKind::Bmp;
    out->width = w;
    out->height = h;
    out->levels = 1;
    out->cube = false;
    // Alpha counts only for 16- and 32-bit files with an alpha mask; palettised files report P8
    // even though their texels come out expanded.
    const bool alpha = masks[3] != 0 && bitCount >= 16;
    if (bitCount <= 8)
        out->format = fmt::P8;
    else if (bitCount == 24)
        out->format = fmt::R8G8B8;
    else if (bitCount == 32)
        out->format = alpha ? fmt::A8R8G8B8 : fmt::X8R8G8B8;
    else if (masks[1] == 0x07E0)
        out->format = fmt::R5G6B5;
    else
        out->format = alpha ? fmt::A1R5G5B5 : fmt::X1R5G5B5;
    out->hasAlpha = alpha;
    out->palette = std::move(palette);
    // One face with one level and no stored texel bytes.
    out->faces.assign(1, {});
    out->faces[0].push_back(std::move(image));
    out->raw.clear();
    return Status::Ok;
}

}  // namespace kd3dx
