// IUnknown written once for the objects of the Direct3D stand-ins.
#pragma once

#include <d3d8.h>

namespace kd3d8 {

// `Derived` implements `Interface`. QueryInterface answers IUnknown and the
// identifiers `Ids` (the interface's own and those of the interfaces it
// extends) with the object itself; the object starts with one reference and
// the Release that drops the last one deletes it.
template <class Derived, class Interface, const IID&... Ids>
class RefCounted : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || ((riid == Ids) || ...)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

protected:
    ULONG refs_ = 1;
};

}  // namespace kd3d8
