// The vs.1.x assembler: token encoding, constants, the program's two shader
// texts, and rejection of malformed text with the offending line named.
#include "d3dx8.h"
#include "shader_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Collects what one call of D3DXAssembleShader hands back, copied out of its buffers so each test
// compares plain vectors and strings; hr starts as E_FAIL and is overwritten by the call's result.
struct Assembled {
    HRESULT hr = E_FAIL;
    std::vector<DWORD> tokens;
    std::vector<DWORD> constants;
    std::string errors;
};

// Passes the text with an explicit length, so the text need not end in a zero byte. Copies the
// code, constants and error buffers into an Assembled and releases each one it got. The constants
// buffer is requested only when wantConstants is set, which decides whether def lines stay in the
// token stream or move to a separate declaration.
Assembled Assemble(const std::string& text, DWORD flags = 0, bool wantConstants = false)
{
    Assembled a;
    LPD3DXBUFFER code = nullptr, constants = nullptr, errors = nullptr;
    a.hr =
        D3DXAssembleShader(text.data(), UINT(text.size()), flags, wantConstants ? &constants : nullptr, &code, &errors);
    if (code) {
        const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
        // Buffer sizes are in bytes, so dividing by 4 gives the DWORD count; any trailing bytes
        // short of a whole DWORD are dropped.
        a.tokens.assign(p, p + code->GetBufferSize() / 4);
        code->Release();
    }
    if (constants) {
        const DWORD* p = static_cast<const DWORD*>(constants->GetBufferPointer());
        a.constants.assign(p, p + constants->GetBufferSize() / 4);
        constants->Release();
    }
    if (errors) {
        // Assigning from a char pointer reads up to the first zero byte, so the error buffer is
        // read as zero-terminated text.
        a.errors = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return a;
}

// Returns a float's bit pattern as it appears in def tokens and constant declarations; memcpy
// copies the bytes without the aliasing problems of a pointer cast.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// The text mixes ; and // comments and an upper-case M4X4, and the exact token sequence must still
// come out: opcode, destination, then sources, for each line.
TEST(Assembler, EncodesTheDocumentedTokens)
{
    const Assembled a = Assemble(
        "vs.1.1          ; version\n"
        "mov a0.x, v1.x  // address register\n"
        "dp4 oPos.x, -v0.yzxw, c[a0.x + 4]\n"
        "M4X4 oPos, v0, c4\n"
        "mov oD1, c95.w\n"
        "mov oFog, v0.z\n"
        "rcp r1, v2\n"
        "mov r2.zw, r1.xy\n"
        "nop\n");
    ASSERT_EQ(a.hr, D3D_OK) << a.errors;
    const std::vector<DWORD> expected = {
        0xFFFE0101,                                       // vs.1.1
        D3DSIO_MOV,  0xB0010000, 0x90000001,              // a0.x ← v1.xxxx
        D3DSIO_DP4,  0xC0010000, 0x91C90000, 0xA0E42004,  // oPos.x ← −v0.yzxw · c[a0.x + 4]
        D3DSIO_M4x4, 0xC00F0000, 0x90E40000, 0xA0E40004, D3DSIO_MOV, 0xD00F0001, 0xA0FF005F,  // oD1 ← c95.wwww
        D3DSIO_MOV,  0xC0010001, 0x90AA0000,                                                  // oFog (x) ← v0.zzzz
        D3DSIO_RCP,  0x800F0001, 0x90FF0002,  // a scalar source without swizzle reads w
        D3DSIO_MOV,  0x800C0002, 0x80540001,  // .xy replicates its last component
        D3DSIO_NOP,  0x0000FFFF,
    };
    EXPECT_EQ(a.tokens, expected);
}

// The text starts with a UTF-8 byte-order mark, uses CRLF line ends and a tab, and indexes a
// constant through a #define. The six tokens are the version, m4x4 with three parameters, and the
// end token, so index 4 is the c[WVP] source naming register 4.
TEST(Assembler, VersionOneZeroDefinesAndWindowsText)
{
    const Assembled a = Assemble("\xEF\xBB\xBF#define WVP 4\r\nvs.1.0\r\n\tm4x4 oPos, v0, c[WVP]\r\n");
    ASSERT_EQ(a.hr, D3D_OK) << a.errors;
    ASSERT_EQ(a.tokens.size(), 6u);
    EXPECT_EQ(a.tokens[0], 0xFFFE0100u);
    EXPECT_EQ(a.tokens[4], 0xA0E40004u);
}

TEST(Assembler, DefGoesToTheConstantsBufferOrTheStream)
{
    const std::string text = "vs.1.1\ndef c7, 1.0, -2.5, 0.25, 4\nmov oPos, c7\n";
    const Assembled withBuffer = Assemble(text, 0, true);
    ASSERT_EQ(withBuffer.hr, D3D_OK) << withBuffer.errors;
    const std::vector<DWORD> declaration = {D3DVSD_CONST(7, 1), FloatBits(1.0f), FloatBits(-2.5f), FloatBits(0.25f),
                                            FloatBits(4.0f)};
    EXPECT_EQ(withBuffer.constants, declaration);
    EXPECT_EQ(withBuffer.tokens.size(), 5u);  // version, mov with two parameters, end

    // Without a constants buffer, the def stays in the stream straight after the version token, as
    // D3DSIO_DEF, a destination for c7 and the four float patterns.
    const Assembled inStream = Assemble(text);
    ASSERT_EQ(inStream.hr, D3D_OK) << inStream.errors;
    const std::vector<DWORD> def = {D3DSIO_DEF,       0xA00F0007,       FloatBits(1.0f),
                                    FloatBits(-2.5f), FloatBits(0.25f), FloatBits(4.0f)};
    // The size assertion comes first so that a short stream fails the test instead of slicing past
    // the vector's end.
    ASSERT_GE(inStream.tokens.size(), 7u);
    EXPECT_EQ(std::vector<DWORD>(inStream.tokens.begin() + 1, inStream.tokens.begin() + 7), def);
}

TEST(Assembler, TheProgramsShaderTextsAssemble)
{
    // Both shader texts used by the program must assemble with no message, start with the vs.1.0
    // version token and end with the end token.
    for (const char* text : {kBillboardShaderText, kGrassShaderText}) {
        const Assembled a = Assemble(text);
        ASSERT_EQ(a.hr, D3D_OK) << a.errors;
        EXPECT_TRUE(a.errors.empty());
        EXPECT_EQ(a.tokens.front(), 0xFFFE0100u);
        EXPECT_EQ(a.tokens.back(), 0x0000FFFFu);
    }
}

TEST(Assembler, MalformedTextNamesTheLine)
{
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"vs.1.1\nmov oPos, v0\nfoo r0, v0\n", 3, "unknown instruction"},
        {"mov oPos, v0\n", 1, "expected vs.1.0"},
        {"ps.1.1\nmov r0, v0\n", 1, "pixel shaders"},
        {"vs.1.1\nvs.1.1\n", 2, "version"},
        {"vs.1.1\nmov oPos, r0\n", 2, "read before it is written"},
        {"vs.1.1\nadd oPos, c0, c1\n", 2, "one constant"},
        {"vs.1.1\nadd oPos, v0, v1\n", 2, "one input"},
        {"vs.1.1\nmov oPos, v0\nmov v0, r0\n", 3, "cannot be written"},
        {"vs.1.1\nmov oPos, oD0\n", 2, "cannot be read"},
        {"vs.1.1\nmov oPos, v16\n", 2, "out of range"},
        {"vs.1.1\nmov oPos, c[a0.x + 300]\n", 2, "out of range"},
        {"vs.1.1\nmov oPos.xzy, v0\n", 2, "write mask"},
        {"vs.1.1\nmov oPos, v0.xq\n", 2, "swizzle"},
        {"vs.1.1\nmov oPos, -\n", 2, "register"},
        {"vs.1.1\nmov oPos, v0, v1\n", 2, "operands"},
        {"vs.1.1\nmov oPos, c[a0.x\n", 2, "]"},
        {"vs.1.1\ndef c0, 1, 2, x, 4\nmov oPos, v0\n", 2, "bad number"},
        {"vs.1.1\n/* a comment\n   over lines */ mov oPos, c[a0.x]\n", 3, "a0 is used before"},
        {"vs.1.1\nmov r0.x, v0\n", 2, "never writes oPos"},
        {"vs.1.1\n#include \"other.vsh\"\nmov oPos, v0\n", 2, "unsupported directive"},
        {"vs.1.1\nm4x4 r0, r0, c0\n", 2, "read before"},
        {"vs.1.1\nmov r0, v0\nm4x4 oPos, r0, c254\n", 3, "matrix runs past"},
        {"vs.1.1\nmov a0.y, v0.x\n", 2, "a0.x"},
    };
    // Each failure must return D3DXERR_INVALIDDATA, produce no tokens, and give an error text that
    // starts with exactly "line N: " and contains the case's fragment somewhere after it.
    for (const Case& c : cases) {
        const Assembled a = Assemble(c.text);
        EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA) << c.text;
        EXPECT_TRUE(a.tokens.empty()) << c.text;
        const std::string prefix = "line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(a.errors.compare(0, prefix.size(), prefix), 0) << c.text << "\ngot: " << a.errors;
        EXPECT_NE(a.errors.find(c.message), std::string::npos) << c.text << "\ngot: " << a.errors;
    }
}

