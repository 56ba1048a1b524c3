// The meshes, clips and data files as the build packs them, read back from
// archive 453 by the program's own loaders: every name the scene asks for,
// clips that fit their skeletons and join without a jump, models that stand
// on the generated ground at the scene's placements, a forest on the ground,
// and camera tracks the program's own camera flies without touching it.
#include "media/archive_settings.h"
#include "media/rar_reader.h"
#include "model/model.h"
#include "scene/camera_tracks.h"
#include "terrain/terrain_data.h"

#include "shared_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Archive {
    std::vector<uint8_t> bytes;
    MediaArchive record{};
    Archive()
    {
        std::ifstream in(fs::path(KESTRUNE_MEDIA_DIR) / "archives" / "MediaData_453.rar", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        record = {bytes.data(), DWORD(bytes.size()), 0};
    }
    // The entry as a malloc block, as the loaders take it over; null when missing.
    BYTE* Get(const char* name, DWORD* size)
    {
        BYTE* buffer = nullptr;
        *size = 0;
        if (!extractEntry(&buffer, size, name, &record, kMainArchivePassword))
            return nullptr;
        return buffer;
    }
};

Archive& Main()
{
    static Archive archive;
    return archive;
}

struct Placement {
    const char* mesh;
    float fit, cosT, sinT, x, y, z;
};
const Placement kHorse{"Meshes/Horse.emd", 92.0f, 0.00785366f, 0.99997f, -422.248f, 79.8004f, 7.354f};
const Placement kCrow{"Meshes/Crow.emd", 164.8f, -0.98643f, 0.164187f, 222.475f, 60.8652f, 62.9201f};
const Placement kSword{"Meshes/Sword.emd", 164.8f, -0.98643f, 0.164187f, 222.475f, 60.8652f, 62.9201f};
const Placement kRibbon{"Meshes/Ribbon.emd", 164.8f, -0.98643f, 0.164187f, 222.475f, 60.8652f, 62.9201f};
const Placement kSpot{"Meshes/SpotLight.emd", 521.9f, 1, 0, 222.475f, -43.8652f, 62.9201f};
const Placement kOak{"Meshes/oak.emd", 521.9f, -0.568565f, -0.822646f, -533.706f, 214.096f, 135.629f};

const char* const kHorseClips[] = {
    "Meshes/horse_loop.ESA",      "Meshes/horse_tail.ESA",        "Meshes/horse_leg.ESA",       "Meshes/horse_head.ESA",
    "Meshes/horse_tailhl_in.ESA", "Meshes/horse_tailhl_loop.ESA", "Meshes/horse_tailhl_out.ESA"};
const char* const kCrowClips[] = {"Meshes/Crow1.esa", "Meshes/Crow2.esa", "Meshes/Crow3.esa",
                                  "Meshes/Crow4.esa", "Meshes/Crow5.esa", "Meshes/Crow6.esa"};

// A model loaded, placed and given its clips the way the scene does it.
std::unique_ptr<Model> Load(const Placement& place, const std::vector<const char*>& clips = {})
{
    testsupport::AttachPools(testsupport::SharedDevice());
    auto model = std::make_unique<Model>();
    DWORD size = 0;
    BYTE* buffer = Main().Get(place.mesh, &size);
    EXPECT_NE(buffer, nullptr) << place.mesh;
    if (!buffer)
        return model;
    EXPECT_EQ(model->LoadEmd(place.mesh, buffer, size), S_OK) << place.mesh;
    model->FitToHeight(place.fit);
    Matrix4 turn{place.cosT, 0, -place.sinT, 0, 0, 1, 0, 0, place.sinT, 0, place.cosT, 0, 0, 0, 0, 1};
    model->SetOrientation(turn);
    model->SetPosition(place.x, place.y, place.z);
    for (const char* clip : clips) {
        BYTE* data = Main().Get(clip, &size);
        EXPECT_NE(data, nullptr) << clip;
        if (data) {
            EXPECT_EQ(model->LoadEsa(clip, data, size), S_OK) << clip;
        }
    }
    return model;
}

