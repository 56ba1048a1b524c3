// The built shader texts drawn on a headless device: a sprite sways by the
// angle its series gives, and a grass tuft's tip moves by the wave offset and
// takes the wave's shade, wherever the CPU forms of the same sums say.
#include "media/archive_settings.h"
#include "media/rar_reader.h"

#include "headless_device.h"

#include <windows.h>
#include <d3d8.h>
#include "d3dx8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ShaderText(const char* name)
{
    // Reads the whole archive from the media directory on every call and extracts the named entry
    // with the main password. An empty vector means the entry could not be extracted, and Create
    // reports that as a failure.
    std::ifstream in(fs::path(KESTRUNE_MEDIA_DIR) / "archives" / "MediaData_453.rar", std::ios::binary);
    std::vector<uint8_t> archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MediaArchive record{archive.data(), DWORD(archive.size()), 0};
    BYTE* buffer = nullptr;
    DWORD size = 0;
    if (!extractEntry(&buffer, &size, name, &record, kMainArchivePassword))
        return {};
    // The extracted buffer is released with std::free, so its bytes are copied out first.
    std::vector<uint8_t> text(buffer, buffer + size);
    std::free(buffer);
    return text;
}

// Each test gets its own 64x64 headless device. The 64 here must match the arithmetic in At, and d
// only borrows the device's pointer.
class MediaShaders : public ::testing::Test {
protected:
    testsupport::HeadlessDevice dev{64, 64};
    IDirect3DDevice8* d = nullptr;

    void SetUp() override
    {
        d = dev.device;
        ASSERT_TRUE(d);
    }

    // Assembles the shader text with D3DX and creates a shader from it with the given stream
    // declaration. It returns 0 when assembly fails, which each test treats as fatal.
    DWORD Create(const char* name, const DWORD* declaration)
    {
        const std::vector<uint8_t> text = ShaderText(name);
        EXPECT_FALSE(text.empty());
        LPD3DXBUFFER code = nullptr;
        if (FAILED(D3DXAssembleShader(text.data(), UINT(text.size()), 0, nullptr, &code, nullptr)))
            return 0;
        DWORD handle = 0;
        EXPECT_EQ(d->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()), &handle, 0),
                  D3D_OK);
        // The device keeps its own copy of the tokens once the shader is created, so the assembled
        // buffer is released here.
        code->Release();
        return handle;
    }

    void Constant(DWORD reg, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        d->SetVertexShaderConstant(reg, v, 1);
    }

    // c4-c7: x and y scaled by `scale`, depth fixed at 0.5, w 1.
    void Projection(float scale)
    {
        Constant(4, scale, 0, 0, 0);
        Constant(5, 0, scale, 0, 0);
        Constant(6, 0, 0, 0, 0.5f);
        Constant(7, 0, 0, 0, 1);
    }

    void Begin()
    {
        // Clearing to opaque black means any pixel the draw misses reads as {0, 0, 0}, and the
        // "did not turn" and "did not move" checks rely on that. Culling is off because the sway
        // can flip the bar's winding. The stage passes the vertex diffuse straight through, so a
        // covered pixel shows exactly the vertex colour.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // The pixel under clip-space point (x, y), as RGB.
    std::vector<int> At(float x, float y)
    {
        const std::vector<uint8_t> rgba = dev.Pixels();
        // Row 0 is the top of the screen, so y is flipped. For example, (0, 0) gives pixel (32,
        // 32), and x = 0.72 gives px = int(55.04) = 55. A point off the screen returns an empty
        // vector, so any comparison with a colour fails.
        const int px = int((x + 1) * 0.5f * 64), py = int((1 - y) * 0.5f * 64);
        if (px < 0 || py < 0 || px >= 64 || py >= 64)
            return {};
        // The indexing reads Pixels as 64 rows of 64 four-byte pixels with red first.
        const uint8_t* p = &rgba[(size_t(py) * 64 + px) * 4];
        return {p[0], p[1], p[2]};
    }
};

