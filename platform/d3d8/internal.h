// Shared internals of the Direct3D 8 stand-in: the objects behind the
// interfaces and the pieces of the GL pipeline they share.
//
// Conventions used throughout:
// - Every surface stores its rows top row first, in GL as in Direct3D, so a
//   texture uploaded from a locked rectangle and a texture rendered into are
//   sampled with Direct3D's texture coordinates unchanged. Rendering flips y
//   in clip space so that Direct3D's row 0 lands in GL's row 0.
// - GL's window coordinates are Direct3D's plus half a pixel: Direct3D puts a
//   pixel's centre on integer coordinates, GL on half-integers.
// - Depth runs 0…1 (glClipControl ZERO_TO_ONE); Direct3D's row-vector
//   matrices load into GLSL column-major uniforms unchanged.
#pragma once

#include <d3d8.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "level_fill.h"
#include "gl_context.h"
#include "pending_fill.h"
#include "ref_counted.h"

namespace kd3d8 {

class Device;
class Direct3D8;

// ---------------------------------------------------------------------------
// Formats (formats.cpp)
struct FormatInfo {
    bool texture = false;     // usable as a texture / render target colour
    bool compressed = false;  // DXT: 4 × 4 blocks
    bool depth = false;       // a depth/stencil format
    UINT bytesPerPixel = 0;   // or bytes per block when compressed
    GLenum internalFormat = 0;
    GLenum format = 0;  // upload format (0 for compressed)
    GLenum type = 0;
    bool hasAlpha = false;
};
FormatInfo GetFormatInfo(D3DFORMAT format);
// Bytes in one row of pixels, or in one row of 4 × 4 blocks for DXT.
UINT FormatRowPitch(D3DFORMAT format, UINT width);
// Rows of pixels, or rows of blocks for DXT.
UINT FormatRowCount(D3DFORMAT format, UINT height);
inline UINT FormatLevelSize(D3DFORMAT format, UINT width, UINT height)
{
    return FormatRowPitch(format, width) * FormatRowCount(format, height);
}
// Decodes a level of DXT blocks into RGBA8 pixels (R, G, B, A bytes, rows
// of width pixels), the way the block formats define each texel.
void DecodeBlocks(D3DFORMAT format, const BYTE* blocks, UINT width, UINT height, BYTE* rgba);

// ---------------------------------------------------------------------------
// Private data kept on resources and surfaces.
class PrivateData {
public:
    HRESULT Set(REFGUID guid, const void* data, DWORD size, DWORD flags);
    HRESULT Get(REFGUID guid, void* data, DWORD* size) const;
    HRESULT Free(REFGUID guid);

private:
    std::vector<std::pair<GUID, std::vector<BYTE>>> entries_;
};

// Objects the device knows about, so that Reset can refuse while default-pool
// objects live and a device that goes away can detach what outlives it.
class Tracked {
public:
    virtual ~Tracked() = default;
    virtual bool BlocksReset() const = 0;
    // The device is being destroyed: free GL objects, forget the device.
    virtual void DeviceGone() = 0;
};

// IDirect3DResource8's bookkeeping, written once for the textures and the
// buffers. `Derived` keeps its storage in a member `core` with the owning
// device in `core.device` (null once the device is gone) and the GL object
// made by `core.Name()` and freed by `core.ReleaseGl()`.
template <class Derived, class Interface, D3DRESOURCETYPE Type, const IID&... Ids>
class Resource : public RefCounted<Derived, Interface, IID_IDirect3DResource8, Ids...>, public Tracked {
public:
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = self().core.device;
        if (!*device)
            return D3DERR_INVALIDCALL;
        (*device)->AddRef();
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) override
    {
        return private_.Set(guid, data, size, flags);
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* data, DWORD* size) override
    {
        return private_.Get(guid, data, size);
    }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) override { return private_.Free(guid); }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) override
    {
        const DWORD old = priority_;
        priority_ = priority;
        return old;
    }
    DWORD STDMETHODCALLTYPE GetPriority() override { return priority_; }
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return Type; }
    void STDMETHODCALLTYPE PreLoad() override
    {
        if (self().core.device && self().core.device->MakeCurrent())
            self().core.Name();
    }
    // Tracked
    void DeviceGone() override
    {
        self().core.ReleaseGl();
        self().core.device = nullptr;
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    DWORD priority_ = 0;
    PrivateData private_;
};

