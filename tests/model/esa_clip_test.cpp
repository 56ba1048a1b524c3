// Clips: loading, the clip clock, the bone poses between and beyond keys, and
// skinning the buffers.
#include "d3dx8.h"
#include "emd_fixtures.h"
#include "model/model.h"
#include "shared_device.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;
using kformats::EsaFile;
using kformats::EsaTrack;

namespace {

// One key's worth of bone pose: a position and a rotation quaternion in x, y, z, w order.
struct BonePose {
    std::array<float, 3> position;
    std::array<float, 4> rotation;
};

// Builds the bone matrix from the quaternion and puts the position in the fourth row, where D3DX
// row-vector matrices keep their translation.
D3DXMATRIX PoseMatrix(const BonePose& p)
{
    const D3DXQUATERNION q(p.rotation[0], p.rotation[1], p.rotation[2], p.rotation[3]);
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    m._41 = p.position[0];
    m._42 = p.position[1];
    m._43 = p.position[2];
    return m;
}

// Maps a point or normal into a bone's space with the inverse of its pose; points keep the
// translation and normals drop it, so skinning with the bind pose gives back the input.
kformats::Float3 ToBoneSpace(const kformats::Float3& p, const D3DXMATRIX& pose, bool normal)
{
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &pose);
    const D3DXVECTOR3 in(p[0], p[1], p[2]);
    D3DXVECTOR3 out;
    if (normal)
        D3DXVec3TransformNormal(&out, &in, &inverse);
    else
        D3DXVec3TransformCoord(&out, &in, &inverse);
    return {out.x, out.y, out.z};
}

// Key k at time k * interval with the given poses, one track per bone.
EsaFile Clip(int32_t length, int32_t interval, const std::vector<std::vector<BonePose>>& perBone)
{
    EsaFile clip;
    clip.length = length;
    clip.keyInterval = interval;
    for (const auto& keys : perBone) {
        EsaTrack t;
        for (size_t k = 0; k < keys.size(); ++k) {
            t.positionKeys.push_back({int32_t(k) * interval, keys[k].position});
            t.rotationKeys.push_back({int32_t(k) * interval, keys[k].rotation});
        }
        clip.tracks.push_back(t);
    }
    return clip;
}

const float kHalf = std::sqrt(0.5f);
const BonePose kBindPose0 = {{1, 2, 3}, {0, kHalf, 0, kHalf}};   // 90 degrees about y, moved
const BonePose kBindPose1 = {{-4, 0, 1}, {kHalf, 0, 0, kHalf}};  // 90 degrees about x
// Identity rotation, moved 10 along x: far enough from the bind poses that using the wrong key
// shows.
const BonePose kOtherPose = {{10, 0, 0}, {0, 0, 0, 1}};

