/*
 * Test helpers for drawing effects on a Direct3D 8 device. Named filters a recording device's call
 * strings down to chosen method names, keeping their order. PlainStates puts the device into a
 * fixed baseline of render and texture states. Camera sets view and projection and derives
 * g_viewFrustum from the same two matrices. ClearTo and Centre clear the target and read back its
 * middle pixel.
 */
#include "effects_support.h"

#include <cmath>

namespace effects_test {

// rfind(..., 0) == 0 is a prefix test on name plus "(", so "SetTexture" does not also pick up
// "SetTextureStageState(...)". Calls keep their recorded order.
std::vector<std::string> Named(const std::vector<std::string>& calls, std::initializer_list<const char*> names)
{
    std::vector<std::string> out;
    for (const std::string& c : calls)
        for (const char* n : names)
            if (c.rfind(std::string(n) + "(", 0) == 0)
                out.push_back(c);
    return out;
}

void PlainStates(IDirect3DDevice8* device)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // The comparison is set even though alpha testing is off, so a test that turns the test on
    // inherits >=.
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);  // as the scene's device state has it
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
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
    Matrix4 view;
    BuildLookAtMatrix(eye, at, Vector3{0, 1, 0}, view);
    // 0.5236 rad is half of the 60 degree field, so yScale = 1 / tan(30°) ≈ 1.732. x uses the same
    // scale, which gives a square aspect.
    const float zn = 1.0f, zf = 5000.0f, yScale = 1.0f / std::tan(0.5236f);
    Matrix4 projection = {};
    projection._11 = yScale;
    projection._22 = yScale;
    // These two terms map view depth zn to 0 and zf to 1. At z = 5000, z * 5000/4999 - 5000/4999 =
    // 5000, and dividing by w = z gives 1. _34 copies z into w.
    projection._33 = zf / (zf - zn);
    projection._34 = 1;
    projection._43 = -zn * zf / (zf - zn);
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
    // The frustum comes from the same matrices as the device, so culling tests agree with what is
    // drawn.
    g_viewFrustum = FrustumFromMatrices(view, projection);
}

void ClearTo(IDirect3DDevice8* device, D3DCOLOR colour)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
}

test_support::Pixel Centre(IDirect3DDevice8* device)
{
    // Reads back the whole frame, then picks the pixel at half width and half height.
    const std::vector<uint8_t> frame = test_support::ReadFrame(device);
    return test_support::PixelAt(frame, test_support::kFrameWidth / 2, test_support::kFrameHeight / 2);
}

}  // namespace effects_test
