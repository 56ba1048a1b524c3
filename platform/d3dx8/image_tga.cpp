// Truevision TGA: colour-mapped, true-colour and greyscale pictures, plain or
// run-length encoded, stored from either corner.
#include "image.h"

#include <cstring>

namespace kd3dx {

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Widens 5 bits to 8 by repeating the top bits: 31 gives 255, 16 gives 132.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// One stored texel of `bytes` bytes to ARGB. `alphaBits` is the attribute
// count from the descriptor: 0 means the file carries no alpha.
uint32_t TexelToArgb(const uint8_t* p, uint32_t bytes, uint32_t alphaBits)
{
    // 1 byte is grey copied to R, G and B. 2 bytes are 1-5-5-5, with the top bit as alpha only
    // when alphaBits is nonzero. 3 and 4 bytes are stored B, G, R then A. Other sizes give 0.
    switch (bytes) {
    case 1: return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    case 2: {
        const uint32_t v = U16(p);
        const uint32_t a = (alphaBits == 0 || (v & 0x8000)) ? 0xFF : 0;
        return a << 24 | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
    }
    case 3: return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    case 4: {
        const uint32_t a = alphaBits ? p[3] : 0xFF;
        return a << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    }
    return 0;
}

}  // namespace

// Produces one ARGB image plus the stored format. Every read is checked against size and fails
// with InvalidData.
Status DecodeTga(const uint8_t* data, size_t size, DecodedImage* out)
{
    if (size < 18)
        return Status::InvalidData;
    const uint32_t idLength = data[0];
    const uint32_t mapType = data[1];
    const uint32_t type = data[2];
    const uint32_t mapFirst = U16(data + 3), mapLength = U16(data + 5), mapBits = data[7];
    const uint32_t width = U16(data + 12), height = U16(data + 14);
    const uint32_t depth = data[16], descriptor = data[17];
    const uint32_t alphaBits = descriptor & 15;
    const bool rightToLeft = descriptor & 0x10;
    const bool topDown = descriptor & 0x20;

    // Bit 3 marks run-length coding, so the accepted types are 1–3 and 9–11.
    const uint32_t baseType = type & ~8u;
    const bool rle = type & 8;
    if (baseType < 1 || baseType > 3 || type > 11)
        return Status::InvalidData;
    if (mapType > 1 || (baseType == 1 && mapType != 1))
        return Status::InvalidData;
    if (!SaneImageSize(width, height))
        return Status::InvalidData;
    if (baseType == 1 && depth != 8)
        return Status::InvalidData;
    if (baseType == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return Status::InvalidData;
    if (baseType == 3 && depth != 8)
        return Status::InvalidData;
    if (descriptor & 0xC0)
        return Status::InvalidData;  // interleaving was never used

    // Skips the ID field; pos may now be past the end, and the checks below catch that before
    // subtracting.
    size_t pos = 18 + idLength;
    std::vector<uint32_t> palette;
    if (mapType == 1) {
        const uint32_t entryBytes = (mapBits + 7) / 8;
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            return Status::InvalidData;
        const size_t mapBytes = size_t(mapLength) * entryBytes;
        if (pos > size || size - pos < mapBytes)
            return Status::InvalidData;
        if (baseType == 1) {
            // Only colour-mapped pictures keep the map, and entries below mapFirst stay opaque
            // black. Alpha comes from 32-bit entries always, from 16-bit ones per the descriptor,
            // and never from 15- or 24-bit ones.
            palette.assign(size_t(mapFirst) + mapLength, 0xFF000000u);
            for (uint32_t i = 0; i < mapLength; ++i)
                palette[mapFirst + i] = TexelToArgb(data + pos + size_t(i) * entryBytes, entryBytes,
                                                    mapBits == 32 ? 8 : (mapBits == 16 ? alphaBits : 0));
        }
        // True-colour and grey files may carry a map too; it is skipped.
        pos += mapBytes;
    }
    if (pos > size)
        return Status::InvalidData;

    const uint32_t bytes = (depth + 7) / 8;
    // 15-bit texels are always opaque; 16- and 32-bit texels take alpha only when the descriptor
    // gives alpha bits.
    const uint32_t texelAlpha = depth == 32 ? alphaBits : (depth == 16 ? alphaBits : 0);
    const size_t count = size_t(width) * height;
    std::vector<uint8_t> stored(count * bytes);
    if (!rle) {
        if (size - pos < stored.size())
            return Status::InvalidData;
        std::memcpy(stored.data(), data + pos, stored.size());
    } else {
        size_t filled = 0;
        while (filled < count) {
            if (pos >= size)
                return Status::InvalidData;
            // The low 7 bits plus one give 1 to 128 texels. With the high bit set, one texel
            // follows and repeats; otherwise that many raw texels follow. Runs may cross rows but
            // not pass the last texel.
            const uint32_t header = data[pos++];
            const size_t run = (header & 0x7F) + 1;
            if (run > count - filled)
                return Status::InvalidData;
            if (header & 0x80) {
                if (size - pos < bytes)
                    return Status::InvalidData;
                for (size_t i = 0; i < run; ++i)
                    std::memcpy(&stored[(filled + i) * bytes], data + pos, bytes);
                pos += bytes;
            } else {
                if (size - pos < run * bytes)
                    return Status::InvalidData;
                std::memcpy(&stored[filled * bytes], data + pos, run * bytes);
                pos += run * bytes;
            }
            filled += run;
        }
    }

    Image image(width, height);
    bool anyAlpha = false;
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are bottom-up unless bit 5 is set, so at height 4 stored row 0 lands in row 3; bit
        // 4 mirrors columns the same way.
        const uint32_t dy = topDown ? y : height - 1 - y;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &stored[(size_t(y) * width + x) * bytes];
            uint32_t c;
            if (baseType == 1) {
                const uint32_t index = p[0];
                // Indices past the palette give opaque black.
                c = index < palette.size() ? palette[index] : 0xFF000000u;
            } else {
                c = TexelToArgb(p, bytes, texelAlpha);
            }
            anyAlpha |= (c >> 24) != 0xFF;
            image.at(rightToLeft ? width - 1 - x : x, dy) = c;
        }
    }

    out->kind = FileKind::Tga;
    out->width = width;
    out->height = height;
    out->levels = 1;
    out->cube = false;
    if (baseType == 3)
        out->format = fmt::L8;
    else if (baseType == 1)
        out->format = fmt::P8;
    else if (depth == 32)
        out->format = alphaBits ? fmt::A8R8G8B8 : fmt::X8R8G8B8;
    else if (depth == 24)
        out->format = fmt::R8G8B8;
    else
        out->format = alphaBits ? fmt::A1R5G5B5 : fmt::X1R5G5B5;
    // P8 is not among FormatHasAlpha's formats, so a palette file reports alpha only if some texel
    // came out with alpha below 255.
    out->hasAlpha = FormatHasAlpha(out->format) || (baseType == 1 && anyAlpha);
    out->palette = std::move(palette);
    out->faces.assign(1, {});
    out->faces[0].push_back(std::move(image));
    out->raw.clear();
    return Status::Ok;
}

}  // namespace kd3dx
