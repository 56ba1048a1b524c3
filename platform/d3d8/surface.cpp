// Surfaces: texture levels, render targets and back buffers, depth buffers
// and memory-only image surfaces.
#include "device.h"

#include <algorithm>
#include <cstring>

namespace kd3d8 {

// A level of a texture takes its size, format and pool from the core. Its references are forwarded
// to the container, and it is not tracked by the device.
Surface::Surface(IDirect3DBaseTexture8* container, TextureCore* core, UINT face, UINT level)
    : kind_(Kind::TextureLevel),
      device_(core->device),
      container_(container),
      core_(core),
      face_(face),
      level_(level),
      width_(core->Width(level)),
      height_(core->Height(level)),
      format_(core->Format()),
      pool_(core->Pool())
{
    refs_ = 0;
}

Surface::Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                 D3DPOOL pool, bool deviceOwned)
    : kind_(kind),
      device_(device),
      width_(width),
      height_(height),
      format_(format),
      samples_(samples),
      pool_(pool),
      deviceOwned_(deviceOwned)
{
    // A device-owned surface starts with no references, since the device holds it; any other
    // surface starts with the caller's one reference.
    refs_ = deviceOwned ? 0 : 1;
    if (kind == Kind::Image)
        memory_.assign(FormatLevelSize(format, width, height), 0);
    // Tracking lets the device call DeviceGone on this surface later.
    if (device_ && kind != Kind::TextureLevel)
        device_->Track(this);
}

Surface::~Surface()
{
    // Texture levels own no GL objects; the core owns them.
    if (kind_ == Kind::TextureLevel)
        return;
    DeviceGone();
}

void Surface::DeviceGone()
{
    if (kind_ == Kind::TextureLevel) {
        device_ = nullptr;
        return;
    }
    // GL names are deleted only if the device's context can be made current. They are zeroed
    // either way, and clearing device_ makes later GetDevice calls fail.
    if (device_) {
        device_->Untrack(this);
        if (device_->MakeCurrent()) {
            if (texture_)
                glDeleteTextures(1, &texture_);
            if (renderbuffer_)
                glDeleteRenderbuffers(1, &renderbuffer_);
        }
    }
    texture_ = renderbuffer_ = 0;
    device_ = nullptr;
}

// When the application holds no references, the surface is deleted at once. Otherwise it frees its
// GL objects now and lives on until its last Release.
void Surface::ReleaseDeviceOwnership()
{
    deviceOwned_ = false;
    if (refs_ == 0)
        delete this;
    else
        DeviceGone();
}

ULONG STDMETHODCALLTYPE Surface::AddRef()
{
    if (container_)
        return container_->AddRef();
    return ++refs_;
}

