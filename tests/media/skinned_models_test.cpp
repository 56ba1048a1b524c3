// The skinned models as the build packs them, posed by the program's own
// skinning through every clip: weights the skinning can use, a body that is
// closed and stays whole in every frame, and no vertex that jumps, within a
// clip or where the actor's sequence moves from one clip to the next.
#include "media/archive_settings.h"
#include "media/rar_reader.h"
#include "model/model.h"

#include "shared_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

BYTE* Entry(const char* name, DWORD* size)
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(fs::path(KESTRUNE_MEDIA_DIR) / "archives" / "MediaData_453.rar", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    MediaArchive record{const_cast<uint8_t*>(bytes.data()), DWORD(bytes.size()), 0};
    BYTE* buffer = nullptr;
    *size = 0;
    if (!extractEntry(&buffer, size, name, &record, kMainArchivePassword))
        return nullptr;
    return buffer;
}

struct SkinnedModel {
    const char* mesh;
    std::vector<const char*> clips;
    // Clip index pairs (a, b) where the actor's sequence goes from a to b.
    std::vector<std::pair<int, int>> joins;
    // Fastest a vertex may move, in model units per second.
    float topSpeed;
    // The clip that starts in the bind pose the mesh was made in.
    int bindClip;
};

const SkinnedModel kSkinned[] = {
    {"Meshes/Horse.emd",
     {"Meshes/horse_loop.ESA", "Meshes/horse_tail.ESA", "Meshes/horse_leg.ESA", "Meshes/horse_head.ESA",
      "Meshes/horse_tailhl_in.ESA", "Meshes/horse_tailhl_loop.ESA", "Meshes/horse_tailhl_out.ESA"},
     {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {2, 0}, {0, 3}, {3, 0}, {0, 4}, {4, 5}, {5, 5}, {5, 6}, {6, 0}},
     300,
     0},
    // The crow's sequence: the arrival, any of the four perched clips in any
    // order, the departure. Its wing tips beat fast; the clip that starts in
    // the bind pose is the second (perched, wings folded).
    {"Meshes/Crow.emd",
     {"Meshes/Crow1.esa", "Meshes/Crow2.esa", "Meshes/Crow3.esa", "Meshes/Crow4.esa", "Meshes/Crow5.esa",
      "Meshes/Crow6.esa"},
     {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {2, 4},
      {3, 1}, {3, 2}, {3, 3}, {3, 4}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}},
     1500,
     1},
};

std::unique_ptr<Model> Load(const SkinnedModel& s)
{
    testsupport::AttachPools(testsupport::SharedDevice());
    auto model = std::make_unique<Model>();
    DWORD size = 0;
    BYTE* buffer = Entry(s.mesh, &size);
    EXPECT_NE(buffer, nullptr) << s.mesh;
    if (!buffer)
        return model;
    EXPECT_EQ(model->LoadEmd(s.mesh, buffer, size), S_OK);
    for (const char* clip : s.clips) {
        BYTE* data = Entry(clip, &size);
        EXPECT_NE(data, nullptr) << clip;
        if (data) {
            EXPECT_EQ(model->LoadEsa(clip, data, size), S_OK) << clip;
        }
    }
    return model;
}

// The objects that are drawn.
std::vector<const MeshObject*> Drawn(const Model& model)
{
    std::vector<const MeshObject*> out;
    for (const MeshObject& o : model.objects)
        if (o.bufferVertexCount > 0)
            out.push_back(&o);
    return out;
}

// The triangles of the opaque groups: the closed body. Translucent groups
// are the open cards of hair and feathers.
std::vector<int32_t> SolidTriangles(const MeshObject& o)
{
    std::vector<int32_t> out;
    for (const FaceGroup& g : o.groups)
        if (!g.translucent)
            out.insert(out.end(), g.positionTriangles.begin(), g.positionTriangles.end());
    return out;
}

