// EMD mesh files: materials, a bone list and mesh objects whose vertices
// carry optional skinning weights.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kformats {

using Float3 = std::array<float, 3>;

struct EmdMaterial {
    Float3 ambient{0.2f, 0.2f, 0.2f};
    Float3 diffuse{1, 1, 1};
    Float3 specular{0, 0, 0};
    float power = 50;
    int32_t tileU = 1;
    int32_t tileV = 1;
    std::string texture;
    std::string secondTexture;
};

struct EmdBone {
    std::string name;
    int32_t parent = -1;
};

struct EmdWeight {
    int32_t bone = 0;
    float weight = 1;
    Float3 offset{};  // the vertex position in the bone's space
};

struct EmdBoneNormal {
    int32_t bone = 0;
    float weight = 1;
    Float3 normal{};  // the normal in the bone's space
};

struct EmdNormal {
    Float3 normal{0, 1, 0};
    // One entry per weight of the vertex, in the same order.
    std::vector<EmdBoneNormal> boneNormals;
};

struct EmdVertex {
    Float3 position{};
    std::vector<EmdWeight> weights;
    std::vector<EmdNormal> normals;
    // Per channel, its own list of (u, v) pairs.
    std::vector<std::vector<std::array<float, 2>>> channels;
};

struct EmdGroup {
    int32_t material = -1;
    // Per triangle, three corners.
    std::vector<std::array<int32_t, 3>> positionTriangles;
    std::vector<std::array<int32_t, 3>> normalTriangles;
    // Per channel, one index triple per triangle.
    std::vector<std::vector<std::array<int32_t, 3>>> channelTriangles;
};

struct EmdObject {
    std::string name;
    std::vector<EmdVertex> vertices;
    std::vector<EmdGroup> groups;
};

struct EmdFile {
    uint16_t version = 0x0300;
    std::vector<EmdMaterial> materials;
    std::vector<EmdBone> bones;
    std::vector<EmdObject> objects;
};

// The file as bytes. Throws std::invalid_argument when the structure cannot
// be written as it stands: a normal whose bone normals do not match the
// vertex's weights, or a group whose normal or channel triangle lists differ
// in length from its position triangles (the format stores one count).
std::vector<uint8_t> WriteEmd(const EmdFile& file);

}  // namespace kformats