Vector3 ToWorld(const Model& m, const Vector3& p)
{
    const Matrix4& w = m.world;
    return {p.x * w._11 + p.y * w._21 + p.z * w._31 + w._41, p.x * w._12 + p.y * w._22 + p.z * w._32 + w._42,
            p.x * w._13 + p.y * w._23 + p.z * w._33 + w._43};
}

Terrain& Ground()
{
    static Terrain* terrain = [] {
        testsupport::AttachPools(testsupport::SharedDevice());
        auto* t = new Terrain();
        DWORD size = 0;
        BYTE* buffer = Main().Get("Data/Land.eld", &size);
        EXPECT_NE(buffer, nullptr);
        if (buffer)
            t->LoadEld(testsupport::SharedDevice(), "Data/Land.eld", buffer, size);
        return t;
    }();
    return *terrain;
}

float GroundAt(float x, float z) { return Ground().HeightAt(x, z, 0) - 0.075f; }

// The built camera tracks; null (with a failure) when they cannot be read.
std::unique_ptr<CameraTrackSet> ReadBuiltTracks()
{
    DWORD size = 0;
    BYTE* data = Main().Get("Data/Cam_Tracks.evd", &size);
    if (!data) {
        ADD_FAILURE() << "no Data/Cam_Tracks.evd";
        return nullptr;
    }
    auto set = std::make_unique<CameraTrackSet>();
    const HRESULT read = set->ReadTracks("Data/Cam_Tracks.evd", data, size);
    std::free(data);
    if (read != S_OK) {
        ADD_FAILURE() << "Data/Cam_Tracks.evd does not read: " << read;
        return nullptr;
    }
    return set;
}

TEST(BuiltModels, EveryMeshParsesAndNamesTexturesTheArchiveHolds)
{
    for (const Placement* place : {&kHorse, &kCrow, &kSword, &kRibbon, &kSpot, &kOak}) {
        const auto model = Load(*place);
        ASSERT_FALSE(model->objects.empty()) << place->mesh;
        EXPECT_NEAR((model->boxMax.y - model->boxMin.y) * model->scale.y, place->fit, 1e-2) << place->mesh;
        for (const ModelMaterial& m : model->materials) {
            DWORD size = 0;
            BYTE* texture = Main().Get((std::string("Texture/") + m.texture.name).c_str(), &size);
            EXPECT_NE(texture, nullptr) << place->mesh << " names " << m.texture.name;
            std::free(texture);
        }
    }
    // The ones that carry alpha are drawn in the translucent pass.
    const auto spot = Load(kSpot);
    EXPECT_TRUE(spot->objects[0].groups[0].translucent);
    const auto sword = Load(kSword);
    EXPECT_EQ(sword->materialCount, 4);
    for (const FaceGroup& g : sword->objects[0].groups)
        EXPECT_FALSE(g.translucent);
}

TEST(BuiltModels, ClipsFitTheirSkeletonsAndJoinWithoutAJump)
{
    struct Case {
        const Placement* place;
        std::vector<const char*> clips;
        // Clip index pairs (a, b): the end of a is the start of b.
        std::vector<std::pair<int, int>> joins;
    };
    const Case cases[] = {
        {&kHorse,
         {std::begin(kHorseClips), std::end(kHorseClips)},
         {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {2, 0}, {0, 3}, {3, 0}, {0, 4}, {4, 5}, {5, 5}, {5, 6}, {6, 0}}},
        {&kCrow,
         {std::begin(kCrowClips), std::end(kCrowClips)},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {4, 5}}},
    };
    for (const Case& c : cases) {
        const auto model = Load(*c.place, c.clips);
        ASSERT_EQ(model->clipCount, int(c.clips.size())) << c.place->mesh;
        for (const AnimationClip& clip : model->clips) {
            ASSERT_EQ(int(clip.tracks.size()), model->boneCount);
            for (const BoneTrack& t : clip.tracks) {
                ASSERT_EQ(t.positionKeys.size(), t.rotationKeys.size());
                EXPECT_EQ(t.positionKeys.front().time, 0);
                EXPECT_EQ(t.positionKeys.back().time, clip.length);
                // Key b + 1 exists for every time up to the length.
                EXPECT_GT(int(t.positionKeys.size()), clip.length / clip.keyInterval + 1);
            }
        }
        for (const auto& [a, b] : c.joins)
            for (int bone = 0; bone < model->boneCount; ++bone) {
                const PositionKey& end = model->clips[size_t(a)].tracks[size_t(bone)].positionKeys.back();
                const PositionKey& start = model->clips[size_t(b)].tracks[size_t(bone)].positionKeys.front();
                const float gap = std::hypot(end.position.x - start.position.x, end.position.y - start.position.y,
                                             end.position.z - start.position.z);
                EXPECT_LT(gap, 0.05f) << c.place->mesh << " clip " << a << " to " << b << " bone " << bone;
            }
    }
}

