// The adapter, device creation, resources, reference counts, device loss
// and reset, gamma and captured frames.
#include "device_fixture.h"

#include "level_fill.h"
#include "scratch_dir.h"
#include "test_hooks.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// Direct3DCreate8 is expected to return null for SDK version 219 and an object for 220. The final
// Release returning 0 shows that the test held the only reference.
TEST(Direct3D, CreatesOnlyForItsSdkVersion)
{
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(220);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Queries one freshly created object for its adapter identity, display modes, format, depth and
// multisample support, and caps, then releases it down to a zero count.
TEST(Direct3D, AdapterModesFormatsAndCaps)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER8 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Driver, "kd3d8");
    EXPECT_GT(std::strlen(id.Description), 0u);
    // Adapter index 1 lies past the single adapter counted above, so the identifier query must be
    // refused.
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);

    // Headless: 640 × 480 up to 1920 × 1080, each size in both colour depths.
    const UINT count = d3d->GetAdapterModeCount(0);
    // Each flag turns true once any enumerated mode matches, so the loop does not depend on the
    // order of the modes.
    bool small32 = false, small16 = false, large = false;
    D3DDISPLAYMODE mode;
    for (UINT i = 0; i < count; ++i) {
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
        EXPECT_GE(mode.Width, 640u);
        small32 |= mode.Width == 640 && mode.Height == 480 && mode.Format == D3DFMT_X8R8G8B8;
        small16 |= mode.Width == 640 && mode.Height == 480 && mode.Format == D3DFMT_R5G6B5;
        large |= mode.Width == 1920 && mode.Height == 1080;
    }
    EXPECT_TRUE(small32 && small16 && large);
    // An index equal to the count is one past the last mode, which checks that the bound is
    // exclusive.
    EXPECT_EQ(d3d->EnumAdapterModes(0, count, &mode), D3DERR_INVALIDCALL);
    // The desktop mode is the primary monitor's, as the window system has it.
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // The casts are needed because GetSystemMetrics returns int while the mode's sizes are UINT.
    EXPECT_EQ(static_cast<int>(mode.Width), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(static_cast<int>(mode.Height), GetSystemMetrics(SM_CYSCREEN));

    // Each row pairs a usage, resource type and format with whether CheckDeviceFormat against an
    // X8R8G8B8 display should succeed. The streamed message names the row that disagrees.
    struct FormatCase {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        bool ok;
    };
    const FormatCase formats[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, false},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, false},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, false},
    };
    // Comparing SUCCEEDED with ok lets any success code count, not only D3D_OK.
    for (const FormatCase& f : formats)
        EXPECT_EQ(SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, f.usage, f.type, f.format)),
                  f.ok)
            << "format " << f.format << " usage " << f.usage;
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24X8), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_NONE), D3D_OK);
    // Only the two ends are checked: no multisampling is accepted, and 16 samples must fail.
    EXPECT_TRUE(
        FAILED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_16_SAMPLES)));

    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_TLVERTEXSYSTEMMEMORY);
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_GE(caps.MaxActiveLights, 8u);
    EXPECT_GE(caps.MaxSimultaneousTextures, 2u);
    EXPECT_GE(caps.MaxVertexShaderConst, 96u);
    EXPECT_GE(caps.MaxTextureWidth, 1024u);
    // Caps exist only for the HAL device type; asking for REF answers D3DERR_NOTAVAILABLE.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->Release(), 0u);
}

// A full-screen back buffer of 600 × 400 is not among the enumerated modes, so CreateDevice must
// fail. 640 × 480 in R5G6B5 is one of the modes checked above, so it succeeds.
TEST(Direct3D, FullScreenBackBufferMustBeAMode)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 600;
    pp.BackBufferHeight = 400;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = FALSE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice8* device = nullptr;
    EXPECT_TRUE(
        FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device)));
    // On failure the out pointer must stay null, so a caller never releases an uninitialised
    // device.
    EXPECT_EQ(device, nullptr);
    // The fall-back mode of the device selection.
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    // Windowed with no size and no window: 640 × 480.
    pp = D3DPRESENT_PARAMETERS{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 640u);
    EXPECT_EQ(pp.BackBufferHeight, 480u);
    EXPECT_EQ(device->Release(), 0u);
    // Exactly one kind of vertex processing.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Reference counts are read from the values that AddRef and Release return. An 8 × 8 texture
