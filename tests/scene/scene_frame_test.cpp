// The scene's frame on a real headless device: the load's placements and
// start state, the device states, the draw pass with the states set before
// each draw (through the recording decorator), the capture and events at a
// cut, and the interlude clock and curves.
#include "scene/saver_scene.h"

#include "bitmap_file.h"
#include "d3d8/test_hooks.h"
#include "headless_device.h"
#include "kformats/evd.h"
#include "recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Defined at namespace scope with external linkage and the value 0, outside the anonymous
// namespace, so linked code that declares it extern finds this definition.
extern const BYTE kLogSwitch = 0;

namespace {

using testsupport::FormatArgument;
using testsupport::HeadlessDevice;
using testsupport::RecordingDevice;
using Calls = std::vector<std::string>;

// Builds the text form "name(a, b, ...)" that the expected call lists compare against, each
// argument rendered by FormatArgument; with no arguments it yields "name()".
template <typename... A>
std::string Call(const char* name, A... args)
{
    std::string s = std::string(name) + "(";
    // The comma fold runs left to right, one step per argument, and clears first after the first
    // step, so only the first argument goes in without ", ": Call("LightEnable", 0, TRUE) gives
    // "LightEnable(", the formatted 0, ", ", the formatted TRUE and ")".
    bool first = true;
    ((s += (first ? "" : ", ") + FormatArgument(args), first = false), ...);
    return s + ")";
}
// Shorthands that build the same text as Call for the two state setters the expected lists use
// most, so a state set in another order or with another value shows up as a differing string.
std::string RS(D3DRENDERSTATETYPE type, DWORD value) { return Call("SetRenderState", type, value); }
std::string TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    return Call("SetTextureStageState", stage, type, value);
}
// Typed as a base-texture pointer, so SetTexture entries in the expected lists carry a null of the
// pointer type the device call takes.
const IDirect3DBaseTexture8* const kNoTexture = nullptr;
const void* const kSome = &kNoTexture;  // any non-null pointer

// Each block must appear as one unbroken run, the blocks in order.
void ExpectBlocksInOrder(const Calls& calls, const std::vector<Calls>& blocks)
{
    // Index of the first call after the last matched block; each later block is searched only from
    // here.
    size_t from = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Calls& block = blocks[b];
        bool found = false;
        // The bound keeps the whole block inside calls, so std::equal never reads past the end.
        for (size_t i = from; i + block.size() <= calls.size(); ++i) {
            if (std::equal(block.begin(), block.end(), calls.begin() + long(i))) {
                // Moving past the matched run keeps the next block from overlapping it.
                from = i + block.size();
                found = true;
                break;
            }
        }
        // A failed ASSERT in a helper returns only from the helper: later blocks go unchecked, and
        // the calling test goes on, marked as failed.
        ASSERT_TRUE(found) << "block " << b << " starting " << block.front() << " not found after call " << from;
    }
}

// One 320 x 240 headless device, made on the first call and shared by every test in the program,
// so device state a test sets is still there for the next; SetUp runs InitDeviceState on it before
// each test.
IDirect3DDevice8* Device()
{
    static HeadlessDevice* device = new HeadlessDevice(320, 240);  // lives to the end of the program
    return device->device;
}

// Points the global buffer pool and texture manager at a device; Record uses it to route their
// calls through the recorder for one run and back to the shared device afterwards.
void Attach(IDirect3DDevice8* device)
{
    g_bufferPool.Attach(device, nullptr);
    g_textureManager.device = device;
}

class SceneFrame : public ::testing::Test {
protected:
    // Each test starts from a freshly made and loaded scene: the shared device is attached first,
    // then the display formats are set, device state is initialised, the scene is loaded, and the
    // sound sequences are built with sound turned off.
    void SetUp() override
    {
        // A fatal failure here ends SetUp before the scene is made.
        ASSERT_NE(Device(), nullptr);
        Attach(Device());
        scene = std::make_unique<SaverScene>();
        scene->display.format = D3DFMT_X8R8G8B8;
        scene->display.depthFormat = D3DFMT_D24X8;
        scene->InitDeviceState(Device());
        scene->LoadScene(Device());                       // the test program carries no media: everything is missing
        scene->settings.Music = scene->settings.SFX = 0;  // the sequences run without sound
        scene->InitSound();
    }
    // Re-attaches the shared device before releasing, so the release goes to it whatever a test
    // attached last.
    void TearDown() override
    {
        Attach(Device());
        scene->ReleaseScene();
    }

    // Seventeen straight tracks of one 30-unit segment at speed 1, and a new
    // shot list over them.
    void StraightTracks(bool fixedEye = false)
    {
        // Each track has four points at x 0, 10, 20 and 30 with y 5, so it runs 30 units along x;
        // with fixedEye each point also carries the target (15, 5, -20).
        std::vector<kformats::EvdTrack> tracks(17);
        for (auto& t : tracks) {
            t.fixedEye = fixedEye ? 1 : 0;
            for (int i = 0; i < 4; ++i) {
                kformats::EvdPoint p;
                p.position = {10.0f * i, 5, 0};
                p.speed = 1;
                p.hasTarget = fixedEye ? 1 : 0;
                p.target = {15, 5, -20};
                t.points.push_back(p);
            }
        }
        // The tracks go through WriteEvd and back through ReadTracks, so the camera reads them by
        // the same path as track data from a file.
        const std::vector<uint8_t> bytes = kformats::WriteEvd(tracks);
        SceneState& s = scene->state;
        s.camera.ReadTracks(nullptr, bytes.data(), DWORD(bytes.size()));
        // A new shot list is built over the tracks just read, and the camera starts on its first
        // shot at distance 0.
        s.shots.Build(s.camera);
        s.camera.StartTrack(s.shots.shots[0], 0);
        // The view angles start from the camera's own, and the saved progress along the track is
        // cleared, so the first update begins from the start of that track.
        s.viewYaw = s.camera.yaw;
        s.viewPitch = s.camera.pitch;
        s.savedDistance = 0;
        s.savedSegment = 0;
    }

