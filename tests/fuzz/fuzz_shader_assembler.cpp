// Feeds arbitrary text to the vs.1.x assembler, with and without validation,
// and what it assembles to the token-to-GLSL translator. An assembled program
// is a version token, whole instructions and the end token; one that passed
// validation translates, unless it names constants past the 96 the device
// holds. The bytes themselves also go to the translator as a token stream.
#include "d3dx8.h"
#include "fuzz_check.h"
#include "internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Translate(const DWORD* tokens, size_t count, bool mustTranslate)
{
    kd3d8::VertexShaderObject shader;
    std::string error;
    const bool ok = kd3d8::TranslateVertexShader(tokens, count, &shader, &error);
    if (ok) {
        Check(!shader.glsl.empty() && shader.function.size() <= count);
        Check(shader.function.back() == D3DVS_END());
    } else {
        Check(!error.empty());
        if (mustTranslate)
            Check(error == "constant register out of range" || error == "def of a register that is not a constant");
    }
}

void Assemble(const uint8_t* data, size_t size, DWORD flags, bool withConstants)
{
    LPD3DXBUFFER constants = nullptr, code = nullptr, errors = nullptr;
    const HRESULT hr =
        D3DXAssembleShader(data, UINT(size), flags, withConstants ? &constants : nullptr, &code, &errors);
    if (FAILED(hr)) {
        Check(!code && !constants);
        Check(errors && errors->GetBufferSize() > 0);
        const char* text = static_cast<const char*>(errors->GetBufferPointer());
        Check(text[errors->GetBufferSize() - 1] == 0 && std::strncmp(text, "line ", 5) == 0);
        errors->Release();
        return;
    }
    Check(code && !errors && (!withConstants || constants));
    const DWORD bytes = code->GetBufferSize();
    Check(bytes >= 8 && bytes % 4 == 0);
    const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    const size_t count = bytes / 4;
    Check(tokens[0] == D3DVS_VERSION(1, 0) || tokens[0] == D3DVS_VERSION(1, 1));
    Check(kd3d8::ShaderTokenLength(tokens, count) == count);
    if (constants) {
        // D3DVSD_CONST fragments of one register each: a token and four values.
        Check(constants->GetBufferSize() % 20 == 0);
        constants->Release();
    }
    Translate(tokens, count, !(flags & D3DXASM_SKIPVALIDATION));
    code->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    Assemble(data, size, 0, true);
    Assemble(data, size, D3DXASM_SKIPVALIDATION, false);

    std::vector<DWORD> tokens(size / 4);
    if (!tokens.empty()) {
        std::memcpy(tokens.data(), data, tokens.size() * 4);
        Translate(tokens.data(), tokens.size(), false);
    }
    return 0;
}