// created with 0 levels gets the full chain 8, 4, 2, 1, which is 4 levels.
TEST_F(DeviceTest, ReferenceCounts)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    // A bound texture is held by the device.
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    // The caller holds 1 and SetTexture adds 1, so AddRef returns 3 and Release brings the count
    // back to 2.
    EXPECT_EQ(texture->AddRef(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    IDirect3DBaseTexture8* bound = nullptr;
    // GetTexture adds a reference of its own, so releasing bound returns 2 rather than 1.
    device_->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    EXPECT_EQ(bound->Release(), 2u);
    // A level counts towards its texture.
    IDirect3DSurface8* level = nullptr;
    // Level 1 of the 8 × 8 chain is 4 × 4. The level's reference is counted on the texture, so
    // AddRef then gives 4: the caller, the binding, the level and the AddRef itself.
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 4u);
    texture->Release();
    D3DSURFACE_DESC desc;
    level->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 4u);
    // Releasing the level returns the texture's count, 2, because a level shares its texture's
    // count.
    EXPECT_EQ(level->Release(), 2u);
    // The caller lets go; the binding keeps it alive until unbound.
    EXPECT_EQ(texture->Release(), 1u);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    texture->UnlockRect(0);
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);

    IDirect3DVertexBuffer8* vb = nullptr;
    // SetStreamSource holds the buffer, so the caller's Release returns 1. GetStreamSource adds
    // one that is released again, and unbinding the stream afterwards drops the last reference.
    ASSERT_EQ(device_->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_MANAGED, &vb), D3D_OK);
    device_->SetStreamSource(0, vb, sizeof(ScreenVertex));
    EXPECT_EQ(vb->Release(), 1u);
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 0;
    device_->GetStreamSource(0, &stream, &stride);
    EXPECT_EQ(stream, vb);
    EXPECT_EQ(stride, sizeof(ScreenVertex));
    EXPECT_EQ(stream->Release(), 1u);
    device_->SetStreamSource(0, nullptr, 0);

    // GetRenderTarget hands out a reference of its own.
    IDirect3DSurface8* target = nullptr;
    // Both getters add a reference, so each pointer is released once. Equal pointers show that the
    // render target is back buffer 0.
    ASSERT_EQ(device_->GetRenderTarget(&target), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(target, back);
    back->Release();
    target->Release();

    // The device outlives a resource the caller still holds; the resource
    // then answers without a device.
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    // This is the fixture's Release, which lets go of the device while ib still holds a reference
    // of its own. The buffer then reports no device, and its last Release returns 0.
    Release();
    IDirect3DDevice8* owner = nullptr;
    EXPECT_EQ(ib->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(ib->Release(), 0u);
}

// A lock covers offset to offset plus size, and a size of 0 locks from the offset to the end.
// Worked bounds for a 100-byte buffer: 40 + 60 = 100 fits, 40 + 61 = 101 does not, offset 101 is
// past the end even with size 0, and offset 100 with size 0 is accepted.
TEST_F(DeviceTest, BufferLocksStayInside)
{
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(100, 0, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    struct Case {
        UINT offset, size;
        bool ok;
    };
    const Case cases[] = {{0, 0, true},    {0, 100, true},  {40, 60, true},
                          {40, 61, false}, {101, 0, false}, {100, 0, true}};
    for (const Case& c : cases) {
        BYTE* data = nullptr;
        const HRESULT hr = vb->Lock(c.offset, c.size, &data, D3DLOCK_NOOVERWRITE);
        EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.offset << "+" << c.size;
        if (SUCCEEDED(hr))
            vb->Unlock();
    }
    // Every successful lock was already unlocked inside the loop, so an Unlock with nothing locked
    // is refused.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    // A draw that would read past the end of the buffer is refused.
    device_->SetStreamSource(0, vb, sizeof(ScreenVertex));
    device_->SetVertexShader(kScreenFvf);
    // ScreenVertex is 7 four-byte fields, 28 bytes, so 100 bytes hold 3 whole vertices. One
    // triangle needs 3 vertices (84 bytes) and is drawn. Two triangles need 6 vertices (168
    // bytes), past the end, and are refused.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device_->SetStreamSource(0, nullptr, 0);
    vb->Release();

    // Indices outside the vertex buffer are refused too.
    IDirect3DIndexBuffer8* ib = nullptr;
    // Six bytes hold three 16-bit indices, and index 9 points past the four-vertex buffer. One
    // triangle reads indices 0, 1 and 9 and is refused. Two triangles would need six indices from
    // a buffer of three and are refused as well.
    ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    IDirect3DVertexBuffer8* four = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &four), D3D_OK);
    BYTE* data;
    // Size 0 locks the whole 6-byte index buffer, which is exactly what the memcpy writes.
    ib->Lock(0, 0, &data, 0);
    const WORD indices[3] = {0, 1, 9};
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    device_->SetStreamSource(0, four, sizeof(ScreenVertex));
    device_->SetIndices(ib, 0);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    device_->SetIndices(nullptr, 0);
    device_->SetStreamSource(0, nullptr, 0);
    ib->Release();
    four->Release();
}