    // Runs one scene call with a RecordingDevice over the shared device and returns the calls it
    // saw; the pool and texture manager are attached to the recorder too, so their device calls
    // land in the same list.
    Calls Record(void (*run)(SaverScene&, IDirect3DDevice8*))
    {
        RecordingDevice recorder(Device());
        Attach(&recorder);
        // Drops anything recorded before run, so the list holds only run's calls.
        recorder.calls.clear();
        run(*scene, &recorder);
        // The recorder is a local that dies on return; attaching the shared device again first
        // leaves the globals pointing at a device that still exists.
        Attach(Device());
        return recorder.calls;
    }

    SceneState& state() { return scene->state; }

    std::unique_ptr<SaverScene> scene;
};

// The test program carries no media, so these positions, rotations and start values are the ones
// loading sets without any files.
TEST_F(SceneFrame, LoadPlacesTheModelsAndSetsTheStartState)
{
    const SceneState& s = scene->state;
    EXPECT_FLOAT_EQ(s.horse.position.x, -422.248f);
    EXPECT_FLOAT_EQ(s.horse.position.z, 7.354f);
    EXPECT_FLOAT_EQ(s.horse.rotation._11, 0.00785366f);
    EXPECT_FLOAT_EQ(s.horse.rotation._13, -0.99997f);
    EXPECT_FLOAT_EQ(s.horse.rotation._31, 0.99997f);
    for (const Model* m : {&s.crow, &s.sword, &s.ribbonMesh}) {
        EXPECT_FLOAT_EQ(m->position.y, 60.8652f);
        EXPECT_FLOAT_EQ(m->rotation._33, -0.98643f);
    }
    EXPECT_FLOAT_EQ(s.spotLight.position.y, -43.8652f);
    EXPECT_FLOAT_EQ(s.spotLight.rotation._11, 1);
    EXPECT_FLOAT_EQ(s.oak.rotation._31, -0.822646f);
    EXPECT_FLOAT_EQ(s.oak.position.x, -533.706f);

    // At the start no interlude runs, the crow is not shown, the first shot is current, and the
    // cross-fade has rate 30 and level 0.
    EXPECT_EQ(s.interludeMode, 0);
    EXPECT_EQ(s.interludeTimer, 0);
    EXPECT_FALSE(s.crowSequence.shown);
    EXPECT_EQ(s.horseSequence.count, kHorseSteps);  // built by InitSound
    EXPECT_EQ(s.shots.current, 0);
    EXPECT_EQ(s.transition.rate, 30);
    EXPECT_EQ(s.transition.rising, 0);
    EXPECT_EQ(s.transition.level, 0);
    EXPECT_EQ(s.ribbons[1].texture.index, s.ribbons[0].texture.index);
    // Ribbon nodes are laid out row by row, 32 to a row over 16 rows, so row*32 is the first node
    // of a row (row 2 gives node 64): that node is pinned in both ribbons, and the node beside it
    // is free.
    for (int row = 0; row < 16; ++row) {
        EXPECT_TRUE(s.ribbons[0].nodes[size_t(row * 32)].pinned);
        EXPECT_TRUE(s.ribbons[1].nodes[size_t(row * 32)].pinned);
        EXPECT_FALSE(s.ribbons[1].nodes[size_t(row * 32 + 1)].pinned);
    }
    // Both tree kinds get a vertex buffer index of 0 or more even though their textures are
    // missing.
    EXPECT_GE(s.trees.kinds[0].vertexBuffer, 0);  // made without their textures
    EXPECT_GE(s.trees.kinds[1].vertexBuffer, 0);
    EXPECT_FLOAT_EQ(s.trees.spriteQuad[1].y, 0.5f);
    EXPECT_FLOAT_EQ(s.trees.spriteQuad[0].u, 0.02734375f);

    // The screen quad holds four vertices of a triangle strip; locking it reads back depth 0.99,
    // rhw 0.5, opaque white, and texture corners in strip order (0,1), (0,0), (1,1), (1,0).
    const ScreenVertex* quad = static_cast<const ScreenVertex*>(g_bufferPool.LockVertexBuffer(s.screenQuad));
    ASSERT_NE(quad, nullptr);
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad[i].z, 0.99f);
        EXPECT_FLOAT_EQ(quad[i].rhw, 0.5f);
        EXPECT_EQ(quad[i].colour, 0xffffffffu);
        EXPECT_EQ(quad[i].u, uv[i][0]);
        EXPECT_EQ(quad[i].v, uv[i][1]);
    }
    // The lock is matched by an unlock before the buffer is used again.
    g_bufferPool.UnlockVertexBuffer(s.screenQuad);
}

