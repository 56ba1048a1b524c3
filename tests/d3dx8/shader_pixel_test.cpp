// The two assembled shaders drawn through the headless device: with their
// waves and sway held still, a quad must land where the transforms put it and
// in the colour the shader computes.
#include "device_fixture.h"
#include "shader_texts.h"
#include "test_hooks.h"

#include <cstring>
#include <vector>

using fixtures::DeviceTest;

namespace {

class ShaderPixels : public DeviceTest {
protected:
    // Assembles the text and creates a vertex shader bound to the given declaration, putting the
    // assembler's error text into the failure message; returns 0 when assembly fails, which
    // callers assert against.
    DWORD Create(const char* text, const DWORD* declaration)
    {
        LPD3DXBUFFER code = nullptr, errors = nullptr;
        const HRESULT hr = D3DXAssembleShader(text, UINT(std::strlen(text)), 0, nullptr, &code, &errors);
        EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors)
            errors->Release();
        if (FAILED(hr))
            return 0;
        DWORD handle = 0;
        EXPECT_EQ(
            device_->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()), &handle, 0),
            D3D_OK);
        // The device has already received the tokens, so the assembled buffer can be released once
        // creation returns.
        code->Release();
        return handle;
    }

    void Constant(DWORD reg, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        device_->SetVertexShaderConstant(reg, v, 1);
    }

    // Identity in c4-c7 (the transposed view × projection).
    void IdentityTransform()
    {
        // Register 4 + i gets 1 in component i only, giving the four rows of an identity matrix.
        for (DWORD i = 0; i < 4; ++i)
            Constant(4 + i, i == 0, i == 1, i == 2, i == 3);
    }

    void Begin()
    {
        // Clears to opaque black so pixels outside the quad read back as (0, 0, 0, 0xFF).
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device_->BeginScene();
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        // Culling is off so both triangles draw whatever their winding.
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device_->SetTexture(0, nullptr);
        // Stage 0 passes the shader's diffuse colour and alpha through unchanged, with no texture
        // bound.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // RGBA of one pixel of the finished frame.
    std::vector<uint8_t> Pixel(UINT x, UINT y)
    {
        std::vector<uint8_t> frame;
        UINT w = 0, h = 0;
        // An empty result on a failed read or an out-of-range point makes the comparisons fail
        // instead of reading past the frame.
        if (!kd3d8::test::ReadFrame(device_, &frame, &w, &h) || x >= w || y >= h)
            return {};
        return std::vector<uint8_t>(frame.begin() + (size_t(y) * w + x) * 4,
                                    frame.begin() + (size_t(y) * w + x) * 4 + 4);
    }
};

TEST_F(ShaderPixels, BillboardQuadAtRestLandsOnItsCorners)
{
    // The registers v0, v3, v5, v7 and v8 take 12 + 12 + 4 + 8 + 8 = 44 bytes, matching the Vertex
    // stride.
    const DWORD declaration[] = {D3DVSD_STREAM(0),
                                 D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                                 D3DVSD_REG(7, D3DVSDT_FLOAT2),
                                 D3DVSD_REG(8, D3DVSDT_FLOAT2),
                                 D3DVSD_END()};
    const DWORD shader = Create(kBillboardShaderText, declaration);
    ASSERT_NE(shader, 0u);

    Constant(0, 0, 0.5f, 1, 2);
    Constant(1, 0, 0, 0, 0);
    IdentityTransform();
    Constant(20, 1, -0.5f, 0.041f, -0.001388f);
    Constant(21, 3.14159265f, 0.159155f, 6.2831853f, 10.5f);
    Constant(22, 5, 1, 2, 0.75f);
    Constant(23, 0.15f, 0.25f, 7, 0.75f);
    Constant(24, 1, -1.0f / 6, 1.0f / 120, -1.0f / 5040);
    for (DWORD i = 0; i < 4; ++i)
        Constant(26 + i, i == 0, i == 1, i == 2, i == 3);  // view without translation

    // Corner offsets ±1 scaled by size 0.5 around centre (0, 0, 0.5): the
    // quad covers the middle half of the screen. No sway (v8.y = 0).
    struct Vertex {
        float offset[3], centre[3];
        DWORD colour;
        float uv[2], sizeSway[2];
    };
    static_assert(sizeof(Vertex) == 44);
    auto v = [](float x, float y) { return Vertex{{x, y, 0}, {0, 0, 0.5f}, 0xFF20C040, {0, 0}, {0.5f, 0}}; };
    // Two triangles sharing the diagonal from (1, −1) to (−1, 1) fill the square.
    const Vertex quad[6] = {v(-1, -1), v(-1, 1), v(1, -1), v(1, -1), v(-1, 1), v(1, 1)};

    Begin();
    device_->SetVertexShader(shader);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
    device_->EndScene();

    // The vertex colour 0xFF20C040 is ARGB, so the RGBA readback is 20 C0 40 FF; (32, 32) and (20,
    // 44) are expected inside the quad, (4, 4) and (60, 32) outside.
    EXPECT_EQ(Pixel(32, 32), (std::vector<uint8_t>{0x20, 0xC0, 0x40, 0xFF}));
    EXPECT_EQ(Pixel(20, 44), (std::vector<uint8_t>{0x20, 0xC0, 0x40, 0xFF}));
    EXPECT_EQ(Pixel(4, 4), (std::vector<uint8_t>{0, 0, 0, 0xFF}));  // outside the quad
    EXPECT_EQ(Pixel(60, 32), (std::vector<uint8_t>{0, 0, 0, 0xFF}));
    // A fixed-function format is selected first so the shader is no longer current when it is
    // deleted.
    device_->SetVertexShader(D3DFVF_XYZ);
    device_->DeleteVertexShader(shader);
}