ULONG STDMETHODCALLTYPE Surface::Release()
{
    if (container_)
        return container_->Release();
    // A device-owned surface with no application references ignores Release.
    if (refs_ == 0)
        return 0;
    ULONG left = --refs_;
    // A device-owned surface survives reaching zero references; only ReleaseDeviceOwnership
    // deletes it.
    if (left == 0 && !deviceOwned_)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE Surface::GetDevice(IDirect3DDevice8** device)
{
    if (!device || !device_)
        return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::SetPrivateData(REFGUID g, const void* d, DWORD s, DWORD f)
{
    return private_.Set(g, d, s, f);
}
HRESULT STDMETHODCALLTYPE Surface::GetPrivateData(REFGUID g, void* d, DWORD* s) { return private_.Get(g, d, s); }
HRESULT STDMETHODCALLTYPE Surface::FreePrivateData(REFGUID g) { return private_.Free(g); }

HRESULT STDMETHODCALLTYPE Surface::GetContainer(REFIID riid, void** container)
{
    if (!container)
        return D3DERR_INVALIDCALL;
    // A texture level's container is its texture; any other surface's container is the device.
    if (container_)
        return container_->QueryInterface(riid, container);
    if (device_)
        return device_->QueryInterface(riid, container);
    *container = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    if (core_)
        return core_->LevelDesc(level_, desc);
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = kind_ == Kind::RenderTarget   ? D3DUSAGE_RENDERTARGET
                  : kind_ == Kind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL
                                                : 0;
    desc->Pool = pool_;
    desc->Size = FormatLevelSize(format_, width_, height_);
    desc->MultiSampleType = samples_;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (core_)
        return core_->Lock(face_, level_, locked, rect, flags);
    // Depth-stencil surfaces cannot be locked, and a second lock before UnlockRect fails.
    if (!locked || locked_ || kind_ == Kind::DepthStencil)
        return D3DERR_INVALIDCALL;
    UINT left = 0, top = 0;
    if (rect) {
        // The rectangle must be non-empty and lie inside the surface; with a width of 64, right =
        // 65 is rejected.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > width_ || static_cast<UINT>(rect->bottom) > height_)
            return D3DERR_INVALIDCALL;
        left = static_cast<UINT>(rect->left);
        top = static_cast<UINT>(rect->top);
    }
    UINT pitch = FormatRowPitch(format_, width_);
    if (kind_ == Kind::RenderTarget) {
        // Render targets and back buffers are read back from GL for the lock.
        if (!ReadPixels(&memory_, &pitch))
            return D3DERR_INVALIDCALL;
    }
    const FormatInfo info = GetFormatInfo(format_);
    // Compressed formats are addressed in 4×4 blocks, so left 8 and top 8 give block column 2 in
    // block row 2.
    const size_t offset = info.compressed ? size_t(top / 4) * pitch + size_t(left / 4) * info.bytesPerPixel
                                          : size_t(top) * pitch + size_t(left) * info.bytesPerPixel;
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = memory_.data() + offset;
    locked_ = true;
    // UnlockRect uploads the pixels only when the lock was writable.
    writable_ = !(flags & D3DLOCK_READONLY);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::UnlockRect()
{
    if (core_)
        return core_->Unlock(face_, level_);
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    // Only a writable lock of a render target that has a GL texture is uploaded, and the whole
    // surface is sent back. Image surfaces keep their data in memory_.
    if (kind_ == Kind::RenderTarget && writable_ && texture_ && device_ && device_->MakeCurrent()) {
        const FormatInfo info = GetFormatInfo(format_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_),
                        info.format, info.type, memory_.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return D3D_OK;
}

// Creates a single-level, linear-filtered texture with uninitialised storage, once per surface.
void Surface::EnsureTexture()
{
    if (texture_)
        return;
    const FormatInfo info = GetFormatInfo(format_);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), static_cast<GLsizei>(width_),
                 static_cast<GLsizei>(height_), 0, info.format, info.type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLsizei Surface::SampleCount() const
{
    // Fewer than 2 samples means no multisampling (0); higher counts are capped at the device
    // limit.
    if (samples_ < D3DMULTISAMPLE_2_SAMPLES)
        return 0;
    return static_cast<GLsizei>(std::min<UINT>(samples_, Direct3D8::Limits().maxSamples));
}

void Surface::AttachColor()
{
    if (core_) {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, core_->FaceTarget(face_), core_->Name(),
                               static_cast<GLint>(level_));
        return;
    }
    if (kind_ != Kind::RenderTarget)
        return;
    EnsureTexture();
    if (SampleCount() > 1) {
        // Multisampled: draw into a renderbuffer, resolved into the texture
        // whenever the pixels are read or shown.
        if (!renderbuffer_) {
            glGenRenderbuffers(1, &renderbuffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, SampleCount(), GetFormatInfo(format_).internalFormat,
                                             static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
        }
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
        return;
    }
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
}

// Copies the multisample renderbuffer into the texture with a blit through the device's resolve
// and scratch framebuffers. The scissor test is turned off for the blit and restored afterwards.
// The flag is cleared first, so a second call does nothing until MarkRendered sets it again.
void Surface::Resolve()
{
    if (!unresolved_ || !renderbuffer_ || !texture_ || !device_)
        return;
    unresolved_ = false;
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->ResolveFramebuffer());
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, device_->ScratchFramebuffer());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    const GLint w = static_cast<GLint>(width_), h = static_cast<GLint>(height_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // Detaches both images so the shared framebuffers hold no attachment, then restores the
    // previous draw binding.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
}

void Surface::AttachDepth()
{
    if (kind_ != Kind::DepthStencil)
        return;
    if (!renderbuffer_) {
        glGenRenderbuffers(1, &renderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        // Depth is always 24-bit with 8 stencil bits, and its sample count matches the colour
        // target's.
        if (SampleCount() > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, SampleCount(), GL_DEPTH24_STENCIL8,
                                             static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
        else
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width_),
                                  static_cast<GLsizei>(height_));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer_);
}

// Marks the multisample renderbuffer as newer than the texture, so the next ColorTexture call
// resolves it.
void Surface::MarkRendered()
{
    if (core_)
        core_->MarkRendered(face_, level_);
    else if (renderbuffer_ && kind_ == Kind::RenderTarget)
        unresolved_ = true;
}

GLuint Surface::ColorTexture()
{
    if (core_)
        return core_->Name();
    if (kind_ != Kind::RenderTarget)
        return 0;
    EnsureTexture();
    // Returns resolved pixels, so readers never see a stale texture.
    Resolve();
    return texture_;
}

bool Surface::ReadPixels(std::vector<BYTE>* out, UINT* pitch)
{
    // An image surface copies its CPU memory; depth and compressed surfaces cannot be read back.
    if (kind_ == Kind::Image) {
        *out = memory_;
        *pitch = FormatRowPitch(format_, width_);
        return true;
    }
    if (kind_ == Kind::DepthStencil || !device_ || !device_->MakeCurrent())
        return false;
    const FormatInfo info = GetFormatInfo(format_);
    if (info.compressed)
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    // Resolving must come before the scratch framebuffer is set up, because Resolve attaches to
    // that framebuffer and then clears its colour attachment.
    const GLuint colour = ColorTexture();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, device_->ScratchFramebuffer());
    // A texture level attaches through AttachColor, which uses the core's face target and mip
    // level.
    if (core_)
        AttachColor();
    else
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->ScratchFramebuffer());
    out->assign(FormatLevelSize(format_, width_, height_), 0);
    *pitch = FormatRowPitch(format_, width_);
    // Rows are read tightly packed, matching FormatRowPitch.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), info.format, info.type,
                 out->data());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    return true;
}

}  // namespace kd3d8
