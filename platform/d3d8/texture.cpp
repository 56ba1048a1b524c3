// 2D textures, and the level storage shared with cube textures.
#include "device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace kd3d8 {

namespace {

// Decodes a block-compressed level into RGBA8 (every texel is written). Block
// rows are independent: a large level is shared between this thread and
// another core, since the first frame waits for every level it shows.
void DecodeLevel(D3DFORMAT format, const BYTE* blocks, UINT width, UINT height, BYTE* rgba)
{
    constexpr UINT kBlocksForAThread = 16384;
    const UINT rows = (height + 3) / 4, across = (width + 3) / 4;
    if (rows < 2 || rows * across < kBlocksForAThread || std::thread::hardware_concurrency() < 2) {
        DecodeBlocks(format, blocks, width, height, rgba);
        return;
    }
    const UINT half = rows / 2;
    const size_t rowBytes = size_t(across) * GetFormatInfo(format).bytesPerPixel;
    auto lower = [&] {
        DecodeBlocks(format, blocks + half * rowBytes, width, height - half * 4, rgba + size_t(half) * 4 * width * 4);
    };
    std::thread helper;
    try {
        helper = std::thread(lower);
    } catch (const std::system_error&) {
        lower();
    }
    DecodeBlocks(format, blocks, width, half * 4, rgba);
    if (helper.joinable())
        helper.join();
}

}  // namespace

// ---------------------------------------------------------------------------
// TextureCore

// Levels of a managed or default-pool texture live only in GL once uploaded
// (an empty CPU copy): Lock reads such a level back, and losing the GL
// texture with the device reads every level back first, so that what was
// written is never lost and the process does not hold every picture twice.

TextureCore::~TextureCore()
{
    if (fill_)
        fill_->Cancel();  // nothing will read the levels: a fill not started is dropped
    // Nothing can read the levels any more: no read-back.
    if (name_ && device && device->MakeCurrent())
        glDeleteTextures(1, &name_);
    name_ = 0;
}

HRESULT TextureCore::Init(Device* dev, UINT width, UINT height, UINT levels, UINT faces, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool)
{
    const FormatInfo info = GetFormatInfo(format);
    if (!info.texture || width == 0 || height == 0)
        return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || info.compressed))
        return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return D3DERR_INVALIDCALL;
    const UINT limit = Direct3D8::Limits().maxTextureSize;
    if (width > limit || height > limit)
        return D3DERR_INVALIDCALL;
    UINT full = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1)
        ++full;
    if (levels == 0 || levels > full)
        levels = full;
    device = dev;
    width_ = width;
    height_ = height;
    levels_ = levels;
    faces_ = faces;
    usage_ = usage;
    format_ = format;
    pool_ = pool;
    sub_.assign(faces * levels, Level{});
    if (!IsRenderTarget()) {
        for (UINT f = 0; f < faces; ++f)
            for (UINT l = 0; l < levels; ++l) {
                At(f, l).data.assign(FormatLevelSize(format, Width(l), Height(l)), 0);
                At(f, l).dirty = true;
            }
        anyDirty_ = true;
    }
    return D3D_OK;
}

HRESULT TextureCore::LevelDesc(UINT level, D3DSURFACE_DESC* desc) const
{
    if (!desc || level >= levels_)
        return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = FormatLevelSize(format_, Width(level), Height(level));
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = Width(level);
    desc->Height = Height(level);
    return D3D_OK;
}

HRESULT TextureCore::Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked || face >= faces_ || level >= levels_)
        return D3DERR_INVALIDCALL;
    Settle();
    Level& sub = At(face, level);
    if (sub.locked)
        return D3DERR_INVALIDCALL;
    const UINT w = Width(level), h = Height(level);
    const FormatInfo info = GetFormatInfo(format_);
    UINT left = 0, top = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > w || static_cast<UINT>(rect->bottom) > h)
            return D3DERR_INVALIDCALL;
        left = static_cast<UINT>(rect->left);
        top = static_cast<UINT>(rect->top);
        // Compressed formats lock whole blocks.
        if (info.compressed && ((left | top) & 3))
            return D3DERR_INVALIDCALL;
    }
    if (rewrite_ && !(flags & D3DLOCK_READONLY)) {
        // From now on the program's bytes, not the writer's, are the level's:
        // every level given up is written again and kept from here on.
        for (UINT f = 0; f < faces_; ++f)
            for (UINT l = 0; l < levels_; ++l)
                if (At(f, l).data.empty())
                    Rewrite(f, l);
        rewrite_ = nullptr;
    }
    if (info.compressed && sub.data.empty())
        Rewrite(face, level);
    else if (IsRenderTarget() || (sub.data.empty() && name_))
        ReadBack(face, level);
    const UINT pitch = FormatRowPitch(format_, w);
    size_t offset;
    if (info.compressed)
        offset = size_t(top / 4) * pitch + size_t(left / 4) * info.bytesPerPixel;
    else
        offset = size_t(top) * pitch + size_t(left) * info.bytesPerPixel;
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = sub.data.data() + offset;
    sub.locked = true;
    used_ = true;
    if (!(flags & D3DLOCK_READONLY)) {
        sub.dirty = true;
        anyDirty_ = true;
        std::vector<BYTE>().swap(sub.decoded);
    }
    return D3D_OK;
}