// Expected pitches are the bytes per row. Uncompressed rows are width × pixel size: 16 × 4 = 64,
// 16 × 2 = 32 and 10 × 2 = 20. A DXT row is one row of 4 × 4 blocks: DXT1 is 4 blocks × 8 = 32 and
// DXT3 is 4 × 16 = 64. A DXT5 texture 2 wide still needs one 16-byte block.
TEST_F(DeviceTest, TextureLocksKeepDirect3DPitches)
{
    struct Case {
        D3DFORMAT format;
        UINT width;
        INT pitch;
    };
    const Case cases[] = {{D3DFMT_A8R8G8B8, 16, 64}, {D3DFMT_R5G6B5, 16, 32}, {D3DFMT_A1R5G5B5, 10, 20},
                          {D3DFMT_DXT1, 16, 32},     {D3DFMT_DXT3, 16, 64},   {D3DFMT_DXT5, 2, 16}};
    for (const Case& c : cases) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(c.width, c.width, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.pitch) << "format " << c.format;
        // A level already locked cannot be locked again until UnlockRect.
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
        texture->UnlockRect(0);
        // The rectangle is one texel wider than the level, so the lock must be refused.
        RECT outside{0, 0, static_cast<LONG>(c.width) + 1, 1};
        EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
        texture->Release();
    }
    IDirect3DTexture8* texture = nullptr;
    // A render-target texture in the managed pool is expected to be refused.
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
}

