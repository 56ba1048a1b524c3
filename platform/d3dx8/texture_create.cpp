// Fitting texture requests to the device, and creating empty textures.
#include "d3dx8.h"
#include "texture_common.h"

#include "image.h"

#include <algorithm>

namespace kd3dx {

namespace {

// Smallest power of two not below v, stopping at 0x80000000; 0 and 1 give 1, and 300 gives 512.
uint32_t NextPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// What the device can hold, asked once per call.
struct DeviceLimits {
    D3DCAPS8 caps{};
    IDirect3D8* d3d = nullptr;
    D3DFORMAT adapterFormat = D3DFMT_X8R8G8B8;
    UINT adapter = 0;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;

    // If the display mode query fails or reports no format, the adapter format stays X8R8G8B8. The
    // IDirect3D8 reference is released by the destructor; copying is deleted so that release
    // happens only once.
    explicit DeviceLimits(IDirect3DDevice8* device)
    {
        device->GetDeviceCaps(&caps);
        D3DDISPLAYMODE mode{};
        if (SUCCEEDED(device->GetDisplayMode(&mode)) && mode.Format != D3DFMT_UNKNOWN)
            adapterFormat = mode.Format;
        D3DDEVICE_CREATION_PARAMETERS params{};
        if (SUCCEEDED(device->GetCreationParameters(&params))) {
            adapter = params.AdapterOrdinal;
            type = params.DeviceType;
        }
        if (FAILED(device->GetDirect3D(&d3d)))
            d3d = nullptr;
    }
    ~DeviceLimits()
    {
        if (d3d)
            d3d->Release();
    }
    DeviceLimits(const DeviceLimits&) = delete;
    DeviceLimits& operator=(const DeviceLimits&) = delete;

    bool Supports(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE resource) const
    {
        // With no IDirect3D8, every format counts as supported.
        if (!d3d)
            return true;  // nothing to ask: let creation decide
        return SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, adapterFormat, usage, resource, format));
    }
};

// The nearest format the device takes and this library can write: keep the
// alpha channel if there is one, prefer the same depth, avoid compression and
// 24-bit layouts unless asked for.
D3DFORMAT PickFormat(const DeviceLimits& limits, D3DFORMAT wanted, DWORD usage, D3DRESOURCETYPE resource)
{
    if (wanted == D3DFMT_UNKNOWN)
        wanted = D3DFMT_A8R8G8B8;
    if (IsKnownFormat(wanted) && limits.Supports(wanted, usage, resource))
        return wanted;
    // A render-target format the device refuses is returned unchanged, without the fallback lists.
    if (usage & D3DUSAGE_RENDERTARGET)
        return wanted;  // render targets are the device's business
    const bool alpha = FormatHasAlpha(uint32_t(wanted));
    // Example: an unsupported A4R4G4B4 has alpha and 16 bits, so the lists tried are A4R4G4B4,
    // A1R5G5B5, A8R8G8B8. Compressed and unknown formats count as deep.
    const bool deep = BitsPerTexel(uint32_t(wanted)) > 16 || IsCompressed(uint32_t(wanted)) || !IsKnownFormat(wanted);
    static const D3DFORMAT withAlphaDeep[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
    static const D3DFORMAT withAlphaShallow[] = {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8};
    static const D3DFORMAT opaqueDeep[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    static const D3DFORMAT opaqueShallow[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    auto pick = [&](const D3DFORMAT* list, size_t n) -> D3DFORMAT {
        for (size_t i = 0; i < n; ++i)
            if (limits.Supports(list[i], usage, resource))
                return list[i];
        return D3DFMT_UNKNOWN;
    };
    D3DFORMAT f = alpha ? (deep ? pick(withAlphaDeep, 3) : pick(withAlphaShallow, 3))
                        : (deep ? pick(opaqueDeep, 4) : pick(opaqueShallow, 4));
    // When no listed format is supported, the request goes through unchanged and texture creation
    // decides.
    return f == D3DFMT_UNKNOWN ? wanted : f;
}

// Order matters. 0 becomes 1 and D3DX_DEFAULT becomes 256, then the side is rounded up to a power
// of two if required, then clamped. With pow2, the clamp takes the largest power of two not above
// the maximum, for example 3000 → NextPow2(3001)/2 = 2048. A maximum of 0 means no limit.
UINT FitSide(UINT side, const DeviceLimits& limits, DWORD maxSide, bool pow2)
{
    if (side == 0)
        side = 1;
    if (side == D3DX_DEFAULT)
        side = 256;
    if (pow2)
        side = NextPow2(side);
    if (maxSide && side > maxSide)
        side = pow2 ? NextPow2(maxSide + 1) / 2 : maxSide;
    return side;
}

}  // namespace

// Each pointer may be null. A null format is checked as A8R8G8B8 but not reported back, and a null
// height takes the width, or 256. Sides are fitted after the format is chosen because a compressed
// format changes the rounding.
HRESULT CheckRequirements(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* levels, DWORD usage,
                          D3DFORMAT* format, D3DPOOL pool, bool cube)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    const DeviceLimits limits(device);
    const D3DRESOURCETYPE resource = cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    D3DFORMAT f = format ? *format : D3DFMT_A8R8G8B8;
    f = PickFormat(limits, f, usage, resource);
    if (format)
        *format = f;

    const DWORD texCaps = limits.caps.TextureCaps;
    const bool pow2 = cube ? (texCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) != 0 : (texCaps & D3DPTEXTURECAPS_POW2) != 0;
    UINT w = FitSide(width ? *width : 256, limits, limits.caps.MaxTextureWidth, pow2);
    UINT h = FitSide(height ? *height : (width ? *width : 256), limits, limits.caps.MaxTextureHeight, pow2);
    // Cube maps, and devices that only take square textures, use the larger side for both.
    if (cube || (texCaps & D3DPTEXTURECAPS_SQUAREONLY))
        w = h = std::max(w, h);
    if (IsCompressed(uint32_t(f))) {
        // Block formats need whole 4 × 4 blocks on the top level.
        w = (w + 3) & ~3u;
        h = (h + 3) & ~3u;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;

    if (levels) {
        const UINT full = FullMipCount(w, h);
        const bool mips = cube ? (texCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0 : (texCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
        // 0 or D3DX_DEFAULT asks for the full chain; any other count is capped at the full chain.
        UINT n = (*levels == 0 || *levels == D3DX_DEFAULT) ? full : std::min(*levels, full);
        // A device without mip support gets one level. An all-zero TextureCaps is treated as
        // unknown, so the count is left alone.
        if (!mips && limits.caps.TextureCaps != 0)
            n = 1;
        *levels = n;
    }
    return D3D_OK;
}

}  // namespace kd3dx

HRESULT WINAPI D3DXCheckTextureRequirements(LPDIRECT3DDEVICE8 device, UINT* width, UINT* height, UINT* numMipLevels,
                                            DWORD usage, D3DFORMAT* format, D3DPOOL pool)
{
    return kd3dx::CheckRequirements(device, width, height, numMipLevels, usage, format, pool, false);
}

// The output is cleared first. The check adjusts the size, level count and format in place before
// the device creates the texture.
HRESULT WINAPI D3DXCreateTexture(LPDIRECT3DDEVICE8 device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool, LPDIRECT3DTEXTURE8* texture)
{
    if (!device || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    if (FAILED(hr))
        return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture);
}