// Fixture for the clip tests: each test loads the two-bone skinned mesh first, then the clips it
// needs, with buffers attached to the shared device.
class ClipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(SharedDevice(), nullptr);
        AttachPools(SharedDevice());
    }

    // Two bones; vertex 0 follows bone 0, vertex 1 both bones half and half,
    // vertex 2 is static with a normal of its own, vertex 3 has a weight whose
    // result is exactly zero.
    void LoadSkinnedMesh(Model& model)
    {
        kformats::EmdFile file;
        file.bones = {{"BoneMain", -1}, {"Tail", 0}};
        kformats::EmdObject o;
        o.name = "Body";
        // The bind poses that the weights and bone normals are expressed against, so a clip at
        // these poses reproduces the input positions and normals.
        const D3DXMATRIX pose[2] = {PoseMatrix(kBindPose0), PoseMatrix(kBindPose1)};
        const kformats::Float3 positions[4] = {{1, 1, 1}, {-2, 3, 0.5f}, {4, 4, 4}, {2, 2, 2}};
        const kformats::Float3 normal = {0, 0.6f, 0.8f};
        for (int i = 0; i < 4; ++i) {
            kformats::EmdVertex v;
            v.position = positions[i];
            kformats::EmdNormal n{normal, {}};
            // Vertex 0 gets one weight of 1 on bone 0; vertex 1 gets 0.5 on each bone; vertex 2
            // gets none.
            if (i == 0 || i == 1) {
                for (int b = 0; b <= i; ++b) {
                    const float w = i == 0 ? 1.0f : 0.5f;
                    v.weights.push_back({b, w, ToBoneSpace(positions[i], pose[b], false)});
                    n.boneNormals.push_back({b, w, ToBoneSpace(normal, pose[b], true)});
                }
            } else if (i == 3) {
                // A zero weight with a nonzero offset sums to exactly zero, which the skinning is
                // expected to leave unwritten, so the vertex keeps its loaded position (2, 2, 2).
                v.weights.push_back({0, 0.0f, {5, 5, 5}});
                n.boneNormals.push_back({0, 0.0f, {0, 0, 0}});
            }
            v.normals.push_back(n);
            o.vertices.push_back(v);
        }
        kformats::EmdGroup g;
        g.material = -1;
        // The second triangle uses vertex 3, so it ends up in the buffer as well.
        g.positionTriangles = {{0, 1, 2}, {1, 2, 3}};
        g.normalTriangles = {{0, 0, 0}, {0, 0, 0}};
        o.groups.push_back(g);
        file.objects.push_back(o);
        const std::vector<uint8_t> bytes = kformats::WriteEmd(file);
        ASSERT_EQ(model.LoadEmd(nullptr, Block(bytes), DWORD(bytes.size())), S_OK);
    }

    // Serialises the clip with WriteEsa and loads it from memory, returning the HRESULT so that
    // bad clips can be tested.
    static HRESULT LoadClip(Model& model, const EsaFile& clip)
    {
        const std::vector<uint8_t> bytes = kformats::WriteEsa(clip);
        return model.LoadEsa(nullptr, Block(bytes), DWORD(bytes.size()));
    }

    // Copies all bufferVertexCount vertices of the first object and unlocks before returning.
    static std::vector<ModelVertex> Buffer(const Model& model)
    {
        const MeshObject& o = model.objects[0];
        const ModelVertex* v = static_cast<const ModelVertex*>(g_bufferPool.LockVertexBuffer(o.vertexBuffer));
        std::vector<ModelVertex> out(v, v + o.bufferVertexCount);
        g_bufferPool.UnlockVertexBuffer(o.vertexBuffer);
        return out;
    }
};

// At time 0 both bones sit at their first keys, the bind poses, so every skinned vertex and normal
// equals its input; SetTime marks the model dirty and Skin clears it.
TEST_F(ClipTest, TimeZeroReproducesTheBindPoseAndZeroResultsAreNeverWritten)
{
    Model model;
    LoadSkinnedMesh(model);
    ASSERT_EQ(LoadClip(model, Clip(100, 100, {{kBindPose0, kOtherPose}, {kBindPose1, kOtherPose}})), S_OK);
    model.SetTime(0);
    EXPECT_TRUE(model.dirty);
    model.Skin();
    EXPECT_FALSE(model.dirty);

    const std::vector<ModelVertex> v = Buffer(model);
    ASSERT_EQ(v.size(), 4u);
    const float expected[4][3] = {{1, 1, 1}, {-2, 3, 0.5f}, {4, 4, 4}, {2, 2, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-4) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-4) << i;
        EXPECT_NEAR(v[i].z, expected[i][2], 1e-4) << i;
        EXPECT_NEAR(v[i].ny, 0.6f, 1e-4) << i;
        EXPECT_NEAR(v[i].nz, 0.8f, 1e-4) << i;
    }
    // The tangent of a skinned normal n is (-1, 0, 0) x n = (0, n.z, -n.y).
    EXPECT_NEAR(v[0].t2y, 0.8f, 1e-4);
    EXPECT_NEAR(v[0].t2z, -0.6f, 1e-4);
    // The static vertex kept the third set written at load: (0, 1, 1) x n.
    EXPECT_NEAR(v[2].t2x, 0.2f, 1e-4);
}

// At time 25 of a 100-long segment the factor is 0.25, so bone 0 moves 0.25 * 10 = 2.5 along x (1
// to 3.5) while bone 1 stays put.
TEST_F(ClipTest, PosesFollowTheClipBetweenKeys)
{
    Model model;
    LoadSkinnedMesh(model);
    const BonePose moved = {{11, 2, 3}, {0, kHalf, 0, kHalf}};
    ASSERT_EQ(LoadClip(model, Clip(100, 100, {{kBindPose0, moved}, {kBindPose1, kBindPose1}})), S_OK);
    model.SetTime(25);
    model.Skin();
    EXPECT_NEAR(model.bones[0].pose._41, 3.5f, 1e-4);
    const std::vector<ModelVertex> v = Buffer(model);
    EXPECT_NEAR(v[0].x, 1 + 2.5f, 1e-4);          // bone 0 moved 2.5 along x
    EXPECT_NEAR(v[1].x, -2 + 0.5f * 2.5f, 1e-4);  // half of it
    EXPECT_FLOAT_EQ(v[2].x, 4);                   // static
}

