// The sky box, the lens flare and the shot transition drawn on a real device:
// faces seen from inside under the usual culling, additive flare, the two
// blend passes of the cross-fade, and the calls each draw makes.
#include "d3d8/test_hooks.h"
#include "effects/lens_flare.h"
#include "effects/shot_transition.h"
#include "effects/sky_box.h"
#include "effects_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

using namespace effects_test;
using namespace testsupport;
using testsupport::RecordingDevice;

namespace {

// Each test sets its own camera and any blend states it relies on before drawing, and reads back
// from the shared `device` member.
class EffectDraw : public SharedDeviceTest {
protected:
    // Compares the three colour channels separately, each within ±tolerance (3 by default), so a
    // result that is off by a little after blending still passes; alpha is not checked.
    void ExpectColour(const Pixel& p, int r, int g, int b, int tolerance = 3)
    {
        EXPECT_NEAR(p.r, r, tolerance);
        EXPECT_NEAR(p.g, g, tolerance);
        EXPECT_NEAR(p.b, b, tolerance);
    }
};

// A sky box whose six faces are six solid colours.
struct ColouredSky {
    SkyBox sky;
    // setCount is set to 1 after build, which makes set 0 the only set that draw accepts; the draw
    // test shows that sets 1 and -1 draw nothing. Each of the six faces of that set then gets its
    // own solid texture.
    ColouredSky()
    {
        sky.build(nullptr);
        sky.setCount = 1;
        const D3DCOLOR colours[kSkyBoxFaces] = {0xFFFF00FF, 0xFF00FFFF, 0xFFFF0000, 0xFF0000FF, 0xFFFFFF00, 0xFF00FF00};
        for (int f = 0; f < kSkyBoxFaces; ++f)
            sky.faceSets[0][f].index = SolidTexture(colours[f]);
    }
};

// Runs every direction from two eye positions. The centre pixel must show the same face colour
// from both, which shows that the sky does not move with the camera.
TEST_F(EffectDraw, SkyFacesAreSeenFromInsideInEveryDirectionAndIgnoreTheCameraPosition)
{
    ColouredSky coloured;
    struct Case {
        Vector3 direction;
        int r, g, b;
        const char* face;
    };
    // The 0.01 in z on the up and down cases tilts the view slightly, so it is never exactly
    // vertical.
    const Case cases[] = {
        {{0, 0, 1}, 255, 0, 0, "front"},   {{0, 0, -1}, 0, 255, 0, "back"},    {{-1, 0, 0}, 0, 0, 255, "left"},
        {{1, 0, 0}, 255, 255, 0, "right"}, {{0, 1, 0.01f}, 0, 255, 255, "up"}, {{0, -1, 0.01f}, 255, 0, 255, "down"},
    };
    for (const Vector3& eye : {Vector3{0, 0, 0}, Vector3{300, -200, 400}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.face);
            // The target is eye + direction, so the view direction is the same at both eye
            // positions and only the translation differs.
            Camera(device, eye, {eye.x + c.direction.x, eye.y + c.direction.y, eye.z + c.direction.z});
            device->BeginScene();
            // The black clear means that a face left undrawn fails the colour check instead of
            // passing by chance.
            ClearTo(device, 0xFF000000);
            coloured.sky.draw(device, 0);
            device->EndScene();
            ExpectColour(Centre(device), c.r, c.g, c.b);
        }
    }
}

// With index -1 the face is still drawn, and it shows white rather than the black clear. The sky
// vertices carry the colour 0xFFFFFFFF, as the vertex test below checks.
TEST_F(EffectDraw, MissingFacePictureLeavesThatFaceWhite)
{
    ColouredSky coloured;
    coloured.sky.faceSets[0][kSkyFront].index = -1;
    Camera(device, {0, 0, 0}, {0, 0, 1});
    device->BeginScene();
    ClearTo(device, 0xFF000000);
    coloured.sky.draw(device, 0);
    device->EndScene();
    ExpectColour(Centre(device), 255, 255, 255);
}