// Once a texture is on the GPU its levels may live there alone: every lock
// must still see exactly what was written, compressed formats and later
// partial writes included.
TEST_F(DeviceTest, TextureLocksReadWhatWasWrittenAfterUpload)
{
    // A 16 × 8 texture with 2 levels has a second level of 8 × 4, so each format is checked at two
    // sizes.
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_DXT1, D3DFMT_DXT5}) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(16, 8, 2, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        std::vector<std::vector<BYTE>> written(2);
        for (UINT level = 0; level < 2; ++level) {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            // desc.Size is the byte size of the whole level. The memcpy treats the level as one
            // contiguous block, which holds for the tight pitches checked in the previous test.
            written[level].resize(desc.Size);
            for (size_t i = 0; i < desc.Size; ++i)
                written[level][i] = BYTE(i * 7 + level * 31 + 1);
            std::memcpy(locked.pBits, written[level].data(), desc.Size);
            texture->UnlockRect(level);
        }
        // Reads every level back with a read-only lock and compares it with the reference copy.
        // The `when` text says which upload the mismatch followed.
        auto expectLevels = [&](const char* when) {
            for (UINT level = 0; level < 2; ++level) {
                D3DLOCKED_RECT locked;
                ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
                EXPECT_EQ(std::memcmp(locked.pBits, written[level].data(), written[level].size()), 0)
                    << "format " << format << " level " << level << " " << when;
                texture->UnlockRect(level);
            }
        };
        texture->PreLoad();
        expectLevels("after the upload");

        // A rectangle of level 0 rewritten, then uploaded again.
        RECT top{0, 0, 16, 4};
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, &top, 0), D3D_OK);
        std::memset(locked.pBits, 0x5a, size_t(locked.Pitch));
        std::memset(written[0].data(), 0x5a, size_t(locked.Pitch));
        texture->UnlockRect(0);
        texture->PreLoad();
        expectLevels("after a second upload");
        texture->Release();
    }
}