// Skinned positions of the source vertices of `o` at `time` in `clip`.
std::vector<Vector3> Pose(Model& model, const MeshObject& o, int clip, float time)
{
    model.SelectClip(clip);
    model.SetTime(time);
    model.Skin();
    const ModelVertex* v = static_cast<const ModelVertex*>(g_bufferPool.LockVertexBuffer(o.vertexBuffer));
    std::vector<Vector3> out(o.vertices.size());
    for (size_t i = 0; i < o.vertices.size(); ++i) {
        // A vertex no triangle uses has no place in the buffer; it stays put.
        if (o.vertices[i].variants.empty()) {
            out[i] = o.vertices[i].position;
            continue;
        }
        const ModelVertex& m = v[o.vertexBase[i]];
        out[i] = {m.x, m.y, m.z};
    }
    g_bufferPool.UnlockVertexBuffer(o.vertexBuffer);
    return out;
}

float Distance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// Volume enclosed by closed triangles (divergence theorem), in double and
// about a corner of the first triangle, so that a body far out on a flight
// loses no precision.
float Volume(const std::vector<Vector3>& p, const std::vector<int32_t>& tris)
{
    if (tris.empty())
        return 0;
    const Vector3& o = p[size_t(tris[0])];
    double v = 0;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        double q[3][3];
        for (size_t k = 0; k < 3; ++k) {
            const Vector3& c = p[size_t(tris[t + k])];
            q[k][0] = double(c.x) - o.x, q[k][1] = double(c.y) - o.y, q[k][2] = double(c.z) - o.z;
        }
        v += (q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
              q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0])) /
             6.0;
    }
    return float(v);
}

TEST(SkinnedModels, EveryVertexFollowsAtMostFourBonesWithWeightsSummingToOne)
{
    for (const SkinnedModel& s : kSkinned) {
        const auto model = Load(s);
        for (const MeshObject* o : Drawn(*model))
            for (size_t i = 0; i < o->vertices.size(); ++i) {
                const SkinVertex& v = o->vertices[i];
                if (v.variants.empty())
                    continue;  // not drawn: only widens the culling box
                ASSERT_GE(v.weights.size(), 1u) << s.mesh << " vertex " << i;
                ASSERT_LE(v.weights.size(), 4u) << s.mesh << " vertex " << i;
                float sum = 0, strongest = 0;
                int strongestBone = -1;
                for (const BoneWeight& w : v.weights) {
                    ASSERT_GE(w.bone, 0);
                    ASSERT_LT(w.bone, model->boneCount);
                    EXPECT_GT(w.weight, 0) << s.mesh << " vertex " << i;
                    sum += w.weight;
                    if (w.weight > strongest)
                        strongest = w.weight, strongestBone = w.bone;
                }
                EXPECT_NEAR(sum, 1, 1e-3) << s.mesh << " vertex " << i;
                // The skinning turns a normal by its first bone only: that
                // has to be the bone the vertex follows most.
                for (const VertexNormal& n : v.normals) {
                    ASSERT_FALSE(n.boneNormals.empty());
                    EXPECT_NEAR(n.boneNormals[0].weight, strongest, 1e-6) << s.mesh << " vertex " << i;
                    EXPECT_EQ(n.boneNormals[0].bone, strongestBone) << s.mesh << " vertex " << i;
                }
            }
    }
}

TEST(SkinnedModels, BodyIsClosedAndWoundOneWay)
{
    for (const SkinnedModel& s : kSkinned) {
        const auto model = Load(s);
        for (const MeshObject* o : Drawn(*model)) {
            const std::vector<int32_t> tris = SolidTriangles(*o);
            ASSERT_FALSE(tris.empty());
            std::map<std::pair<int32_t, int32_t>, int> directed;
            for (size_t t = 0; t < tris.size(); t += 3)
                for (size_t k = 0; k < 3; ++k)
                    ++directed[{tris[t + k], tris[t + (k + 1) % 3]}];
            int open = 0, twice = 0;
            for (const auto& [edge, n] : directed) {
                twice += n > 1;
                open += directed.count({edge.second, edge.first}) == 0;
            }
            EXPECT_EQ(open, 0) << s.mesh << ": edges without a neighbour the other way";
            EXPECT_EQ(twice, 0) << s.mesh << ": edges used twice the same way";
            // Wound outwards: the enclosed volume is positive.
            std::vector<Vector3> bind;
            for (const SkinVertex& v : o->vertices)
                bind.push_back(v.position);
            EXPECT_GT(Volume(bind, tris), 0) << s.mesh;
        }
    }
}

