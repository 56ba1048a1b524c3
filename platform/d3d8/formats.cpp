// Direct3D formats in GL terms, and the private data records of resources.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace kd3d8 {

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
        info.bytesPerPixel = (format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D15S1) ? 2 : 4;
        info.internalFormat = GL_DEPTH24_STENCIL8;
        break;
    default: break;
    }
    return info;
}

UINT FormatRowPitch(D3DFORMAT format, UINT width)
{
    FormatInfo info = GetFormatInfo(format);
    if (info.compressed)
        return std::max<UINT>(1, (width + 3) / 4) * info.bytesPerPixel;
    return width * info.bytesPerPixel;
}

UINT FormatRowCount(D3DFORMAT format, UINT height)
{
    if (GetFormatInfo(format).compressed)
        return std::max<UINT>(1, (height + 3) / 4);
    return height;
}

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

HRESULT PrivateData::Free(REFGUID guid)
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == guid; });
    if (it == entries_.end())
        return D3DERR_NOTFOUND;
    entries_.erase(it);
    return D3D_OK;
}

}  // namespace kd3d8
