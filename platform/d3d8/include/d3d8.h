// Direct3D 8 interfaces for the OpenGL-backed device. Every interface lists
// its methods in Direct3D 8's documented order, so code written for Direct3D 8
// compiles unchanged. The implementation lives in platform/d3d8.
#ifndef KESTRUNE_D3D8_H
#define KESTRUNE_D3D8_H

#include <windows.h>
#include "d3d8types.h"
#include "d3d8caps.h"

// Direct3DCreate8 compares its argument with this value, so callers pass the macro rather than a
// literal.
#define D3D_SDK_VERSION 220
#define DIRECT3D_VERSION 0x0800

// Forward declarations let each interface name the others before their definitions below, as
// IDirect3D8::CreateDevice does with IDirect3DDevice8 and the device does with every resource
// type.
struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DResource8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct IDirect3DVolumeTexture8;
struct IDirect3DCubeTexture8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;
struct IDirect3DSurface8;
struct IDirect3DVolume8;
struct IDirect3DSwapChain8;

// The LP and P names are plain typedefs of the same pointer types, so either spelling passes the
// same pointer with no conversion.
typedef IDirect3D8* LPDIRECT3D8;
typedef IDirect3D8* PDIRECT3D8;
typedef IDirect3DDevice8* LPDIRECT3DDEVICE8;
typedef IDirect3DDevice8* PDIRECT3DDEVICE8;
typedef IDirect3DResource8* LPDIRECT3DRESOURCE8;
typedef IDirect3DBaseTexture8* LPDIRECT3DBASETEXTURE8;
typedef IDirect3DTexture8* LPDIRECT3DTEXTURE8;
typedef IDirect3DTexture8* PDIRECT3DTEXTURE8;
typedef IDirect3DVolumeTexture8* LPDIRECT3DVOLUMETEXTURE8;
typedef IDirect3DCubeTexture8* LPDIRECT3DCUBETEXTURE8;
typedef IDirect3DCubeTexture8* PDIRECT3DCUBETEXTURE8;
typedef IDirect3DVertexBuffer8* LPDIRECT3DVERTEXBUFFER8;
typedef IDirect3DVertexBuffer8* PDIRECT3DVERTEXBUFFER8;
typedef IDirect3DIndexBuffer8* LPDIRECT3DINDEXBUFFER8;
typedef IDirect3DIndexBuffer8* PDIRECT3DINDEXBUFFER8;
typedef IDirect3DSurface8* LPDIRECT3DSURFACE8;
typedef IDirect3DSurface8* PDIRECT3DSURFACE8;
typedef IDirect3DVolume8* LPDIRECT3DVOLUME8;
typedef IDirect3DSwapChain8* LPDIRECT3DSWAPCHAIN8;

// Interface identifiers, for QueryInterface.
extern const IID IID_IDirect3D8;
// Each IID is only declared here; as an extern const object it needs exactly one definition in the
// program for code that uses it to link.
extern const IID IID_IDirect3DDevice8;
extern const IID IID_IDirect3DResource8;
extern const IID IID_IDirect3DBaseTexture8;
extern const IID IID_IDirect3DTexture8;
extern const IID IID_IDirect3DCubeTexture8;
extern const IID IID_IDirect3DVolumeTexture8;
extern const IID IID_IDirect3DVertexBuffer8;
extern const IID IID_IDirect3DIndexBuffer8;
extern const IID IID_IDirect3DSurface8;
extern const IID IID_IDirect3DVolume8;
extern const IID IID_IDirect3DSwapChain8;
// Declared with the others so QueryInterface can be asked for the base interface that every struct
// here inherits, directly or through IDirect3DResource8.
extern const IID IID_IUnknown;

// ---------------------------------------------------------------------------
// Results
#define _FACD3D 0x876
// MAKE_HRESULT puts the severity in bit 31, the facility from bit 16 up and the code in the low 16
// bits, so MAKE_D3DHRESULT(2156) is 0x80000000 | (0x876 << 16) | 0x86C = 0x8876086C, which
// FAILED() treats as failure.
#define MAKE_D3DHRESULT(code) MAKE_HRESULT(1, _FACD3D, code)
// Severity 0 keeps the same facility and code layout, but SUCCEEDED() holds for the result.
#define MAKE_D3DSTATUS(code) MAKE_HRESULT(0, _FACD3D, code)

