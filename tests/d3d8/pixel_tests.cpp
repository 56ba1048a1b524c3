// Pixel tests: each draws with one Direct3D semantic and reads back what the
// device would show.
#include "device_fixture.h"

#include "internal.h"

#include <cmath>
#include <cstring>

namespace {

// Opaque black: nearly every test clears to it, so a pixel that nothing drew reads back as {0, 0,
// 0, 255}.
constexpr D3DCOLOR kBlack = 0xff000000;

// A 16 × 16 texture with one colour per level: red, green, blue, white,
// black; null when it cannot be made or written.
IDirect3DTexture8* LevelColourTexture(IDirect3DDevice8* device)
{
    IDirect3DTexture8* texture = nullptr;
    // A level count of 0 asks for the full chain. For 16 × 16 that is five levels (16, 8, 4, 2,
    // 1), which matches the five colours written below.
    if (device->CreateTexture(16, 16, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK)
        return nullptr;
    const D3DCOLOR levels[5] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, 0xff000000};
    for (UINT level = 0; level < 5; ++level) {
        D3DLOCKED_RECT locked;
        if (texture->LockRect(level, &locked, nullptr, 0) != D3D_OK) {
            texture->Release();
            return nullptr;
        }
        // The side halves with each level (16u >> level gives 16, 8, 4, 2, 1). Pitch is in bytes,
        // so each row is found through a byte pointer before it is indexed as D3DCOLOR texels.
        for (UINT y = 0; y < (16u >> level); ++y)
            for (UINT x = 0; x < (16u >> level); ++x)
                reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = levels[level];
        // Each level is unlocked before the next one is locked. A failed lock releases the whole
        // texture, so the caller only ever receives a fully written texture or null.
        texture->UnlockRect(level);
    }
    return texture;
}

// Makes stage 0 pass the vertex diffuse colour and alpha through unchanged. Pixels then show
// exactly the colour given to DrawScreenQuad or the vertices, so tests can compare them with whole
// channel values.
void StageSelectDiffuse(IDirect3DDevice8* device)
{
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

D3DMATRIX Identity()
{
    // Value-initialisation zeroes all sixteen entries, so only the diagonal needs setting.
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.f;
    return m;
}

// Lighting on, identity transforms, an ambient of 0x40 grey, a white material
// with ambient 0.2 and a blue emissive 0.25, light 0 a red directional light
// along +z, and stage 0 passing the lit colour.
D3DMATERIAL8 SetUpLitQuadScene(IDirect3DDevice8* device)
{
    // With all three transforms set to identity, vertex positions are already clip coordinates: x
    // and y in −1…1 span the whole target, and z 0.5 lies inside the depth range.
    const D3DMATRIX identity = Identity();
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Colour-vertex is off, so lighting takes its colours from the material and not from the
    // vertices. This matters because DrawLitQuad's vertex colour is black, which would otherwise
    // darken everything.
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device->SetRenderState(D3DRS_AMBIENT, 0xff404040);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {0.2f, 0.2f, 0.2f, 1};
    material.Emissive = {0, 0, 0.25f, 0};
    device->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.5f, 0, 0, 1};
    // The light travels along +z and the quad's normal is −z. The vector towards the light is
    // therefore (0, 0, −1), N·L = 1, and red gets the full 0.5 · 1.
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The material is returned so a caller can change one member and set it again without
    // rebuilding the rest.
    return material;
}

// Clears and draws a quad over the whole target facing the camera (normal
// towards -z).
HRESULT DrawLitQuad(IDirect3DDevice8* device)
{
    // Each vertex holds position, normal (0, 0, −1), colour and one texture coordinate. The
    // corners run top-left, top-right, bottom-left, bottom-right, so the strip's two triangles
    // share the diagonal.
    const LitVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xff000000, 0, 0},
                               {1, 1, 0.5f, 0, 0, -1, 0xff000000, 1, 0},
                               {-1, -1, 0.5f, 0, 0, -1, 0xff000000, 0, 1},
                               {1, -1, 0.5f, 0, 0, -1, 0xff000000, 1, 1}};
    // The depth buffer is cleared as well, so a quad at z 0.5 always passes the default depth test
    // however many times it is redrawn.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.f, 0);
    device->SetVertexShader(kLitFvf);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex));
}

