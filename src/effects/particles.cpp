/*
 * A fixed pool of 500 particles drawn as camera-facing quads. emit reuses the first inactive slot.
 * update moves each active particle and retires it once its age passes its life. draw grows each
 * live particle's size over its age and turns it to face the camera with a turn shared by all of
 * them. It writes every live quad into the one vertex buffer and issues a single draw call. build
 * must run first, because draw copies the six corners of quadTemplate and writes into the buffer
 * that build makes.
 */
#include "effects/particles.h"

#include "d3dx8.h"
#include "render/math.h"

void ParticleSystem::build(IDirect3DDevice8*)
{
    // Each row is x, y, u, v of one corner. Two triangles cover the square from -1 to 1, and v is
    // 1 at y = -1, so the picture stands upright.
    static const float kCorners[6][4] = {
        {-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, 1, 0, 0},
    };
    for (int i = 0; i < 6; ++i)
        quadTemplate[i] = {kCorners[i][0], kCorners[i][1], 0, 0, 0, 1, 0xFFFFFFFF, kCorners[i][2], kCorners[i][3]};
    // Sized for six vertices of every slot (3000), so draw can never write past the end even with
    // all 500 particles live.
    g_bufferPool.CreateVertexBuffer(buffer, kLitVertexFvf, kParticleVertices);
}

void ParticleSystem::emit(float x, float y, float z, float vx, float vy, float vz, float speed, float startSize,
                          float endSize, float life, float brightness, float fadeStart)
{
    // When all 500 slots are active the request is dropped without any sign to the caller.
    for (Particle& p : particles) {
        if (p.active)
            continue;
        // Order follows Particle: position, speed, direction, active 1, age 0, life, brightness,
        // fadeStart, then size, startSize and endSize. Speed multiplies the direction, so a
        // direction of length 2 doubles the real speed.
        p = Particle{x, y, z, speed, vx, vy, vz, 1, 0, life, brightness, fadeStart, startSize, startSize, endSize};
        return;
    }
}

void ParticleSystem::update(float dt)
{
    for (Particle& p : particles) {
        if (!p.active)
            continue;
        // Example: dt 0.5, speed 4 and direction (0, -1, 0) move y by -2.
        p.x += dt * p.vx * p.speed;
        p.y += dt * p.vy * p.speed;
        p.z += dt * p.vz * p.speed;
        p.age += dt;
        // The test is strict, so a particle whose age equals its life is still drawn that frame.
        if (p.age > p.life)
            p.active = 0;
    }
}

float ParticleSystem::Level(const Particle& p, float intensity)
{
    float g = p.brightness;
    // Full brightness until fadeStart, then a straight line down to 0 at life. Example: brightness
    // 200, life 10, fadeStart 6, age 8 gives 2 * 200 / 4 = 100, and intensity 0.5 makes it 50.
    if (p.age > p.fadeStart)
        g = (p.life - p.age) * p.brightness / (p.life - p.fadeStart);
    g *= intensity;
    // A byte: anything outside 0..255 (a fade with no length, a bad input)
    // is held at the nearest end rather than wrapped.
    return g > 0 ? (g < 255 ? g : 255) : 0;
}

void ParticleSystem::draw(float yaw, float pitch, IDirect3DDevice8* device, float intensity)
{
    // Depth writes are off, so overlapping motes do not hide one another through the depth buffer.
    // Blending and alpha-test enables are left as the caller set them, and both are switched off
    // on exit.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHAREF, 100);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);

    // The turn is the same for every particle; only the scale differs.
    D3DXMATRIX pitchTurn, yawTurn, turn;
    // D3DX multiplies row vectors on the left, so corners are first tilted by -pitch about X and
    // then turned by 90 - yaw about Y.
    D3DXMatrixRotationX(&pitchTurn, -pitch * kDegToRad);
    D3DXMatrixRotationY(&yawTurn, (90 - yaw) * kDegToRad);
    D3DXMatrixMultiply(&turn, &pitchTurn, &yawTurn);

    int32_t n = 0;
    // If the lock fails, n stays 0, nothing is drawn and drawnCount becomes 0.
    LitVertex* out = static_cast<LitVertex*>(g_bufferPool.LockVertexBuffer(buffer));
    if (out) {
        for (Particle& p : particles) {
            if (!p.active)
                continue;
            // Linear from startSize to endSize across the life; a zero life keeps startSize
            // instead of dividing by zero. Example: start 2, end 6, life 4, age 1 gives 3.
            p.size = p.life != 0 ? p.startSize + (p.endSize - p.startSize) * p.age / p.life : p.startSize;
            D3DXMATRIX scale, b;
            // The zero z scale keeps the quad flat in its own plane.
            D3DXMatrixScaling(&scale, p.size, p.size, 0);
            D3DXMatrixMultiply(&b, &scale, &turn);
            const BYTE g = BYTE(Level(p, intensity));
            // The grey byte goes into alpha, red, green and blue alike, so a dimmer mote is also
            // more transparent.
            const D3DCOLOR colour = D3DCOLOR(g) * 0x01010101u;
            // Quads are packed by the count of live particles, not by slot index, so inactive
            // slots leave no gaps in the buffer.
            LitVertex* v = out + 6 * n;
            for (int i = 0; i < 6; ++i) {
                const LitVertex& t = quadTemplate[i];
                v[i].x = t.x * b._11 + t.y * b._21 + t.z * b._31 + p.x;
                v[i].y = t.x * b._12 + t.y * b._22 + t.z * b._32 + p.y;
                v[i].z = t.x * b._13 + t.y * b._23 + t.z * b._33 + p.z;
                // Normals pass through the same scaled matrix, so they are unit length only when
                // size is 1.
                v[i].nx = t.nx * b._11 + t.ny * b._21 + t.nz * b._31;
                v[i].ny = t.nx * b._12 + t.ny * b._22 + t.nz * b._32;
                v[i].nz = t.nx * b._13 + t.ny * b._23 + t.nz * b._33;
                v[i].colour = colour;
                v[i].u = t.u;
                v[i].v = t.v;
            }
            ++n;
        }
        g_bufferPool.UnlockVertexBuffer(buffer);
    }
    drawnCount = n;

    if (n > 0) {
        g_bufferPool.BindVertexBuffer(0, buffer);
        g_textureManager.bindTexture(0, texture);
        // Two triangles per quad: 2n triangles cover the 6n vertices written above.
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(2 * n));
    }

    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}
