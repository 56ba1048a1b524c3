// Fuzz target: image files (JPEG, TGA, BMP, DDS) through the D3DX texture
// loaders, in the ways the program calls them: the compressed request with a
// full chain, the 16-bit fall-back at a fixed size, and a cube texture.
//
// The device is an in-memory one: textures are plain heap blocks of exactly
// the level sizes, so a write past a level is caught by the sanitizer, and a
// request above a memory budget fails as a real card would.
#include "d3dx8.h"
#include "fake_resource.h"
#include "fuzz_check.h"
#include "image.h"
#include "recording_device.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The memory budget is 48 MiB. A chain above it, or six chains for a cube, makes creation fail
// with D3DERR_OUTOFVIDEOMEMORY, as a full card would.
constexpr size_t kVideoMemory = 48u << 20;

// One mip level: its size and a heap block of exactly size bytes, so any write past the level's
// end lands outside the allocation.
struct Level {
    UINT width, height;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};

// Halves each side per level with a floor of 1. For example, 8x2 with 4 levels gives 8x2, 4x1, 2x1
// and 1x1. The level count is taken as given, so callers clamp it first.
std::vector<Level> MakeLevels(UINT width, UINT height, UINT levels, D3DFORMAT format)
{
    std::vector<Level> out;
    for (UINT i = 0; i < levels; ++i) {
        const size_t size = kd3dx::LevelBytes(uint32_t(format), width, height);
        out.push_back({width, height, std::make_unique<uint8_t[]>(size), size});
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return out;
}

// A texture's resource parts; a level of detail is not kept.
template <typename Interface>
class FakeTextureResource : public fuzz_support::FakeResource<Interface> {
public:
    DWORD STDMETHODCALLTYPE SetLOD(DWORD) override { return 0; }
    DWORD STDMETHODCALLTYPE GetLOD() override { return 0; }
};

// Hands out the whole level block, whatever rectangle was asked for. The pitch is the format's row
// size for that level's width, so rows are packed with no padding.
HRESULT Lock(std::vector<Level>& levels, D3DFORMAT format, UINT level, D3DLOCKED_RECT* locked)
{
    if (level >= levels.size() || !locked)
        return D3DERR_INVALIDCALL;
    locked->pBits = levels[level].bytes.get();
    locked->Pitch = INT(kd3dx::RowBytes(uint32_t(format), levels[level].width));
    return D3D_OK;
}

// Indexes levels without a check, so callers must test the level first, as both GetLevelDesc
// methods do.
void Describe(const std::vector<Level>& levels, D3DFORMAT format, UINT level, D3DSURFACE_DESC* desc)
{
    *desc = D3DSURFACE_DESC{};
    desc->Format = format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Pool = D3DPOOL_MANAGED;
    desc->Width = levels[level].width;
    desc->Height = levels[level].height;
    desc->Size = UINT(levels[level].size);
}

class FakeTexture final : public FakeTextureResource<IDirect3DTexture8> {
public:
    FakeTexture(UINT w, UINT h, UINT levels, D3DFORMAT format)
        : format_(format), levels_(MakeLevels(w, h, levels, format))
    {}
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (level >= levels_.size() || !desc)
            return D3DERR_INVALIDCALL;
        Describe(levels_, format_, level, desc);
        return D3D_OK;
    }
    // No surfaces are handed out, so D3DX can only fill the texture through LockRect.
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT, IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT*, DWORD) override
    {
        return Lock(levels_, format_, level, locked);
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override
    {
        // Unlocking only validates the level number; no lock state is tracked.
        return level < levels_.size() ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT*) override { return D3D_OK; }

private:
    D3DFORMAT format_;
    std::vector<Level> levels_;
};

// All six faces get identical chains, so the level count and the descriptions are read from face
// 0.
class FakeCubeTexture final : public FakeTextureResource<IDirect3DCubeTexture8> {
public:
    FakeCubeTexture(UINT edge, UINT levels, D3DFORMAT format) : format_(format)
    {
        for (auto& face : faces_)
            face = MakeLevels(edge, edge, levels, format);
    }
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return DWORD(faces_[0].size()); }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (level >= faces_[0].size() || !desc)
            return D3DERR_INVALIDCALL;
        Describe(faces_[0], format_, level, desc);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCubeMapSurface(D3DCUBEMAP_FACES, UINT, IDirect3DSurface8**) override
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT*,
                                       DWORD) override
    {
        // A face number outside 0 to 5 is refused before faces_ is indexed.
        if (UINT(face) >= 6)
            return D3DERR_INVALIDCALL;
        return Lock(faces_[face], format_, level, locked);
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(D3DCUBEMAP_FACES face, UINT level) override
    {
        return UINT(face) < 6 && level < faces_[0].size() ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }

private:
    D3DFORMAT format_;
    std::vector<Level> faces_[6];
};