// In every frame (30 a second) of every clip: vertices that meet in the bind
// pose still meet (no crack opens), the body keeps its volume (nothing
// collapses), no vertex moves faster than the model's top speed; and the
// clip that starts at rest starts in the bind pose the mesh was made in.
TEST(SkinnedModels, StaysWholeAndMovesSmoothlyThroughEveryClip)
{
    for (const SkinnedModel& s : kSkinned) {
        const auto model = Load(s);
        ASSERT_EQ(model->clipCount, int(s.clips.size()));
        for (const MeshObject* o : Drawn(*model)) {
            const std::vector<int32_t> tris = SolidTriangles(*o);
            std::vector<Vector3> bind;
            for (const SkinVertex& v : o->vertices)
                bind.push_back(v.position);
            const float bindVolume = Volume(bind, tris);
            std::map<std::tuple<long, long, long>, std::vector<size_t>> spots;
            for (size_t i = 0; i < bind.size(); ++i)
                spots[{std::lround(bind[i].x * 1e4), std::lround(bind[i].y * 1e4), std::lround(bind[i].z * 1e4)}]
                    .push_back(i);

            for (int c = 0; c < model->clipCount; ++c) {
                const float length = float(model->clips[size_t(c)].length), frame = 1000.0f / 30;
                std::vector<Vector3> previous = Pose(*model, *o, c, 0);
                if (c == s.bindClip) {
                    float drift = 0;
                    for (size_t i = 0; i < bind.size(); ++i)
                        drift += Distance(previous[i], bind[i]);
                    EXPECT_LT(drift / float(bind.size()), 0.05f) << s.mesh << " starts off the bind pose";
                }
                float fastest = 0, crack = 0, lowVolume = 1, highVolume = 1;
                for (float t = frame; t < length + frame; t += frame) {
                    const float time = std::min(t, length);
                    const std::vector<Vector3> p = Pose(*model, *o, c, time);
                    for (size_t i = 0; i < p.size(); ++i)
                        fastest = std::max(fastest, Distance(p[i], previous[i]) / (time - (t - frame)) * 1000);
                    for (const auto& [spot, list] : spots)
                        for (size_t k = 1; k < list.size(); ++k)
                            crack = std::max(crack, Distance(p[list[k]], p[list[0]]));
                    const float ratio = Volume(p, tris) / bindVolume;
                    lowVolume = std::min(lowVolume, ratio);
                    highVolume = std::max(highVolume, ratio);
                    previous = p;
                }
                EXPECT_LT(fastest, s.topSpeed) << s.mesh << " clip " << c;
                EXPECT_LT(crack, 1e-3f) << s.mesh << " clip " << c;
                EXPECT_GT(lowVolume, 0.98f) << s.mesh << " clip " << c;
                EXPECT_LT(highVolume, 1.02f) << s.mesh << " clip " << c;
            }
        }
    }
}

TEST(SkinnedModels, NoVertexJumpsWhereTheSequenceMovesToTheNextClip)
{
    for (const SkinnedModel& s : kSkinned) {
        const auto model = Load(s);
        for (const MeshObject* o : Drawn(*model))
            for (const auto& [a, b] : s.joins) {
                const std::vector<Vector3> end = Pose(*model, *o, a, float(model->clips[size_t(a)].length));
                const std::vector<Vector3> start = Pose(*model, *o, b, 0);
                float gap = 0;
                for (size_t i = 0; i < end.size(); ++i)
                    gap = std::max(gap, Distance(end[i], start[i]));
                EXPECT_LT(gap, 0.25f) << s.mesh << " from clip " << a << " to clip " << b;
            }
    }
}

}  // namespace
