// ID3DXBuffer: a reference-counted block of bytes.
#include "d3dx8.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// Our own identifier for the interface; nothing outside this library
// compares it.
const IID IID_ID3DXBuffer = {0x6b0a3a52, 0x6f0e, 0x4d3b, {0x9a, 0x1c, 0x4e, 0x52, 0x33, 0x58, 0x44, 0x38}};

namespace {

// IUnknown's identifier, {00000000-0000-0000-C000-000000000046}.
const IID kUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Owns one zero-filled heap block of a fixed size and starts with a single reference, the one
// handed to the creator.
class Buffer final : public ID3DXBuffer {
public:
    // A size of zero allocates nothing and leaves data_ null; calloc zero-fills, so a new buffer
    // reads as all zeros.
    explicit Buffer(DWORD size) : size_(size), data_(size ? std::calloc(size, 1) : nullptr) {}
    ~Buffer() { std::free(data_); }
    // False only when a nonzero allocation failed; an empty buffer with a null pointer counts as
    // usable.
    bool ok() const { return size_ == 0 || data_ != nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Answers for its own identifier and IUnknown, adding a reference the caller must release.
        if (riid == IID_ID3DXBuffer || riid == kUnknown) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The returned count comes from the decrement itself, so no member is read after delete.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return data_; }
    DWORD STDMETHODCALLTYPE GetBufferSize() override { return size_; }

private:
    std::atomic<ULONG> refs_{1};
    DWORD size_;
    void* data_;
};

}  // namespace

// On every failure *buffer stays null; nothrow new plus ok() turn both the object and the data
// allocation failing into E_OUTOFMEMORY.
HRESULT WINAPI D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    Buffer* b = new (std::nothrow) Buffer(numBytes);
    if (!b || !b->ok()) {
        delete b;
        return E_OUTOFMEMORY;
    }
    *buffer = b;
    return D3D_OK;
}