TEST_F(SceneFrame, DeviceStatesInTheirOrder)
{
    // Compared as a whole with EXPECT_EQ below, so any call added, dropped, reordered or given
    // another value fails. A lambda without captures converts to the function pointer Record
    // takes.
    const Calls calls = Record([](SaverScene& s, IDirect3DDevice8* d) { s.InitDeviceState(d); });
    // Fog end is a float state passed as its bit pattern in a DWORD; memcpy copies the four bytes
    // of 2200.0f without a type-punning cast.
    DWORD fogEnd;
    const float end = 2200.0f;
    std::memcpy(&fogEnd, &end, 4);
    Calls expected = {// A reset that took brings the cross-fade's target back.
                      Call("TestCooperativeLevel"),
                      RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                      RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
                      TSS(1, D3DTSS_TEXCOORDINDEX, 0),
                      RS(D3DRS_FOGSTART, 0),
                      RS(D3DRS_FOGEND, fogEnd),
                      RS(D3DRS_FOGVERTEXMODE, D3DFOG_NONE),
                      RS(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR),
                      RS(D3DRS_FOGCOLOR, 0xffa0a0a0),
                      TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                      TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
                      TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
                      TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                      TSS(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE),
                      TSS(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE),
                      TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                      TSS(1, D3DTSS_COLOROP, D3DTOP_MODULATE),
                      TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT),
                      TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
                      RS(D3DRS_ALPHAREF, 0x30),
                      RS(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL)};
    // Then stages 0 and 1, one after the other, each get linear min, mip and mag filtering and
    // wrap addressing in U and V, in that order.
    for (DWORD stage = 0; stage < 2; ++stage)
        for (auto [type, value] :
             {std::pair{D3DTSS_MINFILTER, DWORD(D3DTEXF_LINEAR)}, std::pair{D3DTSS_MIPFILTER, DWORD(D3DTEXF_LINEAR)},
              std::pair{D3DTSS_MAGFILTER, DWORD(D3DTEXF_LINEAR)}, std::pair{D3DTSS_ADDRESSU, DWORD(D3DTADDRESS_WRAP)},
              std::pair{D3DTSS_ADDRESSV, DWORD(D3DTADDRESS_WRAP)}})
            expected.push_back(TSS(stage, type, value));
    // Lighting is off while the material and both lights are set and is turned on after them; the
    // list ends with it off again.
    for (const std::string& c :
         {RS(D3DRS_DITHERENABLE, TRUE), RS(D3DRS_SPECULARENABLE, FALSE), RS(D3DRS_NORMALIZENORMALS, TRUE),
          RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), RS(D3DRS_ZENABLE, TRUE), RS(D3DRS_LIGHTING, FALSE),
          Call("SetMaterial", kSome), Call("SetLight", 0, kSome), Call("LightEnable", 0, TRUE),
          Call("SetLight", 1, kSome), Call("LightEnable", 1, TRUE), RS(D3DRS_LIGHTING, TRUE),
          Call("SetTransform", D3DTS_WORLD, kSome), Call("SetTransform", D3DTS_PROJECTION, kSome)})
        expected.push_back(c);
    // Four stages get linear min and mag filters, with no mip filter state set here.
    for (DWORD stage = 0; stage < 4; ++stage) {
        expected.push_back(TSS(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR));
        expected.push_back(TSS(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR));
    }
    expected.push_back(RS(D3DRS_ZENABLE, FALSE));
    expected.push_back(RS(D3DRS_CULLMODE, D3DCULL_CCW));
    expected.push_back(RS(D3DRS_LIGHTING, FALSE));
    EXPECT_EQ(calls, expected);

    // Read back from the shared device, which InitDeviceState reached in SetUp and again through
    // the recorder.
    D3DLIGHT8 light0 = {}, light1 = {};
    Device()->GetLight(0, &light0);
    Device()->GetLight(1, &light1);
    EXPECT_EQ(light0.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_NEAR(light0.Direction.x, 0.664f, 1e-3);
    EXPECT_NEAR(light0.Direction.y, -0.342f, 1e-3);
    EXPECT_NEAR(light0.Direction.z, 0.664f, 1e-3);
    EXPECT_NEAR(light1.Direction.x, -0.852f, 1e-3);
    EXPECT_NEAR(light1.Direction.z, -0.397f, 1e-3);
    EXPECT_FLOAT_EQ(light1.Diffuse.b, 0.35f);
    EXPECT_FLOAT_EQ(light1.Attenuation2, 0.0001f);
    EXPECT_FLOAT_EQ(light0.Range, 250);
    D3DMATERIAL8 material = {};
    Device()->GetMaterial(&material);
    EXPECT_FLOAT_EQ(material.Ambient.r, 0.85f);
    EXPECT_FLOAT_EQ(material.Power, 25);
    D3DMATRIX projection;
    Device()->GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_FLOAT_EQ(projection._44, 1);
    EXPECT_FLOAT_EQ(projection._34, 1);
}

