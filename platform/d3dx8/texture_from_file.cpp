// 2D textures from image files in memory.
#include "texture_common.h"

#include <cstring>
#include <new>

using namespace kd3dx;

// The output is cleared before the arguments are checked, so every failure leaves it null. The
// file is decoded here so its own size and format can fill in defaults before the request is
// fitted to the device.
HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                   UINT width, UINT height, UINT mipLevels, DWORD usage,
                                                   D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                   D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                                   LPDIRECT3DTEXTURE8* texture)
{
    if (texture)
        *texture = nullptr;
    if (!device || !srcData || srcDataSize == 0 || !texture)
        return D3DERR_INVALIDCALL;
    if (!ValidFilter(filter) || !ValidFilter(mipFilter))
        return D3DERR_INVALIDCALL;

    DecodedImage image;
    HRESULT hr = DecodeForTexture(srcData, srcDataSize, &image);
    if (FAILED(hr))
        return hr;

    if (width == 0 || width == D3DX_DEFAULT)
        width = image.width;
    if (height == 0 || height == D3DX_DEFAULT)
        height = image.height;
    if (format == D3DFMT_UNKNOWN)
        format = NaturalFormat(image);
    // D3DX_DEFAULT becomes 0, which CheckRequirements turns into the full chain.
    if (mipLevels == D3DX_DEFAULT)
        mipLevels = 0;
    hr = CheckRequirements(device, &width, &height, &mipLevels, usage, &format, pool, false);
    if (FAILED(hr))
        return hr;
    // PickFormat can return an unsupported request unchanged, so the format is checked again here
    // against what this library can write.
    if (!IsKnownFormat(uint32_t(format)))
        return D3DERR_INVALIDCALL;

    IDirect3DTexture8* tex = nullptr;
    hr = device->CreateTexture(width, height, mipLevels, usage, format, pool, &tex);
    if (FAILED(hr))
        return hr;
    if (!tex)
        return E_FAIL;

    D3DXIMAGE_INFO info{};
    PALETTEENTRY entries[256];
    try {
        auto source = std::make_shared<LevelSource>();
        source->width = width;
        source->height = height;
        // The level count comes from the created texture, so exactly the levels it holds are
        // written.
        source->levels = tex->GetLevelCount();
        source->format = format;
        source->filter = filter;
        source->mipFilter = mipFilter;
        source->colorKey = colorKey;
        source->faces = 1;
        // The file bytes are copied so the source can decode again, possibly after this call has
        // returned and on another thread.
        source->file.assign(static_cast<const uint8_t*>(srcData), static_cast<const uint8_t*>(srcData) + srcDataSize);
        // Info and palette are filled before the image is moved into the source, which is not read
        // again once WriteLevels has it.
        FillImageInfo(image, &info);
        FillPalette(image, entries);
        source->image = std::move(image);
        hr = WriteLevels(
            tex, std::move(source),
            [tex](UINT, UINT level, D3DLOCKED_RECT* locked) { return tex->LockRect(level, locked, nullptr, 0); },
            [tex](UINT, UINT level) { tex->UnlockRect(level); });
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // On failure the texture is released. srcInfo and palette are written only on success.
    if (FAILED(hr)) {
        tex->Release();
        return hr;
    }
    if (srcInfo)
        *srcInfo = info;
    if (palette)
        std::memcpy(palette, entries, sizeof entries);
    *texture = tex;
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                 LPDIRECT3DTEXTURE8* texture)
{
    // File size and format, full mip chain, managed pool, default filters, no colour key.
    return D3DXCreateTextureFromFileInMemoryEx(device, srcData, srcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               nullptr, nullptr, texture);
}
