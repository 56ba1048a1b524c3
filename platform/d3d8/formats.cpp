// Direct3D formats in GL terms, and the private data records of resources.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace kd3d8 {

// Builds a FormatInfo for one Direct3D format through two local setters: colour formats get a GL
// internal format plus the client format and type that describe their bytes in memory, and block
// formats get only an internal format. For compressed formats bytesPerPixel holds the bytes of one
// 4 × 4 block (8 for DXT1, 16 for the rest), which FormatRowPitch and DecodeBlocks rely on. A
// format with no case returns FormatInfo as default-constructed.
FormatInfo GetFormatInfo(D3DFORMAT format)
{
    FormatInfo info;
    auto colour = [&](UINT bytes, GLenum internal, GLenum fmt, GLenum type, bool alpha) {
        info.texture = true;
        info.bytesPerPixel = bytes;
        info.internalFormat = internal;
        info.format = fmt;
        info.type = type;
        info.hasAlpha = alpha;
    };
    auto block = [&](UINT bytes, GLenum internal, bool alpha) {
        info.texture = true;
        info.compressed = true;
        info.bytesPerPixel = bytes;
        info.internalFormat = internal;
        info.hasAlpha = alpha;
    };
    switch (format) {
    // Memory order of A8R8G8B8 on a little-endian machine is B, G, R, A.
    case D3DFMT_A8R8G8B8: colour(4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true); break;
    // The X formats share the memory layout of their A counterparts but use an internal format
    // without alpha, so GL reads alpha as one whatever those bits hold.
    case D3DFMT_X8R8G8B8: colour(4, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false); break;
    case D3DFMT_R5G6B5: colour(2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false); break;
    case D3DFMT_X1R5G5B5: colour(2, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false); break;
    case D3DFMT_A1R5G5B5: colour(2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true); break;
    case D3DFMT_A4R4G4B4: colour(2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true); break;
    case D3DFMT_X4R4G4B4: colour(2, GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false); break;
    case D3DFMT_A8: colour(1, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, true); break;
    case D3DFMT_L8: colour(1, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false); break;
    case D3DFMT_A8L8: colour(2, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true); break;
    // Premultiplied DXT2 and DXT4 decode as DXT3 and DXT5.
    case D3DFMT_DXT1: block(8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, true); break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: block(16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, true); break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: block(16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, true); break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D24X8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D15S1:
    case D3DFMT_D32:
        info.depth = true;
        // Two bytes for D16, D16_LOCKABLE and D15S1 and four for the others, while GL storage is
        // GL_DEPTH24_STENCIL8 for every one, so bytesPerPixel gives the Direct3D size, not what GL
        // allocates.
        info.bytesPerPixel = (format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D15S1) ? 2 : 4;
        info.internalFormat = GL_DEPTH24_STENCIL8;
        break;
    default: break;
    }
    return info;
}

// For compressed formats a row is a row of 4 × 4 blocks: width 10 in DXT1 gives (10 + 3) / 4 = 3
// blocks × 8 = 24 bytes, and width 0 still counts one block. Width 10 in A8R8G8B8 gives 40.
UINT FormatRowPitch(D3DFORMAT format, UINT width)
{
    FormatInfo info = GetFormatInfo(format);
    if (info.compressed)
        return std::max<UINT>(1, (width + 3) / 4) * info.bytesPerPixel;
    return width * info.bytesPerPixel;
}

// Rows that FormatRowPitch's rows make up: height 10 in a DXT format is 3 block rows, and height 0
// or 1 is 1.
UINT FormatRowCount(D3DFORMAT format, UINT height)
{
    if (GetFormatInfo(format).compressed)
        return std::max<UINT>(1, (height + 3) / 4);
    return height;
}

