// vs.1.x programs written as tokens by hand, run through the device.
#include "device_fixture.h"

#include <cstring>
#include <vector>

namespace {

// Bit 31, which the shader token format sets on every parameter token built below.
constexpr DWORD kParam = 0x80000000;

// Builds a destination token by OR-ing type, register number and write mask, so these fields must
// sit in separate bits; the default mask writes all four components.
DWORD Dst(DWORD type, DWORD number, DWORD mask = D3DSP_WRITEMASK_ALL) { return kParam | type | number | mask; }
// Builds a source token the same way; by default components are read in order and unmodified.
DWORD Src(DWORD type, DWORD number, DWORD swizzle = D3DVS_NOSWIZZLE, DWORD modifier = D3DSPSM_NONE)
{
    return kParam | type | number | swizzle | modifier;
}

// Stream 0 loads register v0 from three floats per vertex, matching the three-float quad in the
// first test; the third test pairs it with programs the device must refuse.
const DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};

// r0 = v0 − c5; oPos = r0 · (c0 … c3); oD0 = c4.zyxw
std::vector<DWORD> TransformProgram()
{
    // D3DSHADER_COMMENT(2) says the next two words are comment payload, which the device must step
    // over before it reaches the ADD.
    return {D3DVS_VERSION(1, 0),
            D3DSHADER_COMMENT(2),
            0x6b657374,
            0x72756e65,  // a comment is skipped
            D3DSIO_ADD,
            Dst(D3DSPR_TEMP, 0),
            Src(D3DSPR_INPUT, 0),
            Src(D3DSPR_CONST, 5, D3DVS_NOSWIZZLE, D3DSPSM_NEG),
            D3DSIO_DP4,
            Dst(D3DSPR_RASTOUT, D3DSRO_POSITION, D3DSP_WRITEMASK_0),
            Src(D3DSPR_TEMP, 0),
            Src(D3DSPR_CONST, 0),
            D3DSIO_DP4,
            Dst(D3DSPR_RASTOUT, D3DSRO_POSITION, D3DSP_WRITEMASK_1),
            Src(D3DSPR_TEMP, 0),
            Src(D3DSPR_CONST, 1),
            D3DSIO_DP4,
            Dst(D3DSPR_RASTOUT, D3DSRO_POSITION, D3DSP_WRITEMASK_2),
            Src(D3DSPR_TEMP, 0),
            Src(D3DSPR_CONST, 2),
            D3DSIO_DP4,
            Dst(D3DSPR_RASTOUT, D3DSRO_POSITION, D3DSP_WRITEMASK_3),
            Src(D3DSPR_TEMP, 0),
            Src(D3DSPR_CONST, 3),
            D3DSIO_MOV,
            Dst(D3DSPR_ATTROUT, 0),
            Src(D3DSPR_CONST, 4, D3DVS_X_Z | D3DVS_Y_Y | D3DVS_Z_X | D3DVS_W_W),
            D3DVS_END()};
}