// S_OK is zero, so D3D_OK passes both SUCCEEDED() and a direct comparison with zero.
#define D3D_OK S_OK
// Each error is MAKE_D3DHRESULT of its own code, so callers compare them by equality and FAILED()
// catches all of them.
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_D3DHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_D3DHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_D3DHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER MAKE_D3DHRESULT(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE MAKE_D3DHRESULT(2079)
#define D3DERR_CONFLICTINGRENDERSTATE MAKE_D3DHRESULT(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_D3DHRESULT(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE MAKE_D3DHRESULT(2086)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
// PrivateData::Get and PrivateData::Free return this when no record is kept for the guid.
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
// PrivateData::Get returns this when data is null or the caller's size is below the record's,
// after writing the needed size back.
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
// PrivateData::Set returns this for null data with a non-zero size, and PrivateData::Get returns
// it for a null size pointer.
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
#define D3DERR_DRIVERINVALIDCALL MAKE_D3DHRESULT(2157)

// ---------------------------------------------------------------------------
// Creation flags and small constants
#define D3DCREATE_FPU_PRESERVE 0x00000002L
// The creation flags are separate bits combined with | into CreateDevice's behaviorFlags; the
// three vertex-processing values are separate bits as well.
#define D3DCREATE_MULTITHREADED 0x00000004L
#define D3DCREATE_PUREDEVICE 0x00000010L
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L

// Adapter indices count from 0, and callers pass this value as the adapter argument of
// IDirect3D8's methods.
#define D3DADAPTER_DEFAULT 0
#define D3DENUM_NO_WHQL_LEVEL 0x00000002L
#define D3DCURRENT_DISPLAY_MODE 0x00EFFFFFL
#define D3DCURSOR_IMMEDIATE_UPDATE 0x00000001L
// A bit for the flags argument of SetPrivateData, marking data as an interface pointer rather than
// plain bytes.
#define D3DSPD_IUNKNOWN 0x00000001L

// ---------------------------------------------------------------------------
struct IDirect3D8 : public IUnknown {
    // Each method is pure virtual with STDMETHODCALLTYPE, so an implementation must override it
    // with the same calling convention. Declaration order fixes each vtable slot after IUnknown's
    // three, and inserting or moving a method would shift every later slot.
    virtual HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* initializeFunction) = 0;
    virtual UINT STDMETHODCALLTYPE GetAdapterCount() = 0;
    // The identifier is filled in through the pointer; flags takes D3DENUM_NO_WHQL_LEVEL.
    virtual HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags,
                                                           D3DADAPTER_IDENTIFIER8* identifier) = 0;
    // GetAdapterModeCount and EnumAdapterModes work as a pair: the mode index passed to
    // EnumAdapterModes runs from 0 to one below the count.
    virtual UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    // The Check methods have no output parameter and answer by HRESULT alone, D3D_OK when the
    // combination is supported.
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                                                      D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                                        DWORD usage, D3DRESOURCETYPE resourceType,
                                                        D3DFORMAT checkFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType,
                                                                 D3DFORMAT surfaceFormat, BOOL windowed,
                                                                 D3DMULTISAMPLE_TYPE multiSampleType) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType,
                                                             D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                                             D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) = 0;
    // Returns the monitor handle directly rather than through an HRESULT, so there is no error
    // code to check.
    virtual HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) = 0;
    // The new device comes back through returnedDeviceInterface; presentationParameters is passed
    // without const, so the callee may write to it.
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                                   DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentationParameters,
                                                   IDirect3DDevice8** returnedDeviceInterface) = 0;
};