HRESULT TextureCore::Unlock(UINT face, UINT level)
{
    if (face >= faces_ || level >= levels_ || !At(face, level).locked)
        return D3DERR_INVALIDCALL;
    At(face, level).locked = false;
    return D3D_OK;
}

void TextureCore::ReadBack(UINT face, UINT level)
{
    Level& sub = At(face, level);
    const FormatInfo info = GetFormatInfo(format_);
    sub.data.assign(FormatLevelSize(format_, Width(level), Height(level)), 0);
    if (!device || !device->MakeCurrent() || !name_)
        return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindTexture(Target(), name_);
    if (info.compressed)
        glGetCompressedTexImage(FaceTarget(face), static_cast<GLint>(level), sub.data.data());
    else
        glGetTexImage(FaceTarget(face), static_cast<GLint>(level), info.format, info.type, sub.data.data());
    glBindTexture(Target(), 0);
    sub.dirty = false;
}

bool TextureCore::HeldByGl() const
{
    return !IsRenderTarget() && !(usage_ & D3DUSAGE_DYNAMIC) && (pool_ == D3DPOOL_MANAGED || pool_ == D3DPOOL_DEFAULT);
}

void TextureCore::DropUploaded()
{
    // Block-compressed levels are uploaded decoded (see Upload), so GL cannot
    // give their blocks back: those levels keep their copy, unless the
    // writer that filled them can write them again.
    if (!HeldByGl() || (GetFormatInfo(format_).compressed && !rewrite_))
        return;
    for (Level& sub : sub_)
        if (!sub.dirty && !sub.locked)
            std::vector<BYTE>().swap(sub.data);
}

void TextureCore::Upload(UINT face, UINT level)
{
    Level& sub = At(face, level);
    const FormatInfo info = GetFormatInfo(format_);
    const GLenum target = FaceTarget(face);
    const GLsizei w = static_cast<GLsizei>(Width(level)), h = static_cast<GLsizei>(Height(level));
    if (info.compressed && sub.data.empty())
        Rewrite(face, level);  // given up after an upload to a GL texture since lost
    if (info.compressed && !sub.decoded.empty()) {
        glTexImage2D(target, static_cast<GLint>(level), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     sub.decoded.data());
        std::vector<BYTE>().swap(sub.decoded);
    } else if (info.compressed) {
        // Block-compressed levels are decoded here, once, the way a driver
        // may keep them: sampling plain RGBA8 costs the rasteriser far less
        // than decoding blocks for every texel. Locks still see the blocks.
        const std::unique_ptr<BYTE[]> rgba(new BYTE[size_t(w) * size_t(h) * 4]);
        DecodeLevel(format_, sub.data.data(), static_cast<UINT>(w), static_cast<UINT>(h), rgba.get());
        glTexImage2D(target, static_cast<GLint>(level), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
    } else
        glTexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(info.internalFormat), w, h, 0, info.format,
                     info.type, sub.data.empty() ? nullptr : sub.data.data());
    sub.dirty = false;
}

