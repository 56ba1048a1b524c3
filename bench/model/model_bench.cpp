// Processor skinning of a horse-sized mesh, and building the terrain's layer
// lists, on the headless device.
#include "kformats/eld.h"
#include "kformats/emd.h"
#include "headless_device.h"
#include "kformats/esa.h"
#include "model/model.h"
#include "render/buffer_pool.h"
#include "terrain/terrain_data.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Created on the first call and shared by every benchmark here. If the device is null, every
// benchmark skips and the pool is never attached.
IDirect3DDevice8* Device()
{
    // Kept to the end of the program: the pool's buffers live on it.
    static IDirect3DDevice8* device = [] {
        auto* gpu = new testsupport::HeadlessDevice({.width = 64, .height = 64});
        if (gpu->device)
            g_bufferPool.Attach(gpu->device, nullptr);
        return gpu->device;
    }();
    return device;
}

// Returns a malloc'd copy of the bytes; the loaders are given this block, not the vector's
// storage.
BYTE* Block(const std::vector<uint8_t>& bytes)
{
    BYTE* block = static_cast<BYTE*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// About the horse: 24 bones, a 23 x 22 sheet of 506 vertices with one to
// four weights each, two normals on every seventh vertex, one clip of 35 keys.
void LoadHorseSizedModel(Model& model)
{
    constexpr int kBones = 24, kColumns = 23, kRows = 22;
    kformats::EmdFile file;
    for (int b = 0; b < kBones; ++b)
        file.bones.push_back({"Bone" + std::to_string(b), b - 1});
    kformats::EmdObject o;
    o.name = "Horse";
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int i = r * kColumns + c;
            kformats::EmdVertex v;
            v.position = {float(c), float(r), 0};
            // The weight count cycles 1 to 4 with i, on bones (i + 5w) % 24, each with weight
            // 1/weights so they sum to 1. For example, vertex 22 gets three weights of 1/3 on
            // bones 22, 3 and 8, each offset (c - bone, r, 0) from its bone.
            const int weights = 1 + i % 4;
            kformats::EmdNormal n{{0, 0, -1}, {}};
            for (int w = 0; w < weights; ++w) {
                const int bone = (i + w * 5) % kBones;
                v.weights.push_back({bone, 1.0f / float(weights), {float(c - bone), float(r), 0}});
                n.boneNormals.push_back({bone, 1.0f / float(weights), {0, 0, -1}});
            }
            v.normals.push_back(n);
            // The second normal is a copy of the first; it makes normal index 1 valid for these
            // vertices.
            if (i % 7 == 0)
                v.normals.push_back(n);
            v.channels.push_back({{float(c) / kColumns, float(r) / kRows}});
            o.vertices.push_back(v);
        }
    }
    kformats::EmdGroup g;
    g.material = -1;
    std::vector<std::array<int32_t, 3>> uv;
    // 21 × 22 cells with two triangles each make 924 triangles, all in one group with material -1.
    for (int r = 0; r + 1 < kRows; ++r) {
        for (int c = 0; c + 1 < kColumns; ++c) {
            const int i = r * kColumns + c;
            // Index 1 is used only where vertex i has a second normal; every other corner uses
            // index 0.
            const int n = i % 7 == 0 ? 1 : 0;
            g.positionTriangles.push_back({i, i + 1, i + kColumns});
            g.normalTriangles.push_back({n, 0, 0});
            g.positionTriangles.push_back({i + 1, i + kColumns + 1, i + kColumns});
            g.normalTriangles.push_back({0, 0, 0});
            // One texture channel, and every corner uses index 0 of it.
            uv.push_back({0, 0, 0});
            uv.push_back({0, 0, 0});
        }
    }
    g.channelTriangles.push_back(uv);
    o.groups.push_back(g);
    file.objects.push_back(o);
    const std::vector<uint8_t> mesh = kformats::WriteEmd(file);
    model.LoadEmd(nullptr, Block(mesh), DWORD(mesh.size()));

    kformats::EsaFile clip;
    // The 35 keys fall at 0, 100, …, 3300, with the last at 3333, so the final key sits on the
    // clip's length.
    clip.length = 3333;
    clip.keyInterval = 100;
    for (int b = 0; b < kBones; ++b) {
        kformats::EsaTrack t;
        for (int k = 0; k < 35; ++k) {
            const int32_t time = k == 34 ? 3333 : k * 100;
            const float a = 0.05f * float(k + b);
            t.positionKeys.push_back({time, {float(b), std::sin(a), 0}});
            // A rotation about y by angle a, as the unit quaternion (0, sin(a/2), 0, cos(a/2)). a
            // grows by 0.05 per key and is offset by 0.05 per bone.
            t.rotationKeys.push_back({time, {0, std::sin(a / 2), 0, std::cos(a / 2)}});
        }
        clip.tracks.push_back(t);
    }
    const std::vector<uint8_t> bytes = kformats::WriteEsa(clip);
    model.LoadEsa(nullptr, Block(bytes), DWORD(bytes.size()));
}

void BM_Skin(benchmark::State& state)
{
    if (!Device()) {
        state.SkipWithError("no device");
        return;
    }
    // Static, so the model is built once and reused by every repetition. The comma expression runs
    // the loader while initialising loaded.
    static Model model;
    static const bool loaded = (LoadHorseSizedModel(model), true);
    (void)loaded;
    float time = 0;
    for (auto _ : state) {
        // Time advances 16.7 per iteration, so about 200 iterations reach the clip length of 3333.
        time += 16.7f;
        model.SetTime(time);
        model.Skin();
    }
    // Items are the source vertices skinned per iteration (23 × 22 = 506); buffer_vertices reports
    // the count the model's buffer holds.
    state.SetItemsProcessed(state.iterations() * int64_t(model.objects[0].vertices.size()));
    state.counters["buffer_vertices"] = double(model.objects[0].bufferVertexCount);
}
BENCHMARK(BM_Skin);

// The shipped ground's size; with range 1 every fourth vertex sits on
// another of three layers, so the blend lists fill too.
void BM_BuildTerrain(benchmark::State& state)
{
    if (!Device()) {
        state.SkipWithError("no device");
        return;
    }
    // range(0) selects the plain run (0) or the splatted run (1).
    const bool splatted = state.range(0) != 0;
    kformats::EldFile file = kformats::RegularGrid(1200, 1200, 40, 40, {"Ground.jpg", "Rock.jpg", "Sand.jpg"});
    for (size_t i = 0; i < file.vertices.size(); ++i) {
        // Heights ripple within [-40, 40], one period about every 63 vertices (2π / 0.1).
        file.vertices[i].y = 40 * std::sin(float(i) * 0.1f);
        if (splatted && i % 4 == 0)
            file.vertices[i].layer = 1 + int32_t(i / 4 % 3);
    }
    const std::vector<uint8_t> bytes = kformats::WriteEld(file);
    auto terrain = std::make_unique<Terrain>();
    terrain->LoadEld(Device(), nullptr, Block(bytes), DWORD(bytes.size()));
    // Only BuildMesh is timed; loading happens once, before the loop.
    for (auto _ : state)
        terrain->BuildMesh();
    // Sums the opaque and blend triangles of the last build across all layer buffers.
    int64_t triangles = 0;
    for (const LayerBuffers& b : terrain->buffers)
        triangles += b.opaqueCount + b.blendCount;
    state.counters["triangles"] = double(triangles);
    // Items per iteration count 39 × 39 cells for this grid.
    state.SetItemsProcessed(state.iterations() * 39 * 39);  // cells
}
BENCHMARK(BM_BuildTerrain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