TEST_F(SceneFrame, DrawPassSetsTheStatesBeforeEachDraw)
{
    scene->state.interludeTimer = 3000;  // beam half up
    // A zero frame time applies the levels for timer 3000 without moving the timer on.
    scene->UpdateFrame(Device(), 0);
    const Calls calls = Record([](SaverScene& s, IDirect3DDevice8* d) { s.DrawFrame(d); });
    // Both clears take the target and the depth buffer with no rectangles, the first to opaque
    // blue and the second to opaque black.
    const DWORD clear = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    const void* none = nullptr;
    // Each inner list is one unbroken run; the draws named in the comments fall between the runs,
    // where ExpectBlocksInOrder allows any calls.
    const std::vector<Calls> expected = {
        {Call("BeginScene"), Call("Clear", 0, none, clear, 0xff0000ffu, 1.0f, 0),
         Call("Clear", 0, none, clear, 0xff000000u, 1.0f, 0), RS(D3DRS_FOGENABLE, FALSE), RS(D3DRS_LIGHTING, FALSE),
         RS(D3DRS_ALPHABLENDENABLE, FALSE), RS(D3DRS_ZENABLE, FALSE)},
        // sky box, then:
        {RS(D3DRS_ALPHABLENDENABLE, TRUE)},
        // lens flare, then:
        {RS(D3DRS_ZENABLE, TRUE), RS(D3DRS_ALPHATESTENABLE, TRUE), RS(D3DRS_ALPHABLENDENABLE, FALSE),
         RS(D3DRS_LIGHTING, FALSE), RS(D3DRS_ALPHAREF, 0x30)},
        // billboards, then:
        {RS(D3DRS_ALPHATESTENABLE, FALSE), RS(D3DRS_ALPHABLENDENABLE, FALSE), RS(D3DRS_ZENABLE, TRUE),
         RS(D3DRS_LIGHTING, TRUE), TSS(1, D3DTSS_TEXCOORDINDEX, 1), TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
         TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE), TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
         TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), TSS(1, D3DTSS_COLOROP, D3DTOP_MODULATE),
         TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT), RS(D3DRS_AMBIENT, 0xff7d7d7d)},
        // terrain, then the oak and the horse (each draw starts by saving the world transform):
        {RS(D3DRS_AMBIENT, 0xff050505), Call("GetTransform", D3DTS_WORLD, kSome)},
        {Call("GetTransform", D3DTS_WORLD, kSome)},
        // darkening quad, laid out over the surface being drawn
        {RS(D3DRS_ALPHABLENDENABLE, TRUE), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
         RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), RS(D3DRS_ZENABLE, FALSE), RS(D3DRS_ZWRITEENABLE, FALSE),
         RS(D3DRS_ALPHATESTENABLE, FALSE), RS(D3DRS_ALPHAREF, 0), RS(D3DRS_FOGENABLE, FALSE), RS(D3DRS_LIGHTING, TRUE),
         RS(D3DRS_AMBIENT, 0xff4b4b4b), TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2),
         TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), Call("SetTexture", 0, kNoTexture), Call("GetViewport", kSome),
         Call("SetVertexShader", kScreenVertexFvf), Call("SetStreamSource", 0, kSome, 28),
         Call("DrawPrimitive", D3DPT_TRIANGLESTRIP, 0, 2)},
        // spot light
        {RS(D3DRS_ZENABLE, TRUE), RS(D3DRS_ALPHABLENDENABLE, FALSE), RS(D3DRS_TEXTUREFACTOR, 0x7fffffff),
         TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), TSS(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR),
         TSS(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE), RS(D3DRS_DESTBLEND, D3DBLEND_ONE), RS(D3DRS_ZWRITEENABLE, FALSE),
         Call("GetTransform", D3DTS_WORLD, kSome)},
        // sword
        {RS(D3DRS_ZWRITEENABLE, TRUE), TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), TSS(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE),
         TSS(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE), RS(D3DRS_LIGHTING, TRUE), TSS(1, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH),
         TSS(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR),
         TSS(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3), Call("SetTexture", 1, kNoTexture),
         Call("SetTransform", D3DTS_TEXTURE1, kSome), RS(D3DRS_SPECULARENABLE, TRUE),
         Call("GetTransform", D3DTS_WORLD, kSome)},
        // ribbon mesh
        {RS(D3DRS_SPECULARENABLE, FALSE), Call("SetTexture", 1, kNoTexture), TSS(1, D3DTSS_COLOROP, D3DTOP_MODULATE),
         TSS(1, D3DTSS_TEXCOORDINDEX, 0), TSS(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
         Call("GetTransform", D3DTS_WORLD, kSome)},
        // cloth ribbons
        {RS(D3DRS_LIGHTING, FALSE), RS(D3DRS_CULLMODE, D3DCULL_NONE)},
        // lens flare again, grass
        {RS(D3DRS_ALPHABLENDENABLE, TRUE), RS(D3DRS_LIGHTING, FALSE), RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
         RS(D3DRS_ZWRITEENABLE, FALSE)},
        {RS(D3DRS_ALPHAREF, 0)},
        // light rays
        {TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
         TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
         RS(D3DRS_DESTBLEND, D3DBLEND_ONE), RS(D3DRS_ALPHATESTENABLE, TRUE), RS(D3DRS_ALPHAREF, 0x30),
         RS(D3DRS_ALPHABLENDENABLE, TRUE), RS(D3DRS_LIGHTING, FALSE), RS(D3DRS_ZWRITEENABLE, FALSE)},
        // particles, end of the pass, cross-fade gate (level 0: not drawn), slide
        {RS(D3DRS_ZWRITEENABLE, TRUE),
         RS(D3DRS_AMBIENT, 0xffffffff),
         RS(D3DRS_ZENABLE, FALSE),
         TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
         TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
         TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
         RS(D3DRS_ALPHABLENDENABLE, TRUE),
         RS(D3DRS_LIGHTING, FALSE),
         RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
         RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
         RS(D3DRS_ALPHABLENDENABLE, TRUE),
         RS(D3DRS_ZENABLE, FALSE),
         RS(D3DRS_ALPHABLENDENABLE, TRUE),
         RS(D3DRS_ZENABLE, FALSE),
         RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
         RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
         Call("SetTexture", 0, kNoTexture),
         Call("GetViewport", kSome),
         Call("SetVertexShader", kScreenVertexFvf),
         Call("SetStreamSource", 0, kSome, 28),
         Call("DrawPrimitive", D3DPT_TRIANGLESTRIP, 0, 2)},
        // overlays, then
        {Call("EndScene"), Call("Present", none, none, none, none)},
    };
    ExpectBlocksInOrder(calls, expected);
    // Present must be the very last call of the frame; nothing may follow it.
    EXPECT_EQ(calls.back(), Call("Present", none, none, none, none));
    // Drawing the frame leaves the spot light model marked translucent.
    EXPECT_TRUE(scene->state.spotLight.translucentModel);

    // The crow is drawn only while it flies: one more model draw.
    auto modelDraws = [](const Calls& c) {
        // Each model draw starts with GetTransform of the world matrix, so counting those calls
        // counts model draws.
        return std::count(c.begin(), c.end(), Call("GetTransform", D3DTS_WORLD, kSome));
    };
    // The count with the crow hidden; the same scene then draws again with the crow shown and must
    // make exactly one more.
    const long hidden = modelDraws(calls);
    scene->state.crowSequence.shown = true;
    const Calls flying = Record([](SaverScene& s, IDirect3DDevice8* d) { s.DrawFrame(d); });
    EXPECT_EQ(modelDraws(flying), hidden + 1);
}