GLuint TextureCore::Name()
{
    Settle();
    used_ = true;
    if (!name_) {
        glGenTextures(1, &name_);
        glBindTexture(Target(), name_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexParameteri(Target(), GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_ - 1));
        for (UINT f = 0; f < faces_; ++f)
            for (UINT l = 0; l < levels_; ++l)
                Upload(f, l);
        anyDirty_ = false;
        DropUploaded();
        return name_;
    }
    if (anyDirty_) {
        glBindTexture(Target(), name_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (UINT f = 0; f < faces_; ++f)
            for (UINT l = 0; l < levels_; ++l)
                if (At(f, l).dirty && !At(f, l).locked)
                    Upload(f, l);
        anyDirty_ = false;
        for (const Level& sub : sub_)
            if (sub.dirty)
                anyDirty_ = true;
        DropUploaded();
    }
    return name_;
}

void TextureCore::MarkRendered(UINT, UINT) {}

HRESULT TextureCore::FillLevelsLater(KestruneLevelWriter writer)
{
    if (!writer || used_ || fill_ || IsRenderTarget() || sub_.empty())
        return D3DERR_INVALIDCALL;
    // The work holds the texture's storage only; the texture drops or
    // finishes it before that storage goes.
    fill_ = std::make_shared<PendingFill>([this, writer = std::move(writer)] {
        if (Fill(writer) && HeldByGl() && GetFormatInfo(format_).compressed)
            rewrite_ = writer;
    });
    QueueFill(fill_);
    return D3D_OK;
}

void TextureCore::FinishFill()
{
    fill_->Finish();
    fill_.reset();
}

// Runs on the worker. A block-compressed level is decoded here as well, for
// its upload (see Upload), which the first frame that shows it would
// otherwise do.
bool TextureCore::Fill(const KestruneLevelWriter& writer)
{
    // A system-memory texture is never drawn: no decoded copy for it.
    const bool decode = GetFormatInfo(format_).compressed && pool_ != D3DPOOL_SYSTEMMEM;
    try {
        for (UINT f = 0; f < faces_; ++f)
            for (UINT l = 0; l < levels_; ++l) {
                Level& sub = At(f, l);
                D3DLOCKED_RECT bits;
                bits.Pitch = static_cast<INT>(FormatRowPitch(format_, Width(l)));
                bits.pBits = sub.data.data();
                if (!writer(f, l, bits))
                    return false;
                if (decode) {
                    sub.decoded.resize(size_t(Width(l)) * Height(l) * 4);
                    DecodeLevel(format_, sub.data.data(), Width(l), Height(l), sub.decoded.data());
                }
            }
    } catch (const std::bad_alloc&) {
        // Out of memory: the levels not written stay as they were made, and
        // a level left without its decoded copy is decoded at upload.
        return false;
    }
    return true;
}

// A block-compressed level given up after its upload, written again by the
// writer that first filled it, which writes the same bytes every time.
void TextureCore::Rewrite(UINT face, UINT level)
{
    Level& sub = At(face, level);
    sub.data.assign(FormatLevelSize(format_, Width(level), Height(level)), 0);
    sub.dirty = false;
    if (!rewrite_)
        return;
    D3DLOCKED_RECT bits;
    bits.Pitch = static_cast<INT>(FormatRowPitch(format_, Width(level)));
    bits.pBits = sub.data.data();
    try {
        rewrite_(face, level, bits);
    } catch (const std::bad_alloc&) {
        // Out of memory: the level reads as zeros.
    }
}

void TextureCore::ReleaseGl()
{
    Settle();
    if (name_ && !IsRenderTarget())
        for (UINT f = 0; f < faces_; ++f)
            for (UINT l = 0; l < levels_; ++l)
                if (At(f, l).data.empty() && !GetFormatInfo(format_).compressed)
                    ReadBack(f, l);  // a block-compressed level is written again when next needed
    if (name_ && device && device->MakeCurrent())
        glDeleteTextures(1, &name_);
    name_ = 0;
    if (!IsRenderTarget()) {
        for (Level& sub : sub_)
            sub.dirty = true;
        anyDirty_ = true;
    }
}

// ---------------------------------------------------------------------------
// Texture

Texture::Texture() = default;

Texture::~Texture()
{
    if (core.device)
        core.device->Untrack(this);
}

HRESULT STDMETHODCALLTYPE Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface)
{
    if (!surface || level >= core.Levels())
        return D3DERR_INVALIDCALL;
    if (surfaces_.empty())
        surfaces_.resize(core.Levels());
    if (!surfaces_[level])
        surfaces_[level] = std::make_unique<Surface>(this, &core, 0, level);
    *surface = surfaces_[level].get();
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return core.Lock(0, level, locked, rect, flags);
}

HRESULT STDMETHODCALLTYPE Texture::UnlockRect(UINT level) { return core.Unlock(0, level); }

HRESULT STDMETHODCALLTYPE Texture::AddDirtyRect(const RECT*) { return D3D_OK; }

}  // namespace kd3d8
