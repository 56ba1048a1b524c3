// Feeds arbitrary bytes to the clip loader on a small three-bone mesh. A
// loaded clip is then played at times inside, at and beyond its ends, and
// the model re-skinned and drawn each time.
#include "kformats/emd.h"
#include "model/model.h"
#include "model_fuzz_support.h"

#include <cmath>
#include <limits>

namespace {

// Builds the mesh bytes once, on the first call, and returns the same vector after that. The mesh
// has three bones, with the two later bones parented to bone 0, and one object of four vertices.
const std::vector<uint8_t>& SkinnedMesh()
{
    static const std::vector<uint8_t> bytes = [] {
        kformats::EmdFile file;
        file.bones = {{"BoneMain", -1}, {"Neck", 0}, {"Tail", 0}};
        kformats::EmdObject o;
        o.name = "Body";
        for (int i = 0; i < 4; ++i) {
            kformats::EmdVertex v;
            v.position = {float(i), float(i % 2), 1};
            kformats::EmdNormal n{{0, 1, 0}, {}};
            // Vertex i gets min(i, 3) weights of 1/i each, so vertex 0 has none, vertex 2 has two
            // of 0.5 and vertex 3 has three of about 0.333. Each weight has a bone normal with the
            // same bone and weight.
            for (int b = 0; b < i && b < 3; ++b) {
                v.weights.push_back({b, 1.0f / float(i), {float(b), 1, 0}});
                n.boneNormals.push_back({b, 1.0f / float(i), {0, 1, 0}});
            }
            v.normals.push_back(n);
            o.vertices.push_back(v);
        }
        kformats::EmdGroup g;
        // Two triangles over the four positions. Every corner uses normal index 0, since each
        // vertex pushes exactly one normal.
        g.positionTriangles = {{0, 1, 2}, {1, 2, 3}};
        g.normalTriangles = {{0, 0, 0}, {0, 0, 0}};
        o.groups.push_back(g);
        file.objects.push_back(o);
        return kformats::WriteEmd(file);
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_support;
    if (size > 0xFFFFFFFFu)
        return 0;
    ResetPool();
    SeeEverything();
    Model model;
    const std::vector<uint8_t>& mesh = SkinnedMesh();
    // The fixed mesh must load, so any failure below comes from the clip bytes alone.
    Check(model.LoadEmd(nullptr, Block(mesh.data(), mesh.size()), DWORD(mesh.size())) == S_OK);

    const HRESULT hr = model.LoadEsa(nullptr, Block(data, size), DWORD(size));
    Check(hr == S_OK || hr == E_FAIL);
    if (hr != S_OK) {
        Check(model.clipCount == 0 && model.clips.empty());
        return 0;
    }
    Check(model.clipCount == 1);
    const float length = model.ClipLength();
    // The times cover the start, the middle and the end, just past the end, negative, several
    // lengths on, huge, infinite and NaN.
    const float times[] = {0,
                           1,
                           length / 2,
                           length,
                           length + 1,
                           -length,
                           3 * length + 7,
                           1e30f,
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    for (float t : times) {
        model.SetTime(t);
        Check(model.dirty);
        // After SetTime the time is at most the clip length, or it is NaN, the only value that is
        // not equal to itself. The Draw that follows must re-skin and clear dirty.
        Check(model.time <= length || !(model.time == model.time));
        model.Draw(&PoolDevice());
        Check(!model.dirty);
    }
    return 0;
}
