/*
 * Gives the device tests a fixture around a headless Direct3D 8 device, plus helpers to draw and
 * read back pixels. SetUp makes the Direct3D object and a kWidth by kHeight device; TearDown
 * releases both. Create can rebuild the device mid-test and records the size that Frame and
 * PixelOf rely on. Frame reads the back buffer as RGBA bytes, and Near compares two pixels channel
 * by channel.
 */
#include "device_fixture.h"

#include "headless_device.h"
#include "test_hooks.h"

#include <cstdlib>

void DeviceTest::SetUp()
{
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    // A failed ASSERT returns from SetUp, so Create is never reached with a null d3d_.
    ASSERT_NE(d3d_, nullptr);
    Create(kWidth, kHeight);
}

void DeviceTest::TearDown()
{
    // The device goes first, and each Release is expected to reach zero, so a test that leaves an
    // extra reference fails here.
    Release();
    if (d3d_) {
        EXPECT_EQ(d3d_->Release(), 0u);
    }
    d3d_ = nullptr;
}

void DeviceTest::Release()
{
    if (device_) {
        EXPECT_EQ(device_->Release(), 0u);
    }
    device_ = nullptr;
}

void DeviceTest::Create(UINT width, UINT height, BOOL windowed, D3DFORMAT depth, D3DMULTISAMPLE_TYPE samples)
{
    // Releasing first lets a test call Create again with another size or format; the old device
    // must still drop to zero references.
    Release();
    ASSERT_EQ(testsupport::CreateHeadlessDevice(d3d_,
                                                {.width = width,
                                                 .height = height,
                                                 .depth = depth,
                                                 .windowed = windowed,
                                                 .samples = samples,
                                                 .vertexProcessing = D3DCREATE_HARDWARE_VERTEXPROCESSING},
                                                &device_),
              D3D_OK);
    // These are set only after a successful creation, because a failed ASSERT_EQ returns before
    // them.
    width_ = width;
    height_ = height;
}

std::vector<uint8_t> DeviceTest::Frame()
{
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    EXPECT_TRUE(kd3d8::test::ReadFrame(device_, &rgba, &w, &h));
    EXPECT_EQ(w, width_);
    EXPECT_EQ(h, height_);
    return rgba;
}

Rgba DeviceTest::PixelOf(const std::vector<uint8_t>& frame, int x, int y) const
{
    // Rows are width_ pixels of 4 bytes each: with a width of 640, pixel (2, 1) starts at byte
    // (640 + 2) * 4 = 2568.
    const uint8_t* p = frame.data() + (size_t(y) * width_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

Rgba DeviceTest::Pixel(int x, int y) { return PixelOf(Frame(), x, y); }

void DeviceTest::DrawScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z, float u0, float v0,
                                float u1, float v1)
{
    // As a triangle strip, these four vertices make two triangles that cover the rectangle from
    // (x0, y0) to (x1, y1).
    const ScreenVertex quad[4] = {{x0, y0, z, 1, colour, u0, v0},
                                  {x1, y0, z, 1, colour, u1, v0},
                                  {x0, y1, z, 1, colour, u0, v1},
                                  {x1, y1, z, 1, colour, u1, v1}};
    device_->SetVertexShader(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
}

IDirect3DTexture8* DeviceTest::MakeTexture(UINT width, UINT height, D3DCOLOR (*texel)(UINT, UINT), UINT levels)
{
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(width, height, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    if (!texture)
        return nullptr;
    // Passing 0 as levels asks Direct3D 8 for a full mip chain, so the loop takes its count from
    // the texture.
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Each level halves the size, but never below 1: an 8 by 2 texture is 2 by 1 at level 2.
        const UINT w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = texel(x, y);
        texture->UnlockRect(level);
    }
    return texture;
}

::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tolerance)
{
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                         << "), want (" << want.r << ", " << want.g << ", " << want.b << ", " << want.a
                                         << ")";
}