TEST_F(SceneFrame, SlideIsChosenBeforeItFadesInAndDrawnWithItsAlpha)
{
    SceneState& s = scene->state;
    // srand fixes rand's sequence, so the same slide is picked on every run.
    srand(7);
    // Just before the slide starts fading in; the slide is picked in this frame.
    s.interludeTimer = 8999;
    scene->DrawFrame(Device());
    const int chosen = s.slideIndex;
    s.interludeTimer = 10500;  // half faded in
    // Five more frames at half fade must keep that pick: the slide is chosen once, not in every
    // frame.
    for (int i = 0; i < 5; ++i)
        scene->DrawFrame(Device());
    EXPECT_EQ(s.slideIndex, chosen);
    const ScreenVertex* quad = static_cast<const ScreenVertex*>(g_bufferPool.LockVertexBuffer(s.screenQuad));
    ASSERT_NE(quad, nullptr);
    // Alpha 127 in the top byte over white gives 0x7fffffff in the screen quad's colour.
    EXPECT_EQ(quad[0].colour, (DWORD(127) << 24) | 0xffffffu);
    g_bufferPool.UnlockVertexBuffer(s.screenQuad);
}

// The slide is added over the darkened world, scaled by its alpha: half
// faded in it adds half its colour, fully in all of it, and what is under it
// stays (a blend that mixed instead of adding would take the grey sky away).
TEST_F(SceneFrame, SlideAddsItsPictureScaledByItsAlpha)
{
    // An 8 x 8 bitmap of one colour, loaded as a texture under the given name.
    auto texture = [](uint32_t colour, const char* name) {
        const std::vector<uint8_t> bmp = testsupport::MakeBmp24(8, 8, [colour](int, int) { return colour; });
        return g_textureManager.createFromMemory(bmp.data(), UINT(bmp.size()), name, "Texture\\", 1);
    };
    SceneState& s = state();
    // Every face of the first sky set is mid grey, so the world under the slide is lit and can be
    // measured.
    for (TextureHandle& face : s.sky.faceSets[0])
        face = texture(0x808080u, "sky.bmp");
    // All slides get the same colour, so the result does not depend on which one is picked.
    for (TextureHandle& slide : s.slides)
        slide = texture(0x64321Eu, "slide.bmp");
    // The clock and frame counter are off, so no drawn text changes the sampled pixels.
    scene->settings.ShowTime = scene->settings.ShowFPS = 0;
    auto frameAt = [&](float timer) {
        s.interludeTimer = timer;
        scene->DrawFrame(Device());
        std::vector<uint8_t> rgba;
        UINT w = 0, h = 0;
        kd3d8::test::ReadFrame(Device(), &rgba, &w, &h);
        return rgba;
    };
    const std::vector<uint8_t> none = frameAt(8000);   // slide alpha 0
    const std::vector<uint8_t> half = frameAt(10500);  // 127
    const std::vector<uint8_t> full = frameAt(13000);  // 255
    ASSERT_EQ(none.size(), size_t(320 * 240 * 4));
    ASSERT_EQ(half.size(), none.size());
    ASSERT_EQ(full.size(), none.size());
    // The slide's channel values: 0x64, 0x32 and 0x1E are 100, 50 and 30.
    const int slide[3] = {0x64, 0x32, 0x1E};
    int wrong = 0;
    std::string first;
    // Takes every 97th pixel (the step is in bytes, 4 per pixel); 97 does not divide 320, so the
    // samples fall in shifting columns from row to row.
    for (size_t i = 0; i < none.size(); i += 4 * 97) {
        // Under the slide the darkened grey sky is still above 20 in channel 0, so a slide added
        // on top can be told from one that replaces it.
        ASSERT_GT(none[i], 20) << "pixel " << i / 4 << ": the darkened sky is under the slide";
        for (int c = 0; c < 3; ++c) {
            // Full must add the whole slide value and half must add 127/255 of it, each within 3.
            // For channel 0 at 60 under the slide: full 160, half 60 + 100 * 127 / 255 = 60 + 49 =
            // 109 in integer division.
            if (std::abs(full[i + c] - (none[i + c] + slide[c])) <= 3 &&
                std::abs(half[i + c] - (none[i + c] + slide[c] * 127 / 255)) <= 3)
                continue;
            // Every mismatch is counted, but only the first is described.
            if (wrong++ == 0)
                first = "pixel " + std::to_string(i / 4) + " channel " + std::to_string(c) + ": under " +
                        std::to_string(none[i + c]) + ", half " + std::to_string(half[i + c]) + ", full " +
                        std::to_string(full[i + c]);
        }
    }
    EXPECT_EQ(wrong, 0) << first;
}

