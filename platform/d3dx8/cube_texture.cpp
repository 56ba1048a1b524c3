// Cube textures from image files in memory. A DDS cube map brings its own
// faces (in D3DCUBEMAP_FACES order); any other picture goes on all six.
#include "texture_common.h"

#include <algorithm>
#include <new>

using namespace kd3dx;

HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                       UINT size, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                                       D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                       D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                                       LPDIRECT3DCUBETEXTURE8* cubeTexture)
{
    if (cubeTexture)
        *cubeTexture = nullptr;
    if (!device || !srcData || srcDataSize == 0 || !cubeTexture)
        return D3DERR_INVALIDCALL;
    if (!ValidFilter(filter) || !ValidFilter(mipFilter))
        return D3DERR_INVALIDCALL;

    DecodedImage image;
    HRESULT hr = DecodeForTexture(srcData, srcDataSize, &image);
    if (FAILED(hr))
        return hr;

    if (size == 0 || size == D3DX_DEFAULT)
        size = std::max(image.width, image.height);
    if (format == D3DFMT_UNKNOWN)
        format = NaturalFormat(image);
    if (mipLevels == D3DX_DEFAULT)
        mipLevels = 0;
    UINT height = size;
    hr = CheckRequirements(device, &size, &height, &mipLevels, usage, &format, pool, true);
    if (FAILED(hr))
        return hr;
    if (!IsKnownFormat(uint32_t(format)))
        return D3DERR_INVALIDCALL;

    IDirect3DCubeTexture8* tex = nullptr;
    hr = device->CreateCubeTexture(size, mipLevels, usage, format, pool, &tex);
    if (FAILED(hr))
        return hr;
    if (!tex)
        return E_FAIL;

    try {
        const UINT levels = tex->GetLevelCount();
        const bool sameFormat = uint32_t(format) == image.format;
        for (size_t face = 0; face < 6 && SUCCEEDED(hr); ++face) {
            const size_t source = image.cube ? face : 0;
            std::vector<bool> reuse;
            const std::vector<Image> pictures =
                BuildLevels(image, source, size, size, levels, filter, mipFilter, colorKey, &reuse);
            for (UINT level = 0; level < levels; ++level) {
                const D3DCUBEMAP_FACES which = D3DCUBEMAP_FACES(face);
                D3DLOCKED_RECT locked{};
                hr = tex->LockRect(which, level, &locked, nullptr, 0);
                if (FAILED(hr))
                    break;
                const std::vector<uint8_t>* raw = nullptr;
                if (sameFormat && reuse[level] && source < image.raw.size() && level < image.raw[source].size())
                    raw = &image.raw[source][level];
                const bool written = WriteLevel(locked, format, pictures[level], raw);
                tex->UnlockRect(which, level);
                if (!written) {
                    hr = E_FAIL;
                    break;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        tex->Release();
        return hr;
    }
    FillImageInfo(image, srcInfo);
    FillPalette(image, palette);
    *cubeTexture = tex;
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemory(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                     LPDIRECT3DCUBETEXTURE8* cubeTexture)
{
    return D3DXCreateCubeTextureFromFileInMemoryEx(device, srcData, srcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   nullptr, nullptr, cubeTexture);
}
