// The scene's frame: the update order of its clocks, actors, effects and
// camera; the interlude that darkens the world between shots; the draw pass
// with the states set around each draw; and the device states it relies on.
#include "scene/saver_scene.h"

#include "media/texture_manager.h"
#include "render/buffer_pool.h"

#include <cmath>
#include <cstring>

namespace {

// Fraction of the way from a to b: Ramp(3000, 1500, 4500) = 0.5. It is not clamped, so callers use
// it only within [a, b].
float Ramp(float t, float a, float b) { return (t - a) / (b - a); }

D3DCOLORVALUE Colour(float r, float g, float b, float a) { return {r, g, b, a}; }

// Direction of a directional light from its yaw and pitch: it shines from
// that direction towards the scene.
D3DVECTOR LightDirection(float yawDegrees, float pitchDegrees)
{
    // Yaw 225 and pitch 20 give cos p ≈ 0.940, so the direction is ≈ (0.665, -0.342, 0.665). A
    // positive pitch points downward.
    const float y = yawDegrees * kDegToRad, p = pitchDegrees * kDegToRad;
    return {std::cos(p) * -std::cos(y), -std::sin(p), std::cos(p) * -std::sin(y)};
}

}  // namespace

// ---------------------------------------------------------------------------
// The interlude

InterludeLevels InterludeCurves(float t)
{
    // Every level is derived from t alone. At t = 2500: flare 0.5, darkening int(97.5) = 97, beam
    // 1/3, grass 0.375, rays 0.625 and particles 1.
    InterludeLevels l;
    l.flare = t < 5000 ? 1 - t / 5000 : 0;
    l.darkening = t < 5000 ? int(195 * t / 5000) : 195;
    l.beam = t < 1500 ? 0 : t < 4500 ? Ramp(t, 1500, 4500) : 1;
    l.grass = t < 4000 ? 1 - t / 4000 : 0;
    l.rays = t < 4000 ? t / 4000 : 1;
    l.particles = t < 2000 ? t / 2000 : 1;
    // Ambient sound rises over 9000–12000, holds until 14000 and is gone by 18000; the slide holds
    // until 15000. At t = 16500 the volume is int(85 × 0.375) = 31 and the slide alpha is int(255
    // × 0.5) = 127.
    const float ambient = t < 9000    ? 0
                          : t < 12000 ? Ramp(t, 9000, 12000)
                          : t < 14000 ? 1
                          : t < 18000 ? 1 - Ramp(t, 14000, 18000)
                                      : 0;
    l.ambientVolume = int(85 * ambient);
    const float slide = t < 9000    ? 0
                        : t < 12000 ? Ramp(t, 9000, 12000)
                        : t < 15000 ? 1
                        : t < 18000 ? 1 - Ramp(t, 15000, 18000)
                                    : 0;
    l.slideAlpha = int(255 * slide);
    return l;
}

float AdvanceInterlude(float t, int mode, float dt)
{
    // Time runs forward while mode is above 0 or t is past kInterludeDark. Past kInterludeEnd,
    // mode 0 drops to kInterludeDark, where t is no longer past it, and then runs back to 0. Mode
    // 1 jumps to kInterludeLoop, and any other positive mode stays at kInterludeEnd. A negative
    // mode behaves like mode 0.
    if (mode > 0 || t > kInterludeDark) {
        t += dt;
        if (t > kInterludeEnd)
            t = mode == 0 ? kInterludeDark : mode == 1 ? kInterludeLoop : kInterludeEnd;
    } else {
        t -= dt;
        if (t < 0)
            t = 0;
    }
    return t;
}

// MatrixMultiply writes a × b into m. DrawScenePass uses the result as stage 1's texture transform
// for the sword's cube-map reflection.
Matrix4 SwordReflectionTransform(float viewYaw, float viewPitch)
{
    const float y = viewYaw * kDegToRad, p = viewPitch * kDegToRad;
    Matrix4 a, b, m;
    MatrixIdentity(a);
    a._11 = std::cos(y);
    a._13 = std::sin(y);
    a._31 = -std::sin(y);
    a._33 = std::cos(y);
    MatrixIdentity(b);
    b._11 = std::cos(p);
    b._13 = -std::sin(p);
    b._31 = std::sin(p);
    b._33 = std::cos(p);
    MatrixMultiply(a, b, m);
    return m;
}

