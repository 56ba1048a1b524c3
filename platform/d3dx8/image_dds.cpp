// DirectDraw surface files: 2D textures and cube maps with their stored mip
// levels, block-compressed (DXT1-DXT5) or uncompressed with channel masks.
#include "image.h"

#include <algorithm>
#include <cstring>

namespace kd3dx {

namespace {

// The header stores every field low byte first.
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The 4-byte magic plus the 124-byte header.
constexpr size_t kHeaderEnd = 128;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPixelAlpha = 0x1, kPixelFourCC = 0x4, kPixelRgb = 0x40, kPixelLuminance = 0x20000,
                   kPixelAlphaOnly = 0x2;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2Volume = 0x200000;
// Caps2 bits for the six cube faces, indexed in the order faces are numbered here.
constexpr uint32_t kCubeFaceBits[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};

// Bit count and the red, green, blue and alpha masks of the pixel format.
struct Masks {
    uint32_t bits, r, g, b, a;
};

// The Direct3D format whose layout the masks describe, or Unknown.
uint32_t FormatFromMasks(const Masks& m, uint32_t flags)
{
    struct Row {
        uint32_t format, bits, r, g, b, a;
    };
    static const Row rows[] = {
        {fmt::A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {fmt::X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {fmt::R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {fmt::R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0},
        {fmt::A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
        {fmt::X1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0},
        {fmt::A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000},
        {fmt::X4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0},
        {fmt::A8R3G3B2, 16, 0xE0, 0x1C, 0x3, 0xFF00},
        {fmt::R3G3B2, 8, 0xE0, 0x1C, 0x3, 0},
    };
    // The alpha mask only counts when the alpha flag is set, so a file with a stray alpha mask
    // still matches an X format.
    const uint32_t a = (flags & kPixelAlpha) ? m.a : 0;
    // Luminance files map only to L8 or A8L8.
    if (flags & kPixelLuminance) {
        if (m.bits == 8 && m.r == 0xFF && !a)
            return fmt::L8;
        if (m.bits == 16 && m.r == 0xFF && a == 0xFF00)
            return fmt::A8L8;
        return fmt::Unknown;
    }
    if (flags & kPixelAlphaOnly)
        return m.bits == 8 && m.a == 0xFF ? fmt::A8 : fmt::Unknown;
    // All masks must match exactly, e.g. 16 bits with F800, 7E0, 1F and no alpha gives R5G6B5.
    for (const Row& row : rows)
        if (row.bits == m.bits && row.r == m.r && row.g == m.g && row.b == m.b && row.a == a)
            return row.format;
    return fmt::Unknown;
}

}  // namespace

// Reads the header, finds the format, then decodes each stored face and level in file order,
// keeping both the ARGB picture and the stored bytes of each.
Status DecodeDds(const uint8_t* data, size_t size, DecodedImage* out)
{
    if (size < kHeaderEnd || std::memcmp(data, "DDS ", 4) != 0)
        return Status::InvalidData;
    // The header and pixel-format sizes must be exactly 124 and 32.
    if (U32(data + 4) != 124 || U32(data + 76) != 32)
        return Status::InvalidData;
    const uint32_t flags = U32(data + 8);
    const uint32_t height = U32(data + 12), width = U32(data + 16);
    const uint32_t mipCount = U32(data + 28);
    const uint32_t pixelFlags = U32(data + 80);
    const uint32_t fourCC = U32(data + 84);
    const Masks masks{U32(data + 88), U32(data + 92), U32(data + 96), U32(data + 100), U32(data + 104)};
    const uint32_t caps2 = U32(data + 112);

    if (!SaneImageSize(width, height))
        return Status::InvalidData;
    if (caps2 & kCaps2Volume)
        return Status::InvalidData;  // volume textures are not supported

    uint32_t format;
    // A FourCC is accepted only when it is one of the compressed formats.
    if (pixelFlags & kPixelFourCC) {
        format = fourCC;
        if (!IsCompressed(format))
            return Status::InvalidData;
    } else if (pixelFlags & (kPixelRgb | kPixelLuminance | kPixelAlphaOnly)) {
        format = FormatFromMasks(masks, pixelFlags);
        if (format == fmt::Unknown)
            return Status::InvalidData;
    } else {
        return Status::InvalidData;
    }

    const uint32_t fullChain = FullMipCount(width, height);
    // The stored count is used only when its flag is set and it is nonzero; a 256 × 256 file may
    // hold at most 9 levels.
    uint32_t levels = (flags & kFlagMipCount) && mipCount > 0 ? mipCount : 1;
    if (levels > fullChain)
        return Status::InvalidData;

    const bool cube = caps2 & kCaps2Cube;
    std::vector<int> faceList;
    if (cube) {
        // Cube faces must be square, and at least one face must be present.
        if (width != height)
            return Status::InvalidData;
        for (int f = 0; f < 6; ++f)
            if (caps2 & kCubeFaceBits[f])
                faceList.push_back(f);
        if (faceList.empty())
            return Status::InvalidData;
    } else {
        faceList.push_back(0);
    }

    // Six slots for any cube, so a face's index stays its slot even when some faces are missing.
    out->faces.assign(cube ? 6 : 1, {});
    out->raw.assign(cube ? 6 : 1, {});
    // Levels follow the header face by face, each face from the largest level down.
    size_t pos = kHeaderEnd;
    for (int face : faceList) {
        uint32_t w = width, h = height;
        for (uint32_t level = 0; level < levels; ++level) {
            const size_t bytes = LevelBytes(format, w, h);
            // pos never passes size, so the subtraction cannot wrap.
            if (size - pos < bytes)
                return Status::InvalidData;
            Image image;
            if (!DecodeSurface(format, data + pos, bytes, w, h, RowBytes(format, w), &image))
                return Status::InvalidData;
            out->faces[face].push_back(std::move(image));
            out->raw[face].emplace_back(data + pos, data + pos + bytes);
            pos += bytes;
            // Each side halves but stops at 1, e.g. 8 × 2 goes to 4 × 1, 2 × 1, 1 × 1.
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    // Faces a partial cube map leaves out are black.
    for (size_t f = 0; f < out->faces.size(); ++f) {
        // Faces that were stored are kept; only the missing ones get filled.
        if (!out->faces[f].empty())
            continue;
        uint32_t w = width, h = height;
        for (uint32_t level = 0; level < levels; ++level) {
            // Each missing level is an opaque black picture with an empty stored-byte entry.
            out->faces[f].emplace_back(w, h, 0xFF000000u);
            out->raw[f].emplace_back();
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }

    out->kind = FileKind::Dds;
    out->format = format;
    out->hasAlpha = FormatHasAlpha(format);
    out->cube = cube;
    out->width = width;
    out->height = height;
    out->levels = levels;
    out->palette.clear();
    return Status::Ok;
}

}  // namespace kd3dx
