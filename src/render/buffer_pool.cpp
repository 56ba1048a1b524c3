/*
 * Keeps two fixed tables of Direct3D 8 buffers, vertex and index, and hands out each slot's index
 * as its handle; the counts only grow, and a vertex handle passed back in while valid gets its
 * buffer recreated in place. Every lock, bind and fill goes through Vertex or Index, so a handle
 * of -1 or one never handed out does nothing. Attach must come first, since creation and binding
 * call through the stored device.
 */
#include "render/buffer_pool.h"

#include <cstring>

BufferPool g_bufferPool;

namespace {

// The stride comes from the layout alone; an unknown layout gets 0, so its buffer is requested
// with zero bytes and bound with a zero stride.
DWORD StrideOf(DWORD fvf)
{
    switch (fvf) {
    case kScreenVertexFvf: return sizeof(ScreenVertex);
    case kLitVertexFvf: return sizeof(LitVertex);
    case kModelVertexFvf: return sizeof(ModelVertex);
    default: return 0;  // no other layout is made through the pool
    }
}

}  // namespace

// Handles that were never handed out name no slot: every operation on them
// does nothing instead of touching memory outside the tables.
VertexSlot* BufferPool::Vertex(BufferHandle handle)
{
    return handle >= 0 && handle < vertexBufferCount ? &vertexSlots[handle] : nullptr;
}

IndexSlot* BufferPool::Index(BufferHandle handle)
{
    return handle >= 0 && handle < indexBufferCount ? &indexSlots[handle] : nullptr;
}

// A null device is ignored and leaves any earlier device in place; the viewport read here is the
// fallback SetScreenQuad uses when the device reports none.
void BufferPool::Attach(IDirect3DDevice8* dev, HWND win)
{
    if (!dev)
        return;
    device = dev;
    window = win;
    dev->GetViewport(&viewport);
}

void BufferPool::CreateVertexBuffer(BufferHandle& handle, DWORD fvf, UINT count)
{
    // handle is both in and out: a handle outside the table takes the next free slot, or becomes
    // -1 once all 10000 are used.
    if (handle < 0 || handle >= vertexBufferCount) {
        if (vertexBufferCount >= kBufferSlots) {
            handle = -1;
            return;
        }
        handle = vertexBufferCount++;
    } else {
        // A handle already in the table is reused: its old buffer is released first, so the slot
        // never holds two.
        VertexSlot& old = vertexSlots[handle];
        if (old.buffer) {
            old.buffer->Release();
            old.buffer = nullptr;
        }
        old.inUse = 0;
    }
    VertexSlot& slot = vertexSlots[handle];
    slot.fvf = fvf;
    slot.stride = StrideOf(fvf);
    // Cleared before creation so that a creation which writes nothing leaves no buffer, and
    // LockVertexBuffer then returns null.
    slot.buffer = nullptr;
    device->CreateVertexBuffer(count * slot.stride, 0, fvf, D3DPOOL_MANAGED, &slot.buffer);
    slot.inUse = 1;
}

BufferHandle BufferPool::CreateIndexBuffer(UINT count)
{
    if (indexBufferCount >= kBufferSlots)
        return -1;
    const BufferHandle handle = indexBufferCount++;
    IndexSlot& slot = indexSlots[handle];
    slot.buffer = nullptr;
    // count is a number of 16-bit indices, two bytes each: 300 indices make a 600-byte buffer.
    device->CreateIndexBuffer(2 * count, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &slot.buffer);
    slot.inUse = 1;
    return handle;
}

void* BufferPool::LockVertexBuffer(BufferHandle handle)
{
    VertexSlot* slot = Vertex(handle);
    BYTE* data = nullptr;
    if (slot && slot->buffer)
        slot->buffer->Lock(0, 0, &data, 0);
    return data;
}

void BufferPool::UnlockVertexBuffer(BufferHandle handle)
{
    VertexSlot* slot = Vertex(handle);
    if (slot && slot->buffer)
        slot->buffer->Unlock();
}

void BufferPool::FillVertexBuffer(BufferHandle handle, const void* source, UINT byteCount)
{
    void* data = LockVertexBuffer(handle);
    if (!data)
        return;
    // byteCount is copied as given; the caller keeps it within the buffer's size.
    std::memcpy(data, source, byteCount);
    UnlockVertexBuffer(handle);
}

void* BufferPool::LockIndexBuffer(BufferHandle handle)
{
    IndexSlot* slot = Index(handle);
    BYTE* data = nullptr;
    if (slot && slot->buffer)
        slot->buffer->Lock(0, 0, &data, 0);
    return data;
}

void BufferPool::UnlockIndexBuffer(BufferHandle handle)
{
    IndexSlot* slot = Index(handle);
    if (slot && slot->buffer)
        slot->buffer->Unlock();
}

void BufferPool::SetIndices(BufferHandle handle)
{
    IndexSlot* slot = Index(handle);
    if (slot)
        device->SetIndices(slot->buffer, 0);
}

void BufferPool::BindVertexBuffer(UINT stream, BufferHandle handle)
{
    VertexSlot* slot = Vertex(handle);
    if (!slot)
        return;
    device->SetVertexShader(slot->fvf);
    device->SetStreamSource(stream, slot->buffer, slot->stride);
}

void BufferPool::SetScreenQuad(BufferHandle handle, float x, float y, float w, float h, D3DCOLOR colour, float uMin,
                               float vMin, float uMax, float vMax)
{
    ScreenVertex* v = static_cast<ScreenVertex*>(LockVertexBuffer(handle));
    if (!v)
        return;
    // Laid out over the viewport of the surface being drawn, which is not the
    // back buffer while a picture is rendered into a texture.
    D3DVIEWPORT8 current = {};
    if (device && SUCCEEDED(device->GetViewport(&current)) && current.Width > 0 && current.Height > 0)
        viewport = current;
    const float X = (float)viewport.X, Y = (float)viewport.Y;
    const float W = (float)viewport.Width, H = (float)viewport.Height;
    // z and rhw keep what the creator wrote when it first filled the buffer.
    auto put = [&](ScreenVertex& out, float sx, float sy, float u, float tv) {
        out.x = sx;
        out.y = sy;
        out.colour = colour;
        out.u = u;
        out.v = tv;
    };
    // x, y, w and h are fractions of the viewport: in an 800 by 600 viewport at the origin, x 0.25
    // and w 0.5 span 200 to 600 across. Vertices run bottom-left, top-left, bottom-right,
    // top-right, with vMax at the bottom edge.
    put(v[0], X + W * x, Y + H * (y + h), uMin, vMax);
    put(v[1], X + W * x, Y + H * y, uMin, vMin);
    put(v[2], X + W * (x + w), Y + H * (y + h), uMax, vMax);
    put(v[3], X + W * (x + w), Y + H * y, uMax, vMin);
    UnlockVertexBuffer(handle);
}