TEST_F(ClipTest, AdvanceWrapsByTheClipLength)
{
    Model model;
    LoadSkinnedMesh(model);
    // A model with no clips is expected to ignore Advance: the time stays and nothing is marked
    // dirty.
    Model bare;  // no bones, no clips
    bare.time = 5;
    bare.Advance(100);
    EXPECT_EQ(bare.time, 5);
    EXPECT_FALSE(bare.dirty);

    // 35 keys at interval 100 cover times 0 to 3400, past the 3333 length.
    std::vector<BonePose> keys(35, kBindPose0);
    ASSERT_EQ(LoadClip(model, Clip(3333, 100, {keys, keys})), S_OK);
    const struct {
        float start, dt, expected;
    } cases[] = {
        {3300, 100, 67},    // crosses the end
        {3000, 333, 3333},  // exactly the length stays
        {0, 3333 * 3 + 1, 1},
        {10, 0, 10},
    };
    for (const auto& c : cases) {
        model.time = c.start;
        model.dirty = false;
        model.Advance(c.dt);
        EXPECT_FLOAT_EQ(model.time, c.expected) << c.start << " + " << c.dt;
        EXPECT_TRUE(model.dirty);
    }
    model.SetTime(1e30f);  // far beyond: wrapped without looping for ever
    EXPECT_GE(model.time, 0);
    EXPECT_LE(model.time, 3333);
}

// Two clips are loaded; index 2 is out of range and changes nothing, while index 1 selects the
// second clip and resets the time to 0.
TEST_F(ClipTest, SelectClipResetsTimeOnlyForAValidIndex)
{
    Model model;
    LoadSkinnedMesh(model);
    std::vector<BonePose> keys(3, kBindPose0);
    ASSERT_EQ(LoadClip(model, Clip(200, 100, {keys, keys})), S_OK);
    ASSERT_EQ(LoadClip(model, Clip(500, 50, {keys, keys})), S_OK);
    EXPECT_EQ(model.clipCount, 2);
    EXPECT_EQ(model.currentClip, 0);  // loading does not change the current clip

    model.SetTime(150);
    model.dirty = false;
    model.SelectClip(2);
    EXPECT_EQ(model.currentClip, 0);
    EXPECT_FLOAT_EQ(model.time, 150);
    model.SelectClip(1);
    EXPECT_EQ(model.currentClip, 1);
    EXPECT_EQ(model.time, 0);
    // Selecting a clip is expected not to mark the model dirty.
    EXPECT_FALSE(model.dirty);
    // ClipLength and KeyInterval are expected to report the selected clip's 500 and 50.
    EXPECT_FLOAT_EQ(model.ClipLength(), 500);
    EXPECT_FLOAT_EQ(model.KeyInterval(), 50);
}

// Key times that deviate from k * interval: at 131.5 with interval 66, b is 1
// and the factor from keys 1 (65) and 2 (131) runs slightly past 1.
TEST_F(ClipTest, FactorBeyondKeyBPlusOneExtrapolates)
{
    Model model;
    LoadSkinnedMesh(model);
    EsaFile clip;
    clip.length = 198;
    clip.keyInterval = 66;
    EsaTrack t;
    const int32_t times[] = {0, 65, 131, 198};
    // The first three keys have x equal to their time, so a factor read from keys 1 and 2 gives x
    // equal to the time; key 3 at x 1000 would give a value far off.
    const float xs[] = {0, 65, 131, 1000};
    for (int k = 0; k < 4; ++k) {
        t.positionKeys.push_back({times[k], {xs[k], 0, 0}});
        t.rotationKeys.push_back({times[k], {0, 0, 0, 1}});
    }
    clip.tracks = {t, t};
    ASSERT_EQ(LoadClip(model, clip), S_OK);
    model.SetTime(131.5f);
    model.Skin();
    // 65 + 66 * (66.5 / 66), not a step into the segment towards key 3.
    EXPECT_NEAR(model.bones[0].pose._41, 131.5f, 1e-3);
}

