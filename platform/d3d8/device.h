// The device: Direct3D 8 state kept as Direct3D defines it, turned into GL
// state and generated programs at draw time.
#pragma once

#include "internal.h"

namespace kd3d8 {

// Device carries the whole IDirect3DDevice8 interface on top of RefCounted, and under it two kinds
// of private fields. One kind is the Direct3D 8 state that the Set and Get methods work on. The
// other is a record of what GL was last given: raster_, attributes_, boundArrayBuffer_ and
// usedProgram_, where 0 or known == false means "not known". The dirty flags and uniform change
// counters say which parts must be sent to GL again.
class Device final : public RefCounted<Device, IDirect3DDevice8, IID_IDirect3DDevice8> {
public:
    Device(Direct3D8* parent, HWND focusWindow, DWORD behaviorFlags);
    ~Device();
    // Makes the context and back buffers; false leaves the device unusable.
    HRESULT Init(const D3DPRESENT_PARAMETERS& parameters);

    // IDirect3DDevice8
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override;
    HRESULT STDMETHODCALLTYPE ResourceManagerDiscardBytes(DWORD bytes) override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D8** d3d8) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT x, UINT y, IDirect3DSurface8* bitmap) override;
    void STDMETHODCALLTYPE SetCursorPosition(int x, int y, DWORD flags) override;
    BOOL STDMETHODCALLTYPE ShowCursor(BOOL show) override;
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                                        IDirect3DSwapChain8** swapChain) override;
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                      const RGNDATA* dirtyRegion) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    HRESULT STDMETHODCALLTYPE GetRasterStatus(D3DRASTER_STATUS* status) override;
    void STDMETHODCALLTYPE SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
    void STDMETHODCALLTYPE GetGammaRamp(D3DGAMMARAMP* ramp) override;
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DTexture8** texture) override;
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DVolumeTexture8** texture) override;
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DCubeTexture8** texture) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer8** buffer) override;
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DIndexBuffer8** buffer) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                                 BOOL lockable, IDirect3DSurface8** surface) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                        D3DMULTISAMPLE_TYPE samples,
                                                        IDirect3DSurface8** surface) override;
    HRESULT STDMETHODCALLTYPE CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                                 IDirect3DSurface8** surface) override;
    HRESULT STDMETHODCALLTYPE CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                                        IDirect3DSurface8* destination, const POINT* destPoints) override;
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) override;
    HRESULT STDMETHODCALLTYPE GetFrontBuffer(IDirect3DSurface8* destination) override;
    HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depth) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirect3DSurface8** renderTarget) override;
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface8** depth) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                    DWORD stencil) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL8* material) override;
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) override;
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) override;
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD index, float* plane) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override;
    HRESULT STDMETHODCALLTYPE EndStateBlock(DWORD* token) override;
    HRESULT STDMETHODCALLTYPE ApplyStateBlock(DWORD token) override;
    HRESULT STDMETHODCALLTYPE CaptureStateBlock(DWORD token) override;
    HRESULT STDMETHODCALLTYPE DeleteStateBlock(DWORD token) override;
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) override;
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS8* status) override;
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS8* status) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* passes) override;
    HRESULT STDMETHODCALLTYPE GetInfo(DWORD id, void* info, DWORD size) override;
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) override;
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT palette, PALETTEENTRY* entries) override;
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT palette) override;
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* palette) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                                   UINT startIndex, UINT count) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                                              UINT stride) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT count,
                                                     const void* indices, D3DFORMAT indexFormat, const void* data,
                                                     UINT stride) override;
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT srcStart, UINT destIndex, UINT count,
                                              IDirect3DVertexBuffer8* destination, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                                 DWORD usage) override;
    HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD handle) override;
    HRESULT STDMETHODCALLTYPE GetVertexShader(DWORD* handle) override;
    HRESULT STDMETHODCALLTYPE DeleteVertexShader(DWORD handle) override;
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstant(DWORD reg, void* data, DWORD count) override;
    HRESULT STDMETHODCALLTYPE GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* size) override;
    HRESULT STDMETHODCALLTYPE GetVertexShaderFunction(DWORD handle, void* data, DWORD* size) override;
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertex) override;
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer8** indices, UINT* baseVertex) override;
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT STDMETHODCALLTYPE SetPixelShader(DWORD handle) override;
    HRESULT STDMETHODCALLTYPE GetPixelShader(DWORD* handle) override;
    HRESULT STDMETHODCALLTYPE DeletePixelShader(DWORD handle) override;
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstant(DWORD reg, void* data, DWORD count) override;
    HRESULT STDMETHODCALLTYPE GetPixelShaderFunction(DWORD handle, void* data, DWORD* size) override;
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* segments, const D3DRECTPATCH_INFO* info) override;
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* segments, const D3DTRIPATCH_INFO* info) override;
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT handle) override;

    // Internal
    bool MakeCurrent() { return gl_ && gl_->MakeCurrent(); }
    // tracked_ is a std::set, so tracking the same object twice keeps a single entry, and Untrack
    // of a pointer that was never tracked does nothing.
    void Track(Tracked* object) { tracked_.insert(object); }
    void Untrack(Tracked* object) { tracked_.erase(object); }
    GLuint ScratchFramebuffer();
    // A buffer went: the vertex attributes are all pointed again at the next
    // draw.
    void ForgetVertexInput()
    {
        // Each slot goes back to buffer 0, which marks it not known. A cached entry naming a
        // deleted buffer could otherwise match a new buffer that GL gives the same name, and be
        // taken as still pointed there.
        for (AttributeGl& attribute : attributes_)
            attribute = AttributeGl{};
        // The array-buffer binding is reset to "not known" for the same reason, so it is not
        // assumed to still be bound.
        boundArrayBuffer_ = 0;
    }
    // Returns the stored name without creating anything; the field starts at 0.
    GLuint ResolveFramebuffer() { return resolveFramebuffer_; }
    Direct3D8* parent() const { return parent_; }

    // Test hooks.
    void Lose()
    {
        lost_ = true;
        // resettable_ is cleared along with setting lost_, so a device lost through this hook
        // reports no reset as possible until AllowReset is called.
        resettable_ = false;
    }
    void AllowReset()
    {
        // Only a lost device becomes resettable, so calling this on a working device changes
        // nothing.
        if (lost_)
            resettable_ = true;
    }
    UINT presentedFrames() const { return presentedFrames_; }
    // The back buffer as shown (gamma ramp applied), RGBA, top row first.
    bool ReadBackBufferRgba(std::vector<BYTE>* rgba);
    const D3DPRESENT_PARAMETERS& parameters() const { return params_; }
    // Both sizes come from params_, so they follow whatever parameters were last stored there.
    UINT backBufferWidth() const { return params_.BackBufferWidth; }
    UINT backBufferHeight() const { return params_.BackBufferHeight; }

