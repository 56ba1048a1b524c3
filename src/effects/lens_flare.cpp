/*
 * Draws the sun's glow as one screen-space quad. build makes a four-vertex strip in a vertex
 * buffer. loadTexture reads the glow texture from the main media archive and sets the glow's size
 * and colour, replacing the header defaults. draw calls Place, which projects the sun point
 * through whatever world, view and projection transforms the device holds at that moment. draw
 * then moves the quad to that point and gives it a colour scaled by intensity.
 */
#include "effects/lens_flare.h"

#include "media/archive_settings.h"
#include "media/rar_reader.h"
#include "render/math.h"

#include <cmath>
#include <cstdlib>

void LensFlare::build(IDirect3DDevice8*)
{
    // The positions are set on every draw by SetScreenQuad. The corners are in strip order, with
    // texture coordinates (0,1), (0,0), (1,1) and (1,0), at depth 0.99.
    const ScreenVertex quad[4] = {
        {0, 0, 0.99f, 0.5f, 0xFFFFFFFF, 0, 1},
        {0, 0, 0.99f, 0.5f, 0xFFFFFFFF, 0, 0},
        {0, 0, 0.99f, 0.5f, 0xFFFFFFFF, 1, 1},
        {0, 0, 0.99f, 0.5f, 0xFFFFFFFF, 1, 0},
    };
    g_bufferPool.CreateVertexBuffer(quadBuffer, kScreenVertexFvf, 4);
    g_bufferPool.FillVertexBuffer(quadBuffer, quad, sizeof quad);
}

void LensFlare::loadTexture()
{
    textureCount = 1;
    // A failed extraction leaves textures[0] as a default TextureHandle.
    textures[0] = TextureHandle();
    MediaArchive archive = loadMediaArchive(kMainArchiveId);
    BYTE* data = nullptr;
    DWORD size = 0;
    if (extractEntry(&data, &size, "Texture/corona.tga", &archive, kMainArchivePassword)) {
        textures[0] = g_textureManager.createFromMemory(data, size, "corona.tga", "Texture/", 0);
        // The extracted bytes are freed as soon as createFromMemory returns.
        std::free(data);
    }
    baseSize = 0.35f;
    growth = 0.75f;
    growthAngle = 22;
    visibilityAngle = 35;
    red = 230;
    green = 180;
    blue = 55;
}

bool LensFlare::Place(IDirect3DDevice8* device, float& sx, float& sy, float& size) const
{
    float widthFactor;
    return Place(device, sx, sy, size, widthFactor);
}

bool LensFlare::Place(IDirect3DDevice8* device, float& sx, float& sy, float& size, float& widthFactor) const
{
    // Azimuth turns in the x-z plane from +x toward +z, and elevation rises from that plane. At
    // 190 and 20, with distance 350, the point is about (-324, 120, -57).
    const float ce = CosF(elevation * kDegToRad);
    const Vector3 p = {ce * CosF(azimuth * kDegToRad) * distance, SinF(elevation * kDegToRad) * distance,
                       ce * SinF(azimuth * kDegToRad) * distance};

    Matrix4 world, view, projection;
    device->GetTransform(D3DTS_WORLD, reinterpret_cast<D3DMATRIX*>(&world));
    device->GetTransform(D3DTS_VIEW, reinterpret_cast<D3DMATRIX*>(&view));
    // Dropping the view's translation means moving the camera does not shift the sun; only turning
    // the camera does.
    view._41 = view._42 = view._43 = 0;
    Matrix4 m;
    MatrixMultiply(world, view, m);

    const float qx = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
    const float qy = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
    const float qz = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
    // angle is the number of degrees between the view axis and the sun, atan(sideways / depth). A
    // sideways distance of 100 at a depth of 100 gives 45, which is past a visibilityAngle of 35,
    // so the glow is hidden.
    const float angle = AtanF(SqrtF(qx * qx + qy * qy) / qz) / kDegToRad;
    // A sun behind the camera gives a negative angle (or none at all).
    if (!(angle >= 0) || angle > visibilityAngle)
        return false;

    device->GetTransform(D3DTS_PROJECTION, reinterpret_cast<D3DMATRIX*>(&projection));
    Matrix4 mp;
    MatrixMultiply(m, projection, mp);
    const float X = p.x * mp._11 + p.y * mp._21 + p.z * mp._31 + mp._41;
    const float Y = p.x * mp._12 + p.y * mp._22 + p.z * mp._32 + mp._42;
    const float W = p.x * mp._14 + p.y * mp._24 + p.z * mp._34 + mp._44;
    // Dividing x and y by w gives -1..1; these lines map that range to 0..1, with y turned to run
    // downward.
    sx = (X / W + 1) * 0.5f;
    sy = (1 - Y / W) * 0.5f;

    size = baseSize;
    // Inside growthAngle the glow grows linearly. With the loaded values (22 and 0.75), an angle
    // of 11 adds 0.375 to 0.35, for 0.725.
    if (angle >= 0 && angle < growthAngle)
        size += (growthAngle - angle) / growthAngle * growth;
    // The glow is as much narrower than high, in fractions of the screen, as
    // the projection draws a round thing: round on every screen shape.
    widthFactor = projection._22 != 0 ? std::fabs(projection._11 / projection._22) : 0;
    // A zero, negative, NaN or infinite ratio falls back to 0.75.
    if (!(widthFactor > 0) || !std::isfinite(widthFactor))
        widthFactor = 0.75f;
    return true;
}

void LensFlare::draw(IDirect3DDevice8* device, float intensity)
{
    float sx, sy, size, widthFactor;
    if (!Place(device, sx, sy, size, widthFactor))
        return;
    g_textureManager.bindTexture(0, textures[0]);
    intensity = intensity > 0 ? (intensity < 1 ? intensity : 1) : 0;
    // Each channel is scaled and masked to a byte: intensity 0.5 on red 230 gives 115. Alpha is
    // always 0xFF.
    const DWORD r = DWORD(red * intensity) & 0xFF, g = DWORD(green * intensity) & 0xFF,
                b = DWORD(blue * intensity) & 0xFF;
    const D3DCOLOR colour = 0xFF000000u + (r << 16) + (g << 8) + b;
    // The quad is centred on (sx, sy), size * widthFactor wide and size high, all in the screen
    // fractions that Place returned.
    g_bufferPool.SetScreenQuad(quadBuffer, sx - size * 0.5f * widthFactor, sy - size * 0.5f, size * widthFactor, size,
                               colour, 0, 0, 1, 1);
    g_bufferPool.BindVertexBuffer(0, quadBuffer);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}
