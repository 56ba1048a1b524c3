// The ground: a height-field grid read from an ELD file, with per-vertex
// texture layers, its height and normal queries, and its splatted lists.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "media/texture_manager.h"
#include "render/math.h"
#include "terrain/terrain_mesh.h"

#include <cstdint>
#include <vector>

// The base layer and at most 49 listed layers.
constexpr int kMaxTerrainLayers = 50;
// Far beyond any ground the scene needs; a bigger grid is refused rather than
// turned into buffers the card cannot hold.
constexpr int64_t kMaxTerrainVertices = 1 << 20;

struct TerrainLayer {
    char name[128] = {};
    TextureHandle texture;
};

struct TerrainVertex {
    int32_t layer;
    Vector3 position;
    BYTE shade;  // grey level of the vertex colour
};

class Terrain {
public:
    // Reads the grid (from the buffer, a malloc block taken over and freed
    // here, or else from the file at `path`), then builds the lists on the
    // device. A file that cannot be used leaves the terrain empty.
    void LoadEld(IDirect3DDevice8* device, const char* path, BYTE* buffer = nullptr, DWORD size = 0);
    void BuildMesh();
    void LoadLayerTextures();
    void Draw(IDirect3DDevice8* device);

    int32_t GridWidth() const { return gridWidth; }
    int32_t GridHeight() const { return gridHeight; }
    Vector3 VertexPosition(int column, int row) const;
    Vector3 SmoothNormal(int column, int row) const;
    float HeightAt(float x, float z, int32_t layerOffset) const;

    BYTE fixedDiagonal = 0;
    int32_t textureRepeat = 0;
    int32_t layerCount = 0;
    TerrainLayer layers[kMaxTerrainLayers];
    int32_t gridWidth = 0, gridHeight = 0;
    LayerBuffers buffers[kMaxTerrainLayers];
    std::vector<TerrainVertex> vertices;
    float sizeX = 0, cellX = 0, sizeZ = 0, cellZ = 0;
    IDirect3DDevice8* device = nullptr;  // the device the lists live on

private:
    const TerrainVertex& At(int column, int row) const
    {
        return vertices[size_t(row) * size_t(gridWidth) + size_t(column)];
    }
};