// ---------------------------------------------------------------------------
struct IDirect3DDevice8 : public IUnknown {
    // Takes no arguments and reports the device's state only through its HRESULT, which is what
    // D3DERR_DEVICELOST and D3DERR_DEVICENOTRESET above are for.
    virtual HRESULT STDMETHODCALLTYPE TestCooperativeLevel() = 0;
    virtual UINT STDMETHODCALLTYPE GetAvailableTextureMem() = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceManagerDiscardBytes(DWORD bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D8** d3d8) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT xHotSpot, UINT yHotSpot,
                                                          IDirect3DSurface8* cursorBitmap) = 0;
    // SetCursorPosition, ShowCursor, SetGammaRamp and GetGammaRamp return void or BOOL, so none of
    // them can report a failure code.
    virtual void STDMETHODCALLTYPE SetCursorPosition(int x, int y, DWORD flags) = 0;
    virtual BOOL STDMETHODCALLTYPE ShowCursor(BOOL show) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters,
                                                                IDirect3DSwapChain8** swapChain) = 0;
    // Reset takes the same parameter type as CreateDevice and CreateAdditionalSwapChain, so one
    // D3DPRESENT_PARAMETERS can serve all three.
    virtual HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
    // The rectangles, window override and region are pointers or a handle, so each can be passed
    // as null.
    virtual HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                              const RGNDATA* dirtyRegion) = 0;
    // The same signature as IDirect3DSwapChain8::GetBackBuffer, so one call can be written against
    // either interface.
    virtual HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                                    IDirect3DSurface8** backBufferSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRasterStatus(D3DRASTER_STATUS* rasterStatus) = 0;
    virtual void STDMETHODCALLTYPE SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void STDMETHODCALLTYPE GetGammaRamp(D3DGAMMARAMP* ramp) = 0;
    // Each Create method writes the new object through its last parameter, a pointer to an
    // interface pointer, and its HRESULT is the only status.
    virtual HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                    D3DPOOL pool, IDirect3DTexture8** texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                                          D3DFORMAT format, D3DPOOL pool,
                                                          IDirect3DVolumeTexture8** volumeTexture) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                                        D3DPOOL pool, IDirect3DCubeTexture8** cubeTexture) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                         IDirect3DVertexBuffer8** vertexBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                        IDirect3DIndexBuffer8** indexBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                                         D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                                                         IDirect3DSurface8** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                                D3DMULTISAMPLE_TYPE multiSample,
                                                                IDirect3DSurface8** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                                         IDirect3DSurface8** surface) = 0;
    // sourceRects and destPoints are read together as arrays of rectCount entries.
    virtual HRESULT STDMETHODCALLTYPE CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects,
                                                UINT rectCount, IDirect3DSurface8* destinationSurface,
                                                const POINT* destPoints) = 0;
    // Both parameters are IDirect3DBaseTexture8, so plain, cube and volume textures all go through
    // this one method.
    virtual HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                                                    IDirect3DBaseTexture8* destinationTexture) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrontBuffer(IDirect3DSurface8* destSurface) = 0;
    // Colour and depth surfaces are set in one call, while GetRenderTarget and
    // GetDepthStencilSurface return them separately.
    virtual HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirect3DSurface8* renderTarget,
                                                      IDirect3DSurface8* newZStencil) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirect3DSurface8** renderTarget) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndScene() = 0;
    // count and rects describe an array of D3DRECT, and flags chooses which of colour, z and
    // stencil are cleared, so each of those three values matters only when its part is flagged.
    virtual HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                            DWORD stencil) = 0;
    // Transforms are addressed by D3DTRANSFORMSTATETYPE; MultiplyTransform takes the same
    // arguments as SetTransform.
    virtual HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL8* material) = 0;
    // Lights and clip planes are addressed by a DWORD index, and the clip plane methods take a
    // bare float pointer with no count.
    virtual HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT8* light) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT8* light) = 0;
    virtual HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD index, float* plane) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    // State blocks are named by DWORD tokens: EndStateBlock and CreateStateBlock write one out,
    // and ApplyStateBlock, CaptureStateBlock and DeleteStateBlock take one in.
    virtual HRESULT STDMETHODCALLTYPE BeginStateBlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndStateBlock(DWORD* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE ApplyStateBlock(DWORD token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CaptureStateBlock(DWORD token) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteStateBlock(DWORD token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS8* clipStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS8* clipStatus) = 0;
    // Textures are set and read as IDirect3DBaseTexture8, so a stage accepts any of the three
    // kinds; here Get comes before Set, and that order is part of the vtable layout too.
    virtual HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                           DWORD* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    // Writes a pass count through numPasses.
    virtual HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* numPasses) = 0;
    // Writes into a caller buffer of devInfoStructSize bytes, and devInfoId chooses what is
    // written.
    virtual HRESULT STDMETHODCALLTYPE GetInfo(DWORD devInfoId, void* devInfoStruct, DWORD devInfoStructSize) = 0;
    // Palettes are addressed by number, and the entry pointers carry no count.
    virtual HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT paletteNumber) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* paletteNumber) = 0;
    // primitiveCount counts primitives, not vertices or indices.
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                                    UINT primitiveCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex,
                                                           UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
    // The UP draws take vertex data by pointer with a stride in bytes instead of from a vertex
    // buffer; DrawIndexedPrimitiveUP also takes its indices by pointer, with indexDataFormat
    // giving their width.
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                                      const void* vertexStreamZeroData,
                                                      UINT vertexStreamZeroStride) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                                             UINT numVertexIndices, UINT primitiveCount,
                                                             const void* indexData, D3DFORMAT indexDataFormat,
                                                             const void* vertexStreamZeroData,
                                                             UINT vertexStreamZeroStride) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessVertices(UINT srcStartIndex, UINT destIndex, UINT vertexCount,
                                                      IDirect3DVertexBuffer8* destBuffer, DWORD flags) = 0;
    // Shaders are named by DWORD handles, which CreateVertexShader and CreatePixelShader write and
    // the Set, Get and Delete methods take.
    virtual HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                                         DWORD usage) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexShader(DWORD* handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteVertexShader(DWORD handle) = 0;
    // Constants are addressed by a starting register and a register count, through an untyped
    // pointer.
    virtual HRESULT STDMETHODCALLTYPE SetVertexShaderConstant(DWORD reg, const void* constantData,
                                                              DWORD constantCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexShaderConstant(DWORD reg, void* constantData, DWORD constantCount) = 0;
    // data comes with a size pointer, the same shape as GetPrivateData and PrivateData::Get.
    virtual HRESULT STDMETHODCALLTYPE GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) = 0;
    // A stream source pairs a vertex buffer with its stride in bytes, and GetStreamSource returns
    // both.
    virtual HRESULT STDMETHODCALLTYPE SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                                                      UINT stride) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData,
                                                      UINT* stride) = 0;
    // The index buffer is set together with a base vertex index, and GetIndices returns both.
    virtual HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelShader(DWORD handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelShader(DWORD* handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeletePixelShader(DWORD handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelShaderConstant(DWORD reg, const void* constantData,
                                                             DWORD constantCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelShaderConstant(DWORD reg, void* constantData, DWORD constantCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) = 0;
    // Patches are named by a UINT handle, where shaders and state blocks use DWORD; DeletePatch
    // takes the same handle.
    virtual HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* numSegs,
                                                    const D3DRECTPATCH_INFO* rectPatchInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* numSegs,
                                                   const D3DTRIPATCH_INFO* triPatchInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeletePatch(UINT handle) = 0;
};

// ---------------------------------------------------------------------------
struct IDirect3DSwapChain8 : public IUnknown {
    // A swap chain offers only Present and GetBackBuffer, with the same signatures as the
    // device's.
    virtual HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                              const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                                    IDirect3DSurface8** backBufferSurface) = 0;
};

// Holds what buffers and textures have in common: device access, GUID-keyed private data,
// priority, PreLoad and type. PrivateData's Set, Get and Free take the same arguments as the three
// private data methods.
struct IDirect3DResource8 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID refguid, const void* data, DWORD sizeOfData,
                                                     DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID refguid, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID refguid) = 0;
    // SetPriority and GetPriority, like SetLOD, GetLOD and GetLevelCount, return a DWORD directly,
    // with no HRESULT to report failure.
    virtual DWORD STDMETHODCALLTYPE SetPriority(DWORD priorityNew) = 0;
    virtual DWORD STDMETHODCALLTYPE GetPriority() = 0;
    virtual void STDMETHODCALLTYPE PreLoad() = 0;
    // Returns a D3DRESOURCETYPE, the type CheckDeviceFormat takes as resourceType.
    virtual D3DRESOURCETYPE STDMETHODCALLTYPE GetType() = 0;
};