// ---------------------------------------------------------------------------
// Texture storage shared by 2D and cube textures: a CPU copy of every level
// (the managed pool's backing store) and the GL texture made from it.
class TextureCore {
public:
    ~TextureCore();
    HRESULT Init(Device* device, UINT width, UINT height, UINT levels, UINT faces, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool);
    HRESULT LevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT Unlock(UINT face, UINT level);
    void ReleaseGl();
    // GL texture, uploading levels changed since the last use.
    GLuint Name();
    GLenum Target() const { return faces_ == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    GLenum FaceTarget(UINT face) const { return faces_ == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D; }
    UINT Levels() const { return levels_; }
    UINT Width(UINT level) const { return std::max<UINT>(1, width_ >> level); }
    UINT Height(UINT level) const { return std::max<UINT>(1, height_ >> level); }
    D3DFORMAT Format() const { return format_; }
    DWORD Usage() const { return usage_; }
    D3DPOOL Pool() const { return pool_; }
    bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    // Marks a level as rendered into by the GPU: its CPU copy is stale.
    void MarkRendered(UINT face, UINT level);
    // Writes every level on the worker thread (level_fill.h).
    HRESULT FillLevelsLater(KestruneLevelWriter writer);
    Device* device = nullptr;

private:
    struct Level {
        std::vector<BYTE> data;
        // A block-compressed level decoded by the worker for its upload.
        std::vector<BYTE> decoded;
        bool dirty = false;
        bool locked = false;
        bool gpuNewer = false;
    };
    // Waits for the levels' fill (or writes them here), before any use.
    void Settle()
    {
        if (fill_)
            FinishFill();
    }
    void FinishFill();
    bool Fill(const KestruneLevelWriter& writer);
    void Rewrite(UINT face, UINT level);
    Level& At(UINT face, UINT level) { return sub_[face * levels_ + level]; }
    void Upload(UINT face, UINT level);
    void ReadBack(UINT face, UINT level);
    // Whether uploaded levels are given up on the CPU side (see texture.cpp).
    bool HeldByGl() const;
    void DropUploaded();
    UINT width_ = 0, height_ = 0, levels_ = 0, faces_ = 1;
    DWORD usage_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    D3DPOOL pool_ = D3DPOOL_MANAGED;
    GLuint name_ = 0;
    bool anyDirty_ = false;
    bool used_ = false;  // locked or drawn at least once
    std::vector<Level> sub_;
    std::shared_ptr<PendingFill> fill_;
    // Writes a block-compressed level given up after its upload again.
    KestruneLevelWriter rewrite_;
};

// Common non-COM side of both texture kinds, reachable from an
// IDirect3DBaseTexture8 by dynamic_cast.
class TextureBase {
public:
    virtual ~TextureBase() = default;
    TextureCore core;
};

// IDirect3DBaseTexture8's methods, and the level description both texture
// kinds give alike.
template <class Derived, class Interface, D3DRESOURCETYPE Type, const IID& Id>
class BaseTexture : public Resource<Derived, Interface, Type, IID_IDirect3DBaseTexture8, Id>,
                    public TextureBase,
                    public IKestruneLevelFill {
    using Base = Resource<Derived, Interface, Type, IID_IDirect3DBaseTexture8, Id>;

public:
    // IUnknown, for both the Direct3D interface and the level fill.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object && riid == IID_IKestruneLevelFill) {
            *object = static_cast<IKestruneLevelFill*>(this);
            AddRef();
            return S_OK;
        }
        return Base::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }
    HRESULT STDMETHODCALLTYPE FillLevelsLater(KestruneLevelWriter writer) override
    {
        return core.FillLevelsLater(std::move(writer));
    }
    // Only managed textures take a level of detail; it stops at the last level.
    DWORD STDMETHODCALLTYPE SetLOD(DWORD lod) override
    {
        const DWORD old = lod_;
        if (core.Pool() == D3DPOOL_MANAGED)
            lod_ = std::min<DWORD>(lod, core.Levels() - 1);
        return old;
    }
    DWORD STDMETHODCALLTYPE GetLOD() override { return lod_; }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return core.Levels(); }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        return core.LevelDesc(level, desc);
    }
    // Tracked
    bool BlocksReset() const override { return core.Pool() == D3DPOOL_DEFAULT; }