TEST_F(MediaShaders, BillboardSwaysByTheSeriesAngleAboutTheSpritesCentre)
{
    // The registers follow the Vertex struct below in order: offset to v0, centre to v3, colour to
    // v5, uv to v7 and sizeSway to v8.
    const DWORD declaration[] = {D3DVSD_STREAM(0),
                                 D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                                 D3DVSD_REG(7, D3DVSDT_FLOAT2),
                                 D3DVSD_REG(8, D3DVSDT_FLOAT2),
                                 D3DVSD_END()};
    const DWORD shader = Create("shaders\\BillBoard.vsh", declaration);
    ASSERT_NE(shader, 0u);
    const float pi = 3.14159265f;
    // With these values the phase wraps to exactly treeX: wrapped = 3.5 + 2/(2π) ≈ 3.818, so theta
    // = 0.818·2π − π = 2.
    const float clock = 6 * pi, treeX = 2.0f, amplitude = 4.0f, size = 0.8f;
    Constant(0, 0, 0.5f, 1, 2);
    Constant(1, clock, 0, 0, 0);
    Projection(1);
    // The CPU sum below repeats the series coefficients in c20.z and c20.w and the 0.15 factor in
    // c23.x.
    Constant(20, 1, -0.5f, 0.041f, -0.001388f);
    Constant(21, pi, 0.159155f, 2 * pi, 10.5f);
    Constant(22, 5, 1, 2, 0.75f);
    Constant(23, 0.15f, 0.25f, 7, 0.75f);
    Constant(24, 1, -1.0f / 6, 1.0f / 120, -1.0f / 5040);
    // Fills c26 to c29 with the rows of an identity matrix.
    for (DWORD i = 0; i < 4; ++i)
        Constant(26 + i, i == 0, i == 1, i == 2, i == 3);

    // The angle as the text computes it: wrapped phase, then the two series.
    const float wrapped = (clock + treeX + pi) / (2 * pi);
    const float theta = (wrapped - std::floor(wrapped)) * 2 * pi - pi;
    const float t2 = theta * theta;
    const float phi = (1 - 0.5f * t2 + 0.041f * t2 * t2 - 0.001388f * t2 * t2 * t2) * 0.15f * amplitude;
    // With theta = 2, t2 = 4. The series gives 1 − 2 + 0.656 − 0.089 ≈ −0.433, so phi ≈ −0.433 ·
    // 0.6 ≈ −0.26, which is far enough from zero to tell a turned bar from a still one.
    ASSERT_GT(std::abs(phi), 0.2f);

    // A thin bar along the sprite's x axis. The tree's x joins the phase; c4
    // moves it back so the sprite's centre lands in the middle of the screen.
    struct Vertex {
        float offset[3], centre[3];
        DWORD colour;
        float uv[2], sizeSway[2];
    };
    auto v = [&](float x, float y) { return Vertex{{x, y, 0}, {treeX, 0, 0}, 0xFFFFFFFF, {0, 0}, {size, amplitude}}; };
    // This overrides the c4 that Projection(1) set.
    Constant(4, 1, 0, 0, -treeX);
    const Vertex bar[6] = {v(-1, -0.06f), v(-1, 0.06f), v(1, -0.06f), v(1, -0.06f), v(-1, 0.06f), v(1, 0.06f)};
    Begin();
    d->SetVertexShader(shader);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, bar, sizeof(Vertex));
    d->EndScene();

    // Offset (0.9, 0) turned by phi: (0.9 cos phi, -0.9 sin phi), times the size.
    const float ex = 0.9f * std::cos(phi) * size, ey = -0.9f * std::sin(phi) * size;
    EXPECT_EQ(At(ex, ey), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(At(-ex, -ey), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(At(0.9f * size, 0), (std::vector<int>{0, 0, 0})) << "the bar did not turn";
    // Switching to a fixed-function format first means the handle being deleted is no longer the
    // current shader.
    d->SetVertexShader(D3DFVF_XYZ);
    d->DeleteVertexShader(shader);
}

TEST_F(MediaShaders, GrassTipsFollowTheWaveAndTakeItsShade)
{
    // Position goes to v0 and the three uv floats go to v7.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(7, D3DVSDT_FLOAT3),
                                 D3DVSD_END()};
    const DWORD shader = Create("shaders\\grass.vsh", declaration);
    ASSERT_NE(shader, 0u);
    // A scale of 0.04 maps model units to clip space.
    const float pi = 3.14159265f, clock = 1.0f, strength = 1.0f, scale = 0.04f;
    const float c8[4] = {-0.16161616f, 0.0083333f, -0.00019841f, 0.0000027557f};
    const float c11[4] = {4, 4, 0, 2.5f}, c12[4] = {-2, -1.33f, -2.33f, -1}, c13[4] = {1, 2, 3, 3};
    const float c14[4] = {-0.006f, -0.012f, 0.024f, 0.048f}, c15[4] = {-0.003f, -0.006f, -0.012f, -0.048f};
    const float c16[4] = {0.105f, 0.21f, 0.245f, 0.35f}, c18[4] = {0.35f, 0.1f, 0.1f, 0.03f};
    Constant(0, 0, 0.5f, 1, 2);
    Constant(1, clock, 0, 0, 0);
    Projection(scale);
    d->SetVertexShaderConstant(8, c8, 1);
    Constant(10, 1.07f, 0, 0, 0);
    d->SetVertexShaderConstant(11, c11, 1);
    d->SetVertexShaderConstant(12, c12, 1);
    d->SetVertexShaderConstant(13, c13, 1);
    d->SetVertexShaderConstant(14, c14, 1);
    d->SetVertexShaderConstant(15, c15, 1);
    d->SetVertexShaderConstant(16, c16, 1);
    Constant(17, 4, pi / 2, pi, 2 * pi);
    d->SetVertexShaderConstant(18, c18, 1);
    Constant(19, 0.6f, 0.7f, 0.2f, 0);
    Constant(20, strength, 0, 0.2f, 0);

    // The wave at the tuft's own spot (its corners differ by a hair).
    float s[4];
    // All four wave components are phased at the origin, so the position terms are zero. Each
    // phase is wrapped, stretched by c10.x (1.07), centred, and turned into an angle. It then goes
    // through the odd polynomial with the c8 coefficients. For i = 0: w = 0.105 becomes
    // (0.105·1.07 − 0.5)·2π ≈ −2.44.
    for (int i = 0; i < 4; ++i) {
        float w = c14[i] * 0 + c15[i] * 0 + clock * c16[i];
        w = ((w - std::floor(w)) * 1.07f - 0.5f) * 2 * pi;
        const float w2 = w * w;
        s[i] = w * (1 + w2 * (c8[0] + w2 * (c8[1] + w2 * (c8[2] + w2 * c8[3]))));
    }
    // This factor comes from the 0.01 that every vertex carries as its second uv.
    const float tip = (1 - 0.01f) * (1 - 0.01f);
    auto dot = [&](const float* c) { return s[0] * c[0] + s[1] * c[1] + s[2] * c[2] + s[3] * c[3]; };
    const float dx = dot(c11) * tip, dy = dot(c12) * tip;
    const float k = dot(c18);
    // A sum above 5 model units times 0.04 puts the tip at least 0.2 clip units, or about 6
    // pixels, away from the centre.
    ASSERT_GT(std::abs(dx) + std::abs(dy), 5.0f) << "pick a clock that moves the tips";

    struct Vertex {
        float pos[3], uvs[3];
    };
    auto v = [](float x, float y) { return Vertex{{x, y, 0}, {0.5f, 0.01f, 1.0f}}; };
    // Every corner has the same uvs, so the whole quad moves by the same offset. At ±2 units it
    // covers only about ±2.5 pixels, which leaves the centre black once it has moved.
    const Vertex quad[6] = {v(-2, -2), v(-2, 2), v(2, -2), v(2, -2), v(-2, 2), v(2, 2)};
    Begin();
    d->SetVertexShader(shader);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
    d->EndScene();

    const std::vector<int> moved = At(dx * scale, dy * scale);
    ASSERT_EQ(moved.size(), 3u);
    // The expected shade uses c19.x and c19.y with k, and blue is expected to equal red.
    const int r = int(std::lround((0.7f - 0.6f * k) * 255)), g = int(std::lround((0.7f - 0.2f * k) * 255));
    // A tolerance of 3 absorbs the device's rounding to 8 bits.
    EXPECT_NEAR(moved[0], r, 3);
    EXPECT_NEAR(moved[1], g, 3);
    EXPECT_NEAR(moved[2], r, 3);
    EXPECT_EQ(At(0, 0), (std::vector<int>{0, 0, 0})) << "the tip did not move";
    d->SetVertexShader(D3DFVF_XYZ);
    d->DeleteVertexShader(shader);
}

}  // namespace