// Uses the same halving as MakeLevels, so the budget check sums exactly the bytes that would be
// allocated.
size_t ChainBytes(UINT w, UINT h, UINT levels, D3DFORMAT format)
{
    size_t total = 0;
    for (UINT i = 0; i < levels; ++i) {
        total += kd3dx::LevelBytes(uint32_t(format), w, h);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return total;
}

// Only the calls D3DX makes are answered; the rest would go to a null
// device and are never made.
class MemoryDevice final : public testsupport::RecordingDevice {
public:
    // No underlying device is wrapped. Calls are not recorded; only the overrides below give
    // answers.
    MemoryDevice() : RecordingDevice(nullptr) { recording = false; }

    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) override
    {
        *caps = D3DCAPS8{};
        // Mipmaps and cube maps are supported, and the 256 limit makes D3DX scale larger images
        // down before filling a level.
        caps->TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_CUBEMAP;
        caps->MaxTextureWidth = caps->MaxTextureHeight = 256;  // keeps each run quick
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(D3DDISPLAYMODE* mode) override
    {
        *mode = D3DDISPLAYMODE{640, 480, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override
    {
        *p = D3DDEVICE_CREATION_PARAMETERS{0, D3DDEVTYPE_HAL, nullptr, 0};
        return D3D_OK;
    }
    // There is no Direct3D object behind this device, so D3DX gets a null pointer and an error.
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D8** d3d) override
    {
        *d3d = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT w, UINT h, UINT levels, DWORD, D3DFORMAT format, D3DPOOL,
                                            IDirect3DTexture8** texture) override
    {
        *texture = nullptr;
        // A zero size or a format that LevelBytes cannot size is refused with D3DERR_INVALIDCALL.
        if (!w || !h || !kd3dx::IsKnownFormat(uint32_t(format)))
            return D3DERR_INVALIDCALL;
        const UINT full = kd3dx::FullMipCount(w, h);
        // A level count of 0 (a full chain) or one larger than the full chain is replaced by the
        // full chain length.
        if (levels == 0 || levels > full)
            levels = full;
        // The budget is checked before anything is allocated, so an oversized request fails
        // without touching memory.
        if (ChainBytes(w, h, levels, format) > kVideoMemory)
            return D3DERR_OUTOFVIDEOMEMORY;
        *texture = new FakeTexture(w, h, levels, format);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edge, UINT levels, DWORD, D3DFORMAT format, D3DPOOL,
                                                IDirect3DCubeTexture8** texture) override
    {
        *texture = nullptr;
        if (!edge || !kd3dx::IsKnownFormat(uint32_t(format)))
            return D3DERR_INVALIDCALL;
        const UINT full = kd3dx::FullMipCount(edge, edge);
        if (levels == 0 || levels > full)
            levels = full;
        // A cube needs six face chains, so its budget check uses six times one chain.
        if (6 * ChainBytes(edge, edge, levels, format) > kVideoMemory)
            return D3DERR_OUTOFVIDEOMEMORY;
        *texture = new FakeCubeTexture(edge, levels, format);
        return D3D_OK;
    }
};

// A result is success with a texture, or a failure without one.
void CheckOutcome(HRESULT hr, IUnknown* object)
{
    // Success must come with an object and failure without one. Only these failure codes are
    // accepted. Any object returned is released here.
    Check(SUCCEEDED(hr) == (object != nullptr));
    Check(SUCCEEDED(hr) || hr == D3DXERR_INVALIDDATA || hr == D3DERR_OUTOFVIDEOMEMORY || hr == E_OUTOFMEMORY ||
          hr == D3DERR_INVALIDCALL);
    if (object)
        object->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The device is shared by every input. An empty input returns early, before any loader runs.
    static MemoryDevice device;
    if (size == 0)
        return 0;

    // The texture manager's first request: its compressed format, full chain.
    IDirect3DTexture8* tex = nullptr;
    D3DXIMAGE_INFO info{};
    // Asks for DXT5 with full size and full chain, and takes back the image info.
    HRESULT hr =
        D3DXCreateTextureFromFileInMemoryEx(&device, data, UINT(size), 0, 0, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED,
                                            D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &tex);
    // Only D3DXERR_INVALIDDATA counts as "not decoded". The fall-back request below must agree
    // with this, since decoding should not depend on size or format.
    const bool decoded = hr != D3DXERR_INVALIDDATA;
    if (SUCCEEDED(hr))
        Check(info.Width > 0 && info.Height > 0 && info.MipLevels > 0);
    CheckOutcome(hr, tex);

    // Its fall-back, and the file's own format.
    tex = nullptr;
    // Fixed 32x32 in R5G6B5, with no info or palette asked for.
    hr = D3DXCreateTextureFromFileInMemoryEx(&device, data, UINT(size), 32, 32, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED,
                                             D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
    Check((hr != D3DXERR_INVALIDDATA) == decoded);  // decoding does not depend on the request
    CheckOutcome(hr, tex);
    tex = nullptr;
    PALETTEENTRY palette[256];
    // Keeps the file's own format with two levels, point filtering and a box mip filter.
    // 0xFF000000 is passed as the colour key, and the palette array receives up to 256 entries.
    hr = D3DXCreateTextureFromFileInMemoryEx(&device, data, UINT(size), 0, 0, 2, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                             D3DX_FILTER_POINT, D3DX_FILTER_BOX, 0xFF000000, nullptr, palette, &tex);
    CheckOutcome(hr, tex);

    // The environment cube.
    IDirect3DCubeTexture8* cube = nullptr;
    // The same bytes as a cube texture in X8R8G8B8, with default filters.
    hr = D3DXCreateCubeTextureFromFileInMemoryEx(&device, data, UINT(size), 0, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &cube);
    CheckOutcome(hr, cube);
    return 0;
}
