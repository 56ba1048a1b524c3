// Fabric ribbons fluttering in gusty wind: a grid of mass points joined by
// springs to their neighbours and second neighbours, pinned along one short
// edge, and written into a vertex buffer after every step.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "media/texture_manager.h"
#include "render/buffer_pool.h"
#include "render/math.h"

#include <cstdint>
#include <vector>

// Eight structural and eight bending links at most.
constexpr int kMaxClothLinks = 16;

struct ClothLink {
    int32_t neighbour;
    float restLength;
};

struct ClothNode {
    Vector3 position;
    Vector3 velocity;
    int32_t linkCount;
    ClothLink links[kMaxClothLinks];
    BYTE pinned;
};

class ClothRibbon {
public:
    void init(int32_t columns, int32_t rows, float x, float y, float z, float stepY, float stepZ, float su, float sv,
              float ou, float ov, D3DCOLOR colour);
    void step(float h);
    void draw(IDirect3DDevice8* device);

    // Vertex count of the buffer and triangle count of the draw.
    UINT VertexCount() const;

    Vector3 acceleration = {0, -5, 0};
    int32_t nodeCount = 0;
    BYTE ready = 0;
    int32_t columns = 0, rows = 0;
    std::vector<ClothNode> nodes;
    BufferHandle buffer = -1;
    TextureHandle texture;

private:
    void WritePositions();
};

// The wind and the time step for both ribbons.
class RibbonWind {
public:
    void update(float dt);

    // The cloth step h for a frame step dt: 3 dt, at most 0.0125.
    static float StepFor(float dt);

    float gustTimer = 50;
    BYTE gusty = 1;
    ClothRibbon* first = nullptr;
    ClothRibbon* second = nullptr;
};