// Levels handed to the worker are there at the texture's first use, as if
// written before the call returned: a lock reads them, a draw shows them as
// the same bytes written through a lock show. A texture released before the worker reaches it is never written, and a
// texture already used takes no fill.
TEST_F(DeviceTest, LevelsFilledLaterAreThereAtTheFirstUse)
{
    // Byte i of a face and level, e.g. face 0, level 2, byte 1: 13 + 14 + 0 + 3 = 30. The textures
    // here are plain, so the face is always 0.
    auto pattern = [](UINT face, UINT level, UINT i) { return BYTE(i * 13 + level * 7 + face * 29 + 3); };
    // Hands the texture a writer that fills each level with the pattern and counts its calls when
    // calls is not null. The writer captures by value, so it still works when the worker runs it
    // after fillLater has returned. If the interface is missing, fillLater returns E_FAIL.
    auto fillLater = [&](IDirect3DTexture8* texture, std::atomic<int>* calls) {
        IKestruneLevelFill* later = nullptr;
        EXPECT_EQ(texture->QueryInterface(IID_IKestruneLevelFill, reinterpret_cast<void**>(&later)), S_OK);
        if (!later)
            return E_FAIL;
        const HRESULT hr = later->FillLevelsLater([=](UINT face, UINT level, const D3DLOCKED_RECT& bits) {
            if (calls)
                ++*calls;
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            for (UINT i = 0; i < desc.Size; ++i)
                static_cast<BYTE*>(bits.pBits)[i] = pattern(face, level, i);
            return true;
        });
        // The interface reference is dropped once the writer has been handed over; the texture
        // itself keeps the pending fill.
        later->Release();
        return hr;
    };
    // Counts the wrong bytes in each level instead of stopping at the first one, so a failure
    // reports one count per level.
    auto expectPattern = [&](IDirect3DTexture8* texture, const char* when) {
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            UINT wrong = 0;
            for (UINT i = 0; i < desc.Size; ++i)
                wrong += static_cast<BYTE*>(locked.pBits)[i] != pattern(0, level, i);
            EXPECT_EQ(wrong, 0u) << "level " << level << " " << when;
            texture->UnlockRect(level);
        }
    };

    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_DXT5}) {
        SCOPED_TRACE(format);
        IDirect3DTexture8* later = nullptr;
        IDirect3DTexture8* now = nullptr;
        // Two identical 16 × 16 textures with 3 levels: `later` is filled by the worker and `now`
        // is written through locks with the same pattern. Drawing each of them gives two frames
        // that can be compared.
        ASSERT_EQ(device_->CreateTexture(16, 16, 3, 0, format, D3DPOOL_MANAGED, &later), D3D_OK);
        ASSERT_EQ(device_->CreateTexture(16, 16, 3, 0, format, D3DPOOL_MANAGED, &now), D3D_OK);
        std::atomic<int> calls{0};
        ASSERT_EQ(fillLater(later, &calls), D3D_OK);
        // Asking for a second fill while one is pending is refused.
        EXPECT_EQ(fillLater(later, nullptr), D3DERR_INVALIDCALL) << "a second fill";
        for (UINT level = 0; level < 3; ++level) {
            D3DSURFACE_DESC desc;
            now->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(now->LockRect(level, &locked, nullptr, 0), D3D_OK);
            for (UINT i = 0; i < desc.Size; ++i)
                static_cast<BYTE*>(locked.pBits)[i] = pattern(0, level, i);
            now->UnlockRect(level);
        }

        // With lighting off and stage 0 selecting only the texture, the frame shows texel colours
        // and the vertex colour has no effect.
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        std::vector<uint8_t> frames[2];
        IDirect3DTexture8* textures[2] = {later, now};
        for (int k = 0; k < 2; ++k) {
            device_->SetTexture(0, textures[k]);
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
            // The −0.5 offsets line pixel centres up with the pre-transformed coordinates, so the
            // quad covers the whole 64 × 64 target.
            DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffffffff);
            frames[k] = Frame();
        }
        device_->SetTexture(0, nullptr);
        // Drawing `later` is its first use, which must run the fill: one call per level, so 3.
        EXPECT_EQ(calls.load(), 3);
        EXPECT_TRUE(frames[0] == frames[1]) << "the texture filled later draws as the one written by locks";
        expectPattern(later, "after the draw");
        // Once a texture has been used, a fill is refused.
        EXPECT_EQ(fillLater(later, nullptr), D3DERR_INVALIDCALL) << "a used texture";

        // The program's own bytes outlast the upload that follows them; the
        // levels it did not write still read as the fill left them.
        D3DLOCKED_RECT locked;
        ASSERT_EQ(later->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Level 0 has 16 pixel rows, or 4 rows of 4 × 4 blocks in DXT5. Pitch × rows therefore
        // covers the whole level: 64 × 16 = 1024 bytes, or 64 × 4 = 256 bytes.
        std::memset(locked.pBits, 0x5a, size_t(locked.Pitch) * (format == D3DFMT_DXT5 ? 4 : 16));
        later->UnlockRect(0);
        later->PreLoad();
        ASSERT_EQ(later->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(static_cast<BYTE*>(locked.pBits)[0], 0x5a);
        // The first and last bytes of level 0 must show the program's write after the upload, not
        // the fill.
        EXPECT_EQ(static_cast<BYTE*>(locked.pBits)[size_t(locked.Pitch) * (format == D3DFMT_DXT5 ? 4 : 16) - 1], 0x5a);
        later->UnlockRect(0);
        // Levels 1 and 2 were never locked for writing, so their last bytes must still match the
        // fill's pattern.
        for (UINT level = 1; level < 3; ++level) {
            D3DSURFACE_DESC desc;
            later->GetLevelDesc(level, &desc);
            ASSERT_EQ(later->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            EXPECT_EQ(static_cast<BYTE*>(locked.pBits)[desc.Size - 1], pattern(0, level, desc.Size - 1));
            later->UnlockRect(level);
        }

        later->Release();
        now->Release();
    }

    // The worker held on one texture's fill while another texture, queued
    // behind it, goes: that one is never written.
    std::mutex mutex;
    std::condition_variable turn;
    bool started = false, go = false;
    // The writer for `first` sets started and then blocks the worker until go. The main thread
    // waits for started, so `dropped` is queued only once the worker is inside first's fill.
    IDirect3DTexture8* first = nullptr;
    IDirect3DTexture8* dropped = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &first), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &dropped), D3D_OK);
    IKestruneLevelFill* held = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IKestruneLevelFill, reinterpret_cast<void**>(&held)), S_OK);
    ASSERT_EQ(held->FillLevelsLater([&](UINT, UINT, const D3DLOCKED_RECT&) {
        std::unique_lock<std::mutex> lock(mutex);
        started = true;
        turn.notify_all();
        turn.wait(lock, [&] { return go; });
        return true;
    }),
              D3D_OK);
    held->Release();
    {
        std::unique_lock<std::mutex> lock(mutex);
        turn.wait(lock, [&] { return started; });
    }
    std::atomic<int> droppedCalls{0};
    ASSERT_EQ(fillLater(dropped, &droppedCalls), D3D_OK);
    // A count of 0 shows the release succeeds while the worker is still blocked in first's fill,
    // so `dropped` goes before its turn in the queue.
    EXPECT_EQ(dropped->Release(), 0u);
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    // With go set, first's writer returns and the worker can carry on past the queue.
    turn.notify_all();
    first->Release();  // waits for the fill it has started
    // The writer queued for `dropped` must never have run.
    EXPECT_EQ(droppedCalls.load(), 0);
}

