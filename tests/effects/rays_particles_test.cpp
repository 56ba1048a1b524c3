// Light rays and particles: their cycles and lifetimes, the grey levels they
// are drawn with, and the states the particle draw sets around its one call.
#include "effects/light_rays.h"
#include "effects/particles.h"
#include "effects_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects_test;
using namespace testsupport;
using testsupport::RecordingDevice;

namespace {

// Builds on the shared-device fixture. srand(7) fixes the random ray lives, texture slices and
// particle draws.
class Motion : public SharedDeviceTest {
protected:
    void SetUp() override
    {
        SharedDeviceTest::SetUp();
        srand(7);
    }

    // Locks the ray's buffer only long enough to copy one vertex, so checks run without the lock
    // held.
    static LitVertex RayVertex(const Ray& ray, int i)
    {
        const LitVertex* v = static_cast<const LitVertex*>(g_bufferPool.LockVertexBuffer(ray.buffer));
        const LitVertex copy = v[i];
        g_bufferPool.UnlockVertexBuffer(ray.buffer);
        return copy;
    }
};

TEST_F(Motion, RaysSpreadRoundTheAxisAndARayRebuiltAfterItsCycleIsLowerAtTheTop)
{
    LightRays rays;
    rays.createBuffers(device);
    rays.setUp();
    // Ray i sits at 36 * i degrees, and each starts with its remaining time equal to a life of 0
    // to 50.
    for (int i = 0; i < kRayCount; ++i) {
        const Ray& ray = rays.rays[i];
        EXPECT_EQ(ray.active, 1);
        EXPECT_EQ(ray.angle, 36.0f * i);
        EXPECT_GE(ray.life, 0);
        EXPECT_LE(ray.life, 50);
        EXPECT_EQ(ray.remaining, ray.life);
        // Vertex 0 is a top corner at y 374.5. Vertex 2 is a bottom corner at y 50.5.
        const LitVertex top = RayVertex(ray, 0), bottom = RayVertex(ray, 2);
        EXPECT_FLOAT_EQ(top.y, 374.5f);
        EXPECT_FLOAT_EQ(bottom.y, 50.5f);
        // 60 wide at the top, 84 at the bottom, across the direction angle + 90.
        const LitVertex other = RayVertex(ray, 1);
        EXPECT_NEAR(std::hypot(top.x - other.x, top.z - other.z), 60, 1e-3);
        const float theta = (ray.angle + 90) * kDegToRad;
        // The top edge is centred on (225.4, 55.4), so one top corner lies half the 60 width, that
        // is 30, along angle + 90 degrees.
        EXPECT_NEAR(top.x - 225.4f, 30 * std::cos(theta), 1e-3);
        EXPECT_NEAR(top.z - 55.4f, 30 * std::sin(theta), 1e-3);
        // The texture span is the left half, the right half, or nearly the whole width.
        const bool slice = (top.u == 0.01f && other.u == 0.5f) || (top.u == 0.5f && other.u == 0.99f) ||
                           (top.u == 0.01f && other.u == 0.99f);
        EXPECT_TRUE(slice);
    }

    // 51 is past the longest first life of 50, so every ray is rebuilt. The new life is 30 to 50,
    // the top is lowered to 370.5, and the bottom stays at 50.5 while the angle is kept.
    rays.update(51);  // every first cycle is over
    for (const Ray& ray : rays.rays) {
        EXPECT_GE(ray.life, 30);
        EXPECT_LE(ray.life, 50);
        EXPECT_FLOAT_EQ(RayVertex(ray, 0).y, 370.5f);
        EXPECT_FLOAT_EQ(RayVertex(ray, 3).y, 50.5f);
    }
    EXPECT_EQ(rays.rays[3].angle, 108.0f);
}

TEST_F(Motion, RayLevelRampsUpToMidCycleAndDown)
{
    struct Case {
        float life, remaining;
        int level;
    };
    // The level peaks at 55 when remaining is half of life. A quarter from either end gives 27,
    // that is 27.5 truncated. Both ends give 0, and so does a zero life.
    const Case cases[] = {{40, 40, 0}, {40, 20, 55}, {40, 10, 27}, {40, 30, 27}, {40, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        Ray ray;
        ray.life = c.life;
        ray.remaining = c.remaining;
        EXPECT_EQ(LightRays::Level(ray), c.level) << c.life << " " << c.remaining;
    }
}

TEST_F(Motion, RayDrawWritesTheScaledGreyAndRestoresCulling)
{
    LightRays rays;
    rays.createBuffers(device);
    rays.setUp();
    for (Ray& ray : rays.rays) {
        ray.life = 40;
        ray.remaining = 20;
    }
    RecordingDevice recorder(device);
    AttachPools(&recorder);
    rays.draw(&recorder, 0.5f);
    // 0x1B is 27 in each of red, green and blue, with alpha left at FF. A scale of 0 gives black.
    EXPECT_EQ(RayVertex(rays.rays[0], 2).colour, 0xFF1B1B1Bu);  // trunc(55 * 0.5) = 27
    rays.draw(&recorder, 0);
    EXPECT_EQ(RayVertex(rays.rays[9], 0).colour, 0xFF000000u);

    // The rays are drawn with culling off so both faces show, and CCW is put back afterwards. Each
    // draw makes one DrawPrimitive per ray, and draw ran twice.
    const std::vector<std::string> culls = Named(recorder.calls, {"SetRenderState"});
    EXPECT_EQ(culls.front(), Call("SetRenderState", D3DRS_CULLMODE, D3DCULL_NONE));
    EXPECT_EQ(culls.back(), Call("SetRenderState", D3DRS_CULLMODE, D3DCULL_CCW));
    EXPECT_EQ(Named(recorder.calls, {"DrawPrimitive"}).size(), 2u * kRayCount);
}

// Emits at (1, 2, 3) moving along -y at speed 2, with half size 1 shrinking to 0.5 and brightness
// 255.
void EmitOne(ParticleSystem& system, float life = 100, float fadeStart = 75)
{
    system.emit(1, 2, 3, 0, -1, 0, 2, 1.0f, 0.5f, life, 255, fadeStart);
}

TEST_F(Motion, EmissionTakesTheFirstFreeSlotAndStopsAtFiveHundred)
{
    ParticleSystem system;
    system.build(device);
    // The last of the kMaxParticles + 1 emissions finds no free slot and is dropped.
    for (int i = 0; i < kMaxParticles + 1; ++i)
        EmitOne(system);
    int active = 0;
    for (const Particle& p : system.particles)
        active += p.active;
    EXPECT_EQ(active, kMaxParticles);

    // Slot 42 is then the only free slot, so the next emission must land there, reset to age 0.
    system.particles[42].active = 0;
    system.emit(9, 9, 9, 0, 0, 0, 1, 1, 1, 10, 255, 5);
    EXPECT_EQ(system.particles[42].active, 1);
    EXPECT_EQ(system.particles[42].x, 9);
    EXPECT_EQ(system.particles[42].age, 0);

    // y goes from 2 by -1 * 2 * 1 to 0.
    system.update(1);
    EXPECT_FLOAT_EQ(system.particles[0].y, 2 - 2);  // velocity times speed
    EXPECT_FLOAT_EQ(system.particles[0].age, 1);
}

TEST_F(Motion, ParticleLevelHoldsUntilTheFadeAndReachesBlackAtDeath)
{
    Particle p{};
    p.life = 100;
    p.fadeStart = 75;
    p.brightness = 255;
    struct Case {
        float age, intensity, level;
    };
    // The level holds at 255 until age 75, then falls linearly to 0 at 100, so 87.5 gives 127.5.
    // Intensity scales the result: 0 gives 0 and 0.5 halves it.
    for (const Case& c : {Case{0, 1, 255}, Case{75, 1, 255}, Case{87.5f, 1, 127.5f}, Case{100, 1, 0}, Case{50, 0, 0},
                          Case{50, 0.5f, 127.5f}}) {
        p.age = c.age;
        EXPECT_FLOAT_EQ(ParticleSystem::Level(p, c.intensity), c.level) << c.age << " " << c.intensity;
    }
}

TEST_F(Motion, ParticlePastItsLifeIsNotDrawnAndTheDrawSetsItsStatesAroundOneCall)
{
    ParticleSystem system;
    system.build(device);
    EmitOne(system, 100);
    EmitOne(system, 3);
    // Age 4 is past the second particle's life of 3 but not the first's.
    system.update(4);  // the second one dies
    RecordingDevice recorder(device);
    AttachPools(&recorder);
    system.draw(30, 10, &recorder, 1);
    EXPECT_EQ(system.drawnCount, 1);

    // The blending setup, then one two-triangle quad for the single live particle, then depth
    // writes back on, blending and alpha test off, and DESTBLEND set to ONE.
    const std::vector<std::string> expected = {
        Call("SetRenderState", D3DRS_ZWRITEENABLE, 0),
        Call("SetRenderState", D3DRS_ALPHAREF, 100),
        Call("SetTextureStageState", 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        Call("SetTextureStageState", 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
        Call("SetTextureStageState", 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        Call("SetRenderState", D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
        Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
        Call("SetTextureStageState", 0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        Call("SetTextureStageState", 0, D3DTSS_COLOROP, D3DTOP_MODULATE),
        Call("SetTextureStageState", 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
        Call("SetVertexShader", kLitVertexFvf),
        std::string("SetTexture(0, null)"),
        Call("DrawPrimitive", D3DPT_TRIANGLELIST, 0, 2),
        Call("SetRenderState", D3DRS_ZWRITEENABLE, 1),
        Call("SetRenderState", D3DRS_ALPHABLENDENABLE, 0),
        Call("SetRenderState", D3DRS_ALPHATESTENABLE, 0),
        Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_ONE),
    };
    // Only these five kinds of call are compared, in recorded order.
    EXPECT_EQ(Named(recorder.calls,
                    {"SetRenderState", "SetTextureStageState", "SetVertexShader", "SetTexture", "DrawPrimitive"}),
              expected);

    // The quad faces the camera: seen along yaw 30, pitch 10 the quad's own
    // plane is square to the view direction.
    const LitVertex* v = static_cast<const LitVertex*>(g_bufferPool.LockVertexBuffer(system.buffer));
    const float yaw = 30 * kDegToRad, pitch = 10 * kDegToRad;
    // The unit view direction for yaw 30 and pitch 10.
    const Vector3 look = {std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw)};
    const Vector3 up = {v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
    const Vector3 across = {v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z};
    Vector3 facing;
    Vec3Cross(up, across, facing);
    ASSERT_GT(Vec3Length(facing), 0);
    // A normalised |dot| of 1 means the quad's normal lies along the view direction.
    EXPECT_NEAR(std::fabs(Vec3Dot(facing, look)) / Vec3Length(facing), 1, 1e-4);
    // Half size 1 at emission, 0.5 at death: at age 4 of 100, 0.98.
    EXPECT_NEAR(std::hypot(v[3].x - v[0].x, v[3].y - v[0].y, v[3].z - v[0].z), 2 * 0.98f * std::sqrt(2.0f), 1e-3);
    // At age 4 the particle is still before its fade at 75, so it is drawn full white.
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    g_bufferPool.UnlockVertexBuffer(system.buffer);

    // Nothing alive: no draw call, but the states are restored all the same.
    recorder.calls.clear();
    // With the last live particle switched off, the draw has nothing to emit.
    system.particles[0].active = 0;
    system.draw(30, 10, &recorder, 1);
    EXPECT_TRUE(Named(recorder.calls, {"DrawPrimitive"}).empty());
    EXPECT_EQ(Named(recorder.calls, {"SetRenderState"}).back(), Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_ONE));
}

}  // namespace