// Left-handed perspective with a 90° field of view: w is the eye-space z.
D3DMATRIX Perspective(float zn, float zf)
{
    // _11 = _22 = 1 is the cotangent of half a 90° view with a square aspect. _34 = 1 copies eye z
    // into w.
    D3DMATRIX m{};
    m._11 = m._22 = 1.f;
    // These two terms map eye z = zn to depth 0 and zf to 1. With zn 1 and zf 100, eye z 5 gives
    // (5 · 100 − 100) / 99 ≈ 4.04, which divided by w = 5 is a depth of about 0.81.
    m._33 = zf / (zf - zn);
    m._34 = 1.f;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

// ---------------------------------------------------------------------------
// Pre-transformed vertices: Direct3D puts pixel centres on integers, so a
// quad whose edges sit half a pixel before them covers exactly those pixels.
struct CoverageCase {
    const char* name;
    // Quad edges in pixel coordinates, as passed to DrawScreenQuad.
    float x0, y0, x1, y1;
    int firstX, firstY, lastX, lastY;  // covered pixels, inclusive
};

// gtest calls this to print a parameter, so failure messages show the case name instead of a byte
// dump.
void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

// Pairs the device fixture with a CoverageCase parameter; each instance gets its own device_,
// width_ and height_.
class CoverageTest : public DeviceTest, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(CoverageTest, QuadCoversExactlyItsPixels)
{
    const CoverageCase& c = GetParam();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.f, 0);
    device_->BeginScene();
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    StageSelectDiffuse(device_);
    DrawScreenQuad(c.x0, c.y0, c.x1, c.y1, 0xffffffff);
    device_->EndScene();
    const auto frame = Frame();
    int wrong = 0;
    for (int y = 0; y < static_cast<int>(height_); ++y)
        for (int x = 0; x < static_cast<int>(width_); ++x) {
            // Every pixel of the frame is checked, not just the corners. A quad one pixel too wide
            // or too narrow on any side is counted once per pixel of that stray row or column.
            const bool inside = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
            const Rgba p = PixelOf(frame, x, y);
            // The quad is white, so red alone separates covered (255) from the black clear (0).
            if (p.r != (inside ? 255 : 0))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << c.name;
}

// "integer edges" shows the fill rule. Edges at 8 and 16 pass exactly through pixel centres 8 and
// 16. The left and top edge centres (8, 20) are kept, while the right and bottom ones (16, 28) are
// not, so the result is 8…15 by 20…27.
INSTANTIATE_TEST_SUITE_P(Screen, CoverageTest,
                         ::testing::Values(CoverageCase{"whole viewport", -0.5f, -0.5f, 63.5f, 63.5f, 0, 0, 63, 63},
                                           CoverageCase{"inner square", 7.5f, 7.5f, 15.5f, 15.5f, 8, 8, 15, 15},
                                           CoverageCase{"integer edges", 8.f, 20.f, 16.f, 28.f, 8, 20, 15, 27}),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in test names, so
                             // spaces become underscores ("whole viewport" becomes
                             // whole_viewport).
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST_F(DeviceTest, MultisampledBackBufferResolvesWhenRead)
{
    // The device is rebuilt with a 4-sample back buffer. Frame() must then return the resolved
    // image, where each pixel averages its samples.
    Create(kWidth, kHeight, TRUE, D3DFMT_D24X8, D3DMULTISAMPLE_4_SAMPLES);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    StageSelectDiffuse(device_);
    // Away from edges every sample is covered, so the interior reads as pure white and a distant
    // pixel as pure black, the same as without multisampling.
    DrawScreenQuad(7.5f, 7.5f, 15.5f, 15.5f, 0xffffffff, 0.5f);
    const auto frame = Frame();
    EXPECT_TRUE(Near(PixelOf(frame, 10, 10), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(PixelOf(frame, 30, 30), {0, 0, 0, 255}));
    // A diagonal edge gets intermediate coverage only with several samples.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.f, 0);
    device_->SetVertexShader(kScreenFvf);
    // A right triangle with corners (0,0), (63,0) and (0,40). Its hypotenuse crosses about 63
    // columns at a slant, so many pixels are only partly covered.
    const ScreenVertex triangle[3] = {
        {0, 0, 0.5f, 1, 0xffffffff, 0, 0}, {63, 0, 0.5f, 1, 0xffffffff, 0, 0}, {0, 40, 0.5f, 1, 0xffffffff, 0, 0}};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex));
    const auto edge = Frame();
    int partial = 0;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) {
            const int r = PixelOf(edge, x, y).r;
            // A value strictly between 0 and 255 can only come from averaging covered and
            // uncovered samples. Without multisampling every pixel would be 0 or 255 and partial
            // would stay 0.
            partial += r > 0 && r < 255;
        }
    EXPECT_GT(partial, 10);
}

TEST_F(DeviceTest, ClearCoversViewportAndRectangles)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
    // The viewport covers pixels 16…47 in both directions, and a Clear with no rectangles fills
    // only that area with red.
    D3DVIEWPORT8 viewport{16, 16, 32, 32, 0.f, 1.f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff0000, 1.f, 0);
    // Clear rectangles are clipped to the viewport. {0,0,24,24} becomes 16…23 and {40,40,64,64}
    // becomes 40…47, which is all that turns green.
    const D3DRECT rects[2] = {{0, 0, 24, 24}, {40, 40, 64, 64}};
    device_->Clear(2, rects, D3DCLEAR_TARGET, 0xff00ff00, 1.f, 0);
    const auto frame = Frame();
    struct Probe {
        int x, y;
        Rgba want;
    };
    // For example, (8,8) lies outside the viewport and stays black, (20,20) is in the clipped
    // first rectangle and is green, and (30,30) is viewport-only and red. The pair (47,16) and
    // (48,16) checks the viewport's last column and the one just past it.
    const Probe probes[] = {{8, 8, {0, 0, 0, 255}},     {20, 20, {0, 255, 0, 255}}, {30, 30, {255, 0, 0, 255}},
                            {44, 44, {0, 255, 0, 255}}, {52, 52, {0, 0, 0, 255}},   {47, 16, {255, 0, 0, 255}},
                            {48, 16, {0, 0, 0, 255}}};
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(PixelOf(frame, p.x, p.y), p.want)) << p.x << ", " << p.y;
    viewport = {40, 40, 32, 32, 0.f, 1.f};
    // 40 + 32 = 72 runs past the 64-pixel target, so SetViewport must refuse it rather than clip
    // it.
    EXPECT_EQ(device_->SetViewport(&viewport), D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
TEST_F(DeviceTest, TextureStageOperations)
{
    struct Case {
        const char* name;
        DWORD op, arg1, arg2;
        D3DCOLOR texel, diffuse, factor;
        Rgba want;
    };
    // In the other rows, MODULATE gives 0x80·0x80/255 ≈ 64, 0x40·0x80/255 ≈ 32 and 0·0xff = 0. ADD
    // saturates 0x80 + 0x80 to 255. COMPLEMENT turns 0x80, 0x40 and 0 into 127, 191 and 255.
    const Case cases[] = {
        // a + b − a·b per channel: 0x80 and 0x80 give 0xC0, 0x40 and 0x80 give 0xA0.
        {"ADDSMOOTH", D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xff804000, 0xff8080ff, 0, {192, 160, 255, 255}},
        {"MODULATE", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xff804000, 0xff8080ff, 0, {64, 32, 0, 255}},
        {"ADD", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xff804000, 0xff8080ff, 0, {255, 192, 255, 255}},
        {"SELECTARG2 TFACTOR",
         D3DTOP_SELECTARG2,
         D3DTA_TEXTURE,
         D3DTA_TFACTOR,
         0xff804000,
         0xff8080ff,
         0xff336699,
         {0x33, 0x66, 0x99, 255}},
        {"SELECTARG1 complement",
         D3DTOP_SELECTARG1,
         D3DTA_TEXTURE | D3DTA_COMPLEMENT,
         D3DTA_DIFFUSE,
         0xff804000,
         0xff8080ff,
         0,
         {127, 191, 255, 255}},
    };
    for (const Case& c : cases) {
        // The lambda captures nothing, so it can read the case's colour only through a variable
        // with static storage. That variable is reassigned before each texture is made.
        static D3DCOLOR texel;
        texel = c.texel;
        IDirect3DTexture8* texture = MakeTexture(4, 4, [](UINT, UINT) { return texel; });
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        // TFACTOR is read only by the SELECTARG2 case; the others set it to 0 and never use it.
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
        device_->SetTexture(0, texture);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        // The quad spans the whole target with a single-colour texture, so the centre pixel sees
        // exactly one texel and one diffuse value.
        DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, c.diffuse);
        EXPECT_TRUE(Near(Pixel(32, 32), c.want)) << c.name;
        device_->SetTexture(0, nullptr);
        // The texture is unbound before it is released, so stage 0 does not keep using a freed
        // texture in the next case.
        texture->Release();
    }
}