// ---------------------------------------------------------------------------
// Update

int SaverScene::UpdateFrame(IDirect3DDevice8* device, float dt)
{
    SceneState& s = state;

    s.ambientClock += dt;
    // The ambient volume is sent only once the clock passes 50, not every frame, and the clock
    // then restarts from 0.
    if (s.ambientClock > 50) {
        s.ambientClock = 0;
        g_soundSystem.setChannelAttributes(sounds.ambientLoop, -1, InterludeCurves(s.interludeTimer).ambientVolume, -1);
    }

    PlayHorse(s.horseSequence, s.horse, sounds, dt);
    if (s.crowSequence.shown)
        PlayCrow(s.crowSequence, s.crow, dt);

    s.interludeTimer = AdvanceInterlude(s.interludeTimer, s.interludeMode, dt);

    // Everything below runs on dt scaled by 0.01: dt = 16 gives a step of 0.16.
    const float step = dt * 0.01f;
    s.rays.update(step);
    s.wind.update(step);

    // The clock restarts at a limit of 30 + 10 × RandomFraction(). The cross-fade advances only
    // once the clock has passed 2, so each restart holds the fade briefly, and only while it is
    // falling and still visible.
    s.fadeGateClock += step;
    if (s.fadeGateClock > s.fadeGateLimit) {
        s.fadeGateClock = 0;
        s.fadeGateLimit = 30 + 10 * RandomFraction();
    }
    if (s.fadeGateClock > 2 && s.transition.rising == 0 && s.transition.level > 0)
        s.transition.update(step);

    // Grows at a tenth of the step. It is wrapped separately for the trees and the grass when they
    // are drawn.
    s.swayClock += step * 0.1f;

    s.particleClock += step;
    // At most one particle is emitted per frame, and the reset to 0 drops any time over 1.25.
    if (s.particleClock > 1.25f) {
        // Drawn in this order and used out of it: r1 sets the angle, r4 the life, r5 the size, r3
        // the z drift and r2 the x drift. Reordering the calls changes which value goes where for
        // a given seed.
        const float r1 = RandomFraction();
        const float r4 = RandomFraction();
        const float r5 = RandomFraction();
        const float r3 = RandomFraction();
        const float r2 = RandomFraction();
        // Particles start on a circle of radius 15 around (225.4, 55.4) at height 274.5. With r1 =
        // 0.25, a is 90 degrees and the start point is (225.4, 274.5, 70.4).
        const float a = 360 * r1 * kDegToRad;
        const float life = 260 + 32 * r4;
        const float size = 0.05f + 1.25f * r5;
        s.particles.emit(225.4f + 15 * std::cos(a), 274.5f, 55.4f + 15 * std::sin(a), (r2 - 0.5f) * 0.15f, -1,
                         (r3 - 0.5f) * 0.15f, 1.0f, size, size / 2, life, 255, 0.75f * life);
        s.particleClock = 0;
    }
    s.particles.update(step);

    // The camera moves on the scaled step, not on raw dt.
    DriveCamera(device, step);

    // The window of a daemon was resized: the projection takes its shape
    // before the frustum is taken from it.
    if (aspect != s.projectionAspect) {
        // Rebuilt only on a change; InitDeviceState also records projectionAspect when it sets the
        // projection.
        const Matrix4 projection = SceneProjection(aspect);
        device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
        s.projectionAspect = aspect;
    }

    const float y = s.viewYaw * kDegToRad, p = s.viewPitch * kDegToRad;
    // The look direction comes from yaw and pitch. Yaw 0 and pitch 0 look along +x, and a pitch of
    // 90 looks straight up.
    const Vector3 at = {s.eye.x + std::cos(p) * std::cos(y), s.eye.y + std::sin(p),
                        s.eye.z + std::cos(p) * std::sin(y)};
    Matrix4 view;
    BuildLookAtMatrix(s.eye, at, Vector3{0, 1, 0}, view);
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
    // Taken after both the projection and the view are set, so g_viewFrustum matches this frame's
    // camera.
    g_viewFrustum = ExtractFrustum(device);
    return 0;
}

