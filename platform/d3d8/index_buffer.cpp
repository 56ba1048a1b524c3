// Index buffers (16- and 32-bit indices).
#include "resource_common.h"

namespace kd3d8 {

IndexBuffer::~IndexBuffer()
{
    if (core.device)
        core.device->Untrack(this);
}

HRESULT STDMETHODCALLTYPE IndexBuffer::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == IID_IDirect3DIndexBuffer8) {
        *object = static_cast<IDirect3DIndexBuffer8*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE IndexBuffer::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE IndexBuffer::Release()
{
    ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

KD3D8_RESOURCE_METHODS(IndexBuffer, core.device, D3DRTYPE_INDEXBUFFER)

void STDMETHODCALLTYPE IndexBuffer::PreLoad()
{
    if (core.device && core.device->MakeCurrent())
        core.Name();
}

HRESULT STDMETHODCALLTYPE IndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    return core.Lock(offset, size, data, flags);
}

HRESULT STDMETHODCALLTYPE IndexBuffer::Unlock() { return core.Unlock(); }

HRESULT STDMETHODCALLTYPE IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = core.usage;
    desc->Pool = core.pool;
    desc->Size = core.Length();
    return D3D_OK;
}

void IndexBuffer::DeviceGone()
{
    core.ReleaseGl();
    core.device = nullptr;
}

}  // namespace kd3d8