// The vertex values reach the stages that read them, whatever else is set:
// the specular colour as an argument or added after the stages, and the
// second coordinate set when only the second stage has a texture.
TEST_F(DeviceTest, StagesReadTheVertexValuesTheyName)
{
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
        float u0, v0, u1, v1;
    };
    // The vertex carries both colours and two coordinate sets, and this FVF declares each of them
    // so that their offsets match the Vertex struct.
    constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
    // Left half red, right half green; the first set looks at the left half,
    // the second at the right.
    IDirect3DTexture8* texture =
        MakeTexture(4, 4, [](UINT x, UINT) -> D3DCOLOR { return x < 2 ? 0xffff0000 : 0xff00ff00; });
    struct Case {
        const char* name;
        BOOL specularEnable;
        DWORD op0, arg0;
        bool textureOnSecondStage;
        Rgba want;
    };
    const Case cases[] = {
        {"specular as an argument", FALSE, D3DTOP_SELECTARG1, D3DTA_SPECULAR, false, {0x20, 0x40, 0x60, 255}},
        {"specular added", TRUE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, false, {0x30, 0x60, 0x90, 255}},
        {"second stage's coordinates", FALSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, true, {0, 0x20, 0, 255}},
    };
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_SPECULARENABLE, c.specularEnable);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.op0);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg0);
        // With DISABLE, stage 1 and every stage after it are off, and the output is stage 0's
        // result.
        device_->SetTextureStageState(1, D3DTSS_COLOROP, c.textureOnSecondStage ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // Stage 1 reads coordinate set 1, whose u runs over 0.5…1 (green). Reading set 0 instead
        // (u 0…0.5, red) would give red × diffuse = {0x10, 0, 0} rather than {0, 0x20, 0}.
        device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device_->SetTexture(1, c.textureOnSecondStage ? texture : nullptr);
        // Worked values: selecting specular gives 0x20, 0x40, 0x60. Adding specular to diffuse
        // gives 0x30, 0x60, 0x90. Green modulated with diffuse keeps only its green 0x20.
        const D3DCOLOR diffuse = 0xff102030, specular = 0xff204060;
        const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, specular, 0.f, 0.f, 0.5f, 0.f},
                                {63.5f, -0.5f, 0.5f, 1, diffuse, specular, 0.5f, 0.f, 1.f, 0.f},
                                {-0.5f, 63.5f, 0.5f, 1, diffuse, specular, 0.f, 1.f, 0.5f, 1.f},
                                {63.5f, 63.5f, 0.5f, 1, diffuse, specular, 0.5f, 1.f, 1.f, 1.f}};
        device_->SetVertexShader(kFvf);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
        EXPECT_TRUE(Near(Pixel(32, 32), c.want)) << c.name;
    }
    // Once the cases are done, stage 1 is left unbound and disabled and specular is off, so later
    // draws on this device start without them.
    device_->SetTexture(1, nullptr);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    texture->Release();
}

TEST_F(DeviceTest, AlphaTestGreaterEqualAtThreshold)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    StageSelectDiffuse(device_);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // The reference is 0x30, and GREATEREQUAL passes a pixel whose alpha is at least that value.
    device_->SetRenderState(D3DRS_ALPHAREF, 0x30);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Three columns with alpha just below, at and above the reference.
    DrawScreenQuad(-0.5f, -0.5f, 20.5f, 63.5f, 0x2fffffff);
    DrawScreenQuad(20.5f, -0.5f, 41.5f, 63.5f, 0x30ffffff);
    DrawScreenQuad(41.5f, -0.5f, 63.5f, 63.5f, 0x31ffffff);
    const auto frame = Frame();
    // Each probe sits in the middle of its column (0…20, 21…41, 42…63). Only the 0x2f column fails
    // the test and keeps the black clear.
    EXPECT_EQ(PixelOf(frame, 10, 32).r, 0);
    EXPECT_EQ(PixelOf(frame, 30, 32).r, 255);
    EXPECT_EQ(PixelOf(frame, 50, 32).r, 255);
}

TEST_F(DeviceTest, CullModeFollowsScreenWinding)
{
    struct Case {
        DWORD cull;
        bool clockwiseKept, counterClockwiseKept;
    };
    // D3DCULL_CCW removes triangles that wind counter-clockwise on screen, so it keeps the
    // clockwise one. D3DCULL_CW does the reverse, and NONE keeps both.
    const Case cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        StageSelectDiffuse(device_);
        device_->SetVertexShader(kScreenFvf);
        // Left half: clockwise as seen on screen (y grows downwards).
        const ScreenVertex clockwise[3] = {
            {2, 2, 0.5f, 1, 0xffff0000, 0, 0}, {30, 2, 0.5f, 1, 0xffff0000, 0, 0}, {2, 60, 0.5f, 1, 0xffff0000, 0, 0}};
        // Going (34,2), (34,60), (62,2) turns counter-clockwise on screen, the opposite of the
        // left triangle. Each has its own colour so one probe per half is enough.
        const ScreenVertex counter[3] = {{34, 2, 0.5f, 1, 0xff00ff00, 0, 0},
                                         {34, 60, 0.5f, 1, 0xff00ff00, 0, 0},
                                         {62, 2, 0.5f, 1, 0xff00ff00, 0, 0}};
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ScreenVertex));
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(ScreenVertex));
        const auto frame = Frame();
        // The two triangles do not overlap, so each probe sees only its own triangle or the black
        // clear.
        EXPECT_EQ(PixelOf(frame, 8, 8).r, c.clockwiseKept ? 255 : 0) << "cull " << c.cull;
        EXPECT_EQ(PixelOf(frame, 40, 8).g, c.counterClockwiseKept ? 255 : 0) << "cull " << c.cull;
    }
}

