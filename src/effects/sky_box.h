// The distant surroundings: a box of six pictures centred on the camera, drawn
// first with the camera's rotation only, so that it never comes closer.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "media/texture_manager.h"
#include "render/buffer_pool.h"

#include <cstdint>

constexpr int kSkyBoxMaxSets = 10;
constexpr int kSkyBoxFaces = 6;
constexpr UINT kSkyBoxVertices = 36;

// Slots of a face set.
enum SkyBoxFace : int {
    kSkyDown = 0,
    kSkyUp = 1,
    kSkyFront = 2,
    kSkyLeft = 3,
    kSkyRight = 4,
    kSkyBack = 5,
};

class SkyBox {
public:
    void build(IDirect3DDevice8* device);
    void loadTextures(IDirect3DDevice8* device);
    void draw(IDirect3DDevice8* device, int set);

    // The 36 vertices the box is made of, as build writes them.
    static void FillVertices(LitVertex (&out)[kSkyBoxVertices]);

    BufferHandle vertexBuffer = -1;
    int32_t setCount = 0;
    TextureHandle faceSets[kSkyBoxMaxSets][kSkyBoxFaces];
};
