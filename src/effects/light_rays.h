// Shafts of light through the canopy: ten tall trapezoids on one vertical
// axis, turned 36 degrees apart, each fading in and out over its own cycle and
// rebuilt with a new slice of the ray picture when the cycle ends.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "media/texture_manager.h"
#include "render/buffer_pool.h"

constexpr int kRayCount = 10;

struct Ray {
    float angle = 0;      // degrees around the axis
    float life = 0;       // length of the current cycle
    float remaining = 0;  // time left in it
    BYTE active = 0;
    BufferHandle buffer = -1;
};

class LightRays {
public:
    void createBuffers(IDirect3DDevice8* device);
    void setUp();
    void update(float dt);
    void draw(IDirect3DDevice8* device, float intensity);

    // Grey level (0..55) of a ray at its point in the cycle, before intensity.
    static int Level(const Ray& ray);

    TextureHandle texture;
    Ray rays[kRayCount];

private:
    void WriteGeometry(const Ray& ray, float top);
};