TEST_F(DeviceTest, VertexShaderTransformsWithConstants)
{
    const std::vector<DWORD> program = TransformProgram();
    DWORD shader = 0;
    ASSERT_EQ(device_->CreateVertexShader(kDeclaration, program.data(), &shader, 0), D3D_OK);
    // A handle carries bit 0, the bit the vertex-format test below refuses in a flexible code, so
    // SetVertexShader can tell a handle from an FVF code.
    EXPECT_EQ(shader & 1, 1u);

    // Rows of the transposed matrix: x' = 0.5 x, y' = 0.5 y, z' = 0.5, w' = 1.
    const float constants[6][4] = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0},         {0, 0, 0, 0.5f},
                                   {0, 0, 0, 1},    {0.25f, 0.5f, 1.f, 1.f},  // colour, read as .zyxw
                                   {1.f, 1.f, 0, 0}};                         // subtracted from the position
    ASSERT_EQ(device_->SetVertexShaderConstant(0, constants, 6), D3D_OK);
    // Two registers from c95 would reach c96, which the malformed-shader cases below also treat as
    // out of range, so the call is refused.
    EXPECT_EQ(device_->SetVertexShaderConstant(95, constants, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->SetVertexShader(shader), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // (1 … 3) − 1 = 0 … 2, halved: clip x and y from 0 to 1, the top-right quarter.
    const float quad[4][3] = {{1, 1, 0}, {3, 1, 0}, {1, 3, 0}, {3, 3, 0}};
    // Opaque black clear, so every pixel the quad misses reads {0,0,0,255}.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
    const auto frame = Frame();
    // The colour is c4.zyxw = (1, 0.5, 0.25, 1), about {255,128,64}; (48,16) lies in the top-right
    // quarter the quad covers, while (16,16) top-left and (48,48) bottom-right stay black.
    EXPECT_TRUE(Near(PixelOf(frame, 48, 16), {255, 128, 64, 255}));
    EXPECT_TRUE(Near(PixelOf(frame, 16, 16), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(PixelOf(frame, 48, 48), {0, 0, 0, 255}));

    DWORD size = 0;
    // A null buffer asks only for the size, which equals the whole token stream at 4 bytes per
    // DWORD, comment and end tokens included.
    ASSERT_EQ(device_->GetVertexShaderFunction(shader, nullptr, &size), D3D_OK);
    EXPECT_EQ(size, program.size() * 4);
    ASSERT_EQ(device_->DeleteVertexShader(shader), D3D_OK);
    EXPECT_EQ(device_->SetVertexShader(shader), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, VertexShaderRelativeAddressingAndDefs)
{
    // a0.x = v0.x; oD0 = c[a0.x + 2]; c3 is defined in the program itself.
    const float one = 1.f;
    // def stores raw float bits; memcpy copies the bit pattern of 1.0f into a DWORD without
    // breaking aliasing rules.
    DWORD oneBits;
    std::memcpy(&oneBits, &one, 4);
    const DWORD zero = 0;
    // The MOV into a0 reads v0 with swizzle wwww, so a0.x takes v0.w: 0 for the left quad and 1.2
    // for the right, which becomes index 1 whether the conversion rounds or truncates, so c[a0.x +
    // 2] is c2 or c3.
    const std::vector<DWORD> program = {D3DVS_VERSION(1, 1),
                                        D3DSIO_DEF,
                                        Dst(D3DSPR_CONST, 3),
                                        zero,
                                        oneBits,
                                        zero,
                                        oneBits,  // green
                                        D3DSIO_MOV,
                                        Dst(D3DSPR_ADDR, 0, D3DSP_WRITEMASK_0),
                                        Src(D3DSPR_INPUT, 0, D3DVS_X_W | D3DVS_Y_W | D3DVS_Z_W | D3DVS_W_W),
                                        D3DSIO_MOV,
                                        Dst(D3DSPR_RASTOUT, D3DSRO_POSITION),
                                        Src(D3DSPR_INPUT, 1),
                                        D3DSIO_MOV,
                                        Dst(D3DSPR_ATTROUT, 0),
                                        Src(D3DSPR_CONST, 2) | D3DVS_ADDRMODE_RELATIVE,
                                        D3DVS_END()};
    // Two FLOAT4 registers from stream 0, v0 the index and v1 the position, 32 bytes that match
    // struct V's layout.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_REG(1, D3DVSDT_FLOAT4),
                                 D3DVSD_END()};
    DWORD shader = 0;
    ASSERT_EQ(device_->CreateVertexShader(declaration, program.data(), &shader, 0), D3D_OK);
    const float red[4] = {1, 0, 0, 1};
    device_->SetVertexShaderConstant(2, red, 1);
    device_->SetVertexShader(shader);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    struct V {
        float index[4];
        float position[4];
    };
    // Left half picks c2 (index 0), right half c3 (index 1, from the def).
    const V left[4] = {{{0, 0, 0, 0}, {-1, 1, 0.5f, 1}},
                       {{0, 0, 0, 0}, {0, 1, 0.5f, 1}},
                       {{0, 0, 0, 0}, {-1, -1, 0.5f, 1}},
                       {{0, 0, 0, 0}, {0, -1, 0.5f, 1}}};
    const V right[4] = {{{0, 0, 0, 1.2f}, {0, 1, 0.5f, 1}},
                        {{0, 0, 0, 1.2f}, {1, 1, 0.5f, 1}},
                        {{0, 0, 0, 1.2f}, {0, -1, 0.5f, 1}},
                        {{0, 0, 0, 1.2f}, {1, -1, 0.5f, 1}}};
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.f, 0);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, left, sizeof(V));
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, right, sizeof(V));
    const auto frame = Frame();
    EXPECT_TRUE(Near(PixelOf(frame, 16, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(PixelOf(frame, 48, 32), {0, 255, 0, 255}));
    device_->DeleteVertexShader(shader);
}

TEST_F(DeviceTest, MalformedShadersAreRefused)
{
    struct Case {
        const char* name;
        std::vector<DWORD> tokens;
    };
    // Each case breaks one rule: a pixel-shader version, version 2.0, TEXKILL, r12 and c96 past
    // the register ranges, an input as destination, a MAD with only one of its three sources
    // before the end token, and a comment claiming 40 words when only one follows.
    const Case cases[] = {
        {"pixel shader version", {D3DPS_VERSION(1, 1), D3DVS_END()}},
        {"vs.2.0", {D3DVS_VERSION(2, 0), D3DVS_END()}},
        {"unknown opcode", {D3DVS_VERSION(1, 1), D3DSIO_TEXKILL, Dst(D3DSPR_TEMP, 0), D3DVS_END()}},
        {"temporary out of range",
         {D3DVS_VERSION(1, 1), D3DSIO_MOV, Dst(D3DSPR_TEMP, 12), Src(D3DSPR_INPUT, 0), D3DVS_END()}},
        {"constant out of range",
         {D3DVS_VERSION(1, 1), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_CONST, 96), D3DVS_END()}},
        {"write to an input",
         {D3DVS_VERSION(1, 1), D3DSIO_MOV, Dst(D3DSPR_INPUT, 0), Src(D3DSPR_INPUT, 1), D3DVS_END()}},
        {"truncated instruction",
         {D3DVS_VERSION(1, 1), D3DSIO_MAD, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_INPUT, 0), D3DVS_END()}},
        {"comment past the end", {D3DVS_VERSION(1, 1), D3DSHADER_COMMENT(40), D3DVS_END()}},
    };
    for (const Case& c : cases) {
        // Starts non-zero so the check below sees that a refused create writes 0 into the handle.
        DWORD shader = 0xdead;
        EXPECT_EQ(device_->CreateVertexShader(kDeclaration, c.tokens.data(), &shader, 0), D3DERR_INVALIDCALL) << c.name;
        EXPECT_EQ(shader, 0u) << c.name;
    }
    // The program is the valid one from the first test, so only the declaration without a stream
    // token makes creation fail.
    const DWORD badDeclaration[] = {D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};  // no stream
    const std::vector<DWORD> program = TransformProgram();
    DWORD shader = 0;
    EXPECT_EQ(device_->CreateVertexShader(badDeclaration, program.data(), &shader, 0), D3DERR_INVALIDCALL);
}

}  // namespace