TEST_F(ShaderPixels, GrassRootsStayPutAndTakeTheShadersColour)
{
    // v0 and v7 are three floats each, a stride of 24 bytes.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(7, D3DVSDT_FLOAT3),
                                 D3DVSD_END()};
    const DWORD shader = Create(kGrassShaderText, declaration);
    ASSERT_NE(shader, 0u);

    Constant(0, 0, 0.5f, 1, 2);
    Constant(1, 37.0f, 0, 0, 0);  // any clock: roots do not move
    IdentityTransform();
    Constant(8, -0.16161616f, 0.0083333f, -0.00019841f, 0.0000027557f);
    Constant(10, 1.07f, 0, 0, 0);
    Constant(11, 4, 4, 0, 2.5f);
    Constant(12, -2, -1.33f, -2.33f, -1);
    Constant(13, 1, 2, 3, 3);
    Constant(14, -0.006f, -0.012f, 0.024f, 0.048f);
    Constant(15, -0.003f, -0.006f, -0.012f, -0.048f);
    Constant(16, 0.105f, 0.21f, 0.245f, 0.35f);
    Constant(17, 4, 1.5707963f, 3.14159265f, 6.2831853f);
    Constant(18, 0, 0, 0, 0);  // no shading: colour (0.7, 0.7, 0.7)
    Constant(19, 0.6f, 0.7f, 0.2f, 0);
    Constant(20, 1, 0, 0.2f, 0);

    // v7.y = 1 is a tuft's root: the wave offset is scaled by (1 − v)² = 0.
    struct Vertex {
        float position[3], uvScale[3];
    };
    static_assert(sizeof(Vertex) == 24);
    // Every corner has v7 = (0, 1, 1), so all six vertices are roots and should stay where their
    // position puts them.
    auto v = [](float x, float y) { return Vertex{{x, y, 0.5f}, {0, 1, 1}}; };
    const Vertex quad[6] = {v(-0.5f, -0.5f), v(-0.5f, 0.5f), v(0.5f, -0.5f),
                            v(0.5f, -0.5f),  v(-0.5f, 0.5f), v(0.5f, 0.5f)};

    Begin();
    device_->SetVertexShader(shader);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
    device_->EndScene();

    const std::vector<uint8_t> centre = Pixel(32, 32);
    // Asserting the size first keeps the indexing below within the vector when the readback
    // failed.
    ASSERT_EQ(centre.size(), 4u);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(centre[c], 178, 2) << c;  // 0.7 × 255
    // The quad spans ±0.5, so this point near the left edge should stay at the clear colour.
    EXPECT_EQ(Pixel(8, 32), (std::vector<uint8_t>{0, 0, 0, 0xFF}));
    device_->SetVertexShader(D3DFVF_XYZ);
    device_->DeleteVertexShader(shader);
}

}  // namespace
