// The cross-fade at camera cuts: a render target that keeps the last picture
// of a shot and is drawn over the live frame with a falling weight.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "render/buffer_pool.h"

#include <cstdint>

class ShotTransition {
public:
    // Makes the target (side min(1024, MaxTextureWidth)), its depth surface
    // and the quad; ready only when all of them exist.
    void create(IDirect3DDevice8* device, D3DFORMAT colourFormat, D3DFORMAT depthFormat);
    void reset();
    void update(float dt);
    void draw(IDirect3DDevice8* device);

    // Default-pool surfaces must go before a device reset: release drops the
    // target and its depth surface (ready becomes 0, so nothing draws from
    // them), restore makes them again with the formats of the last create.
    void release();
    void restore(IDirect3DDevice8* device);

    BYTE ready = 0;
    float level = 0;
    float rate = 20;
    int32_t rising = 1;
    BufferHandle quadBuffer = -1;
    IDirect3DTexture8* targetTexture = nullptr;
    IDirect3DSurface8* targetDepth = nullptr;
    BYTE tintRed = 255, tintGreen = 255, tintBlue = 255;
    UINT targetSize = 0;
    D3DFORMAT colourFormat = D3DFMT_UNKNOWN;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
};