TEST_F(DeviceTest, DepthTestOrder)
{
    struct Case {
        const char* name;
        DWORD zenable, zfunc;
        Rgba want;
    };
    // Every case uses z 0.2 for red and 0.8 for blue. Only LESSEQUAL with depth enabled can reject
    // the later blue quad and keep red.
    const Case cases[] = {{"less-equal keeps the near quad", D3DZB_TRUE, D3DCMP_LESSEQUAL, {255, 0, 0, 255}},
                          {"always draws the later one", D3DZB_TRUE, D3DCMP_ALWAYS, {0, 0, 255, 255}},
                          {"greater keeps the far one", D3DZB_TRUE, D3DCMP_GREATER, {0, 0, 255, 255}},
                          {"no depth test", D3DZB_FALSE, D3DCMP_LESSEQUAL, {0, 0, 255, 255}}};
    for (const Case& c : cases) {
        // Depth cleared to 0.5 so that GREATER passes only behind it.
        const float clearZ = c.zfunc == D3DCMP_GREATER ? 0.1f : 1.f;
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, clearZ, 0);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_ZENABLE, c.zenable);
        device_->SetRenderState(D3DRS_ZFUNC, c.zfunc);
        StageSelectDiffuse(device_);
        // For GREATER the depth is cleared to 0.1 and blue is drawn first. Blue at 0.8 > 0.1
        // passes and writes 0.8, and red at 0.2 > 0.8 then fails, so blue remains.
        if (c.zfunc == D3DCMP_GREATER) {
            DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xff0000ff, 0.8f);
            DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffff0000, 0.2f);
        } else {
            DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffff0000, 0.2f);
            DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xff0000ff, 0.8f);
        }
        EXPECT_TRUE(Near(Pixel(32, 32), c.want)) << c.name;
    }
}

TEST_F(DeviceTest, LitQuadFromTwoDirectionalLightsAndMaterial)
{
    // The scene already lights red with light 0. Light index 3 is used for the second light, so
    // enabled lights need not have consecutive indices.
    SetUpLitQuadScene(device_);
    D3DLIGHT8 slanted{};
    slanted.Type = D3DLIGHT_DIRECTIONAL;
    slanted.Diffuse = {0, 0.6f, 0, 1};
    // The unit direction (0, −0.707, 0.707) lies 45° from +z. Against the normal −z this gives N·L
    // = cos 45°, so green gets 0.6 · 0.707 ≈ 0.42, which plus the ambient 0.05 makes 0.47 → 121.
    slanted.Direction = {0, -0.70710678f, 0.70710678f};
    device_->SetLight(3, &slanted);
    device_->LightEnable(3, TRUE);
    ASSERT_EQ(DrawLitQuad(device_), D3D_OK);
    // ambient 0.2 × 0.251 = 0.05; red 0.5 · 1; green 0.6 · cos 45°; blue the emissive 0.25.
    EXPECT_TRUE(Near(Pixel(32, 32), {140, 121, 77, 255}, 3));
    // Without the slanted light only its share of green goes.
    device_->LightEnable(3, FALSE);
    DrawLitQuad(device_);
    // Green falls to the ambient 0.05 → 13, while red (0.55 → 140) and blue (0.3 → 77) stay as
    // before.
    EXPECT_TRUE(Near(Pixel(32, 32), {140, 13, 77, 255}, 3));
}

// Each program keeps the uniforms it was last given: a state changed while
// another program draws must still reach it when it draws again.
TEST_F(DeviceTest, ProgramSeesStatesChangedWhileAnotherDrew)
{
    // The first draw sets up the lit quad's shading with the original material and ambient, which
    // the first check confirms.
    D3DMATERIAL8 material = SetUpLitQuadScene(device_);
    ASSERT_EQ(DrawLitQuad(device_), D3D_OK);
    EXPECT_TRUE(Near(Pixel(32, 32), {140, 13, 77, 255}, 3));

    // Another program draws; then the material, the ambient light and the
    // view change (the view turns the light with the quad: its lighting stays).
    DrawScreenQuad(0, 0, 4, 4, 0xffffffff);
    // The new material and the zero ambient predict the final colour. Red is light 0's 0.5 → 128,
    // green is the emissive 0.5 → 128, and blue has no emissive and no ambient term left, so 0.
    material.Emissive = {0, 0.5f, 0, 0};
    device_->SetMaterial(&material);
    device_->SetRenderState(D3DRS_AMBIENT, 0xff000000);
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    D3DMATRIX tilt = Identity();
    tilt._22 = c;
    tilt._23 = s;
    tilt._32 = -s;
    tilt._33 = c;
    // A rotation of 0.5 radians about x. The test's premise is that the view transform carries the
    // light with the quad, so N·L stays 1 and the colour changes only through the material and
    // ambient.
    device_->SetTransform(D3DTS_VIEW, &tilt);
    ASSERT_EQ(DrawLitQuad(device_), D3D_OK);
    EXPECT_TRUE(Near(Pixel(32, 32), {128, 128, 0, 255}, 3));
}