// The base shared by the three texture interfaces; SetTexture and UpdateTexture take this type, so
// any of the three can be passed.
struct IDirect3DBaseTexture8 : public IDirect3DResource8 {
    virtual DWORD STDMETHODCALLTYPE SetLOD(DWORD lodNew) = 0;
    virtual DWORD STDMETHODCALLTYPE GetLOD() = 0;
    virtual DWORD STDMETHODCALLTYPE GetLevelCount() = 0;
};

struct IDirect3DTexture8 : public IDirect3DBaseTexture8 {
    // Levels are numbered from 0, and LockRect and UnlockRect must name the same level.
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                               DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) = 0;
    // AddDirtyRect takes no level argument.
    virtual HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT* dirtyRect) = 0;
};

// Mirrors IDirect3DTexture8 with boxes instead of rectangles and D3DVOLUME_DESC instead of
// D3DSURFACE_DESC.
struct IDirect3DVolumeTexture8 : public IDirect3DBaseTexture8 {
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVolumeLevel(UINT level, IDirect3DVolume8** volumeLevel) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box,
                                              DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockBox(UINT level) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddDirtyBox(const D3DBOX* dirtyBox) = 0;
};

// Each per-surface method takes a D3DCUBEMAP_FACES argument before the level.
struct IDirect3DCubeTexture8 : public IDirect3DBaseTexture8 {
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCubeMapSurface(D3DCUBEMAP_FACES faceType, UINT level,
                                                        IDirect3DSurface8** cubeMapSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRect(D3DCUBEMAP_FACES faceType, UINT level, D3DLOCKED_RECT* lockedRect,
                                               const RECT* rect, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect(D3DCUBEMAP_FACES faceType, UINT level) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddDirtyRect(D3DCUBEMAP_FACES faceType, const RECT* dirtyRect) = 0;
};

struct IDirect3DVertexBuffer8 : public IDirect3DResource8 {
    // Lock writes a pointer to the locked bytes through data, and offsetToLock and sizeToLock are
    // in bytes.
    virtual HRESULT STDMETHODCALLTYPE Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

// The same Lock, Unlock and GetDesc shape as the vertex buffer; only the description type differs.
struct IDirect3DIndexBuffer8 : public IDirect3DResource8 {
    virtual HRESULT STDMETHODCALLTYPE Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// Derives from IUnknown, not IDirect3DResource8, so a surface declares the private data methods
// itself, has no priority, PreLoad or GetType, and cannot be passed where an IDirect3DResource8
// pointer is wanted.
struct IDirect3DSurface8 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID refguid, const void* data, DWORD sizeOfData,
                                                     DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID refguid, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID refguid) = 0;
    // Takes an interface ID and writes an untyped pointer, in the same way as QueryInterface.
    virtual HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** container) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) = 0;
    // No level is passed, unlike the texture's LockRect, since a surface stands for one level.
    virtual HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect() = 0;
};

// Follows IDirect3DSurface8 for a volume, with boxes instead of rectangles, and likewise does not
// derive from IDirect3DResource8.
struct IDirect3DVolume8 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID refguid, const void* data, DWORD sizeOfData,
                                                     DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID refguid, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID refguid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** container) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockBox() = 0;
};

// The entry point: null for any SDK version other than D3D_SDK_VERSION.
IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion);

#endif
