// Two circular meadows of waving grass on the terrain: a map of tuft counts
// over the terrain grid, tufts scattered from it and sorted into 4 x 4
// patches with one vertex buffer each, and the wave shader that moves them.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "media/texture_manager.h"
#include "render/math.h"

#include <cstdint>
#include <vector>

class Terrain;

struct GrassCell {
    Vector3 position;
    int32_t blades = 0;  // tufts to scatter around this cell
    float scale = 1.0f;  // their height scale, also their alpha
};

struct GrassBlade {
    float x, y, z;
    float scale;
};

struct GrassPatch {
    float minX, minY, minZ, maxX, maxY, maxZ;
    std::vector<GrassBlade> blades;
    IDirect3DVertexBuffer8* buffer = nullptr;
};

// Position (in a space four times the world's), then u, v and the cell scale.
struct GrassVertex {
    float x, y, z;
    float u, v, scale;
};
static_assert(sizeof(GrassVertex) == 24, "grass vertices are 24 bytes");

constexpr DWORD kGrassFvf = 0x102;  // XYZ | TEX1
constexpr UINT kGrassVerticesPerBlade = 12;

// v0 float3, v7 float3 on stream 0.
extern const DWORD kGrassDeclaration[];

class Grass {
public:
    // The ground the grass stands on: its grid, heights and extents.
    void BuildGrassMap();
    void BuildGrass(IDirect3DDevice8* device);
    void DrawGrass(IDirect3DDevice8* device, float strength);

    // Assembles the grass shader text and creates it with the declaration
    // above; 0 when the text does not assemble or the device refuses it.
    static DWORD CreateGrassShader(IDirect3DDevice8* device, const void* text, UINT size);

    // The scene's sway clock brought into [0, 200/7): the shader only takes the
    // fractions of clock x (0.105, 0.21, 0.245, 0.35), and 200/7 times each of
    // those is whole, so the waves are the same. A float clock that kept on
    // counting would lose the frame's step after a few days and stutter.
    static float WrapSwayClock(double clock);

    // The first patch whose box holds (x, z) strictly inside, or -1: a tuft
    // exactly on a border belongs to no patch.
    int FindPatch(float x, float z) const;

    // Drops the patches and their buffers.
    void ReleasePatches();

    const GrassCell* Cell(int column, int row) const;

    const Terrain* terrain = nullptr;  // set by the scene before BuildGrassMap
    int32_t mapWidth = 0, mapHeight = 0;
    std::vector<GrassCell> map;
    std::vector<GrassPatch> patches;
    TextureHandle texture;  // the scene's grass texture
    DWORD shader = 0;       // 0: no shader, the grass is skipped
    float swayClock = 0;    // the scene's sway clock, set before each draw
    const Frustum* frustum = &g_viewFrustum;

private:
    void MarkMeadow(int centreColumn, int centreRow, int radius, int minColumn);
    void FillPatch(IDirect3DDevice8* device, GrassPatch& patch);
};
