// Vertex input layouts: flexible vertex format codes and vertex shader
// declarations, both turned into a list of GL attributes.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace kd3d8 {
namespace {

// Bytes per element of a D3DVSDT type; 0 for any type not listed, which ParseDeclaration rejects.
UINT TypeSize(DWORD type)
{
    switch (type) {
    case D3DVSDT_FLOAT1: return 4;
    case D3DVSDT_FLOAT2: return 8;
    case D3DVSDT_FLOAT3: return 12;
    case D3DVSDT_FLOAT4: return 16;
    case D3DVSDT_D3DCOLOR: return 4;
    case D3DVSDT_UBYTE4: return 4;
    case D3DVSDT_SHORT2: return 4;
    case D3DVSDT_SHORT4: return 8;
    default: return 0;
    }
}

}  // namespace

UINT VertexTypeSize(DWORD type) { return TypeSize(type); }

// Elements come in the fixed FVF order, each offset following the last: XYZ | DIFFUSE | TEX1 gives
// position at 0, diffuse at 12, texture coordinates at 16 and a stride of 24.
bool DecodeFvf(DWORD fvf, FvfLayout* layout)
{
    *layout = FvfLayout{};
    if (fvf & (D3DFVF_RESERVED0 | D3DFVF_RESERVED2))
        return false;
    UINT offset = 0;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    switch (position) {
    case 0: return false;
    case D3DFVF_XYZRHW:
        layout->rhw = true;
        layout->elements.push_back({kLocPosition, 0, 0, D3DVSDT_FLOAT4});
        offset = 16;
        break;
    default: {
        layout->elements.push_back({kLocPosition, 0, 0, D3DVSDT_FLOAT3});
        offset = 12;
        // XYZB1 … XYZB5 carry 1 … 5 blend weights after the position.
        const UINT betas = position == D3DFVF_XYZ ? 0 : (position - D3DFVF_XYZB1) / 2 + 1;
        if (betas)
            layout->elements.push_back({kLocBlendWeight, 0, offset, static_cast<DWORD>(std::min(betas, 4u) - 1)});
        offset += betas * 4;
        break;
    }
    }
    if (fvf & D3DFVF_NORMAL) {
        layout->normal = true;
        layout->elements.push_back({kLocNormal, 0, offset, D3DVSDT_FLOAT3});
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        layout->pointSize = true;
        layout->elements.push_back({kLocPointSize, 0, offset, D3DVSDT_FLOAT1});
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout->diffuse = true;
        layout->elements.push_back({kLocDiffuse, 0, offset, D3DVSDT_D3DCOLOR});
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout->specular = true;
        layout->elements.push_back({kLocSpecular, 0, offset, D3DVSDT_D3DCOLOR});
        offset += 4;
    }
    const UINT count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field holds up to 15; more than eight sets is rejected.
    if (count > 8)
        return false;
    layout->texCount = count;
    for (UINT i = 0; i < count; ++i) {
        // Each set's two format bits at bit 16 + 2i map 0, 1, 2, 3 to 2, 3, 4, 1 floats; size - 1
        // is again the matching FLOAT type.
        static const UINT sizes[4] = {2, 3, 4, 1};
        const UINT size = sizes[(fvf >> (16 + 2 * i)) & 3];
        layout->texSize[i] = size;
        layout->elements.push_back({static_cast<int>(kLocTexCoord0 + i), 0, offset, size - 1});
        offset += size * 4;
    }
    layout->stride = offset;
    return true;
}

bool ParseDeclaration(const DWORD* tokens, VertexShaderObject* shader)
{
    constexpr size_t kMaxTokens = 4096;
    UINT stream = 0, offset = 0;
    bool haveStream = false;
    // At most kMaxTokens tokens are read; every token read, constants and extension data included,
    // is appended to the declaration, whatever the result.
    for (size_t i = 0; i < kMaxTokens; ++i) {
        const DWORD token = tokens[i];
        shader->declaration.push_back(token);
        const DWORD kind = (token & D3DVSD_TOKENTYPEMASK) >> D3DVSD_TOKENTYPESHIFT;
        switch (kind) {
        case D3DVSD_TOKEN_NOP: break;
        case D3DVSD_TOKEN_STREAM:
            if (token & D3DVSD_STREAMTESSMASK)
                return false;
            stream = token & D3DVSD_STREAMNUMBERMASK;
            // Offsets restart at 0 in each stream.
            offset = 0;
            haveStream = true;
            break;
        case D3DVSD_TOKEN_STREAMDATA: {
            if (!haveStream)
                return false;
            if (token & D3DVSD_DATALOADTYPEMASK) {
                // A skip token moves the offset by its count of DWORDs: a count of 2 leaves 8
                // bytes unread.
                offset += ((token & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT) * 4;
                break;
            }
            const DWORD type = (token & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
            const DWORD reg = token & D3DVSD_VERTEXREGMASK;
            if (TypeSize(type) == 0 || reg >= 16)
                return false;
            shader->elements.push_back({static_cast<int>(reg), stream, offset, type});
            offset += TypeSize(type);
            break;
        }
        case D3DVSD_TOKEN_CONSTMEM: {
            const DWORD count = (token & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
            const DWORD address = token & D3DVSD_CONSTADDRESSMASK;
            // The check keeps the count × 4 constant tokens inside kMaxTokens: at i = 10 with 2
            // constants, tokens 11 … 18 are read.
            if (i + 1 + size_t(count) * 4 > kMaxTokens)
                return false;
            for (DWORD k = 0; k < count; ++k) {
                std::array<float, 4> value;
                for (int c = 0; c < 4; ++c) {
                    const DWORD bits = tokens[++i];
                    shader->declaration.push_back(bits);
                    std::memcpy(&value[c], &bits, 4);
                }
                // Constant k goes to register address + k, its four DWORDs taken as float bits.
                shader->constants.emplace_back(address + k, value);
            }
            break;
        }
        case D3DVSD_TOKEN_EXT: {
            const DWORD count = (token & D3DVSD_EXTCOUNTMASK) >> D3DVSD_EXTCOUNTSHIFT;
            if (i + 1 + count > kMaxTokens)
                return false;
            // Extension tokens are kept but not interpreted.
            for (DWORD k = 0; k < count; ++k)
                shader->declaration.push_back(tokens[++i]);
            break;
        }
        // An END-type token passes only if every bit equals D3DVSD_END().
        case D3DVSD_TOKEN_END: return token == D3DVSD_END();
        default: return false;
        }
    }
    // No END within kMaxTokens tokens: rejected.
    return false;
}

}  // namespace kd3d8
