// Methods every resource class implements the same way.
#pragma once

#include "device.h"

// IDirect3DResource8's bookkeeping methods for a class with `device` reachable
// through DEVICE_EXPR, and members private_ and priority_.
#define KD3D8_RESOURCE_METHODS(CLASS, DEVICE_EXPR, TYPE)                                                            \
    HRESULT STDMETHODCALLTYPE CLASS::GetDevice(IDirect3DDevice8** device)                                           \
    {                                                                                                               \
        if (!device)                                                                                                \
            return D3DERR_INVALIDCALL;                                                                              \
        *device = DEVICE_EXPR;                                                                                      \
        if (!*device)                                                                                               \
            return D3DERR_INVALIDCALL;                                                                              \
        (*device)->AddRef();                                                                                        \
        return D3D_OK;                                                                                              \
    }                                                                                                               \
    HRESULT STDMETHODCALLTYPE CLASS::SetPrivateData(REFGUID g, const void* d, DWORD s, DWORD f)                     \
    {                                                                                                               \
        return private_.Set(g, d, s, f);                                                                            \
    }                                                                                                               \
    HRESULT STDMETHODCALLTYPE CLASS::GetPrivateData(REFGUID g, void* d, DWORD* s) { return private_.Get(g, d, s); } \
    HRESULT STDMETHODCALLTYPE CLASS::FreePrivateData(REFGUID g) { return private_.Free(g); }                        \
    DWORD STDMETHODCALLTYPE CLASS::SetPriority(DWORD p)                                                             \
    {                                                                                                               \
        DWORD old = priority_;                                                                                      \
        priority_ = p;                                                                                              \
        return old;                                                                                                 \
    }                                                                                                               \
    DWORD STDMETHODCALLTYPE CLASS::GetPriority() { return priority_; }                                              \
    D3DRESOURCETYPE STDMETHODCALLTYPE CLASS::GetType() { return TYPE; }