// The flights stay inside the model's box, and inside the box of the object
// that is drawn, which is what culling tests: a bird outside it would vanish
// whenever its perch is out of view.
TEST(BuiltModels, CrowFlightsStayInsideTheModelBoxAndTheirCullingBox)
{
    const auto crow = Load(kCrow, {std::begin(kCrowClips), std::end(kCrowClips)});
    const MeshObject* drawn = nullptr;
    for (const MeshObject& o : crow->objects)
        if (o.bufferVertexCount > 0)
            drawn = &o;
    ASSERT_NE(drawn, nullptr);
    const struct {
        const char* name;
        Vector3 lo, hi;
    } boxes[] = {{"model box", crow->boxMin, crow->boxMax}, {"culling box", drawn->boxMin, drawn->boxMax}};
    for (const auto& box : boxes)
        for (size_t c = 0; c < crow->clips.size(); ++c) {
            int outside = 0;
            std::string first;
            for (const BoneTrack& t : crow->clips[c].tracks)
                for (const PositionKey& k : t.positionKeys) {
                    const Vector3& p = k.position;
                    if (p.x > box.lo.x && p.x < box.hi.x && p.y > box.lo.y && p.y < box.hi.y && p.z > box.lo.z &&
                        p.z < box.hi.z)
                        continue;
                    if (outside++ == 0)
                        first = "at " + std::to_string(k.time) + ": " + std::to_string(p.x) + ", " +
                                std::to_string(p.y) + ", " + std::to_string(p.z);
                }
            EXPECT_EQ(outside, 0) << box.name << ", clip " << c << ", first " << first;
        }
}

