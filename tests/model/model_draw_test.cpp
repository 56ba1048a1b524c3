// The instance transform and the two-pass draw: culling, the skinning it
// triggers, the states and bindings in order, and pixels of a posed model.
#include "emd_fixtures.h"
#include "model/model.h"
#include "recorded_calls.h"
#include "shared_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace testsupport;
using testsupport::RecordingDevice;

namespace {

// Multiplies a point as a row vector by the matrix, with the translation in the fourth row, as D3D
// does.
Vector3 Transform(const Vector3& p, const Matrix4& m)
{
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

// Fixture for the draw tests; several tests attach the pools to a RecordingDevice on their stack,
// so TearDown attaches them back to the shared device before that recorder is gone.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(SharedDevice(), nullptr);
        AttachPools(SharedDevice());
    }
    void TearDown() override { AttachPools(SharedDevice()); }

    // Asserts that loading succeeded, so the test body can rely on the model's objects.
    static void Load(Model& model, const kformats::EmdFile& file)
    {
        const std::vector<uint8_t> bytes = kformats::WriteEmd(file);
        ASSERT_EQ(model.LoadEmd(nullptr, Block(bytes), DWORD(bytes.size())), S_OK);
    }

    // A square facing -z, every vertex on bone 0 with the identity bind pose,
    // and a clip that moves the bone from the origin to (3, 0, 0).
    static void LoadPosedSquare(Model& model)
    {
        kformats::EmdFile file;
        file.bones = {{"BoneMain", -1}};
        kformats::EmdObject o;
        o.name = "Square";
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            kformats::EmdVertex v;
            v.position = {c[0], c[1], 0};
            v.weights.push_back({0, 1, v.position});
            v.normals.push_back({{0, 0, -1}, {{0, 1, {0, 0, -1}}}});
            o.vertices.push_back(v);
        }
        kformats::EmdGroup g;
        g.material = -1;
        // Both triangles are wound (0, 3, 2) and (0, 2, 1) over the corners listed
        // counter-clockwise in x and y.
        g.positionTriangles = {{0, 3, 2}, {0, 2, 1}};
        g.normalTriangles = {{0, 0, 0}, {0, 0, 0}};
        o.groups.push_back(g);
        file.objects.push_back(o);
        Load(model, file);

        kformats::EsaFile clip;
        clip.length = 100;
        clip.keyInterval = 100;
        kformats::EsaTrack t;
        // Bone 0 goes from the origin at time 0 to (3, 0, 0) at time 100 without turning.
        t.positionKeys = {{0, {0, 0, 0}}, {100, {3, 0, 0}}};
        t.rotationKeys = {{0, {0, 0, 0, 1}}, {100, {0, 0, 0, 1}}};
        clip.tracks.push_back(t);
        const std::vector<uint8_t> bytes = kformats::WriteEsa(clip);
        ASSERT_EQ(model.LoadEsa(nullptr, Block(bytes), DWORD(bytes.size())), S_OK);
    }
};

TEST_F(DrawTest, FitToHeightScalesAboutTheBoxCentreAndPositionPlacesIt)
{
    kformats::EmdFile file;
    file.objects.push_back(BareBox("Box01", -3, 7));
    Model model;
    Load(model, file);

    // The bare box spans -3 to 7, a height of 10, so fitting to 92 gives a scale of 9.2.
    const float s = model.FitToHeight(92);
    EXPECT_FLOAT_EQ(s, 9.2f);
    EXPECT_FLOAT_EQ((model.boxMax.y - model.boxMin.y) * s, 92);

    // A 90-degree turn about y, with a translation in the fourth row as well.
    Matrix4 turn = {};
    turn._13 = -1;
    turn._22 = 1;
    turn._31 = 1;
    turn._44 = 1;
    turn._41 = 5;  // a translation the orientation drops
    turn._42 = 6;
    turn._43 = 7;
    model.SetOrientation(turn);
    EXPECT_EQ(model.rotation._41, 0);
    EXPECT_EQ(model.rotation._43, 0);
    EXPECT_EQ(model.rotation._13, -1);
    model.SetPosition(10, 20, 30);

    // The box centre (2, 2, 2) is expected to land exactly on the position, which shows the scale
    // and turn act about the centre.
    const Vector3 centre = Transform({2, 2, 2}, model.world);
    EXPECT_NEAR(centre.x, 10, 1e-4);
    EXPECT_NEAR(centre.y, 20, 1e-4);
    EXPECT_NEAR(centre.z, 30, 1e-4);
    const Vector3 top = Transform({7, 7, 7}, model.world), bottom = Transform({-3, -3, -3}, model.world);
    // A turn about y leaves heights alone, so the scaled height 92 survives.
    EXPECT_NEAR(top.y - bottom.y, 92, 1e-3);

    // A flat box has no height to fit: nothing changes.
    kformats::EmdFile flat;
    flat.objects.push_back(Square("Flat", 1, -1));
    Model plate;
    Load(plate, flat);
    plate.SetScale(2, 2, 2);
    // With no height, FitToHeight returns the scale already set and leaves it unchanged.
    EXPECT_FLOAT_EQ(plate.FitToHeight(10), 2);
    EXPECT_FLOAT_EQ(plate.scale.x, 2);
    Model empty;
    // A never-loaded model returns 1 and its world matrix stays finite.
    EXPECT_FLOAT_EQ(empty.FitToHeight(10), 1);
    EXPECT_TRUE(std::isfinite(empty.world._11));
}