// A thread that needs a texture whose fill the worker is running does not
// sit idle: it writes the textures queued behind it meanwhile. Here the
// queued fill is the one that lets the worker's fill end, so a waiting
// thread that only waited would stay blocked (a fallback releases it after
// a while, and the test then fails on the thread that wrote the levels).
TEST_F(DeviceTest, WaitingForAFillWritesTheFillsQueuedBehindIt)
{
    std::mutex mutex;
    std::condition_variable turn;
    bool started = false, go = false;
    // Sets go under the mutex and wakes every waiter. It is called by the queued writer, by the
    // main thread and, after its timeout, by the fallback thread.
    auto release = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            go = true;
        }
        turn.notify_all();
    };
    // Takes the writer by value and moves it into FillLevelsLater, so each lambda passed in is
    // handed over whole.
    auto fill = [](IDirect3DTexture8* texture, KestruneLevelWriter writer) {
        IKestruneLevelFill* later = nullptr;
        EXPECT_EQ(texture->QueryInterface(IID_IKestruneLevelFill, reinterpret_cast<void**>(&later)), S_OK);
        if (later) {
            EXPECT_EQ(later->FillLevelsLater(std::move(writer)), D3D_OK);
            later->Release();
        }
    };
    IDirect3DTexture8* running = nullptr;
    IDirect3DTexture8* queued = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &running), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &queued), D3D_OK);
    // The running texture's writer holds the worker until go, then writes 0x11 over 64 bytes,
    // which is 4 × 4 texels × 4 bytes, the whole level.
    fill(running, [&](UINT, UINT, const D3DLOCKED_RECT& bits) {
        std::unique_lock<std::mutex> lock(mutex);
        started = true;
        turn.notify_all();
        turn.wait(lock, [&] { return go; });
        std::memset(bits.pBits, 0x11, 64);
        return true;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        turn.wait(lock, [&] { return started; });
    }
    const std::thread::id waiting = std::this_thread::get_id();
    std::thread::id writer;
    // The worker is blocked in running's writer, so only some other thread can run this one. It
    // records its thread, writes 0x22 and calls release, which lets running's writer finish.
    fill(queued, [&](UINT, UINT, const D3DLOCKED_RECT& bits) {
        writer = std::this_thread::get_id();
        std::memset(bits.pBits, 0x22, 64);
        release();
        return true;
    });
    // wait_for returns false only when 20 seconds pass with go still false. Setting go then
    // unblocks the worker so the test can end and report.
    std::thread fallback([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!turn.wait_for(lock, std::chrono::seconds(20), [&] { return go; })) {
            go = true;
            turn.notify_all();
        }
    });

    D3DLOCKED_RECT locked;
    // The read-only lock waits for running's fill. That fill can end only once the queued writer
    // has run, so byte 63, the last one written, must read 0x11.
    ASSERT_EQ(running->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<BYTE*>(locked.pBits)[63], 0x11);
    running->UnlockRect(0);
    // go is normally already set here. Waking the fallback lets join return without waiting out
    // its 20 seconds.
    release();
    fallback.join();
    EXPECT_TRUE(writer == waiting) << "the queued fill was written by the thread that waited";
    ASSERT_EQ(queued->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<BYTE*>(locked.pBits)[0], 0x22);
    queued->UnlockRect(0);
    running->Release();
    queued->Release();
}

