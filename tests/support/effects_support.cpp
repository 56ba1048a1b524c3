/*
 * Helpers for effect tests on the Direct3D 8 device. PlainStates puts render and texture-stage
 * state into a known baseline: no lighting, depth test, blending, alpha test or fog, stage 0
 * modulating texture by diffuse with later stages off, no textures, and an identity world
 * transform. Camera, ClearTo and Centre wrap the shared test support's view setup, clearing and
 * frame read-back, Centre returning the pixel in the middle of the frame.
 */
#include "effects_support.h"

#include <cmath>

namespace effects_test {

void PlainStates(IDirect3DDevice8* device)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Depth writes stay on while the depth test is off, so draws still fill the depth buffer for
    // later ones that test it.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);  // as the scene's device state has it
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Disabling stage 1 ends the texture cascade after stage 0.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    device->SetTransform(D3DTS_WORLD, &identity);
}

void Camera(IDirect3DDevice8* device, const Vector3& eye, const Vector3& at)
{
    // Near and far planes are fixed at 1 and 5000.
    testsupport::LookAt(device, eye, at, 1.0f, 5000.0f);
}

void ClearTo(IDirect3DDevice8* device, D3DCOLOR colour)
{
    // Depth is reset to 1.0, the far end, along with the colour.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
}

testsupport::Pixel Centre(IDirect3DDevice8* device)
{
    const std::vector<uint8_t> frame = testsupport::ReadFrame(device);
    // Integer halves: on an even-sized frame this is the pixel just right of and below the exact
    // centre.
    return testsupport::PixelAt(frame, testsupport::kFrameWidth / 2, testsupport::kFrameHeight / 2);
}

}  // namespace effects_test
