// Blended draws whose every fragment has alpha 0 leave the target as it was,
// and the device may leave them out. These cases pin down that whatever can
// still change a pixel or the depth buffer is drawn.
#include "device_fixture.h"

#include <cstring>
#include <functional>

namespace {

// The clear colour; kGreyRgba is what an untouched pixel reads back.
constexpr D3DCOLOR kGrey = 0xff808080;
constexpr Rgba kGreyRgba = {128, 128, 128, 255};

// Colour comes straight from the vertices while alpha is texture alpha times diffuse alpha, so a
// vertex alpha of 0 yields alpha 0 whatever the texture holds.
void AlphaFromDiffuseTimesTexture(IDirect3DDevice8* device)
{
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

}  // namespace

TEST_F(DeviceTest, BlendedDrawsWithAlphaZeroChangeOnlyWhatTheyShould)
{
    struct Case {
        const char* name;
        std::function<void(IDirect3DDevice8*)> states;
        D3DCOLOR diffuse;
        Rgba want;
    };
    // With SRCALPHA / INVSRCALPHA and alpha 0 the result is src × 0 + dst × 1 = grey; DESTBLEND
    // ZERO gives src × 0 + dst × 0 = black, and SRCBLEND ONE gives white + grey clamped to white,
    // so those draws change the pixel and must be drawn.
    const Case cases[] = {
        {"alpha 0 over INVSRCALPHA", [](IDirect3DDevice8*) {}, 0x00ffffff, kGreyRgba},
        {"alpha 0 over ONE", [](IDirect3DDevice8* d) { d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE); }, 0x00ffffff,
         kGreyRgba},
        {"alpha 0 with DESTBLEND ZERO",
         [](IDirect3DDevice8* d) { d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO); },
         0x00ffffff,
         {0, 0, 0, 255}},
        {"alpha 0 with SRCBLEND ONE",
         [](IDirect3DDevice8* d) { d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE); },
         0x00ffffff,
         {255, 255, 255, 255}},
        {"texture factor alpha replaces the vertices'",
         [](IDirect3DDevice8* d) {
             // Alpha 0xff from the texture factor replaces the product, so the white vertices
             // blend in fully.
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xff000000);
             d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
         },
         0x00ffffff,
         {255, 255, 255, 255}},
        {"complemented alpha 0 is 1",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
             d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
         },
         0x00ffffff,
         {255, 255, 255, 255}},
        {"a second stage brings alpha back",
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xff000000);
             d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
             // Stage 1 adds the factor's alpha of 1 to stage 0's 0 and passes stage 0's colour
             // through.
             d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_ADD);
             d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
             d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
         },
         0x00ffffff,
         {255, 255, 255, 255}},
        {"a second stage keeps alpha 0",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
             // Modulating by the factor's alpha of 1 keeps 0, so the pixel stays grey.
             d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
             d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
             d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
         },
         0x00ffffff, kGreyRgba},
    };
    for (const Case& c : cases) {
        // Clear and blend states are set again for every case so each starts from the same point;
        // the case's own states come after and override them.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        AlphaFromDiffuseTimesTexture(device_);
        c.states(device_);
        // From −0.5 to 63.5 the quad covers pixel centres 0 through 63 on both axes, so (32,32)
        // lies inside.
        DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, c.diffuse);
        EXPECT_TRUE(Near(Pixel(32, 32), c.want)) << c.name;
        // Stage 1 and the texture factor are not reset at the top of the loop, so they are undone
        // here before the next case inherits them.
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xffffffff);
    }
}

TEST_F(DeviceTest, InvisibleDrawStillWritesDepth)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    AlphaFromDiffuseTimesTexture(device_);
    // Alpha 0 leaves the colour alone but writes depth 0.2; the red quad at 0.5 then fails LESS,
    // so grey shows this draw was not left out, since without it depth would stay 1.0 and red
    // would pass.
    DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0x00ffffff, 0.2f);
    // An opaque quad behind the invisible one stays hidden.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffff0000, 0.5f);
    EXPECT_TRUE(Near(Pixel(32, 32), kGreyRgba));
}

