// Vertex buffers, and the buffer storage shared with index buffers: a CPU
// copy that Lock hands out, copied into the GL buffer when unlocked.
#include "device.h"

#include <algorithm>

namespace kd3d8 {

// ReleaseGl deletes the GL buffer only when the device can be made current; otherwise the name is
// just forgotten.
BufferCore::~BufferCore() { ReleaseGl(); }

HRESULT BufferCore::Init(Device* dev, UINT length, DWORD use, D3DPOOL p)
{
    if (length == 0 || (p != D3DPOOL_DEFAULT && p != D3DPOOL_MANAGED && p != D3DPOOL_SYSTEMMEM))
        return D3DERR_INVALIDCALL;
    device = dev;
    usage = use;
    pool = p;
    // The whole buffer starts dirty, as after ReleaseGl; the first Name uploads all of it either
    // way.
    data_.assign(length, 0);
    dirtyBegin_ = 0;
    dirtyEnd_ = length;
    return D3D_OK;
}

HRESULT BufferCore::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    const UINT length = Length();
    // Size 0 locks everything from the offset on.
    if (offset > length || (size && size > length - offset)) {
        *data = nullptr;
        return D3DERR_INVALIDCALL;
    }
    if (size == 0)
        size = length - offset;
    *data = data_.data() + offset;
    ++locks_;
    if (!(flags & D3DLOCK_READONLY) && size) {
        ++version_;
        // An empty range starts over; otherwise it widens to one span covering both, so dirty [0,
        // 16) plus a lock of 64 … 96 becomes [0, 96), and the bytes between are sent again.
        if (dirtyBegin_ == dirtyEnd_) {
            dirtyBegin_ = offset;
            dirtyEnd_ = offset + size;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, offset);
            dirtyEnd_ = std::max(dirtyEnd_, offset + size);
        }
    }
    return D3D_OK;
}

HRESULT BufferCore::Unlock()
{
    if (locks_ == 0)
        return D3DERR_INVALIDCALL;
    --locks_;
    return D3D_OK;
}

GLuint BufferCore::Name()
{
    if (!name_) {
        glGenBuffers(1, &name_);
        // Binding through GL_COPY_WRITE_BUFFER leaves the array and element buffer bindings used
        // for drawing as they were.
        glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(data_.size()), data_.data(),
                     (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        dirtyBegin_ = dirtyEnd_ = 0;
    } else if (dirtyEnd_ > dirtyBegin_) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
        glBufferSubData(GL_COPY_WRITE_BUFFER, dirtyBegin_, dirtyEnd_ - dirtyBegin_, data_.data() + dirtyBegin_);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        dirtyBegin_ = dirtyEnd_ = 0;
    }
    return name_;
}

void BufferCore::ReleaseGl()
{
    if (name_ && device && device->MakeCurrent()) {
        glDeleteBuffers(1, &name_);
        // GL detaches a deleted buffer from the vertex array, and its name
        // may come back for another buffer.
        device->ForgetVertexInput();
    }
    name_ = 0;
    dirtyBegin_ = 0;
    // The whole buffer is dirty again, as after Init.
    dirtyEnd_ = Length();
}

VertexBuffer::~VertexBuffer()
{
    if (core.device)
        core.device->Untrack(this);
}

HRESULT STDMETHODCALLTYPE VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = core.usage;
    desc->Pool = core.pool;
    desc->Size = core.Length();
    desc->FVF = fvf;
    return D3D_OK;
}

}  // namespace kd3d8
