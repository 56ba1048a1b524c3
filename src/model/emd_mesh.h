// The mesh data of a model as read from its EMD file: materials, bones and
// mesh objects. Each object keeps its source vertices (for re-skinning) and
// its expansion into one ModelVertex buffer and one index buffer per group.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "media/texture_manager.h"
#include "render/buffer_pool.h"
#include "render/math.h"

#include <cstdint>
#include <vector>

// Only this many objects of a file are read; the rest is ignored.
constexpr int kMaxMeshObjects = 9950;
// Group indices are 16-bit: an object may expand into at most this many
// buffer vertices.
constexpr int kMaxObjectBufferVertices = 65536;

struct ModelMaterial {
    TextureHandle texture;
    TextureHandle secondTexture;
    int32_t tileU = 0;  // non-zero: wrap, zero: mirror
    int32_t tileV = 0;
    D3DMATERIAL8 material = {};
};

struct ModelBone {
    char name[64] = {};
    int32_t parent = -1;
    Matrix4 pose = {};  // current model-space transform, written by Skin
};

struct BoneWeight {
    int32_t bone;
    float weight;
    Vector3 offset;  // the vertex position in the bone's space
};

struct BoneNormal {
    int32_t bone;
    float weight;
    Vector3 normal;
};

struct VertexNormal {
    Vector3 normal;         // as read
    Vector3 skinnedNormal;  // working values of the skinning step
    Vector3 tangent;
    std::vector<BoneNormal> boneNormals;
};

// One distinct (normal, first pair, second pair) use of a source vertex;
// -1 marks an absent channel. One variant becomes one ModelVertex.
struct VertexVariant {
    int32_t normal;
    int32_t channel0;
    int32_t channel1;
};

struct TexturePair {
    float u, v;
};

struct SkinVertex {
    Vector3 position;
    std::vector<BoneWeight> weights;
    std::vector<VertexNormal> normals;
    std::vector<std::vector<TexturePair>> channels;
    std::vector<VertexVariant> variants;
};

struct FaceGroup {
    int32_t triangleCount = 0;
    std::vector<int32_t> positionTriangles;              // 3 per triangle
    std::vector<int32_t> normalTriangles;                // 3 per triangle
    std::vector<std::vector<int32_t>> channelTriangles;  // per channel, 3 per triangle
    std::vector<int32_t> localTriangles;                 // per corner, its variant within its vertex
    BufferHandle indexBuffer = -1;
    bool translucent = false;
    int32_t material = -1;
};

struct MeshObject {
    char name[64] = {};
    std::vector<SkinVertex> vertices;
    std::vector<FaceGroup> groups;
    int32_t bufferVertexCount = 0;
    std::vector<int32_t> vertexBase;  // per source vertex, the buffer index of its first variant
    BufferHandle vertexBuffer = -1;
    Vector3 boxMax = {};
    Vector3 boxMin = {};
};

// The alpha-textured rule: a first texture whose name ends in 'a' or 's'
// (".tga", ".dds") makes its groups translucent.
bool IsTranslucentTextureName(const char* name);