TEST_F(EffectDraw, SkyDrawTakesTheTranslationOutOfTheViewAndPutsItBack)
{
    ColouredSky coloured;
    Camera(device, {10, 20, 30}, {10, 20, 31});
    D3DMATRIX before;
    device->GetTransform(D3DTS_VIEW, &before);

    RecordingDevice recorder(device);
    AttachPools(&recorder);
    coloured.sky.draw(&recorder, 0);
    // Face i is a triangle list of 2 triangles starting at vertex 6*i; for example, the fourth
    // face (i = 3) starts at vertex 18, and the six faces together use 36 vertices.
    const std::vector<std::string> draws = Named(recorder.calls, {"DrawPrimitive"});
    ASSERT_EQ(draws.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(draws[i], Call("DrawPrimitive", D3DPT_TRIANGLELIST, 6 * i, 2));
    // Only the first SetVertexShader call is compared; it must select the lit-vertex format.
    EXPECT_EQ(Named(recorder.calls, {"SetVertexShader"}).front(), Call("SetVertexShader", kLitVertexFvf));

    D3DMATRIX after;
    device->GetTransform(D3DTS_VIEW, &after);
    // A byte-for-byte compare, so the view matrix must come back exactly as it was, not just close
    // to it.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // A set the sky does not have draws nothing and leaves the view alone.
    recorder.calls.clear();
    // Set 1 equals setCount, so it is out of range, as is -1. Neither call may make any device
    // call, not even a state change.
    coloured.sky.draw(&recorder, 1);
    coloured.sky.draw(&recorder, -1);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(EffectDraw, SkyVerticesMatchTheBoxExtents)
{
    LitVertex v[kSkyBoxVertices];
    SkyBox::FillVertices(v);
    for (const LitVertex& p : v) {
        // Every corner lies at ±1000 in x and z and at ±750 in y, so the box is 2000 wide, 1500
        // high and 2000 deep.
        EXPECT_EQ(std::fabs(p.x), 1000.0f);
        EXPECT_EQ(std::fabs(p.y), 750.0f);
        EXPECT_EQ(std::fabs(p.z), 1000.0f);
        // u never reaches 0 or 1 exactly: both ends are moved in by 0.00075.
        EXPECT_TRUE(p.u == 0.00075f || p.u == 0.99925f);
        EXPECT_EQ(p.colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(v[0].z, 1000.0f);   // front first
    EXPECT_EQ(v[35].y, -750.0f);  // down last
}

// The sun direction turned up by `pitchAway` degrees: the flare's angle.
Vector3 AwayFromSun(const LensFlare& flare, float pitchAway)
{
    // Turns elevation and azimuth in degrees into a unit vector. For example, elevation 20,
    // azimuth 225 and pitchAway 0 give x = cos20·cos225 ≈ -0.664, y = sin20 ≈ 0.342 and z ≈
    // -0.664.
    const float el = (flare.elevation + pitchAway) * kDegToRad, az = flare.azimuth * kDegToRad;
    return {std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az)};
}

TEST_F(EffectDraw, FlareSizeAndVisibilityFollowTheAngleToTheSun)
{
    LensFlare flare;
    // loadTexture without an archive leaves the texture index at -1 but still fills in the
    // settings, such as red = 230.
    flare.loadTexture();  // no archive in the tests: only the settings
    flare.azimuth = 225;
    flare.elevation = 20;
    flare.distance = 100;
    EXPECT_EQ(flare.textures[0].index, -1);
    EXPECT_EQ(flare.red, 230);

    struct Case {
        float away;
        bool shown;
        float size;
    };
    // The cases fit a size that falls from 1.1 when looking straight at the sun, through 0.725 at
    // 11°, to 0.35 at 22°. It stays at 0.35 until the flare is hidden somewhere between 34° and
    // 36°.
    const Case cases[] = {
        {0, true, 1.1f}, {11, true, 0.35f + 0.375f}, {22, true, 0.35f}, {34, true, 0.35f}, {36, false, 0},
        {180, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.away);
        Camera(device, {0, 0, 0}, AwayFromSun(flare, c.away));
        // Starts at -1, so a Place that reports the flare shown but leaves its outputs unwritten
        // would fail.
        float sx = -1, sy = -1, size = -1;
        // ASSERT rather than EXPECT, so the outputs are not read when the visibility is wrong.
        ASSERT_EQ(flare.Place(device, sx, sy, size), c.shown);
        if (!c.shown)
            continue;
        EXPECT_NEAR(size, c.size, 2e-3);
        if (c.away == 0) {
            // Straight at the sun, the flare is at (0.5, 0.5), so the screen position is a
            // fraction of the screen, with sy growing downward.
            EXPECT_NEAR(sx, 0.5f, 1e-4);
            EXPECT_NEAR(sy, 0.5f, 1e-4);
        } else {
            EXPECT_GT(sy, 0.5f);  // looking above the sun puts it low on the screen
        }
    }
    // Moving the camera does not move the sun: the view's translation is dropped.
    Camera(device, {500, 50, -300},
           {500 + AwayFromSun(flare, 0).x, 50 + AwayFromSun(flare, 0).y, -300 + AwayFromSun(flare, 0).z});
    float sx, sy, size;
    // The eye is far from the origin but looks in the same direction, and the flare is still
    // centred at full size 1.1.
    ASSERT_TRUE(flare.Place(device, sx, sy, size));
    EXPECT_NEAR(sx, 0.5f, 1e-4);
    EXPECT_NEAR(size, 1.1f, 1e-3);
}

TEST_F(EffectDraw, FlareAddsItsTintAndIntensityZeroAddsNothing)
{
    LensFlare flare;
    flare.build(nullptr);
    flare.loadTexture();
    flare.textures[0].index = SolidTexture(0xFFFFFFFF);
    flare.azimuth = 225;
    flare.distance = 100;
    Camera(device, {0, 0, 0}, AwayFromSun(flare, 0));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);

    struct Case {
        float intensity;
        int r, g, b;
    };
    // The clear gives 40 in each channel. At intensity 0.5 the flare adds about 115, 90 and 27. At
    // 1 it adds about twice that: red 40+230 saturates to 255, green is 40+180 = 220, and blue is
    // about 40+55 = 95. At 0 it adds nothing.
    for (const Case& c : {Case{1, 255, 220, 95}, Case{0.5f, 40 + 115, 40 + 90, 40 + 27}, Case{0, 40, 40, 40}}) {
        SCOPED_TRACE(c.intensity);
        device->BeginScene();
        ClearTo(device, 0xFF282828);
        flare.draw(device, c.intensity);
        device->EndScene();
        ExpectColour(Centre(device), c.r, c.g, c.b);
    }
    // Looking away: not drawn at all.
    Camera(device, {0, 0, 0}, AwayFromSun(flare, 180));
    RecordingDevice recorder(device);
    AttachPools(&recorder);
    flare.draw(&recorder, 1);
    // Looking 180° away from the sun, Place reports the flare hidden, and draw then binds no
    // texture and draws nothing.
    EXPECT_TRUE(Named(recorder.calls, {"DrawPrimitive", "SetTexture"}).empty());
}

// The glow is as round as the projection draws a round thing: on the square
// test screen, square for a square projection and half as wide for one that
// squeezes the width to half (a picture twice as wide as high).
TEST_F(EffectDraw, FlareKeepsTheShapeOfTheProjection)
{
    LensFlare flare;
    flare.build(nullptr);
    flare.loadTexture();
    flare.textures[0].index = SolidTexture(0xFFFFFFFF);
    flare.azimuth = 225;
    flare.distance = 100;
    // With growth 0 the size is 0.35 even when looking straight at the sun, so the measured glow
    // follows from the projection alone.
    flare.growth = 0;  // base size 0.35 even when looking straight at the sun
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);

    for (const float squeeze : {1.0f, 0.5f}) {
        SCOPED_TRACE(squeeze);
        Camera(device, {0, 0, 0}, AwayFromSun(flare, 0));
        D3DMATRIX projection;
        device->GetTransform(D3DTS_PROJECTION, &projection);
        // Scaling _11 narrows the horizontal projection only; with squeeze 0.5 a round shape is
        // drawn half as wide.
        projection._11 *= squeeze;
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->BeginScene();
        ClearTo(device, 0xFF000000);
        flare.draw(device, 1);
        device->EndScene();

        const std::vector<uint8_t> frame = ReadFrame(device);
        int wide = 0, high = 0;
        // Counts the lit pixels along the centre row and the centre column. The same kFrameWidth
        // bound serves both loops because the test screen is square.
        for (int i = 0; i < int(kFrameWidth); ++i) {
            wide += PixelAt(frame, i, kFrameHeight / 2).r > 128;
            high += PixelAt(frame, kFrameWidth / 2, i).r > 128;
        }
        // The height covers 0.35 of the frame height and the width covers squeeze times 0.35 of
        // the frame width, within 1.5 pixels for the edges.
        EXPECT_NEAR(high, 0.35 * kFrameHeight, 1.5);
        EXPECT_NEAR(wide, squeeze * 0.35 * kFrameWidth, 1.5);
    }
}

// The target filled with one colour, as the capture would leave it.
void FillTarget(IDirect3DDevice8* device, ShotTransition& fade, D3DCOLOR colour)
{
    // Saves the current target and depth surface, and clears level 0 of the fade's texture
    // together with its own depth surface. It then puts the saved pair back and releases the three
    // references that the Get calls took.
    IDirect3DSurface8 *oldTarget = nullptr, *oldDepth = nullptr, *level0 = nullptr;
    device->GetRenderTarget(&oldTarget);
    device->GetDepthStencilSurface(&oldDepth);
    ASSERT_EQ(fade.targetTexture->GetSurfaceLevel(0, &level0), D3D_OK);
    device->SetRenderTarget(level0, fade.targetDepth);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
    device->EndScene();
    device->SetRenderTarget(oldTarget, oldDepth);
    level0->Release();
    oldTarget->Release();
    oldDepth->Release();
}

TEST_F(EffectDraw, CrossFadeDarkensTheLiveFrameAndAddsTheKeptPicture)
{
    ShotTransition fade;
    fade.create(device, D3DFMT_X8R8G8B8, D3DFMT_D24X8);
    // The expected size is 1024, or the card's widest texture if that is smaller.
    ASSERT_EQ(fade.ready, 1);
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    EXPECT_EQ(fade.targetSize, std::min<UINT>(1024, caps.MaxTextureWidth));
    FillTarget(device, fade, 0xFF0000FF);

    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    struct Case {
        float level;
        int r, b;
    };
    // Kept picture is blue 255 and the live frame is red 200; level/255 acts as the mix. At level
    // 102 (0.4), red is 200·0.6 = 120 and blue is 255·0.4 = 102. Level 0 leaves the live frame,
    // and level 255 shows only the kept picture.
    for (const Case& c : {Case{0, 200, 0}, Case{255, 0, 255}, Case{102, 120, 102}}) {
        SCOPED_TRACE(c.level);
        fade.level = c.level;
        device->BeginScene();
        ClearTo(device, 0xFFC80000);
        fade.draw(device);
        device->EndScene();
        const Pixel p = Centre(device);
        EXPECT_NEAR(p.r, c.r, 3);
        EXPECT_NEAR(p.g, 0, 3);
        EXPECT_NEAR(p.b, c.b, 3);
    }
    fade.release();
}

TEST_F(EffectDraw, CrossFadeLevelFallsAtItsRateAndStopsAtZero)
{
    ShotTransition fade;
    // Before create the fade is not ready, and update leaves level at 0.
    fade.update(5);  // not ready: nothing moves
    EXPECT_EQ(fade.level, 0);
    fade.create(device, D3DFMT_X8R8G8B8, D3DFMT_D24X8);
    ASSERT_EQ(fade.ready, 1);
    fade.rate = 30;
    fade.rising = 0;
    fade.reset();
    EXPECT_EQ(fade.level, 255);
    // rate is in level per unit of time: falling from 255, update(1) gives 225. update(8) would
    // reach -15 and stops at 0. Rising, update(100) stops at 255.
    fade.update(1);
    EXPECT_FLOAT_EQ(fade.level, 225);
    fade.update(8);
    EXPECT_EQ(fade.level, 0);
    fade.rising = 1;
    fade.reset();
    EXPECT_EQ(fade.level, 0);
    fade.update(100);
    EXPECT_EQ(fade.level, 255);
    fade.release();
}

// A device that says its textures are at most 512 wide, or refuses
// render-target textures altogether.
class LimitedDevice : public RecordingDevice {
public:
    // Forwards every call to the recording device except these two overrides. GetDeviceCaps passes
    // the real caps through with MaxTextureWidth replaced. CreateTexture refuses only textures
    // created with render-target usage.
    LimitedDevice(IDirect3DDevice8* inner, UINT width, bool refuseTargets)
        : RecordingDevice(inner), width_(width), refuse_(refuseTargets)
    {}
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) override
    {
        const HRESULT hr = RecordingDevice::GetDeviceCaps(caps);
        caps->MaxTextureWidth = width_;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DTexture8** texture) override
    {
        if (refuse_ && (usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_OUTOFVIDEOMEMORY;
        return RecordingDevice::CreateTexture(w, h, levels, usage, format, pool, texture);
    }

private:
    UINT width_;
    bool refuse_;
};

TEST_F(EffectDraw, TargetSideFollowsTheCardAndAFailedTargetMeansHardCuts)
{
    {
        LimitedDevice small(device, 512, false);
        AttachPools(&small);
        ShotTransition fade;
        fade.create(&small, D3DFMT_X8R8G8B8, D3DFMT_D24X8);
        ASSERT_EQ(fade.ready, 1);
        D3DSURFACE_DESC desc{};
        fade.targetTexture->GetLevelDesc(0, &desc);
        // With a 512 limit the target is 512 on both sides, not 1024.
        EXPECT_EQ(desc.Width, 512u);
        EXPECT_EQ(desc.Height, 512u);
        fade.release();
    }
    LimitedDevice refusing(device, 1024, true);
    AttachPools(&refusing);
    ShotTransition fade;
    fade.create(&refusing, D3DFMT_X8R8G8B8, D3DFMT_D24X8);
    // Refused target: the fade stays not ready with no texture. The draw and update calls below
    // then make no device calls, and level stays at 255, so shots change with a hard cut.
    EXPECT_EQ(fade.ready, 0);
    EXPECT_EQ(fade.targetTexture, nullptr);
    fade.level = 255;
    refusing.calls.clear();
    fade.draw(&refusing);
    fade.update(1);
    EXPECT_TRUE(refusing.calls.empty());
    EXPECT_EQ(fade.level, 255);
}

TEST_F(EffectDraw, TargetIsReleasedBeforeAResetAndMadeAgainAfterIt)
{
    ShotTransition fade;
    fade.create(device, D3DFMT_X8R8G8B8, D3DFMT_D24X8);
    ASSERT_EQ(fade.ready, 1);
    const BufferHandle quad = fade.quadBuffer;
    fade.release();
    EXPECT_EQ(fade.ready, 0);
    EXPECT_EQ(fade.targetTexture, nullptr);
    EXPECT_EQ(fade.targetDepth, nullptr);

    // Between release and restore nothing is drawn from the released target.
    RecordingDevice recorder(device);
    AttachPools(&recorder);
    recorder.calls.clear();
    fade.level = 200;
    fade.draw(&recorder);
    // After release, draw makes no device call even with a non-zero level.
    EXPECT_TRUE(recorder.calls.empty());
    // Points the pools back at the real device before the recorder goes out of scope.
    AttachPools(device);

    fade.restore(device);
    EXPECT_EQ(fade.ready, 1);
    EXPECT_NE(fade.targetTexture, nullptr);
    // restore makes the target texture again but keeps the same quad handle.
    EXPECT_EQ(fade.quadBuffer, quad);  // the managed quad survives; no new slot
    fade.release();
}

TEST_F(EffectDraw, CrossFadeDrawSetsItsBlendsInOrder)
{
    ShotTransition fade;
    fade.create(device, D3DFMT_X8R8G8B8, D3DFMT_D24X8);
    ASSERT_EQ(fade.ready, 1);
    fade.level = 128;
    RecordingDevice recorder(device);
    AttachPools(&recorder);
    fade.draw(&recorder);
    const std::vector<std::string> expected = {
        Call("SetRenderState", D3DRS_ZENABLE, 0),
        Call("SetVertexShader", kScreenVertexFvf),
        std::string("SetTexture(0, null)"),
        Call("SetRenderState", D3DRS_SRCBLEND, D3DBLEND_ZERO),
        Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
        Call("DrawPrimitive", D3DPT_TRIANGLESTRIP, 0, 2),
        Call("SetRenderState", D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
        Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_ONE),
        std::string("SetTexture(0, ptr)"),
        Call("DrawPrimitive", D3DPT_TRIANGLESTRIP, 0, 2),
        Call("SetRenderState", D3DRS_ZENABLE, 1),
    };
    // Only these four kinds of call are compared. The first pass (ZERO, INVSRCALPHA, no texture)
    // darkens the live frame by one minus the alpha. The second pass (SRCALPHA, ONE, with the
    // target bound) adds the kept picture scaled by the alpha. Depth testing is switched off
    // around both passes.
    EXPECT_EQ(Named(recorder.calls, {"SetRenderState", "SetVertexShader", "SetTexture", "DrawPrimitive"}), expected);
    fade.release();
}

}  // namespace