private:
    // set and enabled are independent flags, so a slot can be enabled while light still holds its
    // zero-initialised values.
    struct LightSlot {
        D3DLIGHT8 light{};
        bool set = false;
        bool enabled = false;
    };
    // Pairs a raw VertexBuffer pointer with the stride that goes with it; a null buffer with
    // stride 0 is the unset state.
    struct Stream {
        VertexBuffer* buffer = nullptr;
        UINT stride = 0;
    };
    // Where a vertex attribute was last pointed (buffer 0: not known).
    struct AttributeGl {
        GLuint buffer = 0;
        DWORD type = 0;
        UINT stride = 0;
        size_t offset = 0;
    };
    // The raster state last set in GL. An enum of 0 is not known (GL's
    // value is set again before it is next needed).
    struct RasterGl {
        bool known = false;  // false: GL's state was changed elsewhere
        // Four integers in glViewport order: x, y, width and height.
        GLint viewport[4] = {};
        // Near and far values as passed to glDepthRange.
        float depthRange[2] = {};
        bool depthTest = false, depthMask = false, cull = false, blend = false, stencil = false, dither = false;
        // No valid depth function or cull-face enum equals 0, so the zero start value cannot match
        // a real GL setting.
        GLenum depthFunc = 0, cullFace = 0;
        // Set only while their test is on; kept as last set while it is off.
        struct Blend {
            GLenum source = 0, destination = 0, equation = 0;
        } blending;
        struct Stencil {
            GLenum func = 0, fail = 0, depthFail = 0, pass = 0;
            GLint ref = 0;
            GLuint mask = 0, writeMask = 0;
            // A separate flag is needed here because 0 is a valid stencil write mask, so writeMask
            // == 0 cannot itself mean "not known".
            bool writeMaskKnown = false;
        } stenciling;
        // Held as one DWORD bit mask rather than four GL booleans.
        DWORD colorMask = 0;
        // No valid polygon mode equals 0, so the start value marks it not known, as with the enums
        // above.
        GLenum polygonMode = 0;
    };

    HRESULT CreateSwapSurfaces();
    void ReleaseSwapSurfaces();
    void SetDefaultState();
    void ReleaseBindings();
    void BindRenderTargets();
    void ApplyRasterState();
    // GL's raster state was changed outside ApplyRasterState: all of it is
    // set again before the next draw.
    void ForgetRasterState()
    {
        // Both flags are set. rasterDirty_ asks for the raster state to be applied again, and
        // clearing known marks every value cached in raster_ as stale, so a requested value equal
        // to the cache is not taken as already in GL.
        rasterDirty_ = true;
        raster_.known = false;
    }
    Program* CurrentProgram();
    void UploadUniforms(Program* program);
    bool BindVertexInput(UINT firstVertex, UINT vertexCount, const BYTE* userData, UINT userStride);
    void ApplySamplers(UINT stages);
    UINT StageCount() const;
    // The decoded layout of an FVF code, null for a code that is not valid.
    const FvfLayout* Layout(DWORD fvf) const;
    bool LeavesTargetUnchanged(UINT firstVertex, UINT vertexCount, const BYTE* userData, UINT userStride) const;
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT count, UINT startVertex, bool indexed, UINT startIndex,
                 const void* userIndices, D3DFORMAT userIndexFormat, const void* userVertices, UINT userStride,
                 UINT userVertexCount);
    void PresentToWindow();
    void CaptureFrame();
    void Pace();
    void LimitFramesInFlight();
    const D3DMATRIX& Matrix(DWORD state) const;
    // The generated program must be looked up again.
    void Dirty() { programDirty_ = true; }
    // A group of uniforms changed: programs holding it re-send it.
    void Changed(UniformGroup group) { uniformChanges_[group] = ++uniformChangeCount_; }
    void ChangedAll()
    {
        // Stamps each group in turn with consecutive values. With the counter at 10 and three
        // groups, they would get 11, 12 and 13, and the counter ends at 13.
        for (int group = 0; group < kUniformGroups; ++group)
            Changed(static_cast<UniformGroup>(group));
    }

    Direct3D8* parent_;
    HWND focusWindow_;
    HWND deviceWindow_ = nullptr;
    DWORD behaviorFlags_;
    // The present parameters stored for the device; parameters(), backBufferWidth() and
    // backBufferHeight() read from here.
    D3DPRESENT_PARAMETERS params_{};
    // Owned by the device and destroyed with it; null until a context is stored, which MakeCurrent
    // checks.
    std::unique_ptr<GlContext> gl_;
    std::set<Tracked*> tracked_;

    // Swap chain
    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* renderTarget_ = nullptr;  // referenced
    Surface* depthStencil_ = nullptr;  // referenced, may be null
    GLuint drawFramebuffer_ = 0;
    GLuint scratchFramebuffer_ = 0;
    GLuint resolveFramebuffer_ = 0;
    // Starts true because nothing has been bound for a new device.
    bool targetsDirty_ = true;

    // State
    DWORD renderStates_[D3D_MAX_RENDERSTATE] = {};
    // One row per texture stage, each indexed by D3DTEXTURESTAGESTATETYPE value.
    DWORD stageStates_[D3D_MAX_TEXTURESTAGES][D3D_MAX_TEXTURESTAGESTATE] = {};
    // world_ has four entries, one for each of the Direct3D 8 world matrices used in vertex
    // blending. textureMatrix_ has one per texture stage.
    D3DMATRIX world_[4]{}, view_{}, projection_{}, textureMatrix_[D3D_MAX_TEXTURESTAGES]{};
    D3DVIEWPORT8 viewport_{};
    D3DMATERIAL8 material_{};
    std::vector<LightSlot> lights_;
    // Room for six user clip planes, each as four plane-equation coefficients.
    float clipPlanes_[6][4] = {};
    // Indexed by stage, in step with textureCores_ on the next line; the two arrays describe the
    // same binding and must change together.
    IDirect3DBaseTexture8* textures_[D3D_MAX_TEXTURESTAGES] = {};
    TextureBase* textureCores_[D3D_MAX_TEXTURESTAGES] = {};  // the same textures, found once when set
    // Sixteen stream slots; attributes_ below also has sixteen entries.
    Stream streams_[16];
    IndexBuffer* indices_ = nullptr;
    UINT baseVertex_ = 0;
    DWORD vertexShader_ = 0;
    // Ninety-six vertex shader constant registers of four floats each, zeroed at start.
    float constants_[96][4] = {};
    D3DGAMMARAMP gamma_{};
    bool gammaIdentity_ = true;
    bool inScene_ = false;
    bool lost_ = false;
    bool resettable_ = false;

    // Shaders
    std::map<DWORD, std::unique_ptr<VertexShaderObject>> shaders_;
    // Starts at 1, so a handle taken from this counter is never 0, the value vertexShader_ starts
    // with.
    DWORD nextShader_ = 1;
    uint64_t nextSerial_ = 1;

    // GL pipeline
    std::unordered_map<ProgramKey, Program, ProgramKeyHash> programs_;
    // mutable so that Layout, a const method, can add entries to this cache.
    mutable std::unordered_map<DWORD, std::pair<bool, FvfLayout>> layouts_;
    // Points into programs_ and is null at start; it must not outlive the element it points to.
    Program* currentProgram_ = nullptr;
    // Both start true, so the first draw on a new device has nothing cached to rely on.
    bool programDirty_ = true;
    bool rasterDirty_ = true;
    RasterGl raster_;
    uint64_t uniformChanges_[kUniformGroups] = {};
    uint64_t uniformChangeCount_ = 0;
    GLuint vertexArray_ = 0;
    // A 32-bit mask held next to sixteen attribute slots.
    uint32_t enabledAttributes_ = 0;
    AttributeGl attributes_[16];
    GLuint boundArrayBuffer_ = 0;  // 0: not known
    // Uses the same 0 convention as boundArrayBuffer_: 0 means "not known", not "no program".
    GLuint usedProgram_ = 0;       // 0: not known
    // Room for eight light indices; only the first activeLightCount_ entries are meaningful.
    UINT activeLights_[8] = {};
    UINT activeLightCount_ = 0;
    GLuint samplers_[D3D_MAX_TEXTURESTAGES] = {};
    // One flag per stage, next to the sampler name for that stage in samplers_.
    bool samplersDirty_[D3D_MAX_TEXTURESTAGES] = {};
    // Separate GL buffers for vertex and index data passed by pointer rather than through a bound
    // buffer.
    GLuint userVertexBuffer_ = 0, userIndexBuffer_ = 0;
    GLuint presentProgram_ = 0, gammaTexture_ = 0;
    // Starts true, so the gamma texture is treated as out of date until it has been filled.
    bool gammaTextureDirty_ = true;

    // Presentation
    UINT presentedFrames_ = 0;
    UINT capturedFrames_ = 0;
    uint64_t lastPresentNs_ = 0;
    // One fence per presented frame still being rasterised, oldest first.
    GLsync framesInFlight_[2] = {};
    // Starts at -1, a value distinct from the 0 and 1 intervals usually requested, until one is
    // recorded.
    int swapInterval_ = -1;
    bool vsyncOk_ = false;
};

}  // namespace kd3d8
