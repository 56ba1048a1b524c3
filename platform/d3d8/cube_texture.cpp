// Cube textures: six faces, each with its own chain of levels. Direct3D and
// GL number the faces alike (+X, −X, +Y, −Y, +Z, −Z) and both store a face's
// rows top first, so faces upload unchanged.
#include "resource_common.h"

#include <algorithm>

namespace kd3d8 {

CubeTexture::CubeTexture() = default;

CubeTexture::~CubeTexture()
{
    if (core.device)
        core.device->Untrack(this);
}

HRESULT STDMETHODCALLTYPE CubeTexture::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == IID_IDirect3DBaseTexture8 ||
        riid == IID_IDirect3DCubeTexture8) {
        *object = static_cast<IDirect3DCubeTexture8*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CubeTexture::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE CubeTexture::Release()
{
    ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

KD3D8_RESOURCE_METHODS(CubeTexture, core.device, D3DRTYPE_CUBETEXTURE)

void STDMETHODCALLTYPE CubeTexture::PreLoad()
{
    if (core.device && core.device->MakeCurrent())
        core.Name();
}

DWORD STDMETHODCALLTYPE CubeTexture::SetLOD(DWORD lod)
{
    DWORD old = lod_;
    if (core.Pool() == D3DPOOL_MANAGED)
        lod_ = std::min<DWORD>(lod, core.Levels() - 1);
    return old;
}
DWORD STDMETHODCALLTYPE CubeTexture::GetLOD() { return lod_; }
DWORD STDMETHODCALLTYPE CubeTexture::GetLevelCount() { return core.Levels(); }

HRESULT STDMETHODCALLTYPE CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    return core.LevelDesc(level, desc);
}

HRESULT STDMETHODCALLTYPE CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface)
{
    if (!surface || static_cast<UINT>(face) >= 6 || level >= core.Levels())
        return D3DERR_INVALIDCALL;
    if (surfaces_.empty())
        surfaces_.resize(6 * core.Levels());
    auto& slot = surfaces_[static_cast<UINT>(face) * core.Levels() + level];
    if (!slot)
        slot = std::make_unique<Surface>(this, &core, static_cast<UINT>(face), level);
    *surface = slot.get();
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked,
                                                const RECT* rect, DWORD flags)
{
    return core.Lock(static_cast<UINT>(face), level, locked, rect, flags);
}

HRESULT STDMETHODCALLTYPE CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    return core.Unlock(static_cast<UINT>(face), level);
}

HRESULT STDMETHODCALLTYPE CubeTexture::AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) { return D3D_OK; }

void CubeTexture::DeviceGone()
{
    core.ReleaseGl();
    core.device = nullptr;
}

}  // namespace kd3d8