private:
    DWORD lod_ = 0;
};

class Surface;

class Texture final : public BaseTexture<Texture, IDirect3DTexture8, D3DRTYPE_TEXTURE, IID_IDirect3DTexture8> {
public:
    Texture();
    ~Texture() override;
    // IDirect3DTexture8
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override;
    HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT* rect) override;

private:
    std::vector<std::unique_ptr<Surface>> surfaces_;
};

class CubeTexture final
    : public BaseTexture<CubeTexture, IDirect3DCubeTexture8, D3DRTYPE_CUBETEXTURE, IID_IDirect3DCubeTexture8> {
public:
    CubeTexture();
    ~CubeTexture() override;
    HRESULT STDMETHODCALLTYPE GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                                                IDirect3DSurface8** surface) override;
    HRESULT STDMETHODCALLTYPE LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                       DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT STDMETHODCALLTYPE AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override;

private:
    std::vector<std::unique_ptr<Surface>> surfaces_;
};

// ---------------------------------------------------------------------------
// Surfaces: a level (and face) of a texture, a stand-alone render target or
// back buffer (its own GL texture), a depth/stencil buffer (a renderbuffer)
// or an image surface (memory only).
class Surface final : public RefCounted<Surface, IDirect3DSurface8, IID_IDirect3DSurface8>, public Tracked {
public:
    enum class Kind { TextureLevel, RenderTarget, DepthStencil, Image };

    // A level of a texture: reference counts go to the container.
    Surface(IDirect3DBaseTexture8* container, TextureCore* core, UINT face, UINT level);
    // A stand-alone surface, reference count 1.
    Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
            D3DPOOL pool, bool deviceOwned);
    ~Surface() override;

    // A texture level counts its references on its container; a surface the
    // device owns is deleted when the device lets it go, not by Release.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* data, DWORD* size) override;
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) override;
    HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** container) override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect() override;

    bool BlocksReset() const override
    {
        return !deviceOwned_ && pool_ == D3DPOOL_DEFAULT && kind_ != Kind::TextureLevel;
    }
    void DeviceGone() override;

    Kind kind() const { return kind_; }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    // Attaches this surface to the bound draw framebuffer.
    void AttachColor();
    void AttachDepth();
    // After drawing into it.
    void MarkRendered();
    // The GL texture holding a colour surface (0 for others), resolved
    // from its multisampled buffer first where it has one.
    GLuint ColorTexture();
    // Reads the surface's pixels, top row first, in its own format (colour
    // surfaces only). Returns false for surfaces that cannot be read.
    bool ReadPixels(std::vector<BYTE>* out, UINT* pitch);
    // Drops the device's own reference (back buffer and automatic depth).
    void ReleaseDeviceOwnership();

private:
    void EnsureTexture();
    void Resolve();
    GLsizei SampleCount() const;
    Kind kind_;
    Device* device_ = nullptr;
    IDirect3DBaseTexture8* container_ = nullptr;
    TextureCore* core_ = nullptr;
    UINT face_ = 0, level_ = 0;
    UINT width_ = 0, height_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    D3DMULTISAMPLE_TYPE samples_ = D3DMULTISAMPLE_NONE;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    bool deviceOwned_ = false;
    GLuint texture_ = 0;        // RenderTarget
    GLuint renderbuffer_ = 0;   // DepthStencil, or the multisampled colour of a RenderTarget
    std::vector<BYTE> memory_;  // Image, and read-back copies while locked
    bool locked_ = false;
    bool writable_ = false;
    bool unresolved_ = false;
    PrivateData private_;
};

// ---------------------------------------------------------------------------
// Vertex and index buffers: a CPU copy and a GL buffer updated on Unlock.
class BufferCore {
public:
    ~BufferCore();
    HRESULT Init(Device* device, UINT length, DWORD usage, D3DPOOL pool);
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT Unlock();
    GLuint Name();
    void ReleaseGl();
    UINT Length() const { return static_cast<UINT>(data_.size()); }
    const BYTE* Data() const { return data_.data(); }
    // Changes whenever the contents may have changed.
    uint64_t Version() const { return version_; }
    Device* device = nullptr;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;

private:
    std::vector<BYTE> data_;
    GLuint name_ = 0;
    int locks_ = 0;
    UINT dirtyBegin_ = 0, dirtyEnd_ = 0;
    uint64_t version_ = 0;
};