TEST_F(SceneFrame, EndOfShotCapturesRestartsTheFadeAndRaisesEvents)
{
    StraightTracks();
    SceneState& s = scene->state;
    // Capturing a shot needs the cross-fade's target to be made.
    ASSERT_TRUE(s.transition.ready);
    // At speed 1 a 1000 ms frame moves 10 units, so 4000 ms moves 40, past the end of the 30-unit
    // track, and the shot ends in this update.
    const Calls calls = Record([](SaverScene& sc, IDirect3DDevice8* d) { sc.UpdateFrame(d, 4000); });
    const void* none = nullptr;
    const DWORD clear = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    // The capture renders into another target between BeginScene and EndScene: it saves the render
    // target and depth surface, clears twice to black, and restores them; the view transform is
    // set afterwards.
    ExpectBlocksInOrder(
        calls,
        {{Call("BeginScene"), Call("GetRenderTarget", kSome), Call("GetDepthStencilSurface", kSome),
          Call("SetRenderTarget", kSome, kSome), Call("GetRenderState", D3DRS_FILLMODE, kSome),
          Call("Clear", 0, none, clear, 0xff000000u, 1.0f, 0), Call("Clear", 0, none, clear, 0xff000000u, 1.0f, 0)},
         {Call("SetRenderTarget", kSome, kSome), Call("EndScene")},
         {Call("SetTransform", D3DTS_VIEW, kSome)}});
    // The fade restarts at full 255, the shot index advances, the crow's sequence starts, and the
    // camera is at distance 0 on the next shot's track.
    EXPECT_EQ(s.transition.level, 255);
    EXPECT_EQ(s.shots.current, 1);
    EXPECT_TRUE(s.crowSequence.shown);
    EXPECT_EQ(s.savedDistance, 0);
    EXPECT_EQ(s.camera.currentTrack, s.shots.shots[1]);

    // The interlude follows the shot index; after the last shot a new list.
    struct Case {
        int from, mode, to;
    };
    // From 29.9 units, a 100 ms frame adds 1 unit to reach 30.9, past 30, so each case ends a
    // shot. Shot 4 ends into interlude mode 1, shot 7 into mode 2 and shot 8 into mode 0; after
    // shot 9 the index wraps to 0 and the mode keeps the 3 set above.
    for (const Case& c : {Case{4, 1, 5}, Case{7, 2, 8}, Case{8, 0, 9}, Case{9, 0, 0}}) {
        s.interludeMode = 3;  // none of the three: shows whether it was set
        s.shots.current = c.from;
        s.savedDistance = 29.9f;
        s.savedSegment = 0;
        scene->UpdateFrame(Device(), 100);
        EXPECT_EQ(s.shots.current, c.to);
        EXPECT_EQ(s.interludeMode, c.to == 0 ? 3 : c.mode) << "from shot " << c.from;
    }
    // The new list again has 10 shots.
    EXPECT_EQ(s.shots.count, 10);
}

// The projection takes the shape of the picture at device set-up, and again
// in the next frame when the picture changes shape (a daemon's window was
// resized), before the frustum is taken from it.
TEST_F(SceneFrame, ProjectionFollowsTheShapeOfThePicture)
{
    auto projection = [] {
        D3DMATRIX m;
        Device()->GetTransform(D3DTS_PROJECTION, &m);
        return m;
    };
    // At device set-up the projection's x scale is its y scale divided by the aspect: _11 = _22 *
    // 3 / 4 for 4:3.
    scene->aspect = 4.0f / 3;
    scene->InitDeviceState(Device());
    EXPECT_NEAR(projection()._11, projection()._22 * 3 / 4, 1e-5);

    scene->aspect = 21.0f / 9;
    // A new aspect takes effect at the next frame update, not when the field is set.
    scene->UpdateFrame(Device(), 10);
    const D3DMATRIX wide = projection();
    EXPECT_NEAR(wide._11, wide._22 * 9 / 21, 1e-5);
    // The y scale is the cotangent of 0.38397245 whatever the aspect, so a wider picture keeps its
    // height and shows more at the sides.
    EXPECT_NEAR(wide._22, 1 / std::tan(0.38397245f), 1e-5);
    // The frustum that culls the models and the grass is the wide one.
    Matrix4 view;
    Device()->GetTransform(D3DTS_VIEW, reinterpret_cast<D3DMATRIX*>(&view));
    // The expected frustum is built from the device's current view and the 21:9 projection; the
    // global frustum must match it in the a and c terms of all six planes.
    const Frustum expected = FrustumFromMatrices(view, SceneProjection(21.0f / 9));
    for (int p = 0; p < 6; ++p) {
        EXPECT_FLOAT_EQ(g_viewFrustum.planes[p].a, expected.planes[p].a) << "plane " << p;
        EXPECT_FLOAT_EQ(g_viewFrustum.planes[p].c, expected.planes[p].c) << "plane " << p;
    }
}