// A model outside the view is not skinned or drawn, so it stays dirty until a draw finds it in
// view.
TEST_F(DrawTest, CulledObjectsTouchNoDeviceStateAndTheModelStaysDirtyUntilSeen)
{
    Model model;
    LoadPosedSquare(model);
    RecordingDevice recorder(SharedDevice());
    AttachPools(&recorder);
    LookAt(&recorder, {0, 0, -10}, {0, 0, 0});

    // The camera is at z -10 looking towards +z, so z -30 is behind it.
    model.SetPosition(0, 0, -30);  // behind the camera
    model.SetTime(100);
    recorder.calls.clear();
    model.Draw(&recorder);
    EXPECT_TRUE(Named(recorder.calls,
                      {"SetStreamSource", "SetVertexShader", "SetTexture", "SetIndices", "DrawIndexedPrimitive"})
                    .empty());
    EXPECT_TRUE(model.dirty);

    model.SetPosition(0, 0, 0);
    recorder.calls.clear();
    model.Draw(&recorder);
    EXPECT_FALSE(model.dirty);
    // One draw of the whole object: base 0, 4 vertices, start index 0, 2 triangles.
    EXPECT_EQ(Named(recorder.calls, {"DrawIndexedPrimitive"}),
              (std::vector<std::string>{Call("DrawIndexedPrimitive", D3DPT_TRIANGLELIST, 0, 4, 0, 2)}));
    const ModelVertex* v =
        static_cast<const ModelVertex*>(g_bufferPool.LockVertexBuffer(model.objects[0].vertexBuffer));
    // At time 100 the bone has moved 3 along x.
    EXPECT_FLOAT_EQ(v[0].x, 2);  // skinned: -1 + 3
    g_bufferPool.UnlockVertexBuffer(model.objects[0].vertexBuffer);
}