// Lock and Unlock, the same for vertex and index buffers.
template <class Derived, class Interface, D3DRESOURCETYPE Type, const IID& Id>
class BufferResource : public Resource<Derived, Interface, Type, Id> {
public:
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        return core.Lock(offset, size, data, flags);
    }
    HRESULT STDMETHODCALLTYPE Unlock() override { return core.Unlock(); }
    // Tracked
    bool BlocksReset() const override { return core.pool == D3DPOOL_DEFAULT; }

    BufferCore core;
};

class VertexBuffer final
    : public BufferResource<VertexBuffer, IDirect3DVertexBuffer8, D3DRTYPE_VERTEXBUFFER, IID_IDirect3DVertexBuffer8> {
public:
    ~VertexBuffer() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    DWORD fvf = 0;
};

class IndexBuffer final
    : public BufferResource<IndexBuffer, IDirect3DIndexBuffer8, D3DRTYPE_INDEXBUFFER, IID_IDirect3DIndexBuffer8> {
public:
    ~IndexBuffer() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3DFORMAT format = D3DFMT_INDEX16;
    // The highest index of the last range drawn, kept while the buffer is
    // unchanged so that repeated draws need not scan it again.
    struct RangeMax {
        UINT start = 0, count = 0;
        uint64_t version = ~0ull;
        UINT highest = 0;
    } lastRange;
};

// ---------------------------------------------------------------------------
// Vertex input: where each attribute comes from.
struct VertexElement {
    int location;  // GL attribute location
    UINT stream;
    UINT offset;
    DWORD type;  // D3DVSDT_*
};

// Attribute locations of the fixed-function pipeline.
enum FixedLocation {
    kLocPosition = 0,
    kLocNormal = 1,
    kLocDiffuse = 2,
    kLocSpecular = 3,
    kLocTexCoord0 = 4,  // … 11
    kLocPointSize = 12,
    kLocBlendWeight = 13,
};

struct FvfLayout {
    UINT stride = 0;
    bool rhw = false;
    bool normal = false, diffuse = false, specular = false, pointSize = false;
    UINT texCount = 0;
    UINT texSize[8] = {};
    std::vector<VertexElement> elements;
};
bool DecodeFvf(DWORD fvf, FvfLayout* layout);
// Bytes of one D3DVSDT_* element (0 for an unknown type).
UINT VertexTypeSize(DWORD type);

// A vertex shader made by CreateVertexShader.
struct VertexShaderObject {
    std::vector<DWORD> declaration;
    std::vector<DWORD> function;
    std::vector<VertexElement> elements;
    std::vector<std::pair<UINT, std::array<float, 4>>> constants;  // loaded by SetVertexShader
    std::string glsl;                                              // translated body
    uint64_t serial = 0;
    bool writesFog = false;
    bool writesPointSize = false;
};
// Parses a declaration token stream. False on a malformed declaration.
bool ParseDeclaration(const DWORD* tokens, VertexShaderObject* shader);
// Translates a vs.1.0/vs.1.1 token stream to the body of a GLSL vertex shader
// (see shader_translator.cpp for the interface it writes to). Returns false
// and a message for a program it cannot translate.
bool TranslateVertexShader(const DWORD* tokens, size_t maxTokens, VertexShaderObject* shader, std::string* error);
// Length in DWORDs of a token stream up to and including its end token, or 0
// when no end token is found within maxTokens.
size_t ShaderTokenLength(const DWORD* tokens, size_t maxTokens);

// ---------------------------------------------------------------------------
// Generated GL programs (fixed_function.cpp)
struct StageKey {
    uint8_t colorOp, colorArg0, colorArg1, colorArg2;
    uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    uint8_t resultArg;
    uint8_t textureType;  // 0 none, 1 2D, 2 cube
    uint8_t projected;
    uint8_t coordIndex;  // fixed function only
    uint8_t coordMode;   // 0 passthru, 1 normal, 2 position, 3 reflection
    uint8_t transformCount;
};