// The cross-fade's kept picture is rendered into a square texture, not the
// back buffer: the glow of the sun and the darkening quad must land where
// they were on the screen. Shown alone (level 255), the kept picture is the
// frame it was taken from, up to the blur of the texture's resampling.
TEST_F(SceneFrame, KeptPictureOfACutIsTheFrameItWasTakenFrom)
{
    SceneState& s = state();
    ASSERT_TRUE(s.transition.ready);
    const std::vector<uint8_t> grey = testsupport::MakeBmp24(8, 8, [](int, int) { return 0x808080u; });
    for (TextureHandle& face : s.sky.faceSets[0])
        face = g_textureManager.createFromMemory(grey.data(), UINT(grey.size()), "grey.bmp", "Texture\\", 1);
    s.interludeTimer = 2500;  // the world half darkened, the glow at half strength
    // Looking a little above and to the side of the sun: the glow is off
    // the centre, where a layout over the wrong surface moves it.
    const float yaw = (s.flare.azimuth + 12) * kDegToRad, pitch = (s.flare.elevation + 8) * kDegToRad;
    Matrix4 view;
    // The eye is at the origin, looking along the unit direction given by pitch and yaw, with y
    // up.
    BuildLookAtMatrix(Vector3{0, 0, 0},
                      Vector3{std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw)},
                      Vector3{0, 1, 0}, view);
    Device()->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
    float sx, sy, size;
    // Place gives the glow's screen position; an sx more than 0.1 from 0.5 keeps the glow off
    // centre, where a misplaced layout would show.
    ASSERT_TRUE(s.flare.Place(Device(), sx, sy, size));
    ASSERT_GT(std::fabs(sx - 0.5f), 0.1f);

    auto pixels = [] {
        std::vector<uint8_t> rgba;
        UINT w = 0, h = 0;
        kd3d8::test::ReadFrame(Device(), &rgba, &w, &h);
        return rgba;
    };
    // The live frame: the scene pass drawn straight to the back buffer.
    Device()->BeginScene();
    scene->DrawScenePass(Device());
    Device()->EndScene();
    const std::vector<uint8_t> live = pixels();

    // Takes the kept picture, then draws it alone at level 255 over a blue clear with blending on,
    // so any part it leaves uncovered shows blue.
    scene->CaptureShot(Device());
    s.transition.level = 255;
    Device()->BeginScene();
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff0000ff, 1.0f, 0);
    Device()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    s.transition.draw(Device());
    Device()->EndScene();
    const std::vector<uint8_t> kept = pixels();

    ASSERT_EQ(live.size(), size_t(320 * 240 * 4));
    ASSERT_EQ(kept.size(), live.size());
    // Where the glow is (its red stands out of the grey), and how much differs.
    auto glow = [](const std::vector<uint8_t>& rgba, double& cx, double& cy) {
        double n = 0;
        cx = cy = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t* p = &rgba[size_t(y * 320 + x) * 4];
                if (p[0] > p[2] + 40) {
                    cx += x;
                    cy += y;
                    ++n;
                }
            }
        cx /= n > 0 ? n : 1;
        cy /= n > 0 ? n : 1;
        return n;
    };
    double liveX, liveY, keptX, keptY;
    const double liveArea = glow(live, liveX, liveY), keptArea = glow(kept, keptX, keptY);
    // At least 1000 glow pixels in the live frame make the centroid meaningful; the kept glow must
    // match its area within 5% and its centre within 1.5 pixels.
    ASSERT_GT(liveArea, 1000);
    EXPECT_NEAR(keptArea, liveArea, liveArea * 0.05);
    EXPECT_NEAR(keptX, liveX, 1.5);
    EXPECT_NEAR(keptY, liveY, 1.5);
    int differing = 0;
    // A pixel differs when the sum of its three channel differences is more than 24; fewer than
    // 320 * 240 / 50 = 1536 pixels may differ.
    for (size_t i = 0; i < live.size(); i += 4) {
        const int d =
            std::abs(live[i] - kept[i]) + std::abs(live[i + 1] - kept[i + 1]) + std::abs(live[i + 2] - kept[i + 2]);
        differing += d > 24;
    }
    EXPECT_LT(differing, 320 * 240 / 50) << "pixels that differ between the frame and its kept picture";
}

TEST_F(SceneFrame, ZeroFrameTimeMovesTheCameraButNotTheInterlude)
{
    StraightTracks();
    SceneState& s = scene->state;
    s.interludeTimer = 3000;
    const Vector3 before = s.eye;
    // With dt 0 the interlude timer stays at 3000, while the camera still moves along the track
    // and the eye changes.
    scene->UpdateFrame(Device(), 0);
    EXPECT_EQ(s.interludeTimer, 3000);
    EXPECT_GT(s.savedDistance, 0);
    EXPECT_NE(s.eye.x, before.x);
}

TEST_F(SceneFrame, FixedEyeWatchesTheTrackFromTheTarget)
{
    StraightTracks(true);
    SceneState& s = scene->state;
    scene->UpdateFrame(Device(), 1000);  // 10 units along x
    // The eye sits at the point's target (15, 5, -20), not on the track.
    EXPECT_FLOAT_EQ(s.eye.x, 15);
    EXPECT_FLOAT_EQ(s.eye.z, -20);
    // From (15, 5, -20) towards (10, 5, 0).
    EXPECT_NEAR(s.viewYaw, std::atan2(20.0f, -5.0f) * 57.29578f, 1e-2);
    EXPECT_NEAR(s.viewPitch, 0, 1e-3);
}

TEST_F(SceneFrame, WithoutTracksTheCameraHoldsAndTheShowRuns)
{
    // With no tracks loaded, 20 frames of 500 ms (10 s of show time) must leave the shot at 0 and
    // the eye where it was, with every update and draw still running.
    SceneState& s = scene->state;
    const Vector3 eye = s.eye;
    for (int i = 0; i < 20; ++i) {
        scene->UpdateFrame(Device(), 500);
        scene->DrawFrame(Device());
    }
    EXPECT_EQ(s.shots.current, 0);
    EXPECT_EQ(s.eye.x, eye.x);
    EXPECT_EQ(s.eye.y, eye.y);
}