TEST_F(DeviceTest, TextureAddressing)
{
    struct Case {
        DWORD mode;
        int want;  // grey level at u ≈ 1.27
    };
    // Texel 0 black, texel 1 white; u runs 0 … 2 across the quad.
    const Case cases[] = {{D3DTADDRESS_WRAP, 0}, {D3DTADDRESS_MIRROR, 255}, {D3DTADDRESS_CLAMP, 255}};
    // A 2 × 1 texture: texel 0 black, texel 1 white.
    IDirect3DTexture8* texture = MakeTexture(2, 1, [](UINT x, UINT) -> D3DCOLOR { return x ? 0xffffffff : kBlack; });
    for (const Case& c : cases) {
        // Clearing to grey means an undrawn pixel can pass neither the 0 nor the 255 check.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff808080, 1.f, 0);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetTexture(0, texture);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        // The trailing arguments set u from 0 to 2 and v from 0 to 1 across the quad. Pixel 40's
        // centre lies at u = 40.5 / 64 · 2 ≈ 1.27.
        DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffffffff, 0.5f, 0, 0, 2, 1);
        // WRAP keeps the fraction 0.27, which is texel 0 (black). MIRROR reflects it to 0.73,
        // which is texel 1 (white). CLAMP holds u at 1, which is texel 1 (white).
        EXPECT_EQ(Pixel(40, 32).r, c.want) << "address mode " << c.mode;
        // The first half is the texture itself in every mode.
        EXPECT_EQ(Pixel(8, 32).r, 0);
    }
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DeviceTest, LinesAndPointsLandOnTheirPixels)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    StageSelectDiffuse(device_);
    device_->SetVertexShader(kScreenFvf);
    // A horizontal line on row 10 from x 5 to x 21, checked below at its middle (x 12) and on the
    // rows just above and below.
    const ScreenVertex line[2] = {{5, 10, 0.5f, 1, 0xffff0000, 0, 0}, {21, 10, 0.5f, 1, 0xffff0000, 0, 0}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ScreenVertex)), D3D_OK);
    const ScreenVertex points[2] = {{30, 30, 0.5f, 1, 0xff00ff00, 0, 0}, {40, 50, 0.5f, 1, 0xff00ff00, 0, 0}};
    // Two points are drawn with one call, so the check also confirms that the second vertex lands
    // at its own coordinates.
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 2, points, sizeof(ScreenVertex)), D3D_OK);
    const auto frame = Frame();
    EXPECT_EQ(PixelOf(frame, 12, 10).r, 255);
    EXPECT_EQ(PixelOf(frame, 12, 9).r, 0);
    EXPECT_EQ(PixelOf(frame, 12, 11).r, 0);
    EXPECT_EQ(PixelOf(frame, 30, 30).g, 255);
    EXPECT_EQ(PixelOf(frame, 40, 50).g, 255);
    // The three neighbours of the first point must stay black, meaning each point covers a single
    // pixel.
    EXPECT_EQ(PixelOf(frame, 31, 30).g + PixelOf(frame, 30, 31).g + PixelOf(frame, 29, 30).g, 0);
}

TEST_F(DeviceTest, MipFilterPicksTheLevelOfTheMinification)
{
    // Level colours by index: 0 red, 1 green, 2 blue.
    IDirect3DTexture8* texture = LevelColourTexture(device_);
    ASSERT_NE(texture, nullptr);
    struct Case {
        DWORD mip;
        Rgba want;
    };
    // Drawn at 4 × 4 pixels the texture is minified four times: level 2.
    const Case cases[] = {
        {D3DTEXF_NONE, {255, 0, 0, 255}}, {D3DTEXF_POINT, {0, 0, 255, 255}}, {D3DTEXF_LINEAR, {0, 0, 255, 255}}};
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetTexture(0, texture);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device_->SetTextureStageState(0, D3DTSS_MIPFILTER, c.mip);
        // 16 texels over 4 pixels is a ratio of 4, and log2 4 = 2 selects level 2 (blue).
        // D3DTEXF_NONE ignores the chain and samples level 0 (red).
        DrawScreenQuad(7.5f, 7.5f, 11.5f, 11.5f, 0xffffffff);
        EXPECT_TRUE(Near(Pixel(9, 9), c.want, 8)) << "mip filter " << c.mip;
    }
    device_->SetTexture(0, nullptr);
    texture->Release();
}

// A linear mip filter samples the nearer of the two levels, filtered
// linearly within it, as a driver's trilinear optimisation does; with or
// without an alpha test the picture is one level's, never a blend.
TEST_F(DeviceTest, LinearMipFilterSamplesTheNearerLevel)
{
    IDirect3DTexture8* texture = LevelColourTexture(device_);
    ASSERT_NE(texture, nullptr);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // With GREATER against a reference of 0, any pixel with non-zero alpha passes. Enabling the
    // test should therefore leave this picture unchanged.
    device_->SetRenderState(D3DRS_ALPHAREF, 0);
    // 16 texels over 6 pixels: a level of detail of about 1.4, between
    // level 1 (green) and level 2 (blue), nearer to green.
    for (const BOOL alphaTest : {FALSE, TRUE}) {
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
        // 16 / 6 ≈ 2.67, and log2 2.67 ≈ 1.42, which rounds to level 1 (green). A blend of levels
        // 1 and 2 would show blue, which the tolerance of 8 does not allow.
        DrawScreenQuad(7.5f, 7.5f, 13.5f, 13.5f, 0xffffffff);
        const Rgba got = Pixel(10, 10);
        EXPECT_TRUE(Near(got, {0, 255, 0, 255}, 8))
            << "alpha test " << alphaTest << ": " << got.r << " " << got.g << " " << got.b;
    }
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DeviceTest, FogColourAtKnownDepth)
{
    struct Case {
        const char* name;
        DWORD table, vertex;
    };
    // The two cases take different fog paths. Each enables one mode and sets the other to NONE,
    // and both must give the same colour.
    const Case cases[] = {{"table fog", D3DFOG_LINEAR, D3DFOG_NONE}, {"vertex fog", D3DFOG_NONE, D3DFOG_LINEAR}};
    const D3DMATRIX identity = Identity();
    const D3DMATRIX projection = Perspective(1.f, 100.f);
    for (const Case& c : cases) {
        device_->SetTransform(D3DTS_WORLD, &identity);
        device_->SetTransform(D3DTS_VIEW, &identity);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
        device_->SetRenderState(D3DRS_FOGCOLOR, 0xff0000ff);
        device_->SetRenderState(D3DRS_FOGTABLEMODE, c.table);
        device_->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertex);
        float start = 0.f, end = 10.f;
        DWORD bits;
        // FOGSTART and FOGEND take a float's bit pattern in a DWORD, and memcpy copies it without
        // breaking aliasing rules.
        std::memcpy(&bits, &start, 4);
        device_->SetRenderState(D3DRS_FOGSTART, bits);
        std::memcpy(&bits, &end, 4);
        device_->SetRenderState(D3DRS_FOGEND, bits);
        StageSelectDiffuse(device_);
        // White at eye depth 5: halfway between start and end.
        const LitVertex quad[4] = {{-10, 10, 5, 0, 0, -1, 0xffffffff, 0, 0},
                                   {10, 10, 5, 0, 0, -1, 0xffffffff, 1, 0},
                                   {-10, -10, 5, 0, 0, -1, 0xffffffff, 0, 1},
                                   {10, -10, 5, 0, 0, -1, 0xffffffff, 1, 1}};
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.f, 0);
        device_->SetVertexShader(kLitFvf);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex));
        // Linear fog at depth 5 with start 0 and end 10 gives a factor of (10 − 5) / 10 = 0.5.
        // Half white and half blue fog is {128, 128, 255}.
        EXPECT_TRUE(Near(Pixel(32, 32), {128, 128, 255, 255}, 3)) << c.name;
    }
}