// The reset targets a 48 × 32 windowed back buffer with a D16 depth buffer, deliberately unlike
// the fixture's 64 × 64.
TEST_F(DeviceTest, ResetRefusedWhileDefaultPoolTargetsLive)
{
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 48;
    pp.BackBufferHeight = 32;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;

    // A managed texture of one colour, used after the reset to show that managed resources survive
    // it.
    IDirect3DTexture8* managed = MakeTexture(4, 4, [](UINT, UINT) -> D3DCOLOR { return 0xff123456; });
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);

    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    // The test hooks force a loss and then permit a reset. TestCooperativeLevel goes OK →
    // DEVICELOST → DEVICENOTRESET, and Present during the loss reports DEVICELOST.
    kd3d8::test::LoseDevice(device_);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    kd3d8::test::AllowReset(device_);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // Reset is refused while either default-pool object lives: releasing the render-target texture
    // alone is not enough, and only once the depth surface also goes does it succeed.
    EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
    target->Release();
    EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
    depth->Release();
    ASSERT_EQ(device_->Reset(&pp), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    // Keeps the fixture's recorded size in step with the 48 × 32 back buffer the reset made.
    width_ = 48;
    height_ = 32;

    // State is back at its defaults and the managed texture still draws.
    DWORD value = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &value);
    // Default cull mode is CCW, which shows that state set earlier does not survive a reset.
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CCW));
    D3DVIEWPORT8 viewport;
    device_->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 48u);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetTexture(0, managed);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Clears to opaque black and then draws the texel 0xff123456 over the whole target, so pixel
    // (20, 20) should read r 0x12, g 0x34, b 0x56 within Near's default tolerance of 2.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.f, 0);
    DrawScreenQuad(-0.5f, -0.5f, 47.5f, 31.5f, 0xffffffff);
    EXPECT_TRUE(Near(Pixel(20, 20), {0x12, 0x34, 0x56, 255}));
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device_->SetTexture(0, nullptr);
    managed->Release();
}