void SaverScene::DriveCamera(IDirect3DDevice8* device, float dt)
{
    SceneState& s = state;
    CameraTrackSet& camera = s.camera;
    // The shot list is rebuilt when empty, and an out-of-range index goes back to 0, before
    // shots[current] is read.
    if (s.shots.count <= 0)
        s.shots.Build(camera);
    if (s.shots.current < 0 || s.shots.current >= s.shots.count)
        s.shots.current = 0;

    // The camera set is reloaded from SceneState on every call, advanced, and its progress saved
    // back below; SceneState keeps the camera's state between frames.
    camera.currentTrack = s.shots.shots[s.shots.current];
    camera.yaw = s.viewYaw;
    camera.pitch = s.viewPitch;
    camera.distance = s.savedDistance;
    camera.segment = s.savedSegment;
    camera.finished = false;

    // Looked up before AdvanceCamera, so the fixed-eye handling uses the track this frame began
    // on.
    const CameraTrack* track = camera.Playable(camera.currentTrack);
    camera.AdvanceCamera(dt);
    if (track && track->fixedEye) {
        // The camera stands at the key point's target and watches the point
        // moving along the track. A key point without a target keeps the eye.
        const TrackPoint& key = track->points[3 * camera.segment];
        // Key points sit at every third entry of points, indexed by segment.
        if (key.hasTarget)
            s.eye = key.target;
        const Vector3 d = {camera.position.x - s.eye.x, camera.position.y - s.eye.y, camera.position.z - s.eye.z};
        // When d.x is exactly 0, the yaw from DirectionToAngles is thrown away; on success the yaw
        // becomes 0 and only the pitch is kept.
        if (d.x == 0) {
            float ignored = 0;
            if (DirectionToAngles(d, &ignored, &s.viewPitch))
                s.viewYaw = 0;
        } else {
            DirectionToAngles(d, &s.viewYaw, &s.viewPitch);
        }
    }

    // A shot whose track has nothing to follow is passed over, as long as
    // some shot can play at all; with no playable track the camera holds.
    bool ended = camera.finished;
    // A null track that has not finished ends the shot if any of the first 16 tracks can play. If
    // none can, ended stays false and the camera holds.
    if (!track && !ended) {
        for (int t = 0; t < camera.trackCount && t <= 15; ++t)
            if (camera.Playable(t))
                ended = true;
    }

    if (ended) {
        // The current view is drawn into the cross-fade target before the shot changes, and then
        // the transition is reset.
        CaptureShot(device);
        s.transition.reset();
        s.shots.current += 1;
        // Shot 1 starts the crows. Shots 5, 8 and 9 set interlude modes 1, 2 and 0: forward with a
        // loop, forward holding at the end, then running back down.
        if (s.shots.current == 1)
            StartCrows(s.crowSequence, sounds);
        if (s.shots.current == 5)
            s.interludeMode = 1;
        else if (s.shots.current == 8)
            s.interludeMode = 2;
        else if (s.shots.current == 9)
            s.interludeMode = 0;
        if (s.shots.current >= s.shots.count)
            s.shots.Build(camera);
        camera.StartTrack(s.shots.shots[s.shots.current], 0);
        s.viewYaw = camera.yaw;
        s.viewPitch = camera.pitch;
        s.savedDistance = 0;
        s.savedSegment = 0;
    }

    s.savedDistance = camera.distance;
    s.savedSegment = camera.segment;
    // Looked up again after a possible track change. A fixed-eye track keeps the eye and angles
    // set above; any other track takes the camera's own pose.
    const CameraTrack* now = camera.Playable(camera.currentTrack);
    if (!(now && now->fixedEye)) {
        s.viewYaw = camera.yaw;
        s.viewPitch = camera.pitch;
        s.eye = camera.position;
    }
}

// ---------------------------------------------------------------------------
// Draw