TEST_F(DeviceTest, ReflectionVectorPicksCubeFace)
{
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    // One colour per face, indexed by D3DCUBEMAP_FACES in enum order (+x, −x, +y, −y, +z, −z).
    const D3DCOLOR faces[6] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff, 0xffff00ff};
    for (int f = 0; f < 6; ++f) {
        D3DLOCKED_RECT locked;
        // The loop index is cast to D3DCUBEMAP_FACES, which relies on the six faces being numbered
        // 0…5.
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = faces[f];
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
    }
    struct Case {
        const char* name;
        D3DMATRIX transform;
        D3DCOLOR want;
    };
    // Facing the camera, the reflection at the centre points back along −z.
    // The second transform maps (x, y, z) to (−z, y, x), so −z turns into +x.
    D3DMATRIX swap{};
    // With row vectors, x' = −z (from _31), y' = y and z' = x (from _13). A reflection of (0, 0,
    // −1) therefore becomes (1, 0, 0).
    swap._13 = 1.f;
    swap._22 = 1.f;
    swap._31 = -1.f;
    swap._44 = 1.f;
    const Case cases[] = {{"identity", Identity(), faces[D3DCUBEMAP_FACE_NEGATIVE_Z]},
                          {"rotated", swap, faces[D3DCUBEMAP_FACE_POSITIVE_X]}};
    const D3DMATRIX identity = Identity();
    const D3DMATRIX projection = Perspective(1.f, 100.f);
    for (const Case& c : cases) {
        device_->SetTransform(D3DTS_WORLD, &identity);
        device_->SetTransform(D3DTS_VIEW, &identity);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        device_->SetTransform(D3DTS_TEXTURE0, &c.transform);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetTexture(0, cube);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // The stage builds a camera-space reflection vector as its coordinates. The TEXTURE0
        // transform is applied to it, and COUNT3 keeps all three components for the cube lookup.
        device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
        device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        const LitVertex quad[4] = {{-10, 10, 5, 0, 0, -1, 0xffffffff, 0, 0},
                                   {10, 10, 5, 0, 0, -1, 0xffffffff, 1, 0},
                                   {-10, -10, 5, 0, 0, -1, 0xffffffff, 0, 1},
                                   {10, -10, 5, 0, 0, -1, 0xffffffff, 1, 1}};
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.f, 0);
        device_->SetVertexShader(kLitFvf);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex));
        // The face colour is ARGB, so red, green and blue are bits 16…23, 8…15 and 0…7.
        const Rgba want{int((c.want >> 16) & 0xff), int((c.want >> 8) & 0xff), int(c.want & 0xff), 255};
        EXPECT_TRUE(Near(Pixel(32, 32), want)) << c.name;
    }
    device_->SetTexture(0, nullptr);
    cube->Release();
}

