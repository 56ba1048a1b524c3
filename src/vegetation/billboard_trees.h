// The distant forest: camera-facing tree sprites read from the billboard
// file, written once into one vertex buffer per kind and drawn through the
// billboard vertex shader, which turns them to the camera and sways them.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "media/texture_manager.h"
#include "render/buffer_pool.h"
#include "render/math.h"

#include <cstdint>
#include <vector>

constexpr int kMaxBillboards = 3000;
constexpr int kTreeKinds = 2;
constexpr UINT kBillboardVertices = 6 * kMaxBillboards;  // per kind
constexpr D3DCOLOR kBillboardColour = 0x46FFFFFF;        // alpha 70, white

struct BillboardTree {
    int32_t kind;  // 0 and 1 are drawn; any other kind is kept but not drawn
    Vector3 centre;
    float size;  // half-width of the sprite
};

struct TreeKind {
    TextureHandle texture;
    BufferHandle vertexBuffer = -1;
    int32_t triangleCount = 0;
};

// What the billboard shader reads; the buffer's stride is the model vertex's
// 56 bytes, so the last 12 bytes stay unused.
struct BillboardVertex {
    Vector3 corner;    // v0
    Vector3 centre;    // v3
    D3DCOLOR colour;   // v5
    float u, v;        // v7
    float size, sway;  // v8
    float unused[3];
};
static_assert(sizeof(BillboardVertex) == 56, "billboard vertices use the model vertex stride");

// v0 float3, v3 float3, v5 colour, v7 float2, v8 float2 on stream 0.
extern const DWORD kBillboardDeclaration[];

class BillboardTrees {
public:
    // Parses the buffer when there is one, else reads the named file from
    // disk. Bytes past the end of the buffer are never read: a count larger
    // than the records present (or than 3000) is cut down to what is there.
    void ReadBillboards(IDirect3DDevice8* device, const char* name, const BYTE* buffer, DWORD size);
    void DrawBillboards(IDirect3DDevice8* device);

    // Assembles the billboard shader text and creates it with the declaration
    // above; 0 when the text does not assemble or the device refuses it.
    static DWORD CreateBillboardShader(IDirect3DDevice8* device, const void* text, UINT size);
    // The sprite quad the corners are taken from: 2 wide, 2 high, centred
    // 0.5 below the origin.
    static void FillSpriteQuad(LitVertex (&out)[6]);
    // The scene's sway clock brought to where 1.65 x clock lies in [0, 2 pi):
    // the shader wraps its angle to one turn anyway, and a float clock that
    // kept on counting would lose the frame's step after a few days.
    static float WrapSwayClock(double clock);

    int32_t treeCount = 0;
    std::vector<BillboardTree> trees;
    TreeKind kinds[kTreeKinds];
    LitVertex spriteQuad[6] = {};
    DWORD shader = 0;       // 0: no shader, the trees are skipped
    float swayClock = 0;    // the scene's sway clock, set before each draw
    int32_t passCount = 0;  // draw passes so far, counted up to 10

private:
    void WriteKind(int kind);
};