// Opaque groups in pass 0, the alpha-textured one in pass 1; a material
// already bound binds nothing, across the passes too.
TEST_F(DrawTest, PassesSetTheirStatesAndBindEachMaterialOnce)
{
    // Solid textures: opaque red for the wood and half-transparent white for the leaf.
    const int32_t opaqueTexture = SolidTexture(0xFFFF0000);
    const int32_t alphaTexture = SolidTexture(0x80FFFFFF);
    kformats::EmdFile file;
    kformats::EmdMaterial wood = Material("Wood.jpg");
    wood.tileU = 0;
    file.materials = {wood, Material("Leaf.tga")};
    kformats::EmdObject o = Square("Tree", 0, 0);
    // Two groups on wood, one on the .tga leaf, one with no material, and one empty group, which
    // is expected to draw nothing.
    o.groups = {PlainGroup(0, {{0, 1, 2}}), PlainGroup(0, {{0, 2, 3}}), PlainGroup(1, {{0, 1, 3}}),
                PlainGroup(-1, {{1, 2, 3}}), PlainGroup(0, {})};
    file.objects.push_back(o);
    Model model;
    Load(model, file);
    // The loader leaves texture indices at -1; setting them by hand gives Draw real textures to
    // bind.
    model.materials[0].texture.index = opaqueTexture;
    model.materials[1].texture.index = alphaTexture;
    // Expected to show up as the D3DRS_ALPHAREF value in pass 1.
    model.alphaReference = 0x30;

    RecordingDevice recorder(SharedDevice());
    AttachPools(&recorder);
    LookAt(&recorder, {0.5f, 10, 0.5f}, {0.5f, 0, 0.5f});
    recorder.calls.clear();
    model.Draw(&recorder);

    const std::string draw = Call("DrawIndexedPrimitive", D3DPT_TRIANGLELIST, 0, 4, 0, 1);
    const std::string bindBuffer[2] = {Call("SetVertexShader", kModelVertexFvf), Call("SetStreamSource", 0, "ptr", 56)};
    const std::string indices = Call("SetIndices", "ptr", 0);
    // The world transform is read, set, and set again at the end to restore it; in pass 0 the
    // second wood group only sets indices and draws, the no-material group binds a null texture,
    // the empty group issues no calls, and pass 1 sets the alpha states, binds the leaf and resets
    // the states afterwards.
    std::vector<std::string> expected = {
        Call("GetTransform", D3DTS_WORLD, "ptr"), Call("SetTransform", D3DTS_WORLD, "ptr"),
        // pass 0
        bindBuffer[0], bindBuffer[1], Call("SetTexture", 0, "ptr"),
        Call("SetTextureStageState", 0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR),
        Call("SetTextureStageState", 0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), indices, draw, indices, draw,
        Call("SetTexture", 0, static_cast<IDirect3DBaseTexture8*>(nullptr)), indices, draw,
        // pass 1
        Call("SetTextureStageState", 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        Call("SetTextureStageState", 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        Call("SetTextureStageState", 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
        Call("SetRenderState", D3DRS_ALPHABLENDENABLE, TRUE), Call("SetRenderState", D3DRS_ALPHATESTENABLE, TRUE),
        Call("SetRenderState", D3DRS_ALPHAREF, 0x30), Call("SetRenderState", D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
        Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), bindBuffer[0], bindBuffer[1],
        Call("SetTexture", 0, "ptr"), Call("SetTextureStageState", 0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
        Call("SetTextureStageState", 0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), indices, draw,
        Call("SetRenderState", D3DRS_ALPHATESTENABLE, FALSE), Call("SetRenderState", D3DRS_ALPHABLENDENABLE, FALSE),
        Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_ONE),
        Call("SetTextureStageState", 0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
        Call("SetTextureStageState", 0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), Call("SetTransform", D3DTS_WORLD, "ptr")};
    EXPECT_EQ(recorder.calls, expected);

    // A translucent model also blends its opaque groups.
    model.translucentModel = true;
    recorder.calls.clear();
    model.Draw(&recorder);
    // For a translucent model, blending is expected on in pass 0, off after it, and on again for
    // pass 1.
    const std::vector<std::string> states = Named(recorder.calls, {"SetRenderState"});
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0], Call("SetRenderState", D3DRS_ALPHABLENDENABLE, TRUE));
    EXPECT_EQ(states[1], Call("SetRenderState", D3DRS_ALPHABLENDENABLE, FALSE));
    EXPECT_EQ(states[2], Call("SetRenderState", D3DRS_ALPHABLENDENABLE, TRUE));
}

// With no objects there is no draw, only the saved and restored world transform.
TEST_F(DrawTest, ModelThatWasNeverLoadedOnlySetsAndRestoresTheWorld)
{
    Model model;
    RecordingDevice recorder(SharedDevice());
    recorder.calls.clear();
    model.Draw(&recorder);
    EXPECT_EQ(
        Named(recorder.calls, {"GetTransform", "SetTransform", "DrawIndexedPrimitive"}),
        (std::vector<std::string>{Call("GetTransform", D3DTS_WORLD, "ptr"), Call("SetTransform", D3DTS_WORLD, "ptr"),
                                  Call("SetTransform", D3DTS_WORLD, "ptr")}));
}

TEST_F(DrawTest, PosedModelIsDrawnWhereTheClipPutsIt)
{
    IDirect3DDevice8* device = SharedDevice();
    Model model;
    LoadPosedSquare(model);
    LookAt(device, {0, 0, -10}, {0, 0, 0});
    // Lighting off, no culling and colour from the diffuse input, so the square shows in its
    // vertex colour on the black clear.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);

    // Each frame sets the clip time, clears to black, draws and reads the pixels back.
    auto frameAt = [&](float time) {
        model.SetTime(time);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        device->BeginScene();
        model.Draw(device);
        device->EndScene();
        return ReadFrame(device);
    };
    // 60 degrees over 64 pixels at distance 10: about 5.5 pixels per unit,
    // +x to the right.
    const std::vector<uint8_t> rest = frameAt(0);
    // At rest the square spans x -1 to 1: the centre pixel is lit, and pixel 49, about 3.1 units
    // right, is not.
    EXPECT_GT(PixelAt(rest, 32, 32).r, 200);
    EXPECT_LT(PixelAt(rest, 49, 32).r, 50);
    const std::vector<uint8_t> moved = frameAt(100);
    // At time 100 the square spans x 2 to 4: the centre is now dark and pixel 49 is lit.
    EXPECT_LT(PixelAt(moved, 32, 32).r, 50);
    EXPECT_GT(PixelAt(moved, 49, 32).r, 200);
    // Pixel 36 is about 0.7 units below the centre, inside the square; pixel 42 is about 1.8 units
    // below, past its lower edge at -1.
    EXPECT_GT(PixelAt(moved, 49, 36).g, 200);
    EXPECT_LT(PixelAt(moved, 49, 42).g, 50);  // below the square
}

}  // namespace