TEST_F(DeviceTest, Dxt5TextureSamplesBack)
{
    // 8 × 8 texels: four 4 × 4 blocks, each a single colour and alpha.
    IDirect3DTexture8* texture = nullptr;
    // One level only. DXT5 stores 16 bytes per 4 × 4 block, so 8 × 8 texels make four blocks.
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 32);                                   // a row of two 16-byte blocks
    const uint16_t colours[4] = {0xf800, 0x07e0, 0x001f, 0xffff};  // red, green, blue, white (5:6:5)
    for (int block = 0; block < 4; ++block) {
        // Blocks are in row order: block / 2 picks the block row, found through the pitch, and
        // block % 2 picks the 16-byte column inside it.
        uint8_t* b = static_cast<uint8_t*>(locked.pBits) + (block / 2) * locked.Pitch + (block % 2) * 16;
        std::memset(b, 0, 16);
        b[0] = 255;  // alpha0; every alpha index 0
        b[1] = 0;
        // Both colour end points are equal and the indices are zero, so all 16 texels of a block
        // decode to that block's colour.
        std::memcpy(b + 8, &colours[block], 2);   // colour0; every colour index 0
        std::memcpy(b + 10, &colours[block], 2);  // colour1
    }
    texture->UnlockRect(0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
    DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffffffff);
    const auto frame = Frame();
    // On the 64-pixel target each texel covers 8 × 8 pixels and each block 32 × 32. Each probe
    // sits in the middle of one block's quadrant.
    EXPECT_TRUE(Near(PixelOf(frame, 16, 16), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(PixelOf(frame, 48, 16), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(PixelOf(frame, 16, 48), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(PixelOf(frame, 48, 48), {255, 255, 255, 255}));
    device_->SetTexture(0, nullptr);
    texture->Release();
}

// A level large enough to be decoded on two threads shows every texel where
// a single pass over its blocks puts it: drawn texel for pixel, the picture
// matches the blocks decoded in one go, the rows about the split included.
TEST_F(DeviceTest, LargeBlockCompressedLevelShowsEveryBlockInPlace)
{
    constexpr UINT kSide = 512, kTall = 520;  // 128 × 130 blocks
    // Create is passed the texture's own size, so the full-target quad below maps exactly one
    // texel to each pixel.
    Create(kSide, kTall, TRUE, D3DFMT_UNKNOWN);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(kSide, kTall, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // DXT1 uses 8 bytes per block, so 128 × 130 blocks make 133 120 bytes.
    std::vector<uint8_t> blocks(size_t(kSide / 4) * (kTall / 4) * 8);
    uint32_t seed = 99;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // A linear congruential sequence with a fixed seed makes the block data repeatable from
        // run to run. The top byte of each step is the one used.
        seed = seed * 1664525u + 1013904223u;
        blocks[i] = uint8_t(seed >> 24);
        // Four-colour blocks only (first end point above the second): no
        // transparent texels, whose colour the back buffer would not show.
        if (i % 8 == 1)
            blocks[i] |= 0x80;
        // End points are little-endian 16-bit values. Byte 1 is the high byte of the first and
        // byte 3 the high byte of the second, so setting and clearing their top bits makes the
        // first end point larger.
        if (i % 8 == 3)
            blocks[i] &= 0x7f;
    }
    // The blocks are copied one block row at a time, since the lock's pitch need not equal 128 · 8
    // = 1024 bytes.
    for (UINT row = 0; row < kTall / 4; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch,
                    blocks.data() + size_t(row) * kSide / 4 * 8, kSide / 4 * 8);
    texture->UnlockRect(0);
    std::vector<uint8_t> expected(size_t(kSide) * kTall * 4);
    // The reference image is decoded from the same bytes in one call, giving 4 bytes per texel
    // with red, green and blue first, as the comparison below reads them.
    kd3d8::DecodeBlocks(D3DFMT_DXT1, blocks.data(), kSide, kTall, expected.data());

    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
    // The quad covers all 512 × 520 pixels, so with point filtering each pixel shows the one texel
    // at the same x and y.
    DrawScreenQuad(-0.5f, -0.5f, kSide - 0.5f, kTall - 0.5f, 0xffffffff);
    const auto frame = Frame();
    int wrong = 0;
    for (UINT y = 0; y < kTall; ++y)
        for (UINT x = 0; x < kSide; ++x) {
            const uint8_t* want = &expected[(size_t(y) * kSide + x) * 4];
            // The tolerance is 0, so every channel must match exactly. Only the first three
            // mismatches are reported, and all of them are counted.
            if (!Near(PixelOf(frame, int(x), int(y)), {want[0], want[1], want[2], 255}, 0) && ++wrong <= 3)
                ADD_FAILURE() << "texel " << x << ", " << y;
        }
    EXPECT_EQ(wrong, 0);
    device_->SetTexture(0, nullptr);
    texture->Release();
}

// One block of each DXT kind and mode, drawn texel for pixel: colours, and
// alpha shown as grey. Expected values follow the formats' definitions (end
// points expanded from 5:6:5, thirds and sevenths rounded down).
struct BlockCase {
    const char* name;
    D3DFORMAT format;
    // 2 is used to test a level smaller than its block.
    UINT size;          // a 4 × 4 level, or 2 × 2 inside its block
    uint8_t block[16];  // DXT1 uses the first 8 bytes
    // Only the first size entries are read; the 2 × 2 case leaves the last two empty.
    Rgba texel[4];      // texels 0…3 of each row (the indices repeat per row)
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// Pairs the device fixture with a BlockCase parameter.
class BlockDecodeTest : public DeviceTest, public ::testing::WithParamInterface<BlockCase> {
protected:
    // Draws the texture's texels one to a pixel at (x, 0), colour or alpha.
    void DrawTexels(IDirect3DTexture8* texture, UINT size, float x, bool alpha)
    {
        device_->SetTexture(0, texture);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        // ALPHAREPLICATE copies the texel's alpha into all three colour channels, so alpha reads
        // back as a grey level.
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | (alpha ? D3DTA_ALPHAREPLICATE : 0));
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        // Point filtering, no mip filter and integer-aligned edges give one texel per pixel
        // starting at column x.
        DrawScreenQuad(x - 0.5f, -0.5f, x + size - 0.5f, size - 0.5f, 0xffffffff);
    }
};

TEST_P(BlockDecodeTest, TexelsReadAsTheFormatDefines)
{
    const BlockCase& c = GetParam();
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(c.size, c.size, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    // DXT1 blocks are 8 bytes. DXT3 and DXT5 add 8 alpha bytes in front of the same 8-byte colour
    // block.
    const size_t blockBytes = c.format == D3DFMT_DXT1 ? 8 : 16;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The level is written straight from the case's bytes. For a 2 × 2 level this is still one
    // whole block, of which only the top-left texels show.
    std::memcpy(locked.pBits, c.block, blockBytes);
    texture->UnlockRect(0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
    DrawTexels(texture, c.size, 0, false);
    // The alpha copy starts at column 8, clear of the colour copy, which is at most 4 pixels wide.
    DrawTexels(texture, c.size, 8, true);
    const auto frame = Frame();
    for (UINT y = 0; y < c.size; ++y)
        for (UINT x = 0; x < c.size; ++x) {
            // The indices repeat on every row, so the expected texel depends only on x.
            const Rgba want = c.texel[x];
            EXPECT_TRUE(Near(PixelOf(frame, x, y), {want.r, want.g, want.b, 255}, 1)) << "colour " << x << ", " << y;
            EXPECT_TRUE(Near(PixelOf(frame, 8 + x, y), {want.a, want.a, want.a, 255}, 1)) << "alpha " << x << ", " << y;
        }

    // The lock still holds the blocks as written, and new blocks draw anew.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, c.block, blockBytes), 0);
    texture->UnlockRect(0);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The colour block is the last 8 bytes of the block, at offset 0 for DXT1 and 8 for DXT3 and
    // DXT5.
    uint8_t* colour = static_cast<uint8_t*>(locked.pBits) + blockBytes - 8;
    const uint16_t green = 0x07e0;
    std::memcpy(colour, &green, 2);
    std::memcpy(colour + 2, &green, 2);
    // With both end points green and all indices zero, texel (0,0) must decode to green in every
    // format and mode. A stale decoded copy of the earlier block would fail this check.
    std::memset(colour + 4, 0, 4);
    texture->UnlockRect(0);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
    DrawTexels(texture, c.size, 0, false);
    EXPECT_TRUE(Near(Pixel(0, 0), {0, 255, 0, 255}, 1));
    device_->SetTexture(0, nullptr);
    texture->Release();
}

// Shorthand for the pure end point colours used by the block cases.
constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

// The name generator returns the case names unchanged; all of them already use underscores.
INSTANTIATE_TEST_SUITE_P(Dxt, BlockDecodeTest,
                         ::testing::Values(
                             // Red and blue, first end point above the second: four colours.
                             BlockCase{"dxt1_four_colours",
                                       D3DFMT_DXT1,
                                       4,
                                       {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4},
                                       {kRed, kBlue, {170, 0, 85, 255}, {85, 0, 170, 255}}},
                             // Blue below red: three colours and transparent black.
                             BlockCase{"dxt1_three_colours",
                                       D3DFMT_DXT1,
                                       4,
                                       {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0xe4, 0xe4, 0xe4},
                                       {kBlue, kRed, {127, 0, 127, 255}, {0, 0, 0, 0}}},
                             // A level smaller than its block keeps the block's top-left texels.
                             BlockCase{"dxt1_small_level",
                                       D3DFMT_DXT1,
                                       2,
                                       {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4},
                                       {kRed, kBlue, {}, {}}},
                             // Explicit 4-bit alpha 0, 1, 2, 3 in each row; white, always four colours.
                             BlockCase{
                                 "dxt3_explicit_alpha",
                                 D3DFMT_DXT3,
                                 4,
                                 {0x10, 0x32, 0x10, 0x32, 0x10, 0x32, 0x10, 0x32, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0},
                                 {{255, 255, 255, 0}, {255, 255, 255, 17}, {255, 255, 255, 34}, {255, 255, 255, 51}}},
                             // Alpha 255 and 0: six values between; the indices run 0…3 per row.
                             BlockCase{"dxt5_eight_alphas",
                                       D3DFMT_DXT5,
                                       4,
                                       {255, 0, 0x88, 0x86, 0x68, 0x88, 0x86, 0x68, 0x00, 0xf8, 0x00, 0xf8, 0, 0, 0, 0},
                                       {{255, 0, 0, 255}, {255, 0, 0, 0}, {255, 0, 0, 218}, {255, 0, 0, 182}}},
                             // Alpha 0 below 255: four values between, then 0 and 255.
                             BlockCase{"dxt5_six_alphas",
                                       D3DFMT_DXT5,
                                       4,
                                       {0, 255, 0x88, 0x86, 0x68, 0x88, 0x86, 0x68, 0x00, 0xf8, 0x00, 0xf8, 0, 0, 0, 0},
                                       {{255, 0, 0, 0}, {255, 0, 0, 255}, {255, 0, 0, 51}, {255, 0, 0, 102}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, RenderTargetTextureReadsBackTopRowFirst)
{
    IDirect3DTexture8* target = nullptr;
    // A default-pool render-target texture with a single 32 × 32 level.
    ASSERT_EQ(device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    IDirect3DSurface8* backBuffer = nullptr;
    IDirect3DSurface8* depth = nullptr;
    // These calls take references to the current back buffer and depth surface, which are restored
    // afterwards and released at the end.
    device_->GetRenderTarget(&backBuffer);
    device_->GetDepthStencilSurface(&depth);

    // No depth surface is bound here, which is why depth testing is turned off below.
    ASSERT_EQ(device_->SetRenderTarget(surface, nullptr), D3D_OK);
    D3DVIEWPORT8 viewport;
    device_->GetViewport(&viewport);
    // Setting a render target resets the viewport to the whole new target, which is 32 pixels
    // wide.
    EXPECT_EQ(viewport.Width, 32u);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    StageSelectDiffuse(device_);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.f, 0);
    DrawScreenQuad(-0.5f, -0.5f, 31.5f, 15.5f, 0xff00ff00);  // top half green

    // Read the level directly …
    D3DLOCKED_RECT locked;
    // Locking the level reads what the GPU rendered. Row 4 must be green and row 28 blue, so row 0
    // of the lock is the top row of the picture.
    ASSERT_EQ(target->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto texel = [&](int x, int y) {
        return reinterpret_cast<const D3DCOLOR*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
    };
    EXPECT_EQ(texel(4, 4) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(texel(4, 28) & 0xffffff, 0x0000ffu);
    target->UnlockRect(0);

    // … and through sampling it onto the back buffer.
    ASSERT_EQ(device_->SetRenderTarget(backBuffer, depth), D3D_OK);
    // The texture is sampled without re-creating it, so the rendered contents must be visible to
    // texturing as well.
    device_->SetTexture(0, target);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.f, 0);
    // The 32 × 32 texture is stretched over 64 × 64 pixels, so its green top half fills pixel rows
    // 0…31.
    DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffffffff);
    const auto frame = Frame();
    EXPECT_TRUE(Near(PixelOf(frame, 32, 8), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(PixelOf(frame, 32, 56), {0, 0, 255, 255}));

    device_->SetTexture(0, nullptr);
    surface->Release();
    backBuffer->Release();
    depth->Release();
    // The level surface and back-buffer references are already released and the texture is
    // unbound, so the final Release must drop the count to zero.
    EXPECT_EQ(target->Release(), 0u);
}

}  // namespace
