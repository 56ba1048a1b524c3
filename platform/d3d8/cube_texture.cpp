// Cube textures: six faces, each with its own chain of levels. Direct3D and
// GL number the faces alike (+X, −X, +Y, −Y, +Z, −Z) and both store a face's
// rows top first, so faces upload unchanged.
#include "device.h"

#include <algorithm>

namespace kd3d8 {

CubeTexture::CubeTexture() = default;

CubeTexture::~CubeTexture()
{
    if (core.device)
        core.device->Untrack(this);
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

}  // namespace kd3d8