void SaverScene::CaptureShot(IDirect3DDevice8* device)
{
    ShotTransition& t = state.transition;
    // Nothing is captured until the transition is ready and has a target texture.
    if (!t.ready || !t.targetTexture)
        return;
    IDirect3DSurface8* target = nullptr;
    if (FAILED(t.targetTexture->GetSurfaceLevel(0, &target)) || !target)
        return;
    // Called from DriveCamera during UpdateFrame, outside DrawFrame's scene, so it opens its own
    // scene and restores the saved target and depth before closing it.
    device->BeginScene();
    IDirect3DSurface8* savedTarget = nullptr;
    IDirect3DSurface8* savedDepth = nullptr;
    device->GetRenderTarget(&savedTarget);
    device->GetDepthStencilSurface(&savedDepth);
    device->SetRenderTarget(target, t.targetDepth);
    DWORD fill = D3DFILL_SOLID;
    device->GetRenderState(D3DRS_FILLMODE, &fill);
    // Opaque blue in wireframe mode, opaque black otherwise.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, fill == D3DFILL_WIREFRAME ? 0xff0000ff : 0xff000000,
                  1.0f, 0);
    DrawScenePass(device);
    device->SetRenderTarget(savedTarget, savedDepth);
    device->EndScene();
    // The references taken here are given back at once.
    if (savedTarget)
        savedTarget->Release();
    if (savedDepth)
        savedDepth->Release();
    target->Release();
}

