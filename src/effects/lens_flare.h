// The glow of the low sun: one screen-aligned textured quad where the sun
// direction lands on the screen, shown only while the camera looks near the
// sun and growing as the view turns straight into it.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "media/texture_manager.h"
#include "render/buffer_pool.h"

#include <cstdint>

constexpr int kLensFlareTextures = 1;

class LensFlare {
public:
    void build(IDirect3DDevice8* device);
    void loadTexture();
    void draw(IDirect3DDevice8* device, float intensity);

    // Where the sun lands for the device's current transforms: false when it
    // is hidden; otherwise the screen position (0..1 across and down) and the
    // size as a fraction of the screen height.
    bool Place(IDirect3DDevice8* device, float& sx, float& sy, float& size) const;
    // The same, with the width of the glow as a fraction of its height (both
    // in fractions of the screen): what keeps it round for the projection.
    bool Place(IDirect3DDevice8* device, float& sx, float& sy, float& size, float& widthFactor) const;

    float azimuth = 190;
    float elevation = 20;
    float distance = 350;
    BufferHandle quadBuffer = -1;
    int32_t textureCount = 0;
    TextureHandle textures[kLensFlareTextures];
    float baseSize = 0.3f;
    float growth = 0.75f;
    float growthAngle = 20;
    float visibilityAngle = 32;
    int32_t red = 255, green = 255, blue = 255;
};
