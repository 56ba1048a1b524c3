// One headless device for a whole test program, with the buffer pool and the
// texture manager attached to it, and helpers for the loaders' input blocks.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "render/math.h"

#include <cstdint>
#include <vector>

namespace testsupport {

constexpr UINT kFrameWidth = 64;
constexpr UINT kFrameHeight = 64;

// Created on first use and kept to the end of the program: the pool's
// buffers live on it.
IDirect3DDevice8* SharedDevice();
IDirect3D8* SharedDirect3D();

// Points the buffer pool and the texture manager at `device` (the shared one
// or a recorder around it).
void AttachPools(IDirect3DDevice8* device);

// A malloc copy of the bytes, as the archive hands them out.
BYTE* Block(const std::vector<uint8_t>& bytes);

// A texture of one colour, registered with the texture manager; returns its
// handle index.
int32_t SolidTexture(D3DCOLOR colour);

// View from `eye` towards `at` (up +y) with a 60 degree perspective between
// the near and far planes, set on the device and taken into the shared
// frustum.
void LookAt(IDirect3DDevice8* device, const Vector3& eye, const Vector3& at, float zn = 0.5f, float zf = 500.0f);

// The presented-frame pixels, RGBA top row first.
struct Pixel {
    int r, g, b, a;
};
std::vector<uint8_t> ReadFrame(IDirect3DDevice8* device);
Pixel PixelAt(const std::vector<uint8_t>& frame, int x, int y);

}  // namespace testsupport
