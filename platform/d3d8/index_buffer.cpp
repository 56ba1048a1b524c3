// Index buffers (16- and 32-bit indices).
#include "device.h"

namespace kd3d8 {

// Untracks only while the device lives; once DeviceGone has cleared core.device, the device no
// longer holds this buffer.
IndexBuffer::~IndexBuffer()
{
    if (core.device)
        core.device->Untrack(this);
}

HRESULT STDMETHODCALLTYPE IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = core.usage;
    desc->Pool = core.pool;
    // Size is the byte length of the CPU copy.
    desc->Size = core.Length();
    return D3D_OK;
}

}  // namespace kd3d8