// The crow perches facing the camera that comes closest to it among the
// shots it can land in, so that its close-up shows its head and beak and not
// the back of a dark ball.
TEST(BuiltModels, PerchedCrowFacesTheCameraThatComesClosest)
{
    const auto crow = Load(kCrow, {std::begin(kCrowClips), std::end(kCrowClips)});
    ASSERT_EQ(crow->clips.size(), std::size(kCrowClips));
    auto boneAt = [&](const char* name) {
        for (size_t b = 0; b < crow->bones.size(); ++b)
            if (std::string(crow->bones[b].name) == name)
                return ToWorld(*crow, crow->clips[1].tracks.at(b).positionKeys.at(0).position);
        ADD_FAILURE() << "no bone " << name;
        return Vector3{0, 0, 0};
    };
    const Vector3 head = boneAt("Head"), tail = boneAt("Tail");

    const std::unique_ptr<CameraTrackSet> set = ReadBuiltTracks();
    ASSERT_NE(set, nullptr);
    // The crow starts with the second shot, one of the first seven tracks.
    Vector3 closest{0, 0, 0};
    float nearest = 1e9f;
    for (int t = 0; t <= 6; ++t) {
        set->StartTrack(t, 0);
        for (int frames = 0; !set->finished && frames < 100000; ++frames) {
            set->AdvanceCamera(20 * 0.01f);
            const Vector3& p = set->position;
            const float d = std::hypot(p.x - head.x, p.y - head.y, p.z - head.z);
            if (d < nearest)
                nearest = d, closest = p;
        }
    }
    ASSERT_LT(nearest, 1e9f);
    const float fx = head.x - tail.x, fz = head.z - tail.z, cx = closest.x - head.x, cz = closest.z - head.z;
    const float facing = (fx * cx + fz * cz) / (std::hypot(fx, fz) * std::hypot(cx, cz));
    EXPECT_GT(facing, 0.5f) << "the camera at " << closest.x << ", " << closest.y << ", " << closest.z
                            << " sees the crow from behind or the side";

    // From that camera, which is below the bird, the head and beak point
    // level with or below the line of sight: the beak's root, seen from the
    // head, lies no higher in the picture than the head. A head held level
    // shows the beak pointing up into the sky.
    const Vector3 beak = boneAt("Beak");
    const float ray[3] = {head.x - closest.x, head.y - closest.y, head.z - closest.z};
    const float rayLength = std::hypot(ray[0], ray[1], ray[2]);
    const float r[3] = {ray[0] / rayLength, ray[1] / rayLength, ray[2] / rayLength};
    // The picture's up: the world's up with its part along the line of sight taken away.
    const float up[3] = {-r[1] * r[0], 1 - r[1] * r[1], -r[1] * r[2]};
    const float d[3] = {beak.x - head.x, beak.y - head.y, beak.z - head.z};
    const float dLength = std::hypot(d[0], d[1], d[2]);
    const float upLength = std::hypot(up[0], up[1], up[2]);
    const float rise = (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / (dLength * upLength);
    EXPECT_LT(rise, 0.0f) << "from the camera " << std::asin(std::clamp(r[1], -1.0f, 1.0f)) * 180 / 3.14159265f
                          << " degrees below it, the crow's beak points up in the picture";
}

// Gliding, the crow holds its wings up in a shallow V, so that the show's
// cameras, which see it at about its own height, see their area and not a
// thin edge: from shoulder to wrist each wing rises, on average over the
// glide, by at least 8 degrees.
TEST(BuiltModels, GlidingCrowHoldsItsWingsInAShallowV)
{
    const auto crow = Load(kCrow, {std::begin(kCrowClips), std::end(kCrowClips)});
    ASSERT_EQ(crow->clips.size(), std::size(kCrowClips));
    auto bone = [&](const std::string& name) {
        for (size_t b = 0; b < crow->bones.size(); ++b)
            if (name == crow->bones[b].name)
                return b;
        ADD_FAILURE() << "no bone " << name;
        return size_t(0);
    };
    const struct {
        int clip;
        int from, to;  // ms
    } glides[] = {{0, 0, 1500}, {3, 3600, 5200}, {5, 7500, 8000}};
    constexpr float kDegrees = 57.2957795f;
    for (const auto& g : glides)
        for (const char* side : {"L", "R"}) {
            const BoneTrack& shoulder = crow->clips[size_t(g.clip)].tracks.at(bone(std::string("Wing") + side + "1"));
            const BoneTrack& wrist = crow->clips[size_t(g.clip)].tracks.at(bone(std::string("Wing") + side + "3"));
            float sum = 0;
            int keys = 0;
            for (size_t k = 0; k < wrist.positionKeys.size(); ++k) {
                if (wrist.positionKeys[k].time < g.from || wrist.positionKeys[k].time > g.to)
                    continue;
                const Vector3 a = shoulder.positionKeys.at(k).position, b = wrist.positionKeys[k].position;
                sum += std::atan2(b.y - a.y, std::hypot(b.x - a.x, b.z - a.z)) * kDegrees;
                ++keys;
            }
            ASSERT_GT(keys, 0);
            EXPECT_GT(sum / float(keys), 8) << "clip " << g.clip + 1 << ", wing " << side;
        }
}

TEST(BuiltModels, ModelsStandOnTheGroundAtTheirPlacements)
{
    ASSERT_EQ(Ground().GridWidth(), 40);
    // The lowest points of the horse (its hooves) and of the oak (its trunk
    // base), and the sword's blade, which goes into the ground.
    for (const Placement* place : {&kHorse, &kOak}) {
        const auto model = Load(*place);
        float lowest = 1e9f;
        for (const SkinVertex& v : model->objects[0].vertices)
            lowest = std::min(lowest, v.position.y);
        int checked = 0;
        for (const SkinVertex& v : model->objects[0].vertices)
            if (v.position.y < lowest + 0.01f) {
                const Vector3 w = ToWorld(*model, v.position);
                EXPECT_NEAR(w.y, GroundAt(w.x, w.z), 3.0f) << place->mesh << " at " << w.x << ", " << w.z;
                ++checked;
            }
        EXPECT_GT(checked, 0);
    }
    const auto sword = Load(kSword);
    float tip = 1e9f, guard = -1e9f;
    for (const SkinVertex& v : sword->objects[0].vertices)
        tip = std::min(tip, ToWorld(*sword, v.position).y);
    const float ground = GroundAt(kSword.x, kSword.z);
    EXPECT_LT(tip, ground - 5);
    // The cloth ribbons hang from the cross-guard.
    for (const SkinVertex& v : sword->objects[0].vertices) {
        const Vector3 w = ToWorld(*sword, v.position);
        if (std::hypot(w.x - 228.3f, w.z - 60.87f) < 4 && w.y < 110)
            guard = std::max(guard, w.y);  // below the grip
    }
    EXPECT_NEAR(guard, 88.55f, 4.0f);
}

// The horse's hide maps the body's side view, which would stretch one texel
// across every part of the trunk that faces away from the sides: the belly,
// the back, the breast and the buttocks have views of their own. No
// triangle of those parts takes many more model units per texel than the
// body as a whole does.
TEST(BuiltModels, HorseHideIsNotStretchedWhereTheTrunkFacesAwayFromTheSides)
{
    const auto model = Load(kHorse);
    ASSERT_FALSE(model->objects.empty());
    const MeshObject& o = model->objects[0];
    // Where each part lies in the model (the horse faces +x), and which way
    // its triangles face.
    const struct Part {
        const char* name;
        Vector3 facing, low, high;
    } parts[] = {
        {"belly", {0, -1, 0}, {-18, 30, -20}, {14, 48, 20}},
        {"back", {0, 1, 0}, {-28, 55, -20}, {12, 80, 20}},
        {"breast", {1, 0, 0}, {25, 36, -20}, {45, 58, 20}},
        {"buttocks", {-1, 0, 0}, {-50, 38, -20}, {-28, 60, 20}},
    };
    std::vector<float> all, part[std::size(parts)];
    for (const FaceGroup& g : o.groups) {
        if (g.translucent || g.channelTriangles.empty())
            continue;
        for (size_t t = 0; t + 2 < g.positionTriangles.size(); t += 3) {
            Vector3 p[3];
            TexturePair uv[3];
            for (size_t k = 0; k < 3; ++k) {
                const SkinVertex& v = o.vertices[size_t(g.positionTriangles[t + k])];
                p[k] = v.position;
                uv[k] = v.channels[0][size_t(g.channelTriangles[0][t + k])];
            }
            const Vector3 e1{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
            const Vector3 e2{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
            const float du1 = uv[1].u - uv[0].u, dv1 = uv[1].v - uv[0].v;
            const float du2 = uv[2].u - uv[0].u, dv2 = uv[2].v - uv[0].v;
            const float det = du1 * dv2 - du2 * dv1;
            // The longest stretch of the picture over the triangle: the
            // larger singular value of d(position)/d(u, v).
            float stretch = 1e9f;
            if (std::fabs(det) > 1e-12f) {
                const float a = dv2 / det, b = -du2 / det, c = -dv1 / det, d = du1 / det;
                const Vector3 ju{e1.x * a + e2.x * c, e1.y * a + e2.y * c, e1.z * a + e2.z * c};
                const Vector3 jv{e1.x * b + e2.x * d, e1.y * b + e2.y * d, e1.z * b + e2.z * d};
                const float uu = ju.x * ju.x + ju.y * ju.y + ju.z * ju.z, vv = jv.x * jv.x + jv.y * jv.y + jv.z * jv.z;
                const float uv2 = ju.x * jv.x + ju.y * jv.y + ju.z * jv.z;
                stretch = std::sqrt((uu + vv) / 2 + std::sqrt((uu - vv) * (uu - vv) / 4 + uv2 * uv2));
            }
            all.push_back(stretch);
            const Vector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            const Vector3 c{(p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3,
                            (p[0].z + p[1].z + p[2].z) / 3};
            for (size_t i = 0; i < std::size(parts); ++i) {
                const Part& r = parts[i];
                const float facing = (n.x * r.facing.x + n.y * r.facing.y + n.z * r.facing.z) / length;
                if (length > 0 && facing > 0.8f && c.x > r.low.x && c.x < r.high.x && c.y > r.low.y && c.y < r.high.y)
                    part[i].push_back(stretch);
            }
        }
    }
    std::nth_element(all.begin(), all.begin() + long(all.size() / 2), all.end());
    const float median = all[all.size() / 2];
    for (size_t i = 0; i < std::size(parts); ++i) {
        ASSERT_GT(part[i].size(), 10u) << parts[i].name;
        EXPECT_LT(*std::max_element(part[i].begin(), part[i].end()), 4 * median) << parts[i].name;
    }
}

TEST(BuiltModels, ForestStandsOnTheGroundAwayFromTheMeadows)
{
    DWORD size = 0;
    BYTE* data = Main().Get("Data/Billboard.ebl", &size);
    ASSERT_NE(data, nullptr);
    int32_t count = 0;
    std::memcpy(&count, data, 4);
    ASSERT_EQ(size, DWORD(4 + 20 * count));
    EXPECT_GE(count, 140);
    EXPECT_LE(count, 180);
    const float cell = 1200.0f / 39;
    const struct {
        float x, z, r;
    } meadows[] = {{-600 + 27 * cell, 600 - 16 * cell, 9 * cell}, {-600 + 9 * cell, 600 - 14 * cell, 11 * cell}};
    int kinds[2] = {};
    for (int i = 0; i < count; ++i) {
        float f[4];
        int32_t kind = 0;
        std::memcpy(f, data + 4 + 20 * i, 16);
        std::memcpy(&kind, data + 20 + 20 * i, 4);
        ASSERT_TRUE(kind == 0 || kind == 1);
        ++kinds[kind];
        EXPECT_GE(f[3], 24.0f);
        EXPECT_LE(f[3], 66.0f);
        const float base = f[1] - 1.5f * f[3];
        EXPECT_LE(base, GroundAt(f[0], f[2]) + 0.5f) << "tree " << i << " floats";
        EXPECT_GE(base, GroundAt(f[0], f[2]) - 15.0f) << "tree " << i << " is buried";
        for (const auto& m : meadows)
            EXPECT_GT(std::hypot(f[0] - m.x, f[2] - m.z), m.r) << "tree " << i;
    }
    EXPECT_GT(kinds[0], 0);
    EXPECT_GT(kinds[1], 0);
    std::free(data);
}

TEST(BuiltModels, CameraFliesEveryTrackCalmlyAboveTheGround)
{
    const std::unique_ptr<CameraTrackSet> set = ReadBuiltTracks();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->trackCount, 17);
    for (int t = 0; t < set->trackCount; ++t) {
        set->StartTrack(t, 0);
        int frames = 0;
        float lowest = 1e9f;
        do {
            set->AdvanceCamera(20 * 0.01f);  // 20 ms frames, as the scene converts them
            lowest = std::min(lowest, set->position.y - GroundAt(set->position.x, set->position.z));
            ++frames;
        } while (!set->finished && frames < 100000);
        const float seconds = frames * 0.02f;
        EXPECT_GE(seconds, 8.0f) << "track " << t;
        EXPECT_LE(seconds, 26.0f) << "track " << t;
        EXPECT_GT(lowest, 8.0f) << "track " << t;
    }
}

}  // namespace
