/*
 * Draws shafts of light as textured quads set around a fixed vertical axis. setUp spaces the rays
 * 36 degrees apart and gives each one a random life. update counts each life down and, when it
 * runs out, starts a new cycle with a fresh random slice of the texture. draw sets every vertex's
 * grey from how far the ray is through its cycle and renders each quad as a strip of two
 * triangles. createBuffers has to run before setUp, which writes into the buffers.
 */
#include "effects/light_rays.h"

#include "render/math.h"

namespace {

constexpr float kAxisX = 225.4f, kAxisZ = 55.4f;
constexpr float kFirstTop = 374.5f, kLaterTop = 370.5f, kBottom = 50.5f;
// Each quad is 60 wide at the top and 84 at the bottom, so every shaft widens as it falls.
constexpr float kTopHalfWidth = 30, kBottomHalfWidth = 42;

float Fraction() { return float(rand()) / 32767.0f; }

}  // namespace

void LightRays::createBuffers(IDirect3DDevice8*)
{
    for (Ray& ray : rays)
        g_bufferPool.CreateVertexBuffer(ray.buffer, kLitVertexFvf, 4);
}

// One of three slices of the picture, chosen with equal odds.
void LightRays::WriteGeometry(const Ray& ray, float top)
{
    // The clamp covers rand() returning 32767, where Fraction() is exactly 1 and k would be 3.
    int k = int(Fraction() * 3);
    if (k > 2)
        k = 2;
    static const float kSlices[3][2] = {{0.01f, 0.5f}, {0.5f, 0.99f}, {0.01f, 0.99f}};
    const float left = kSlices[k][0], right = kSlices[k][1];

    LitVertex* v = static_cast<LitVertex*>(g_bufferPool.LockVertexBuffer(ray.buffer));
    if (!v)
        return;
    // Adding 90 degrees lays the quad's width across the ray's angle.
    const float theta = (ray.angle + 90) * kDegToRad;
    const float c = CosF(theta), s = SinF(theta);
    // Vertex order is top-left, top-right, bottom-left, bottom-right, which makes a two-triangle
    // strip; v stays within 0.01..0.99.
    v[0] = {kAxisX + kTopHalfWidth * c, top, kAxisZ + kTopHalfWidth * s, 0, 0, 1, 0xFFFFFFFF, left, 0.01f};
    v[1] = {kAxisX - kTopHalfWidth * c, top, kAxisZ - kTopHalfWidth * s, 0, 0, 1, 0xFFFFFFFF, right, 0.01f};
    v[2] = {kAxisX + kBottomHalfWidth * c, kBottom, kAxisZ + kBottomHalfWidth * s, 0, 0, 1, 0xFFFFFFFF, left, 0.99f};
    v[3] = {kAxisX - kBottomHalfWidth * c, kBottom, kAxisZ - kBottomHalfWidth * s, 0, 0, 1, 0xFFFFFFFF, right, 0.99f};
    g_bufferPool.UnlockVertexBuffer(ray.buffer);
}

void LightRays::setUp()
{
    for (int i = 0; i < kRayCount; ++i) {
        Ray& ray = rays[i];
        ray.active = 1;
        ray.angle = 36.0f * float(i);
        // First lives run from 0 to 50 so the rays start out of step; later lives run from 30 to
        // 50.
        ray.life = Fraction() * 50;
        ray.remaining = ray.life;
        WriteGeometry(ray, kFirstTop);
    }
}

void LightRays::update(float dt)
{
    for (Ray& ray : rays) {
        if (!ray.active)
            continue;
        ray.remaining -= dt;
        if (ray.remaining < 0) {
            ray.life = Fraction() * 20 + 30;
            ray.remaining = ray.life;
            // A renewed ray is rebuilt with the lower top, 370.5, and a newly chosen slice.
            WriteGeometry(ray, kLaterTop);
        }
    }
}

int LightRays::Level(const Ray& ray)
{
    // A cycle of length 0 has no ramp to climb: it stays dark.
    if (!(ray.life > 0))
        return 0;
    // rising is the time since the cycle began during the first half and the time left during the
    // second, so the level climbs to 55 at the midpoint and falls back to 0. A life of 40 with 30
    // remaining gives 2*10/40*55, which is 27.
    const float rising = ray.remaining <= ray.life / 2 ? ray.remaining : ray.life - ray.remaining;
    const int g = int(2 * rising / ray.life * 55);
    return g < 0 ? 0 : (g > 55 ? 55 : g);
}

void LightRays::draw(IDirect3DDevice8* device, float intensity)
{
    g_textureManager.bindTexture(0, texture);
    device->SetVertexShader(kLitVertexFvf);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    intensity = intensity > 0 ? (intensity < 1 ? intensity : 1) : 0;
    for (Ray& ray : rays) {
        if (!ray.active)
            continue;
        // The colours are rewritten on every draw because they follow each ray's point in its
        // cycle; level 55 at intensity 0.5 gives grey 27.
        const DWORD g = DWORD(BYTE(int(float(Level(ray)) * intensity)));
        const D3DCOLOR colour = 0xFF000000u + g * 0x010101u;
        if (LitVertex* v = static_cast<LitVertex*>(g_bufferPool.LockVertexBuffer(ray.buffer))) {
            for (int i = 0; i < 4; ++i)
                v[i].colour = colour;
            g_bufferPool.UnlockVertexBuffer(ray.buffer);
        }
        g_bufferPool.BindVertexBuffer(0, ray.buffer);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    // Culling goes back to counter-clockwise for later draws.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}
