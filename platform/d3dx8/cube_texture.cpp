// Cube textures from image files in memory. A DDS cube map brings its own
// faces (in D3DCUBEMAP_FACES order); any other picture goes on all six.
#include "texture_common.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace kd3dx;

// Decodes the file, settles size, format and level count, creates the cube texture and fills every
// face and level through WriteLevels; the output texture, srcInfo and palette are written only
// once everything has succeeded.
HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                       UINT size, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                                       D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                       D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                                       LPDIRECT3DCUBETEXTURE8* cubeTexture)
{
    // Cleared first so every early return leaves the caller's pointer null.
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

    // The default edge is the larger picture side, e.g. a 256 × 128 picture gives a 256 cube.
    if (size == 0 || size == D3DX_DEFAULT)
        size = std::max(image.width, image.height);
    if (format == D3DFMT_UNKNOWN)
        format = NaturalFormat(image);
    // 0 is passed on, which Direct3D takes as a full chain.
    if (mipLevels == D3DX_DEFAULT)
        mipLevels = 0;
    // Cube faces are square, so the height handed to CheckRequirements starts equal to the edge;
    // only the adjusted size is used afterwards.
    UINT height = size;
    hr = CheckRequirements(device, &size, &height, &mipLevels, usage, &format, pool, true);
    if (FAILED(hr))
        return hr;
    // Checked after CheckRequirements because that call may change the format.
    if (!IsKnownFormat(uint32_t(format)))
        return D3DERR_INVALIDCALL;

    IDirect3DCubeTexture8* tex = nullptr;
    hr = device->CreateCubeTexture(size, mipLevels, usage, format, pool, &tex);
    if (FAILED(hr))
        return hr;
    if (!tex)
        return E_FAIL;

    D3DXIMAGE_INFO info{};
    PALETTEENTRY entries[256];
    // Building the level source copies the whole file and may throw bad_alloc; it becomes
    // E_OUTOFMEMORY so the texture created above still gets released.
    try {
        auto source = std::make_shared<LevelSource>();
        source->width = size;
        source->height = size;
        // Uses the level count the device actually created, not the requested one.
        source->levels = tex->GetLevelCount();
        source->format = format;
        source->filter = filter;
        source->mipFilter = mipFilter;
        source->colorKey = colorKey;
        // A DDS cube map supplies one picture per face; otherwise the single picture goes on all
        // six.
        source->facePerFace = image.cube;
        source->faces = 6;
        source->file.assign(static_cast<const uint8_t*>(srcData), static_cast<const uint8_t*>(srcData) + srcDataSize);
        // Filled before the move below, which leaves image emptied.
        FillImageInfo(image, &info);
        FillPalette(image, entries);
        source->image = std::move(image);
        // The lock and unlock callbacks turn WriteLevels' face number into a D3DCUBEMAP_FACES
        // value.
        hr = WriteLevels(
            tex, std::move(source),
            [tex](UINT face, UINT level, D3DLOCKED_RECT* locked) {
                return tex->LockRect(D3DCUBEMAP_FACES(face), level, locked, nullptr, 0);
            },
            [tex](UINT face, UINT level) { tex->UnlockRect(D3DCUBEMAP_FACES(face), level); });
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // The texture made here is released on failure so nothing leaks to the caller.
    if (FAILED(hr)) {
        tex->Release();
        return hr;
    }
    if (srcInfo)
        *srcInfo = info;
    if (palette)
        std::memcpy(palette, entries, sizeof entries);
    *cubeTexture = tex;
    return D3D_OK;
}

// Uses the defaults: size, levels and filters from the file, format from the picture, managed
// pool, no colour key.
HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemory(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                     LPDIRECT3DCUBETEXTURE8* cubeTexture)
{
    return D3DXCreateCubeTextureFromFileInMemoryEx(device, srcData, srcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   nullptr, nullptr, cubeTexture);
}