TEST_F(DeviceTest, LitColoursAreNotTakenFromTheVertices)
{
    // Lit: the alpha is the material's, whatever the vertex colours hold.
    const LitVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0x00000000, 0, 0},
                               {1, 1, 0.5f, 0, 0, -1, 0x00000000, 1, 0},
                               {-1, -1, 0.5f, 0, 0, -1, 0x00000000, 0, 1},
                               {1, -1, 0.5f, 0, 0, -1, 0x00000000, 1, 1}};
    D3DMATERIAL8 material = {};
    material.Diffuse = {1, 1, 1, 1};
    device_->SetMaterial(&material);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xffffffff);
    // Colour comes from the white texture factor so the result does not depend on the lights; only
    // the alpha comes from lighting, 1 from the material, giving opaque white over grey.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // An FVF code rather than a shader handle selects the fixed-function path.
    device_->SetVertexShader(kLitFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(32, 32), {255, 255, 255, 255}));
}

TEST_F(DeviceTest, OnlyTheVerticesDrawnDecide)
{
    // Two quads in one buffer: the first invisible, the second white.
    const ScreenVertex vertices[8] = {
        {-0.5f, -0.5f, 0.5f, 1, 0x00ffffff, 0, 0}, {63.5f, -0.5f, 0.5f, 1, 0x00ffffff, 1, 0},
        {-0.5f, 63.5f, 0.5f, 1, 0x00ffffff, 0, 1}, {63.5f, 63.5f, 0.5f, 1, 0x00ffffff, 1, 1},
        {-0.5f, -0.5f, 0.5f, 1, 0xffffffff, 0, 0}, {63.5f, -0.5f, 0.5f, 1, 0xffffffff, 1, 0},
        {-0.5f, 63.5f, 0.5f, 1, 0xffffffff, 0, 1}, {63.5f, 63.5f, 0.5f, 1, 0xffffffff, 1, 1},
    };
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_MANAGED, &buffer),
              D3D_OK);
    BYTE* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, vertices, sizeof vertices);
    buffer->Unlock();
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    AlphaFromDiffuseTimesTexture(device_);
    device_->SetVertexShader(kScreenFvf);
    device_->SetStreamSource(0, buffer, sizeof(ScreenVertex));
    // Vertices 0–3 all have alpha 0 and leave grey, vertices 4–7 have alpha 0xff and paint white,
    // so the decision must look only at the vertices a draw uses, not the whole buffer.
    const struct {
        UINT start;
        Rgba want;
    } draws[] = {{0, kGreyRgba}, {4, {255, 255, 255, 255}}};
    for (const auto& d : draws) {
        // Only the target is cleared, as depth testing is off.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.f, 0);
        ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, d.start, 2), D3D_OK);
        EXPECT_TRUE(Near(Pixel(32, 32), d.want)) << "from vertex " << d.start;
    }
    // Stream 0 is emptied before the buffer is released, so later tests start with no stream
    // bound.
    device_->SetStreamSource(0, nullptr, 0);
    buffer->Release();
}

TEST_F(DeviceTest, AlphaTestWithReferenceZeroPassesAllAndTheReferenceCanComeBack)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // GREATEREQUAL passes a fragment when its alpha is at least the reference.
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Left: reference 0 lets alpha 0 through; right: reference 0x30 again.
    device_->SetRenderState(D3DRS_ALPHAREF, 0);
    DrawScreenQuad(-0.5f, -0.5f, 31.5f, 63.5f, 0x00ffffff);
    device_->SetRenderState(D3DRS_ALPHAREF, 0x30);
    // Alpha 0x2f is one below 0x30, so every fragment of the right quad is refused and (48,32)
    // stays black; a device still using reference 0 would draw it white.
    DrawScreenQuad(31.5f, -0.5f, 63.5f, 63.5f, 0x2fffffff);
    const auto frame = Frame();
    EXPECT_EQ(PixelOf(frame, 16, 32).r, 255);
    EXPECT_EQ(PixelOf(frame, 48, 32).r, 0);
}