// Reads rows as stored, with no libpng transforms, into a buffer sized for four bytes per pixel.
// It returns false when the file cannot be opened or libpng reports an error.
bool ReadPng(const std::string& path, std::vector<uint8_t>* rgba, UINT* width, UINT* height)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error; this branch frees both structs and closes the file
    // before failing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    rgba->resize(size_t(*width) * *height * 4);
    for (UINT y = 0; y < *height; ++y)
        png_read_row(png, rgba->data() + size_t(y) * *width * 4, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// The VmRSS line reads like "VmRSS:   1234 kB". atol skips the spaces after the six-character
// prefix and stops at " kB". The function returns -1 when the line is absent, for instance where
// /proc is not available.
long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// A caller that presents faster than frames are rasterised (small quads,
// cheap to issue, each with its own texture and blending as overlays draw
// them) must not make the device hold ever more queued work: the memory
// after a few hundred frames is that after the first few. How far the
// rasteriser falls behind depends on the machine's load, so without the
// limit this fails often rather than always.
TEST_F(DeviceTest, PresentingAheadOfTheRasteriserKeepsMemoryFlat)
{
    // Re-creates the device at 640 × 480 so the 20 quads fit. The rightmost edge is 10 + 20·19 + 6
    // + 16 = 412.
    Create(640, 480);
    IDirect3DTexture8* textures[4] = {};
    for (IDirect3DTexture8*& texture : textures) {
        // Levels 0 gives each 32 × 32 texture its full mip chain, and every texel has alpha 0x80
        // so the blending has an effect.
        texture = MakeTexture(
            32, 32, [](UINT x, UINT y) { return D3DCOLOR(0x80000000u | x << 10 | y << 2); }, 0);
        ASSERT_NE(texture, nullptr);
    }
    IDirect3DVertexBuffer8* quad = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &quad), D3D_OK);
    device_->SetVertexShader(kScreenFvf);
    device_->SetStreamSource(0, quad, sizeof(ScreenVertex));
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Each frame clears, then draws 20 quads that cycle through the four textures and alternate
    // between two blend pairs, before presenting. number % 7 shifts the quads so that successive
    // frames differ.
    auto frame = [&](int number) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff204060, 1.f, 0);
        device_->BeginScene();
        for (int glyph = 0; glyph < 20; ++glyph) {
            device_->SetTexture(0, textures[glyph % 4]);
            device_->SetRenderState(D3DRS_SRCBLEND, glyph & 1 ? D3DBLEND_ZERO : D3DBLEND_SRCALPHA);
            device_->SetRenderState(D3DRS_DESTBLEND, glyph & 1 ? D3DBLEND_INVSRCCOLOR : D3DBLEND_ONE);
            const float x = 10.f + 20 * glyph + number % 7, y = 10;
            const ScreenVertex corners[4] = {{x, y + 20, 0.5f, 1, 0xffffffff, 0, 1},
                                             {x, y, 0.5f, 1, 0xffffffff, 0, 0},
                                             {x + 16, y + 20, 0.5f, 1, 0xffffffff, 1, 1},
                                             {x + 16, y, 0.5f, 1, 0xffffffff, 1, 0}};
            BYTE* data = nullptr;
            // The same four-vertex buffer is locked and rewritten before every quad, so each draw
            // issues its own small upload.
            ASSERT_EQ(quad->Lock(0, 0, &data, 0), D3D_OK);
            std::memcpy(data, corners, sizeof corners);
            quad->Unlock();
            device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        device_->EndScene();
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    for (int i = 0; i < 10; ++i)
        frame(i);
    // The baseline is taken after 10 frames, and 390 more frames may raise resident memory by less
    // than 16 × 1024 kB.
    const long settled = ResidentKb();
    for (int i = 10; i < 400; ++i)
        frame(i);
    EXPECT_LT(ResidentKb() - settled, 16 * 1024) << "resident memory grew from " << settled << " kB";
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetTexture(0, nullptr);
    quad->Release();
    for (IDirect3DTexture8* texture : textures)
        texture->Release();
}

TEST_F(DeviceTest, GammaRampAppliesToCapturedFrames)
{
    // The capture directory and frame interval are set in the environment before the presents and
    // removed afterwards.
    const testsupport::ScratchDir scratch("kd3d8-capture");
    const std::filesystem::path& folder = scratch.Path();
    ::setenv("KESTRUNE_CAPTURE_DIR", folder.c_str(), 1);
    ::setenv("KESTRUNE_CAPTURE_EVERY", "2", 1);

    // Half brightness: entry i = 128 · i.
    D3DGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(128 * i);
    device_->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
    D3DGAMMARAMP back;
    device_->GetGammaRamp(&back);
    EXPECT_EQ(back.red[255], 128 * 255);
    for (int frame = 0; frame < 3; ++frame) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff80c0ff, 1.f, 0);
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    ::unsetenv("KESTRUNE_CAPTURE_DIR");
    ::unsetenv("KESTRUNE_CAPTURE_EVERY");
    // All three presents are counted even though only some of them are captured.
    EXPECT_EQ(kd3d8::test::PresentedFrames(device_), 3u);

    // Every second frame is kept: 1 and 3.
    EXPECT_TRUE(std::filesystem::exists(folder / "frame-000001.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "frame-000002.png"));
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    ASSERT_TRUE(ReadPng((folder / "frame-000003.png").string(), &rgba, &w, &h));
    // A captured frame has the back buffer's size, the fixture's 64 × 64.
    EXPECT_EQ(w, width_);
    EXPECT_EQ(h, height_);
    EXPECT_TRUE(Near({rgba[0], rgba[1], rgba[2], rgba[3]}, {0x40, 0x60, 0x7f, 255}, 1));
}

}  // namespace
