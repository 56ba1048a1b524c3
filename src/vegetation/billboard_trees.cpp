/*
 * Reads tree records (a 4-byte little-endian count, then 20-byte records of centre, size and
 * kind), writes each tree as six vertices into its kind's pooled buffer, and draws them through
 * the billboard shader. The sprite corners come from spriteQuad, so FillSpriteQuad must have
 * filled it before the first draw. The kinds' buffers are written only during a draw while
 * passCount is 0, so trees read after that draw are not shown.
 */
#include "vegetation/billboard_trees.h"

#include "d3dx8.h"
#include "render/vertex_shader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const DWORD kBillboardDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(3, D3DVSDT_FLOAT3),
    D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
    D3DVSD_REG(7, D3DVSDT_FLOAT2),
    D3DVSD_REG(8, D3DVSDT_FLOAT2),
    D3DVSD_END(),
};

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kRecordBytes = 20;

int32_t ReadInt(const BYTE* p)
{
    // Bytes are assembled least significant first, so the result does not depend on host byte
    // order and needs no alignment: bytes 10 00 00 00 (hex) give 16.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

float ReadFloat(const BYTE* p)
{
    const int32_t bits = ReadInt(p);
    float value;
    // The int's bits are copied into the float unchanged.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

void BillboardTrees::ReadBillboards(IDirect3DDevice8*, const char* name, const BYTE* buffer, DWORD size)
{
    std::vector<BYTE> file;
    // Without a buffer the whole file is read in 4096-byte chunks, and the vector is then parsed
    // as the buffer.
    if (!buffer) {
        std::FILE* f = name ? std::fopen(name, "rb") : nullptr;
        if (!f)
            return;  // no file: nothing read
        BYTE chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            file.insert(file.end(), chunk, chunk + got);
        std::fclose(f);
        buffer = file.data();
        size = DWORD(file.size());
    }
    if (size < kHeaderBytes)
        return;

    int64_t count = ReadInt(buffer);
    // Example: 104 bytes hold (104 - 4) / 20 = 5 records, so a header count of 7 is cut to 5; a
    // negative count becomes 0.
    const int64_t present = int64_t((size - kHeaderBytes) / kRecordBytes);
    if (count < 0)
        count = 0;
    if (count > present)
        count = present;
    if (count > kMaxBillboards)
        count = kMaxBillboards;

    trees.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        const BYTE* r = buffer + kHeaderBytes + size_t(i) * kRecordBytes;
        BillboardTree& tree = trees[size_t(i)];
        tree.centre = {ReadFloat(r), ReadFloat(r + 4), ReadFloat(r + 8)};
        tree.size = ReadFloat(r + 12);
        tree.kind = ReadInt(r + 16);
    }
    treeCount = int32_t(count);
}

void BillboardTrees::FillSpriteQuad(LitVertex (&out)[6])
{
    // UVs are inset by t on each edge; the quad's two triangles share the diagonal from (-1, 0.5)
    // to (1, -1.5).
    constexpr float t = 0.02734375f;  // 7/256
    const float corners[6][4] = {
        {-1, -1.5f, t, 1 - t}, {-1, 0.5f, t, t},         {1, -1.5f, 1 - t, 1 - t},
        {1, 0.5f, 1 - t, t},   {1, -1.5f, 1 - t, 1 - t}, {-1, 0.5f, t, t},
    };
    for (int i = 0; i < 6; ++i)
        out[i] = {corners[i][0], corners[i][1], 0, 0, 0, 1, 0xFFFFFFFF, corners[i][2], corners[i][3]};
}

DWORD BillboardTrees::CreateBillboardShader(IDirect3DDevice8* device, const void* text, UINT size)
{
    return CreateVertexShaderFromText(device, kBillboardDeclaration, text, size);
}

void BillboardTrees::WriteKind(int kind)
{
    TreeKind& k = kinds[kind];
    // Zeroed first, so a failed lock leaves the kind drawn as empty.
    k.triangleCount = 0;
    BillboardVertex* v = static_cast<BillboardVertex*>(g_bufferPool.LockVertexBuffer(k.vertexBuffer));
    if (!v)
        return;
    int written = 0;
    for (int i = 0; i < treeCount && i < int(trees.size()); ++i) {
        const BillboardTree& tree = trees[size_t(i)];
        if (tree.kind != kind)
            continue;
        if (written == kMaxBillboards)
            break;  // the kind's buffer holds 3000 trees
        // Trees larger than 5 get a fixed 0.15; smaller ones get a random value from 0.75 up, and
        // only they draw from rand.
        const float sway = tree.size > 5 ? 0.15f : 0.75f + 0.25f * (float(rand()) / 32767.0f);
        for (int j = 0; j < 6; ++j) {
            BillboardVertex& out = v[6 * written + j];
            out = BillboardVertex{};
            out.corner = {spriteQuad[j].x, spriteQuad[j].y, spriteQuad[j].z};
            out.centre = tree.centre;
            out.colour = kBillboardColour;
            out.u = spriteQuad[j].u;
            out.v = spriteQuad[j].v;
            out.size = tree.size;
            out.sway = sway;
        }
        ++written;
    }
    g_bufferPool.UnlockVertexBuffer(k.vertexBuffer);
    // Two triangles per tree.
    k.triangleCount = 2 * written;
}

float BillboardTrees::WrapSwayClock(double clock)
{
    const double turn = 6.283185307179586;
    // fmod keeps the sign of clock, hence the correction below. Example: clock 10 gives 16.5 mod 2
    // pi = 3.934, returned as 2.384.
    double angle = std::fmod(clock * 1.65, turn);
    if (angle < 0)
        angle += turn;
    return float(angle / 1.65);
}

void BillboardTrees::DrawBillboards(IDirect3DDevice8* device)
{
    // Without its shader a sprite would be drawn as raw corner offsets at the
    // origin: the trees are left out instead.
    if (!shader)
        return;

    const float c0[4] = {0, 0.5f, 1, 2};
    // c1.x is the angle WrapSwayClock keeps in [0, 2 pi).
    const float c1[4] = {swayClock * 1.65f, 0, 0, 0};
    const float c20[4] = {1, -0.5f, 0.041f, -0.001388f};
    const float c21[4] = {3.14159265f, 0.159155f, 6.28318531f, 10.5f};
    const float c22[4] = {5, 1, 2, 0.75f};
    const float c23[4] = {0.15f, 0.25f, 7, 0.75f};
    const float c24[4] = {1, -1.0f / 6, 1.0f / 120, -1.0f / 5040};

    D3DXMATRIX view, projection, viewProjection, transposed;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    // Transposed so the four constant rows c4 to c7 hold the view-projection's columns.
    D3DXMatrixTranspose(&transposed, &viewProjection);
    D3DXMATRIX turn = view;
    // The view with its translation zeroed, rotation only, goes into c26 to c29.
    turn._41 = turn._42 = turn._43 = 0;

    device->SetVertexShaderConstant(0, c0, 1);
    device->SetVertexShaderConstant(1, c1, 1);
    device->SetVertexShaderConstant(4, &transposed, 4);
    device->SetVertexShaderConstant(20, c20, 1);
    device->SetVertexShaderConstant(21, c21, 1);
    device->SetVertexShaderConstant(22, c22, 1);
    device->SetVertexShaderConstant(23, c23, 1);
    device->SetVertexShaderConstant(24, c24, 1);
    device->SetVertexShaderConstant(26, &turn, 4);

    for (int k = 0; k < kTreeKinds; ++k) {
        if (passCount == 0)
            WriteKind(k);
        if (kinds[k].triangleCount > 0) {
            g_bufferPool.BindVertexBuffer(0, kinds[k].vertexBuffer);
            device->SetVertexShader(shader);
            g_textureManager.bindTexture(0, kinds[k].texture);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(kinds[k].triangleCount));
        }
    }
    // passCount stops at 10, so it never returns to 0 and WriteKind runs on one draw only.
    if (passCount < 10)
        ++passCount;
}
