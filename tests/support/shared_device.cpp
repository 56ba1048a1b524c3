/*
 * Keeps one Direct3D object and one device in file globals. SharedDevice creates them lazily at
 * the 64 by 64 frame size and never releases them. The other helpers either use that device or the
 * one they are given: they attach the buffer pool and the texture manager, copy bytes into malloc
 * blocks, register one-colour textures, set the view, the projection and the shared frustum, and
 * read and index the presented frame.
 */
#include "shared_device.h"

#include "headless_device.h"
#include "media/texture_manager.h"
#include "render/buffer_pool.h"
#include "test_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

IDirect3D8* g_d3d = nullptr;
IDirect3DDevice8* g_device = nullptr;

}  // namespace

IDirect3D8* SharedDirect3D()
{
    // This goes through SharedDevice so that g_d3d is set before it is returned.
    SharedDevice();
    return g_d3d;
}

IDirect3DDevice8* SharedDevice()
{
    // Only a device that was made is kept; after a failed creation g_device stays null, so the
    // next call tries again.
    if (g_device)
        return g_device;
    g_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    testsupport::CreateHeadlessDevice(g_d3d, {.width = kFrameWidth, .height = kFrameHeight}, &g_device);
    return g_device;
}

void AttachPools(IDirect3DDevice8* device)
{
    g_bufferPool.Attach(device, nullptr);
    g_textureManager.device = device;
}

BYTE* Block(const std::vector<uint8_t>& bytes)
{
    // At least one byte is allocated, so an empty input still gives a malloc block of its own.
    BYTE* block = static_cast<BYTE*>(std::malloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

int32_t SolidTexture(D3DCOLOR colour)
{
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(SharedDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = colour;
    texture->UnlockRect(0);
    // The handle is the slot index taken from count, which moves on by one with every call.
    const int32_t index = g_textureManager.count++;
    TextureEntry& row = g_textureManager.entries[index];
    row.texture = texture;
    row.loaded = 1;
    return index;
}

void LookAt(IDirect3DDevice8* device, const Vector3& eye, const Vector3& at, float zn, float zf)
{
    Matrix4 view;
    BuildLookAtMatrix(eye, at, Vector3{0, 1, 0}, view);
    // Left-handed perspective, 60 degrees vertically, square frame.
    const float yScale = 1.0f / std::tan(0.5236f);
    Matrix4 projection = {};
    projection._11 = yScale;
    projection._22 = yScale;
    // With zn = 0.5 and zf = 500: _33 ≈ 1.001 and _43 ≈ -0.5005. At z = 0.5 the depth is (0.5005 -
    // 0.5005) / 0.5 = 0, and at z = 500 it is (500.5 - 0.5005) / 500 = 1.
    projection._33 = zf / (zf - zn);
    projection._34 = 1;
    projection._43 = -zn * zf / (zf - zn);
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
    // The frustum is built from the same two matrices, so culling matches what is drawn.
    g_viewFrustum = FrustumFromMatrices(view, projection);
}

std::vector<uint8_t> ReadFrame(IDirect3DDevice8* device)
{
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    EXPECT_TRUE(kd3d8::test::ReadFrame(device, &rgba, &w, &h));
    // PixelAt assumes rows that are kFrameWidth pixels wide, so the frame size is checked here.
    EXPECT_EQ(w, kFrameWidth);
    EXPECT_EQ(h, kFrameHeight);
    return rgba;
}

Pixel PixelAt(const std::vector<uint8_t>& frame, int x, int y)
{
    // 4 bytes per pixel, kFrameWidth pixels per row; for example, (16, 32) starts at (32 * 64 +
    // 16) * 4 = 8256.
    const uint8_t* p = frame.data() + (size_t(y) * kFrameWidth + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace testsupport