void SaverScene::DrawScenePass(IDirect3DDevice8* device)
{
    SceneState& s = state;
    const InterludeLevels levels = InterludeCurves(s.interludeTimer);
    // Render and stage states carry from each group to the next, so moving a draw means checking
    // every state set above it.
    auto rs = [device](D3DRENDERSTATETYPE type, DWORD value) { device->SetRenderState(type, value); };
    auto tss = [device](DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
        device->SetTextureStageState(stage, type, value);
    };

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);

    rs(D3DRS_FOGENABLE, FALSE);
    rs(D3DRS_LIGHTING, FALSE);
    rs(D3DRS_ALPHABLENDENABLE, FALSE);
    // With depth buffering off, the sky and the first flare neither test nor write depth, so later
    // geometry always draws over them.
    rs(D3DRS_ZENABLE, FALSE);
    s.sky.draw(device, 0);

    rs(D3DRS_ALPHABLENDENABLE, TRUE);
    s.flare.draw(device, levels.flare);

    rs(D3DRS_ZENABLE, TRUE);
    rs(D3DRS_ALPHATESTENABLE, TRUE);
    rs(D3DRS_ALPHABLENDENABLE, FALSE);
    rs(D3DRS_LIGHTING, FALSE);
    // Together with the GREATEREQUAL test set in InitDeviceState, texels with alpha below 0x30 are
    // discarded.
    rs(D3DRS_ALPHAREF, 0x30);
    s.trees.swayClock = BillboardTrees::WrapSwayClock(s.swayClock);
    s.trees.DrawBillboards(device);

    rs(D3DRS_ALPHATESTENABLE, FALSE);
    rs(D3DRS_ALPHABLENDENABLE, FALSE);
    rs(D3DRS_ZENABLE, TRUE);
    rs(D3DRS_LIGHTING, TRUE);
    // Two stages that multiply: stage 0 gives texture × diffuse, and stage 1 multiplies its own
    // texture, read through coordinate set 1, by that result.
    tss(1, D3DTSS_TEXCOORDINDEX, 1);
    tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    tss(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    tss(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    rs(D3DRS_AMBIENT, 0xff7d7d7d);
    s.terrain.Draw(device);

    // Models get a much dimmer ambient than the terrain's 0x7d grey.
    rs(D3DRS_AMBIENT, 0xff050505);
    s.oak.Draw(device);
    s.horse.Draw(device);
    if (s.crowSequence.shown)
        s.crow.Draw(device);

    rs(D3DRS_ALPHABLENDENABLE, TRUE);
    rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    rs(D3DRS_ZENABLE, FALSE);
    rs(D3DRS_ZWRITEENABLE, FALSE);
    rs(D3DRS_ALPHATESTENABLE, FALSE);
    rs(D3DRS_ALPHAREF, 0);
    rs(D3DRS_FOGENABLE, FALSE);
    rs(D3DRS_LIGHTING, TRUE);
    rs(D3DRS_AMBIENT, 0xff4b4b4b);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTexture(0, nullptr);
    // A black quad with levels.darkening as its alpha, blended SRCALPHA/INVSRCALPHA. At 195 the
    // world keeps 60/255 of its brightness.
    g_bufferPool.SetScreenQuad(s.screenQuad, 0, 0, 2, 2, D3DCOLOR(levels.darkening) << 24, 0, 0, 1, 1);
    g_bufferPool.BindVertexBuffer(0, s.screenQuad);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    // beam goes from 0..1 to 0..255 in the texture factor's alpha: beam 0.5 gives 127, so the
    // factor is 0x7fffffff.
    const DWORD beam = DWORD(int(255 * levels.beam));
    rs(D3DRS_ZENABLE, TRUE);
    rs(D3DRS_ALPHABLENDENABLE, FALSE);
    rs(D3DRS_TEXTUREFACTOR, (beam << 24) | 0xffffff);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    tss(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    tss(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    rs(D3DRS_ZWRITEENABLE, FALSE);
    s.spotLight.translucentModel = true;
    s.spotLight.Draw(device);

    rs(D3DRS_ZWRITEENABLE, TRUE);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    tss(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    tss(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    rs(D3DRS_LIGHTING, TRUE);
    // Stage 1 adds the cube map with ADDSMOOTH. It is sampled by the camera-space reflection
    // vector as three coordinates, transformed by the reflection matrix.
    tss(1, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
    tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    device->SetTexture(1, s.environmentCube);
    const Matrix4 reflection = SwordReflectionTransform(s.viewYaw, s.viewPitch);
    device->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&reflection));
    rs(D3DRS_SPECULARENABLE, TRUE);
    s.sword.Draw(device);

    rs(D3DRS_SPECULARENABLE, FALSE);
    // Stage 1 goes back to a modulate on coordinate set 0 with no transform, so the cube map
    // reaches only the sword.
    device->SetTexture(1, nullptr);
    tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    tss(1, D3DTSS_TEXCOORDINDEX, 0);
    tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    s.ribbonMesh.Draw(device);

    rs(D3DRS_LIGHTING, FALSE);
    s.ribbons[0].draw(device);
    s.ribbons[1].draw(device);

    // The second flare is blended additively over the lit world; the first one lay behind it.
    rs(D3DRS_ALPHABLENDENABLE, TRUE);
    rs(D3DRS_LIGHTING, FALSE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    rs(D3DRS_ZWRITEENABLE, FALSE);
    s.flare.draw(device, levels.flare);

    rs(D3DRS_ALPHAREF, 0);
    s.grass.swayClock = Grass::WrapSwayClock(s.swayClock);
    s.grass.DrawGrass(device, levels.grass);

    // Rays and particles share additive blending with the 0x30 alpha test and no depth writes.
    tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    rs(D3DRS_ALPHATESTENABLE, TRUE);
    rs(D3DRS_ALPHAREF, 0x30);
    rs(D3DRS_ALPHABLENDENABLE, TRUE);
    rs(D3DRS_LIGHTING, FALSE);
    rs(D3DRS_ZWRITEENABLE, FALSE);
    s.rays.draw(device, levels.rays);

    s.particles.draw(s.viewYaw, s.viewPitch, device, levels.particles);

    // Leaves depth writes on, depth testing off and additive blending on for DrawFrame's
    // cross-fade, slide and overlays.
    rs(D3DRS_ZWRITEENABLE, TRUE);
    rs(D3DRS_AMBIENT, 0xffffffff);
    rs(D3DRS_ZENABLE, FALSE);
    tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    rs(D3DRS_ALPHABLENDENABLE, TRUE);
    rs(D3DRS_LIGHTING, FALSE);
    rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

int SaverScene::DrawFrame(IDirect3DDevice8* device)
{
    SceneState& s = state;
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff0000ff, 1.0f, 0);

    DrawScenePass(device);

    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // The cross-fade is drawn only while its level is above 0.
    if (s.transition.level > 0) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        s.transition.draw(device);
    }

    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);

    // The slide of this cycle is the last one drawn before it starts fading in.
    if (s.interludeTimer < 9000)
        s.slideIndex = RandomChoice(kSlideCount);
    const D3DCOLOR alpha = D3DCOLOR(InterludeCurves(s.interludeTimer).slideAlpha);
    g_textureManager.bindTexture(0, s.slides[s.slideIndex]);
    // Alpha in the top byte over white: at 255 the full slide is added over the scene.
    g_bufferPool.SetScreenQuad(s.screenQuad, 0, 0, 1, 1, (alpha << 24) | 0xffffff, 0, 0, 1, 1);
    g_bufferPool.BindVertexBuffer(0, s.screenQuad);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    DrawOverlays(device);

    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// Device states

HRESULT SaverScene::InitDeviceState(IDirect3DDevice8* device)
{
    auto rs = [device](D3DRENDERSTATETYPE type, DWORD value) { device->SetRenderState(type, value); };
    auto tss = [device](DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
        device->SetTextureStageState(stage, type, value);
    };
    // Render states take a DWORD, so the fog start and end floats are passed as their bit
    // patterns.
    auto bits = [](float f) {
        DWORD d;
        static_assert(sizeof d == sizeof f);
        std::memcpy(&d, &f, sizeof d);
        return d;
    };

    // The cross-fade's render target cannot outlive a reset: after one that
    // did not take it is let go, so that the next try can succeed; after one
    // that did it is made again.
    if (state.transition.colourFormat != D3DFMT_UNKNOWN) {
        if (device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)
            state.transition.release();
        else if (!state.transition.ready)
            state.transition.restore(device);
    }

    rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    tss(1, D3DTSS_TEXCOORDINDEX, 0);

    // Linear table fog runs from 0 to 2200 in grey; DrawScenePass keeps it switched off.
    rs(D3DRS_FOGSTART, bits(0.0f));
    rs(D3DRS_FOGEND, bits(2200.0f));
    rs(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    rs(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    rs(D3DRS_FOGCOLOR, 0xffa0a0a0);

    tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    tss(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    tss(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    tss(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    tss(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    rs(D3DRS_ALPHAREF, 0x30);
    rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);

    for (DWORD stage = 0; stage < 2; ++stage) {
        tss(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        tss(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        tss(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        tss(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        tss(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }

    rs(D3DRS_DITHERENABLE, TRUE);
    rs(D3DRS_SPECULARENABLE, FALSE);
    rs(D3DRS_NORMALIZENORMALS, TRUE);
    rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    rs(D3DRS_ZENABLE, TRUE);
    rs(D3DRS_LIGHTING, FALSE);

    D3DMATERIAL8 material = {};
    material.Diffuse = Colour(1, 1, 1, 1);
    material.Ambient = Colour(0.85f, 0.85f, 0.85f, 1);
    material.Specular = Colour(0.8f, 0.8f, 0.8f, 1);
    material.Emissive = Colour(0, 0, 0, 0);
    material.Power = 25;
    device->SetMaterial(&material);

    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = Colour(0.35f, 0.35f, 0.35f, 0);
    light.Specular = Colour(0.7f, 0.7f, 0.7f, 0);
    light.Ambient = Colour(0.15f, 0.15f, 0.15f, 0);
    // The same yaw and pitch as the flare's azimuth and elevation in LoadScene.
    light.Direction = LightDirection(225, 20);
    light.Range = 250;
    light.Attenuation0 = 0.5f;
    light.Attenuation1 = 0.01f;
    light.Attenuation2 = 0.0001f;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    // Light 1 reuses light 0's struct and changes only its diffuse and direction; 385 is 25
    // degrees past a full turn.
    light.Diffuse = Colour(0.45f, 0.45f, 0.35f, 0);
    light.Direction = LightDirection(385, 20);
    device->SetLight(1, &light);
    device->LightEnable(1, TRUE);

    rs(D3DRS_LIGHTING, TRUE);
    Matrix4 world;
    MatrixIdentity(world);
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
    // Also records projectionAspect, so UpdateFrame does not rebuild the same projection.
    const Matrix4 projection = SceneProjection(aspect);
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
    state.projectionAspect = aspect;

    for (DWORD stage = 0; stage < 4; ++stage) {
        tss(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        tss(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    // Ends with depth off, counter-clockwise culling and lighting off; DrawScenePass sets the
    // states each group needs.
    rs(D3DRS_ZENABLE, FALSE);
    rs(D3DRS_CULLMODE, D3DCULL_CCW);
    rs(D3DRS_LIGHTING, FALSE);
    return 0;
}