namespace {

// Bytes are put together little-endian by hand, so block data decodes the same on any host byte
// order.
uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Le32(const BYTE* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The colour half of a block: two R5G6B5 end points and 2-bit indices. With
// the first end point not above the second, DXT1 has three colours and
// transparent black; the other formats always interpolate four colours.
void DecodeColourBlock(const BYTE* block, bool threeColourMode, BYTE out[16][4])
{
    const uint16_t c0 = Le16(block), c1 = Le16(block + 2);
    BYTE palette[4][4];
    auto expand = [](uint16_t c, BYTE* rgb) {
        // The top bits are copied into the low ones so full scale stays full scale: r = 31 gives
        // 248 | 7 = 255, g = 63 gives 252 | 3 = 255, and 0 stays 0.
        const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        rgb[0] = static_cast<BYTE>((r << 3) | (r >> 2));
        rgb[1] = static_cast<BYTE>((g << 2) | (g >> 4));
        rgb[2] = static_cast<BYTE>((b << 3) | (b >> 2));
        rgb[3] = 255;
    };
    expand(c0, palette[0]);
    expand(c1, palette[1]);
    if (c0 > c1 || !threeColourMode) {
        for (int k = 0; k < 3; ++k) {
            // Thirds between the end points, truncated: channel values 255 and 0 give 170 for
            // entry 2 and 85 for entry 3.
            palette[2][k] = static_cast<BYTE>((2 * palette[0][k] + palette[1][k]) / 3);
            palette[3][k] = static_cast<BYTE>((palette[0][k] + 2 * palette[1][k]) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k)
            palette[2][k] = static_cast<BYTE>((palette[0][k] + palette[1][k]) / 2);
        palette[2][3] = 255;
        palette[3][0] = palette[3][1] = palette[3][2] = palette[3][3] = 0;
    }
    // Two bits per texel, texel 0 in the lowest bits, with texels in row order across the block.
    const uint32_t indices = Le32(block + 4);
    for (int i = 0; i < 16; ++i)
        std::memcpy(out[i], palette[(indices >> (2 * i)) & 3], 4);
}

// DXT5's alpha half: two 8-bit end points and 3-bit indices into eight values
// (six interpolated, or four and the constants 0 and 255).
void DecodeInterpolatedAlpha(const BYTE* block, BYTE out[16][4])
{
    // With a0 = 255 and a1 = 0 the first branch gives 255, 0, 218, 182, 145, 109, 72, 36 for
    // indices 0 to 7.
    const int a0 = block[0], a1 = block[1];
    int values[8] = {a0, a1};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    // The sixteen 3-bit indices fill the 48 bits of bytes 2 to 7, read as one little-endian
    // integer because an index can straddle two bytes.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[i][3] = static_cast<BYTE>(values[(bits >> (3 * i)) & 7]);
}

}  // namespace

// Expands a whole level into tightly packed RGBA, width × height × 4 bytes at rgba. Blocks are
// read in row order, blockBytes each, with at least one block across and down: a 10 × 6 DXT5 level
// reads 3 × 2 blocks of 16 bytes.
void DecodeBlocks(D3DFORMAT format, const BYTE* blocks, UINT width, UINT height, BYTE* rgba)
{
    const UINT blockBytes = GetFormatInfo(format).bytesPerPixel;
    const UINT across = std::max<UINT>(1, (width + 3) / 4), down = std::max<UINT>(1, (height + 3) / 4);
    for (UINT by = 0; by < down; ++by)
        for (UINT bx = 0; bx < across; ++bx) {
            const BYTE* block = blocks + (size_t(by) * across + bx) * blockBytes;
            BYTE texels[16][4];
            if (format == D3DFMT_DXT1) {
                DecodeColourBlock(block, true, texels);
            } else {
                // In DXT2 to DXT5 the first 8 bytes hold alpha and the colour half starts at
                // offset 8.
                DecodeColourBlock(block + 8, false, texels);
                if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                    for (int i = 0; i < 16; ++i) {
                        // Two texels per byte, the even texel in the low nibble; multiplying by 17
                        // spreads 0–15 over 0–255, so 15 gives 255 and 8 gives 136.
                        const int a = (block[i / 2] >> (4 * (i & 1))) & 15;
                        texels[i][3] = static_cast<BYTE>(a * 17);
                    }
                } else {
                    DecodeInterpolatedAlpha(block, texels);
                }
            }
            // Blocks overhang levels smaller than 4 × 4: only the texels inside
            // the level are kept.
            for (UINT y = 0; y < 4 && by * 4 + y < height; ++y)
                for (UINT x = 0; x < 4 && bx * 4 + x < width; ++x)
                    std::memcpy(rgba + ((size_t(by) * 4 + y) * width + bx * 4 + x) * 4, texels[y * 4 + x], 4);
        }
}

// Keeps a copy of size bytes under guid and first drops any record already kept for it, so each
// guid has at most one entry. Null data with size 0 is accepted and keeps an empty record.
HRESULT PrivateData::Set(REFGUID guid, const void* data, DWORD size, DWORD flags)
{
    if (!data && size)
        return D3DERR_INVALIDCALL;
    // Interface pointers are kept as bytes; no reference is taken.
    Free(guid);
    std::vector<BYTE> bytes(size);
    if (size)
        std::memcpy(bytes.data(), data, size);
    entries_.emplace_back(guid, std::move(bytes));
    return D3D_OK;
}

// *size is the capacity on entry and the record length on return. Null data or too small a
// capacity gives D3DERR_MOREDATA with nothing copied: a 12-byte record asked with *size = 8 sets
// *size to 12.
HRESULT PrivateData::Get(REFGUID guid, void* data, DWORD* size) const
{
    if (!size)
        return D3DERR_INVALIDCALL;
    for (const auto& entry : entries_) {
        if (entry.first != guid)
            continue;
        DWORD needed = static_cast<DWORD>(entry.second.size());
        if (!data || *size < needed) {
            *size = needed;
            return D3DERR_MOREDATA;
        }
        *size = needed;
        if (needed)
            std::memcpy(data, entry.second.data(), needed);
        return D3D_OK;
    }
    return D3DERR_NOTFOUND;
}

// Set calls this before storing, and a D3DERR_NOTFOUND result there only means no earlier record
// existed.
HRESULT PrivateData::Free(REFGUID guid)
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == guid; });
    if (it == entries_.end())
        return D3DERR_NOTFOUND;
    entries_.erase(it);
    return D3D_OK;
}

}  // namespace kd3d8
