// An in-memory device for fuzzing the mesh, clip, terrain and tree loaders:
// vertex and index buffers are heap blocks of exactly their length (so a write
// past one is caught by the sanitizer), and the draw calls check that every
// vertex and index they would read lies inside the bound buffers.
#pragma once

#include "fake_resource.h"
#include "recording_device.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz_support {

template <typename Interface, typename Desc, D3DRESOURCETYPE kType>
class MemoryBuffer final : public FakeResource<Interface> {
public:
    // A zero length still allocates one byte, so Data is never null while Length reports 0.
    explicit MemoryBuffer(UINT length) : bytes_(new BYTE[length ? length : 1]), length_(length) {}

    UINT Length() const { return length_; }
    const BYTE* Data() const { return bytes_.get(); }

    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return kType; }
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, BYTE** data, DWORD) override
    {
        // Checks offset first, so length_ - offset cannot wrap around. For example, with length
        // 100, offset 90 and size 20, the lock is refused.
        if (offset > length_ || size > length_ - offset)
            return D3DERR_INVALIDCALL;
        *data = bytes_.get() + offset;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE GetDesc(Desc* desc) override
    {
        *desc = Desc{};
        desc->Size = length_;
        return D3D_OK;
    }

private:
    // Owns exactly length bytes, so any read or write past the end leaves the allocation.
    std::unique_ptr<BYTE[]> bytes_;
    UINT length_;
};

using MemoryVertexBuffer = MemoryBuffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER>;
using MemoryIndexBuffer = MemoryBuffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER>;

inline void Check(bool condition)
{
    // A failed invariant aborts, which the fuzzer reports as a finding.
    if (!condition)
        std::abort();
}

// Only the calls the loaders and the draws make are answered; anything else
// would go to a null device.
class BufferDevice final : public testsupport::RecordingDevice {
public:
    // Has no inner device and turns recording off, so any call not overridden here would go to a
    // null device.
    BufferDevice() : RecordingDevice(nullptr) { recording = false; }

    // Refuses buffers beyond a budget, as a card without memory would.
    static constexpr UINT kBudget = 64u << 20;

    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL,
                                                 IDirect3DVertexBuffer8** buffer) override
    {
        *buffer = nullptr;
        // A length of 0 or more than kBudget (64 MiB) fails with INVALIDCALL and leaves *buffer
        // null.
        if (length == 0 || length > kBudget)
            return D3DERR_INVALIDCALL;
        *buffer = new MemoryVertexBuffer(length);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD, D3DFORMAT, D3DPOOL,
                                                IDirect3DIndexBuffer8** buffer) override
    {
        *buffer = nullptr;
        if (length == 0 || length > kBudget)
            return D3DERR_INVALIDCALL;
        *buffer = new MemoryIndexBuffer(length);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8* viewport) override
    {
        *viewport = D3DVIEWPORT8{0, 0, 64, 64, 0, 1};
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX* matrix) override
    {
        *matrix = D3DMATRIX{};
        matrix->_11 = matrix->_22 = matrix->_33 = matrix->_44 = 1;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD, IDirect3DBaseTexture8*) override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD) override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstant(DWORD, const void*, DWORD) override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT, IDirect3DVertexBuffer8* buffer, UINT stride) override
    {
        // Keeps a plain pointer without taking a reference, and ignores the stream number. The
        // cast relies on the buffer having been made by this device.
        stream_ = static_cast<MemoryVertexBuffer*>(buffer);
        stride_ = stride;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer8* buffer, UINT) override
    {
        indices_ = static_cast<MemoryIndexBuffer*>(buffer);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE, UINT start, UINT count) override
    {
        Check(stream_ && stride_ > 0);
        // Every primitive is counted as a triangle list of count·3 vertices, with the sum taken in
        // 64 bits. For example, stride 32, start 6 and count 2 need (6 + 6)·32 = 384 bytes.
        Check((uint64_t(start) + uint64_t(count) * 3) * stride_ <= stream_->Length());
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT minIndex, UINT vertices, UINT start,
                                                   UINT count) override
    {
        Check(stream_ && indices_ && stride_ > 0);
        Check(uint64_t(minIndex + vertices) * stride_ <= stream_->Length());
        // Indices are 16-bit, so count triangles from index start need (start + 3·count)·2 bytes
        // of the index buffer.
        Check((uint64_t(start) + uint64_t(count) * 3) * 2 <= indices_->Length());
        const WORD* index = reinterpret_cast<const WORD*>(indices_->Data()) + start;
        for (UINT i = 0; i < count * 3; ++i)
            Check(index[i] >= minIndex && index[i] < minIndex + vertices);
        return D3D_OK;
    }

private:
    // The buffers last bound by SetStreamSource and SetIndices. Both are null until the first
    // bind, and the draw calls abort while they are null.
    MemoryVertexBuffer* stream_ = nullptr;
    UINT stride_ = 0;
    MemoryIndexBuffer* indices_ = nullptr;
};

}  // namespace fuzz_support
