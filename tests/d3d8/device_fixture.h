// A headless device of a small, known size, and helpers to draw and read
// pixels with it.
#pragma once

#include <d3d8.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct Rgba {
    int r, g, b, a;
};

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 64;
    static constexpr UINT kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    // Creates the device; tests that need other parameters call it again.
    void Create(UINT width, UINT height, BOOL windowed = TRUE, D3DFORMAT depth = D3DFMT_D24X8,
                D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE);
    void Release();

    // The frame as it would be shown.
    std::vector<uint8_t> Frame();
    Rgba Pixel(int x, int y);
    Rgba PixelOf(const std::vector<uint8_t>& frame, int x, int y) const;

    // A pre-transformed quad from (x0, y0) to (x1, y1) as a triangle strip.
    void DrawScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f, float u0 = 0,
                        float v0 = 0, float u1 = 1, float v1 = 1);
    // A texture filled by `texel(x, y)` in A8R8G8B8.
    IDirect3DTexture8* MakeTexture(UINT width, UINT height, D3DCOLOR (*texel)(UINT x, UINT y), UINT levels = 1);

    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    UINT width_ = 0, height_ = 0;
};

// Colour channels equal within a tolerance.
::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tolerance = 2);
