// A solid object of the scene: its mesh (EMD), its animation clips (ESA) and
// its single instance in the world, drawn in two culled passes.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "model/emd_mesh.h"
#include "model/esa_clip.h"
#include "render/math.h"

#include <cstdint>
#include <vector>

class Model {
public:
    Model();

    // Mesh. With a buffer (a malloc block, taken over and freed here whatever
    // the outcome) the path is not used; without one the file is read from
    // disk. S_OK or E_FAIL; a file that cannot be used leaves the mesh empty.
    HRESULT LoadEmd(const char* path, BYTE* buffer = nullptr, DWORD size = 0);
    void LoadTextures();

    // Clips. The mesh (its bone count) must be loaded first.
    HRESULT LoadEsa(const char* path, BYTE* buffer = nullptr, DWORD size = 0);
    void SelectClip(int index);
    void SetTime(float t);
    void Advance(float dt);
    float ClipLength() const;
    float KeyInterval() const;
    void Skin();

    // Instance.
    void SetScale(float sx, float sy, float sz);
    float FitToHeight(float h);
    void SetOrientation(Matrix4 m);
    void SetPosition(float x, float y, float z);
    void Draw(IDirect3DDevice8* device);

    // Mesh data, in load order.
    uint16_t materialCount = 0;
    std::vector<ModelMaterial> materials;
    int32_t boneCount = 0;
    std::vector<ModelBone> bones;
    int32_t objectCount = 0;
    std::vector<MeshObject> objects;

    // Animation state.
    int32_t clipCount = 0;
    std::vector<AnimationClip> clips;
    int32_t currentClip = 0;
    float time = 0;
    bool dirty = false;

    // Instance state.
    Vector3 position = {0, 0, 0};
    Matrix4 rotation;
    Vector3 scale = {1, 1, 1};
    Matrix4 scaleMatrix;
    Matrix4 world;
    Vector3 boxMax = {0, 0, 0};
    Vector3 boxMin = {0, 0, 0};
    bool translucentModel = false;
    uint32_t alphaReference = 0;

private:
    void RecomputeScaleMatrix();
    void RecomputeWorld();
};