// Key times at the ends of their range: the span between two keys does not
// fit 32 bits.
TEST_F(ClipTest, KeyTimesFarApartGiveAFiniteFactor)
{
    Model model;
    LoadSkinnedMesh(model);
    EsaFile clip = Clip(100, 100, {{kBindPose0, kOtherPose}, {kBindPose1, kOtherPose}});
    for (EsaTrack& t : clip.tracks) {
        // Only the position keys are moved; the rotation keys stay at 0 and 100.
        t.positionKeys[0].time = -2147483647;
        t.positionKeys[1].time = 2147483647;
    }
    ASSERT_EQ(LoadClip(model, clip), S_OK);
    model.SetTime(50);
    model.Skin();
    // Halfway between x 1 (bind pose) and x 10 (other pose).
    EXPECT_NEAR(model.bones[0].pose._41, 1 + 9 * 0.5f, 1e-3);
}

// Beyond a track's last key the pose is expected to hold that key, at every time from the last key
// to the clip's end.
TEST_F(ClipTest, PastTheLastKeyTheLastKeyHolds)
{
    Model model;
    LoadSkinnedMesh(model);
    const BonePose last = {{7, 8, 9}, {0, 0, kHalf, kHalf}};
    // Length 300 but keys only up to 200, and fewer rotation keys than
    // position keys on bone 1.
    EsaFile clip = Clip(300, 100, {{kBindPose0, kOtherPose, last}, {kBindPose1, kOtherPose, last}});
    // Bone 1 keeps only its first rotation key, the 90-degree turn about x, while its position
    // keys run on to last.
    clip.tracks[1].rotationKeys.resize(1);
    ASSERT_EQ(LoadClip(model, clip), S_OK);
    for (float t : {200.0f, 250.0f, 300.0f}) {
        model.SetTime(t);
        model.Skin();
        const D3DXMATRIX want = PoseMatrix(last);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR((&model.bones[0].pose._11)[i], (&want._11)[i], 1e-5) << t << " element " << i;
        // A turn about x leaves _11 at 1, so a single held rotation key shows as 1 here.
        EXPECT_NEAR(model.bones[1].pose._11, 1, 1e-5) << t;  // its one rotation key holds
        EXPECT_NEAR(model.bones[1].pose._43, 9, 1e-5) << t;
    }
}

// Each case spoils one field of a valid two-track clip and expects E_FAIL; a clip must have one
// track per mesh bone and each track needs at least one position key and one rotation key.
TEST_F(ClipTest, ClipsThatCannotBeUsedFail)
{
    Model model;
    LoadSkinnedMesh(model);
    std::vector<BonePose> keys(2, kBindPose0);
    struct Case {
        const char* what;
        void (*spoil)(EsaFile&);
    };
    const Case cases[] = {
        {"version", [](EsaFile& c) { c.version = 0x0301; }},
        {"zero length", [](EsaFile& c) { c.length = 0; }},
        {"negative interval", [](EsaFile& c) { c.keyInterval = -100; }},
        {"one track short", [](EsaFile& c) { c.tracks.pop_back(); }},
        {"track without position keys", [](EsaFile& c) { c.tracks[1].positionKeys.clear(); }},
        {"track without rotation keys", [](EsaFile& c) { c.tracks[0].rotationKeys.clear(); }},
    };
    for (const Case& c : cases) {
        EsaFile clip = Clip(100, 100, {keys, keys});
        c.spoil(clip);
        EXPECT_EQ(LoadClip(model, clip), E_FAIL) << c.what;
    }
    const std::vector<uint8_t> whole = kformats::WriteEsa(Clip(100, 100, {keys, keys}));
    // Every prefix of a valid clip, from zero bytes to one byte short, must also fail.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + length);
        ASSERT_EQ(model.LoadEsa(nullptr, Block(part), DWORD(part.size())), E_FAIL) << length;
    }
    // No refused clip, spoiled or cut, is expected to be added to the model.
    EXPECT_EQ(model.clipCount, 0);
    EXPECT_TRUE(model.clips.empty());

    ::testing::internal::CaptureStderr();
    // A missing clip file gives the same message as a missing model file.
    EXPECT_EQ(model.LoadEsa("Meshes//missing.ESA"), E_FAIL);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Couldn't open the model file.\n");
}

}  // namespace
