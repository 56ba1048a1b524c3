// Every vertex and index buffer the program makes through it, handed out as
// small integer handles, plus the screen-space quad helper. The three vertex
// layouts used across the program live here too.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <cstdint>

typedef int32_t BufferHandle;  // -1 = none

struct ScreenVertex {  // 0x144: XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

struct LitVertex {  // 0x152: XYZ | NORMAL | DIFFUSE | TEX1
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};

// 0x352: XYZ | NORMAL | DIFFUSE | TEX3. The third set is stored as three
// floats although the code declares two, so the stride is 56, not 52.
struct ModelVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float u0, v0;
    float u1, v1;
    float t2x, t2y, t2z;
};

constexpr DWORD kScreenVertexFvf = 0x144;
constexpr DWORD kLitVertexFvf = 0x152;
constexpr DWORD kModelVertexFvf = 0x352;

static_assert(sizeof(ScreenVertex) == 28, "ScreenVertex is 28 bytes");
static_assert(sizeof(LitVertex) == 36, "LitVertex is 36 bytes");
static_assert(sizeof(ModelVertex) == 56, "ModelVertex is 56 bytes");

constexpr int kBufferSlots = 10000;

struct VertexSlot {
    DWORD fvf;
    DWORD stride;
    IDirect3DVertexBuffer8* buffer;
    BYTE inUse;
};

struct IndexSlot {
    IDirect3DIndexBuffer8* buffer;
    BYTE inUse;
};

class BufferPool {
public:
    void Attach(IDirect3DDevice8* device, HWND window);
    void CreateVertexBuffer(BufferHandle& handle, DWORD fvf, UINT count);
    BufferHandle CreateIndexBuffer(UINT count);
    void* LockVertexBuffer(BufferHandle handle);
    void UnlockVertexBuffer(BufferHandle handle);
    void FillVertexBuffer(BufferHandle handle, const void* source, UINT byteCount);
    void* LockIndexBuffer(BufferHandle handle);
    void UnlockIndexBuffer(BufferHandle handle);
    void SetIndices(BufferHandle handle);
    void BindVertexBuffer(UINT stream, BufferHandle handle);
    void SetScreenQuad(BufferHandle handle, float x, float y, float w, float h, D3DCOLOR colour, float uMin, float vMin,
                       float uMax, float vMax);

    int32_t vertexBufferCount = 0;
    VertexSlot vertexSlots[kBufferSlots] = {};
    int32_t indexBufferCount = 0;
    IndexSlot indexSlots[kBufferSlots] = {};
    HWND window = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DVIEWPORT8 viewport = {};  // the last viewport a screen quad was laid out over

private:
    VertexSlot* Vertex(BufferHandle handle);
    IndexSlot* Index(BufferHandle handle);
};

extern BufferPool g_bufferPool;