// Added black, and alpha that the alpha test refuses everywhere, change
// nothing either; anything that still reaches a pixel, the depth buffer or a
// target's alpha is drawn.
TEST_F(DeviceTest, AddedBlackAndRefusedAlphaChangeOnlyWhatTheyShould)
{
    struct Case {
        const char* name;
        std::function<void(IDirect3DDevice8*)> states;
        D3DCOLOR diffuse;
        Rgba want;
    };
    // Additive blend: src × src alpha + dst × 1, so a black source adds nothing.
    auto additive = [](IDirect3DDevice8* d) {
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    };
    // Worked values over grey 128: the factor's 0x20 adds 32 × 1 to give 160; alpha replicate
    // turns alpha 0x20 into a colour of 32/255, scaled again by SRCALPHA to about 4, giving 132.
    const Case cases[] = {
        {"black added", additive, 0xff000000, kGreyRgba},
        {"black added with SRCBLEND ONE",
         [&](IDirect3DDevice8* d) {
             additive(d);
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
         },
         0xff000000, kGreyRgba},
        {"complemented black is white",
         [&](IDirect3DDevice8* d) {
             additive(d);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
         },
         0xff000000,
         {255, 255, 255, 255}},
        {"the texture factor's colour replaces black",
         [&](IDirect3DDevice8* d) {
             additive(d);
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xff202020);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         },
         0xff000000,
         {160, 160, 160, 255}},
        {"alpha replicated from the vertices",
         [&](IDirect3DDevice8* d) {
             additive(d);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
         },
         0x20000000,
         {132, 132, 132, 255}},
        {"alpha 0 refused, depth written",
         [](IDirect3DDevice8* d) {
             // GREATEREQUAL 0x30 refuses alpha 0 at every pixel, so neither colour nor depth is
             // written despite ZWRITEENABLE, and the red quad below still passes.
             d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
             d->SetRenderState(D3DRS_ALPHAREF, 0x30);
             d->SetRenderState(D3DRS_ZENABLE, TRUE);
             d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
         },
         0x00ffffff, kGreyRgba},
        {"alpha 0 passes LESSEQUAL",
         [](IDirect3DDevice8* d) {
             // LESSEQUAL 0x30 passes alpha 0; blending was switched off after the previous case,
             // so white replaces grey.
             d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
             d->SetRenderState(D3DRS_ALPHAREF, 0x30);
         },
         0x00ffffff,
         {255, 255, 255, 255}},
    };
    // ALPHABLENDENABLE and ALPHATESTENABLE are not set at the top of each pass; a case that leaves
    // them alone inherits the values switched off after the previous case.
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        c.states(device_);
        // Depth 0.2 would hide the red quad at 0.5 if this draw wrote depth.
        DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, c.diffuse, 0.2f);
        EXPECT_TRUE(Near(Pixel(32, 32), c.want)) << c.name;
        // Nothing was written to the depth buffer: a quad behind shows.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device_->SetRenderState(D3DRS_ZENABLE, TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        // Restores the colour argument that several cases replace, so the red quad is drawn red.
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffff0000, 0.5f);
        EXPECT_TRUE(Near(Pixel(32, 32), {255, 0, 0, 255})) << c.name << ": depth";
        // Undoes the texture factor set by the factor case.
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xffffffff);
    }
}

// Black added to a target that keeps alpha still adds the source alpha.
TEST_F(DeviceTest, AddedBlackStillAddsToATargetsAlpha)
{
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8 *surface = nullptr, *backBuffer = nullptr, *depth = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    // Both calls add references, released at the end; the fixture's depth surface is reused with
    // the texture as target.
    device_->GetRenderTarget(&backBuffer);
    device_->GetDepthStencilSurface(&depth);
    ASSERT_EQ(device_->SetRenderTarget(surface, depth), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00808080, 1.f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // ONE / ONE with 0x40000000 over 0x00808080: colour 0 + 0x80 stays 0x80 per channel, alpha
    // 0x40 + 0 becomes 0x40, so only the alpha shows the draw happened.
    DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0x40000000);
    // The back buffer goes back in place so later tests draw where they expect.
    ASSERT_EQ(device_->SetRenderTarget(backBuffer, depth), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    D3DCOLOR texel;
    // Row 32 starts at 32 × Pitch bytes and column 32 at 32 × 4, as A8R8G8B8 uses four bytes per
    // texel; read as a D3DCOLOR the bytes give 0xAARRGGBB.
    std::memcpy(&texel, static_cast<const BYTE*>(locked.pBits) + 32 * locked.Pitch + 32 * 4, 4);
    surface->UnlockRect();
    EXPECT_EQ(texel, 0x40808080u);
    // One Release for each reference taken: GetSurfaceLevel, GetRenderTarget,
    // GetDepthStencilSurface and CreateTexture.
    surface->Release();
    backBuffer->Release();
    depth->Release();
    target->Release();
}
