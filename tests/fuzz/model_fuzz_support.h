// What the mesh, clip, terrain and tree fuzz targets share: the buffer pool on
// the in-memory device, emptied before every input so that slots never run out.
#pragma once

#include "buffer_device.h"
#include "render/buffer_pool.h"
#include "render/math.h"

#include <cstdlib>
#include <cstring>

namespace fuzz_support {

inline BufferDevice& PoolDevice()
{
    static BufferDevice device;
    return device;
}

inline void ResetPool()
{
    for (int i = 0; i < g_bufferPool.vertexBufferCount; ++i)
        if (g_bufferPool.vertexSlots[i].buffer)
            g_bufferPool.vertexSlots[i].buffer->Release();
    for (int i = 0; i < g_bufferPool.indexBufferCount; ++i)
        if (g_bufferPool.indexSlots[i].buffer)
            g_bufferPool.indexSlots[i].buffer->Release();
    std::memset(g_bufferPool.vertexSlots, 0, sizeof g_bufferPool.vertexSlots);
    std::memset(g_bufferPool.indexSlots, 0, sizeof g_bufferPool.indexSlots);
    g_bufferPool.vertexBufferCount = g_bufferPool.indexBufferCount = 0;
    g_bufferPool.Attach(&PoolDevice(), nullptr);
}

// A frustum that holds everything: every plane reads 1 everywhere.
inline void SeeEverything()
{
    for (Plane& p : g_viewFrustum.planes)
        p = Plane{0, 0, 0, 1};
}

// The input as a malloc block, the kind the loaders take over.
inline BYTE* Block(const uint8_t* data, size_t size)
{
    BYTE* block = static_cast<BYTE*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(block, data, size);
    return block;
}

}  // namespace fuzz_support