#include "internal.h"

namespace {

TEST(VertexFormat, FlexibleCodesDecodeToDirect3DStrides)
{
    // stride is the vertex size in bytes, texCount the number of coordinate sets, lastTexSize the
    // component count of the last set.
    struct Case {
        DWORD fvf;
        bool ok;
        UINT stride;
        UINT texCount;
        UINT lastTexSize;
    };
    // Sizes: XYZ 12, XYZRHW 16, NORMAL 12, DIFFUSE or SPECULAR 4, each coordinate 4 bytes; row
    // four is 12 + 12 + 4 + 8 + 8 + 12 = 56, its third set widened to three floats by
    // TEXCOORDSIZE3(2).
    const Case cases[] = {
        {D3DFVF_XYZ | D3DFVF_TEX1, true, 20, 1, 2},                                   // 0x102
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, true, 28, 1, 2},               // 0x144
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, true, 36, 1, 2},  // 0x152
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE3(2), true, 56, 3, 3},
        {D3DFVF_XYZB2 | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(1), true, 36, 2, 1},  // 12 + 8 + 4 + 8 + 4
        {D3DFVF_DIFFUSE, false, 0, 0, 0},                                                          // no position
        {D3DFVF_XYZ | D3DFVF_RESERVED0, false, 0, 0, 0},  // the bit that marks shader handles
        {D3DFVF_XYZ | 0x900, false, 0, 0, 0},             // nine texture sets
    };
    for (const Case& c : cases) {
        kd3d8::FvfLayout layout;
        EXPECT_EQ(kd3d8::DecodeFvf(c.fvf, &layout), c.ok) << std::hex << c.fvf;
        if (!c.ok)
            continue;
        EXPECT_EQ(layout.stride, c.stride) << std::hex << c.fvf;
        EXPECT_EQ(layout.texCount, c.texCount) << std::hex << c.fvf;
        // Indexes by texCount − 1, so every accepted row must have at least one coordinate set, as
        // all of them do.
        EXPECT_EQ(layout.texSize[c.texCount - 1], c.lastTexSize) << std::hex << c.fvf;
    }
}

}  // namespace