TEST(Assembler, ArgumentsAndValidationSwitch)
{
    LPD3DXBUFFER code = nullptr;
    // A null text or a zero length is rejected as an invalid call before any parsing, and the code
    // pointer stays null.
    EXPECT_EQ(D3DXAssembleShader(nullptr, 10, 0, nullptr, &code, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(D3DXAssembleShader("vs.1.1", 0, 0, nullptr, &code, nullptr), D3DERR_INVALIDCALL);
    // Without an errors buffer a failure still reports its result.
    EXPECT_EQ(D3DXAssembleShader("junk", 4, 0, nullptr, &code, nullptr), D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    // The length bounds the text: nothing after it is read.
    const char text[] = "vs.1.1\nmov oPos, v0\ngarbage";
    EXPECT_EQ(D3DXAssembleShader(text, UINT(std::strlen("vs.1.1\nmov oPos, v0\n")), 0, nullptr, &code, nullptr),
              D3D_OK);
    // The assertion stops the test on a null pointer before Release would dereference it.
    ASSERT_NE(code, nullptr);
    code->Release();
    // Skipping validation lets through what only the validator objects to.
    EXPECT_EQ(Assemble("vs.1.1\nmov r0, r1\n", D3DXASM_SKIPVALIDATION).hr, D3D_OK);
}

// The buffer starts with one reference. AddRef and Release return the new counts. QueryInterface
// for IID_ID3DXBuffer returns the same pointer and adds a reference, which the following Release
// gives back before the last Release reaches zero.
TEST(Buffer, HoldsItsBytesAndCountsReferences)
{
    LPD3DXBUFFER b = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(12, &b), D3D_OK);
    EXPECT_EQ(b->GetBufferSize(), 12u);
    std::memset(b->GetBufferPointer(), 0xAB, 12);
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    void* same = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_ID3DXBuffer, &same), S_OK);
    EXPECT_EQ(same, b);
    b->Release();
    EXPECT_EQ(b->Release(), 0u);
}

}  // namespace
