// Feeds arbitrary bytes to the terrain loader. A file either loads whole or
// leaves the terrain empty; a loaded grid is then asked for heights and
// normals everywhere, edges and beyond included, and drawn on the in-memory
// device, which checks that every list lies inside its buffer.
#include "model_fuzz_support.h"
#include "terrain/terrain_data.h"

#include <limits>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_support;
    if (size > 0xFFFFFFFFu)
        return 0;
    auto terrain = std::make_unique<Terrain>();
    terrain->LoadEld(&PoolDevice(), nullptr, Block(data, size), DWORD(size));
    const int w = terrain->GridWidth(), h = terrain->GridHeight();
    if (w == 0) {
        Check(h == 0 && terrain->vertices.empty() && terrain->layerCount == 0);
        return 0;
    }
    Check(w >= 2 && h >= 2 && terrain->vertices.size() == size_t(w) * size_t(h));

    const float sx = terrain->sizeX, sz = terrain->sizeZ;
    const float inf = std::numeric_limits<float>::infinity();
    const float xs[] = {-sx, -sx / 2 - 10, -sx / 2, 0, sx / 3, sx / 2, sx / 2 + 10, sx, inf, -inf};
    const float zs[] = {-sz, -sz / 2, 0, sz / 2, sz / 2 + 10, -inf, std::numeric_limits<float>::quiet_NaN()};
    float sink = 0;
    for (float x : xs)
        for (float z : zs)
            sink += terrain->HeightAt(x, z, 0) + terrain->HeightAt(x, z, 3);
    for (int r : {-1, 0, h / 2, h - 1, h})
        for (int c : {-1, 0, w / 2, w - 1, w}) {
            const Vector3 n = terrain->SmoothNormal(c, r);
            const Vector3 p = terrain->VertexPosition(c, r);
            sink += n.x + p.y;
        }
    (void)sink;

    terrain->Draw(&PoolDevice());
    for (LayerBuffers& b : terrain->buffers) {
        if (b.opaqueBuffer)
            b.opaqueBuffer->Release();
        if (b.blendBuffer)
            b.blendBuffer->Release();
    }
    return 0;
}