// The grass patches' vertex buffers are the scene's own: they go back when
// the scene is released, before the device.
TEST_F(SceneFrame, ReleaseGivesBackTheGrassBuffers)
{
    IDirect3DVertexBuffer8* buffer = nullptr;
    // The buffer starts with one reference, handed to the scene, and AddRef makes two. After
    // ReleaseScene gives back the scene's reference, the test's Release must bring the count to 0,
    // which shows the scene released it exactly once.
    ASSERT_EQ(Device()->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    buffer->AddRef();  // the test's own look at it
    GrassPatch patch{};
    patch.buffer = buffer;
    state().grass.patches.push_back(patch);
    // ReleaseScene must return 0 and empty the patch list.
    EXPECT_EQ(scene->ReleaseScene(), 0);
    EXPECT_TRUE(state().grass.patches.empty());
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(SceneFrame, ResetLetsTheCrossFadeTargetGoAndMakesItAgain)
{
    SceneState& s = state();
    ASSERT_TRUE(s.transition.ready);
    // The scene gets the shared device and present parameters that match it: 320 x 240, windowed,
    // with a D24X8 depth buffer.
    scene->device = Device();
    scene->presentParams = {};
    scene->presentParams.Windowed = TRUE;
    scene->presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    scene->presentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    scene->presentParams.BackBufferWidth = 320;
    scene->presentParams.BackBufferHeight = 240;
    scene->presentParams.EnableAutoDepthStencil = TRUE;
    scene->presentParams.AutoDepthStencilFormat = D3DFMT_D24X8;
    // The test hooks put the device into the lost state and let a later reset succeed.
    kd3d8::test::LoseDevice(Device());
    kd3d8::test::AllowReset(Device());

    // The first reset meets the live target and fails; the states hook lets
    // the target go, so the next reset takes and the target is made again.
    EXPECT_EQ(scene->Step(), D3DERR_DEVICENOTRESET);
    // After the first Step, the cross-fade target is gone.
    EXPECT_FALSE(s.transition.ready);
    EXPECT_EQ(scene->Step(), D3DERR_DEVICENOTRESET);
    // The second Step's reset took: the device is usable again and the target is made again, even
    // though Step still reports DEVICENOTRESET for that round.
    EXPECT_EQ(Device()->TestCooperativeLevel(), D3D_OK);
    EXPECT_TRUE(s.transition.ready);
    // The next Step runs as a normal frame.
    EXPECT_EQ(scene->Step(), S_OK);
    scene->device = nullptr;  // the shared device is not the scene's to release
}

TEST(Interlude, ClockByMode)
{
    struct Case {
        // Each case gives the mode, the timer, the frame time, and the timer expected back from
        // AdvanceInterlude.
        int mode;
        float t, dt, expected;
    };
    const Case cases[] = {
        {0, 5000, 10, 4990},                                       // 5000 is not above 5000: runs down
        {0, 5001, 10, 5011},                                       // above it runs up even in mode 0 ...
        {0, 19990, 20, 5000},                                      // ... and falls back to 5000
        {0, 10, 20, 0},       {0, 0, 0, 0},         {1, 0, 0, 0},  // dt 0 leaves it unchanged
        {1, 100, 16, 116},    {1, 19990, 20, 5100}, {2, 19990, 20, 20000}, {2, 20000, 16, 20000},
    };
    // Worked cases: in mode 0, 10 with dt 20 stops at 0 instead of -10, and 19990 + 20 passes
    // 20000 and falls back to 5000; mode 1 takes that same step to 5100; mode 2 holds at 20000.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(AdvanceInterlude(c.t, c.mode, c.dt), c.expected) << c.mode << " " << c.t << " " << c.dt;
}

TEST(Interlude, Curves)
{
    struct Case {
        // Levels in the order the checks read them: flare, darkening, beam, grass, rays,
        // particles, ambientVolume, slideAlpha.
        float t;
        InterludeLevels l;
    };
    // Over 0 to 5000 the flare falls linearly from 1 to 0 (0.8 at 1000, 0.4 at 3000) and darkening
    // rises 39 per 1000 to 195; those then hold while ambientVolume and slideAlpha reach 85 and
    // 255 at 13000 and are back to 0 at 20000.
    const Case cases[] = {
        {0, {1, 0, 0, 1, 0, 0, 0, 0}},
        {1000, {0.8f, 39, 0, 0.75f, 0.25f, 0.5f, 0, 0}},
        {3000, {0.4f, 117, 0.5f, 0.25f, 0.75f, 1, 0, 0}},
        {5000, {0, 195, 1, 0, 1, 1, 0, 0}},
        {10500, {0, 195, 1, 0, 1, 1, 42, 127}},
        {13000, {0, 195, 1, 0, 1, 1, 85, 255}},
        {16500, {0, 195, 1, 0, 1, 1, 31, 127}},
        {20000, {0, 195, 1, 0, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const InterludeLevels l = InterludeCurves(c.t);
        EXPECT_NEAR(l.flare, c.l.flare, 1e-6) << c.t;
        // Darkening, volume and alpha are integers and must match exactly; the float levels must
        // match within 1e-6.
        EXPECT_EQ(l.darkening, c.l.darkening) << c.t;
        EXPECT_NEAR(l.beam, c.l.beam, 1e-6) << c.t;
        EXPECT_NEAR(l.grass, c.l.grass, 1e-6) << c.t;
        EXPECT_NEAR(l.rays, c.l.rays, 1e-6) << c.t;
        EXPECT_NEAR(l.particles, c.l.particles, 1e-6) << c.t;
        EXPECT_EQ(l.ambientVolume, c.l.ambientVolume) << c.t;
        EXPECT_EQ(l.slideAlpha, c.l.slideAlpha) << c.t;
    }
}

TEST(SwordReflection, TurnsAboutTheVerticalByPitchMinusYaw)
{
    // With 70 and 25 the angle is 25 - 70 = -45 degrees: a rotation about y with cos on the
    // diagonal, -sin at _13 and sin at _31, which leaves the y axis unchanged.
    const Matrix4 m = SwordReflectionTransform(70, 25);
    const float a = (25 - 70) * kDegToRad;
    EXPECT_NEAR(m._11, std::cos(a), 1e-5);
    EXPECT_NEAR(m._13, -std::sin(a), 1e-5);
    EXPECT_NEAR(m._31, std::sin(a), 1e-5);
    EXPECT_NEAR(m._33, std::cos(a), 1e-5);
    EXPECT_FLOAT_EQ(m._22, 1);
    EXPECT_FLOAT_EQ(m._12, 0);
}

}  // namespace
