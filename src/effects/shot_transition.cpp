/*
 * A cross-fade drawn over the live frame from a kept picture in a square render target. The target
 * has its own depth surface and is sized to at most 1024 texels per side. create makes the target,
 * its depth surface and a screen quad. release and restore drop and remake the default-pool
 * surfaces around a device reset, using the formats remembered by create. update moves level
 * toward 255 when rising, or toward 0 when not, at rate units per second of dt. draw weights the
 * target by level / 255 against the frame.
 */
#include "effects/shot_transition.h"

#include "d3dx8.h"

void ShotTransition::create(IDirect3DDevice8* device, D3DFORMAT colour, D3DFORMAT depth)
{
    release();
    colourFormat = colour;
    depthFormat = depth;
    if (!device)
        return;

    D3DCAPS8 caps = {};
    device->GetDeviceCaps(&caps);
    // Example: a device reporting 512 gets a 512 target; one reporting 2048 gets 1024.
    const UINT side = caps.MaxTextureWidth < 1024 ? caps.MaxTextureWidth : 1024;
    targetSize = side;

    if (FAILED(
            D3DXCreateTexture(device, side, side, 1, D3DUSAGE_RENDERTARGET, colour, D3DPOOL_DEFAULT, &targetTexture))) {
        targetTexture = nullptr;
        return;
    }
    if (FAILED(device->CreateDepthStencilSurface(side, side, depth, D3DMULTISAMPLE_NONE, &targetDepth))) {
        // Without its depth surface the target is of no use; let it go now.
        targetDepth = nullptr;
        targetTexture->Release();
        targetTexture = nullptr;
        return;
    }
    // The quad is made only once and survives release, which does not touch it, so restore reuses
    // it.
    if (quadBuffer < 0) {
        // Positions are zero here because SetScreenQuad writes them in every draw; only depth,
        // colour and texture coordinates are set once.
        const ScreenVertex quad[4] = {
            {0, 0, 0.99f, 0.5f, 0xFFFFFFFF, 0, 1},
            {0, 0, 0.99f, 0.5f, 0xFFFFFFFF, 0, 0},
            {0, 0, 0.99f, 0.5f, 0xFFFFFFFF, 1, 1},
            {0, 0, 0.99f, 0.5f, 0xFFFFFFFF, 1, 0},
        };
        g_bufferPool.CreateVertexBuffer(quadBuffer, kScreenVertexFvf, 4);
        g_bufferPool.FillVertexBuffer(quadBuffer, quad, sizeof quad);
    }
    // Set only once both surfaces and the quad exist; every early return above leaves it 0 from
    // release.
    ready = 1;
}

void ShotTransition::release()
{
    ready = 0;
    if (targetTexture) {
        targetTexture->Release();
        targetTexture = nullptr;
    }
    if (targetDepth) {
        targetDepth->Release();
        targetDepth = nullptr;
    }
}

void ShotTransition::restore(IDirect3DDevice8* device)
{
    if (colourFormat == D3DFMT_UNKNOWN)
        return;  // never created
    create(device, colourFormat, depthFormat);
}

// A rising fade starts from nothing at 0, a falling one from full at 255.
void ShotTransition::reset() { level = rising ? 0.0f : 255.0f; }

void ShotTransition::update(float dt)
{
    if (!ready)
        return;
    if (rising) {
        level += dt * rate;
        if (level > 255)
            level = 255;
    } else {
        level -= dt * rate;
        // Written as a negated test so that a NaN level also lands at 0.
        if (!(level >= 0))
            level = 0;
    }
}

void ShotTransition::draw(IDirect3DDevice8* device)
{
    if (!ready)
        return;
    // level can be set from outside; example: 300 is drawn as 255 and -5 as 0, so the alpha byte
    // never wraps.
    const float clamped = level > 0 ? (level < 255 ? level : 255) : 0;
    const D3DCOLOR alpha = D3DCOLOR(clamped) << 24;

    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // The first pass uses white with the fade alpha. With source weight zero, only (1 - alpha)
    // times the frame remains; at level 128 the frame keeps 127/255 of its brightness.
    g_bufferPool.SetScreenQuad(quadBuffer, 0, 0, 1, 1, alpha | 0x00FFFFFF, 0, 0, 1, 1);
    g_bufferPool.BindVertexBuffer(0, quadBuffer);
    device->SetTexture(0, nullptr);

    // Darken the live frame to (1 - level / 255)...
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    // ...and add the kept picture with weight level / 255.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // The tint's red, green and blue go beside the same alpha, so the kept picture is tinted and
    // weighted in one pass.
    const D3DCOLOR tint = (D3DCOLOR(tintRed) << 16) | (D3DCOLOR(tintGreen) << 8) | D3DCOLOR(tintBlue);
    g_bufferPool.SetScreenQuad(quadBuffer, 0, 0, 1, 1, alpha | tint, 0, 0, 1, 1);
    device->SetTexture(0, targetTexture);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    // Depth testing is switched back on for whatever draws next.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}