struct ProgramKey {
    // Vertex side: 0 fixed-function, otherwise the shader's serial.
    uint64_t shaderSerial = 0;
    uint32_t fvf = 0;
    uint8_t lighting = 0, specularEnable = 0, normalize = 0, localViewer = 0, colorVertex = 0;
    uint8_t diffuseSource = 0, specularSource = 0, ambientSource = 0, emissiveSource = 0;
    uint8_t lightTypes[8] = {};  // 0 off
    uint8_t vertexFog = 0;       // D3DFOG_* computed per vertex, 0 none
    // Fragment side
    uint8_t fogEnable = 0;
    uint8_t tableFog = 0;   // D3DFOG_* computed per pixel, 0 none
    uint8_t alphaFunc = 0;  // 0 no test
    uint8_t stageCount = 0;
    StageKey stages[D3D_MAX_TEXTURESTAGES] = {};

    bool operator==(const ProgramKey& other) const;
};
struct ProgramKeyHash {
    size_t operator()(const ProgramKey& key) const;
};

// The uniforms of a program in groups that change together; a program
// re-sends a group only when the device changed it since the last upload.
enum UniformGroup {
    kViewportUniforms,
    kTransformUniforms,  // world, view, projection (and the normal matrix)
    kLightUniforms,      // the lights, in eye space: the view changes them too
    kMaterialUniforms,
    kStateUniforms,  // render states read as uniforms: ambient, fog, texture factor, alpha reference
    kTextureMatrixUniforms,
    kConstantUniforms,  // vertex shader constants
    kUniformGroups
};

// Uniform locations of one program.
struct Program {
    GLuint name = 0;
    GLint worldView = -1, projection = -1, normalMatrix = -1, viewport = -1, pixelOffset = -1;
    GLint lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightPosition = -1, lightDirection = -1,
          lightAttenuation = -1, lightSpot = -1;
    GLint materialDiffuse = -1, materialAmbient = -1, materialSpecular = -1, materialEmissive = -1, materialPower = -1,
          globalAmbient = -1;
    GLint textureMatrix = -1;
    GLint fogParams = -1, fogColor = -1;
    GLint textureFactor = -1, alphaRef = -1;
    GLint constants = -1;
    // The device's change count of each group as last uploaded (0: never).
    uint64_t uploaded[kUniformGroups] = {};
};

// Builds the GLSL sources of a key. For shaders, `shaderBody` is the
// translated vertex program.
void GenerateProgramSource(const ProgramKey& key, const std::string* shaderBody, std::string* vertexSource,
                           std::string* fragmentSource);
// Compiles and links; name 0 on failure (the log goes to stderr).
bool BuildProgram(const std::string& vertexSource, const std::string& fragmentSource, Program* program);

// ---------------------------------------------------------------------------
// PNG output of presented frames (capture.cpp). Pixels are RGBA, top row
// first.
bool WritePng(const std::string& path, const BYTE* rgba, UINT width, UINT height);

// ---------------------------------------------------------------------------
class Direct3D8 final : public RefCounted<Direct3D8, IDirect3D8, IID_IDirect3D8> {
public:
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* initializeFunction) override;
    UINT STDMETHODCALLTYPE GetAdapterCount() override;
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags,
                                                   D3DADAPTER_IDENTIFIER8* identifier) override;
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter) override;
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                              D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                                D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                         BOOL windowed, D3DMULTISAMPLE_TYPE samples) override;
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                     D3DFORMAT renderTargetFormat,
                                                     D3DFORMAT depthStencilFormat) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                           D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override;

    // What GL offers, probed once on a short-lived context.
    struct GlLimits {
        bool probed = false;
        bool ok = false;
        std::string renderer;
        UINT maxTextureSize = 2048;
        UINT maxSamples = 0;
        bool s3tc = false;
        bool clipControl = false;  // glClipControl: depth 0 … 1 in clip space
        bool fromGl = false;       // read from a GL context rather than assumed
    };
    static const GlLimits& Limits();
    // Called with a device's context current, where the probe had none.
    static void RefineLimitsFromCurrentContext();
    // The display modes of the adapter (sorted, distinct).
    const std::vector<D3DDISPLAYMODE>& Modes();
    void FillCaps(D3DCAPS8* caps);

private:
    std::vector<D3DDISPLAYMODE> modes_;
    bool modesListed_ = false;
};

}  // namespace kd3d8
