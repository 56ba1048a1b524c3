// IDirect3D8: one adapter (the GL renderer), its modes, format checks, caps
// and device creation.
#include "device.h"

#include "win32/backend.h"

#include <algorithm>
#include <cstring>

// Our own identifiers for QueryInterface; nothing outside this stand-in
// compares them with any other value.
#define KD3D8_IID(name, n) const IID name = {0x6b643338u, 0x0008u, n, {0x8b, 0x33, 0x64, 0x38, 0x00, 0x00, 0x00, 0x00}}
KD3D8_IID(IID_IDirect3D8, 1);
KD3D8_IID(IID_IDirect3DDevice8, 2);
KD3D8_IID(IID_IDirect3DResource8, 3);
KD3D8_IID(IID_IDirect3DBaseTexture8, 4);
KD3D8_IID(IID_IDirect3DTexture8, 5);
KD3D8_IID(IID_IDirect3DCubeTexture8, 6);
KD3D8_IID(IID_IDirect3DVolumeTexture8, 7);
KD3D8_IID(IID_IDirect3DVertexBuffer8, 8);
KD3D8_IID(IID_IDirect3DIndexBuffer8, 9);
KD3D8_IID(IID_IDirect3DSurface8, 10);
KD3D8_IID(IID_IDirect3DVolume8, 11);
KD3D8_IID(IID_IDirect3DSwapChain8, 12);
#ifndef KESTRUNE_IID_IUNKNOWN_DEFINED
const IID IID_IUnknown = {0x00000000u, 0x0000u, 0x0000u, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
#endif

// Returns null for any SDK version other than D3D_SDK_VERSION; otherwise each call creates a new,
// separate Direct3D8 object.
IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new kd3d8::Direct3D8();
}

namespace kd3d8 {
namespace {

// Only these three formats count as display (adapter) formats. A8R8G8B8 is left out and is
// accepted only as a back buffer or render target format.
bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// The three display formats plus the two formats that carry alpha. The same list serves render
// targets, back buffers and multisample surfaces.
bool IsRenderTargetFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return true;
    default: return false;
    }
}

// The four depth formats accepted for depth-stencil surfaces; D24S8 is the only one of them with
// stencil bits.
bool IsDepthFormat(D3DFORMAT format)
{
    return format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8 || format == D3DFMT_D32;
}

// The primary monitor as the Win32 stand-in sees it (headless: its
// configured monitor).
bool PrimaryMonitorMode(DisplayMode* mode)
{
    // EnumDisplaySettingsA reads dmSize to know the structure's size, so it must be set before the
    // call. The rest of the structure is zeroed.
    DEVMODEA settings{};
    settings.dmSize = sizeof(settings);
    // A zero width or height counts as failure. Win32 reports a refresh rate of 0 or 1 for the
    // hardware default, so either becomes 60; for example, 1 gives 60 and 75 stays 75.
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &settings) || settings.dmPelsWidth == 0 ||
        settings.dmPelsHeight == 0)
        return false;
    *mode = {static_cast<int>(settings.dmPelsWidth), static_cast<int>(settings.dmPelsHeight),
             settings.dmDisplayFrequency > 1 ? static_cast<int>(settings.dmDisplayFrequency) : 60};
    return true;
}

// Every adapter-level check starts here. Only adapter 0 exists, and only HAL devices are offered.
// A reference device gets NOTAVAILABLE, and any other device type gets INVALIDCALL.
HRESULT CheckAdapter(UINT adapter, D3DDEVTYPE type)
{
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (type == D3DDEVTYPE_HAL)
        return D3D_OK;
    return type == D3DDEVTYPE_REF ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
}

}  // namespace

namespace {

// Needs a current GL context. It sets fromGl, so RefineLimitsFromCurrentContext does not read the
// same context a second time.
void ReadLimits(Direct3D8::GlLimits* l)
{
    l->ok = true;
    l->fromGl = true;
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
        l->renderer = reinterpret_cast<const char*>(renderer);
    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    // Raises the texture size to at least 256. A query that fails and leaves value at 0 therefore
    // still yields 256.
    l->maxTextureSize = static_cast<UINT>(std::max(value, 256));
    value = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    // Negative results become 0, so maxSamples is never larger than the GL value.
    l->maxSamples = static_cast<UINT>(std::max(value, 0));
    // Cleared first so that only the extension list decides. When this runs a second time over the
    // assumed values, an s3tc of true from the fallback does not survive.
    l->s3tc = false;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    // A core profile lists its extensions only one at a time through glGetStringi.
    // glGetString(GL_EXTENSIONS) cannot be used there.
    for (GLint i = 0; i < extensions; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0)
            l->s3tc = true;
        if (name && std::strcmp(name, "GL_ARB_clip_control") == 0)
            l->clipControl = true;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Clip control is core from GL 4.5 onward. A 4.6 context enables it even without the extension
    // name, while 4.4 enables it only through GL_ARB_clip_control.
    if (major > 4 || (major == 4 && minor >= 5))
        l->clipControl = true;
}

// One shared GlLimits for the whole process. The lambda runs once, on the first call. If a
// headless context can be made current, the values come from GL. If not, and the system is not
// headless, fixed assumptions are used. Otherwise the GlLimits defaults stay as they are, apart
// from probed and renderer.
Direct3D8::GlLimits& MutableLimits()
{
    static Direct3D8::GlLimits limits = [] {
        Direct3D8::GlLimits l;
        l.probed = true;
        // The description reported to callers when no GL renderer string was read.
        l.renderer = "OpenGL";
        auto context = CreateHeadlessContext();
        if (context && context->MakeCurrent()) {
            ReadLimits(&l);
        } else if (!kwin::IsHeadless()) {
            // No surfaceless EGL beside the desktop's GL: assume what every
            // GL 3.3 driver offers until a device's own context tells more.
            l.ok = true;
            l.maxTextureSize = 4096;
            l.maxSamples = 4;
            l.s3tc = true;
            l.clipControl = true;
        }
        return l;
    }();
    return limits;
}

}  // namespace

// The first call from anywhere triggers the probe. Every caller reads the same object that Refine
// may later update.
const Direct3D8::GlLimits& Direct3D8::Limits() { return MutableLimits(); }

// Reads from whatever GL context is current at the time of the call. This happens only while the
// stored values are not yet from GL. Because the static is updated in place, all later Limits()
// callers see the refined values.
void Direct3D8::RefineLimitsFromCurrentContext()
{
    GlLimits& limits = MutableLimits();
    if (!limits.fromGl)
        ReadLimits(&limits);
}

const std::vector<D3DDISPLAYMODE>& Direct3D8::Modes()
{
    // The list is built once per Direct3D8 object. modesListed_ is set even when no sizes are
    // found, so an empty list is never rebuilt.
    if (modesListed_)
        return modes_;
    modesListed_ = true;
    std::vector<DisplayMode> sizes;
    // When the window system cannot list modes, the code walks Win32 mode indices until
    // EnumDisplaySettingsA fails. Zero-sized entries are skipped, and every refresh rate is fixed
    // at 60.
    if (!QueryDisplayModes(&sizes)) {
        // Headless: the primary monitor's modes as the window system lists
        // them (its own size first).
        DEVMODEA settings{};
        settings.dmSize = sizeof(settings);
        for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &settings); ++i)
            if (settings.dmPelsWidth > 0 && settings.dmPelsHeight > 0)
                sizes.push_back({static_cast<int>(settings.dmPelsWidth), static_cast<int>(settings.dmPelsHeight), 60});
    }
    // The window is the screen on Linux: every size works in both colour depths.
    for (const DisplayMode& size : sizes) {
        // Each size is offered in two formats. For example, 800x600 gives an X8R8G8B8 entry and an
        // R5G6B5 entry.
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
            D3DDISPLAYMODE mode{static_cast<UINT>(size.width), static_cast<UINT>(size.height),
                                static_cast<UINT>(size.refreshRate), format};
            // Linear scan for an entry with the same width, height, format and refresh rate, so a
            // size repeated by the window system is listed only once.
            bool seen = std::any_of(modes_.begin(), modes_.end(), [&](const D3DDISPLAYMODE& m) {
                return m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format &&
                       m.RefreshRate == mode.RefreshRate;
            });
            if (!seen)
                modes_.push_back(mode);
        }
    }
    // Sorts by width, then height. Because the sort is stable, entries of equal size keep their
    // insertion order. Sizes 1920x1080 and 800x600 end up as 800x600 X8R8G8B8, 800x600 R5G6B5,
    // 1920x1080 X8R8G8B8, 1920x1080 R5G6B5.
    std::stable_sort(modes_.begin(), modes_.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        if (a.Width != b.Width)
            return a.Width < b.Width;
        return a.Height < b.Height;
    });
    return modes_;
}

// Software devices are not supported; registration always fails.
HRESULT STDMETHODCALLTYPE Direct3D8::RegisterSoftwareDevice(void*) { return D3DERR_INVALIDCALL; }

UINT STDMETHODCALLTYPE Direct3D8::GetAdapterCount() { return 1; }

// The DWORD flags are ignored. The structure is zeroed first, so every field not set below, such
// as vendor and device ids, is 0.
HRESULT STDMETHODCALLTYPE Direct3D8::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id)
{
    if (adapter != 0 || !id)
        return D3DERR_INVALIDCALL;
    std::memset(id, 0, sizeof(*id));
    std::snprintf(id->Driver, sizeof(id->Driver), "%s", "kd3d8");
    // snprintf truncates a long renderer string to the buffer size and always terminates it.
    std::snprintf(id->Description, sizeof(id->Description), "%s", Limits().renderer.c_str());
    // Puts 8 in the top 16 bits of the 64-bit version and 1 in the low bits.
    id->DriverVersion.QuadPart = (8ll << 48) | 1;
    id->DeviceIdentifier = {0x6b643338u, 0x0008u, 0x0100u, {'k', 'e', 's', 't', 'r', 'u', 'n', 'e'}};
    return D3D_OK;
}

UINT STDMETHODCALLTYPE Direct3D8::GetAdapterModeCount(UINT adapter)
{
    // An unknown adapter reports zero modes instead of an error.
    return adapter == 0 ? static_cast<UINT>(Modes().size()) : 0;
}

HRESULT STDMETHODCALLTYPE Direct3D8::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode)
{
    // The index is checked against the cached list; Modes() returns that same list for the copy
    // below.
    if (adapter != 0 || !displayMode || mode >= Modes().size())
        return D3DERR_INVALIDCALL;
    *displayMode = Modes()[mode];
    return D3D_OK;
}

// Always succeeds for adapter 0, and the format is always reported as X8R8G8B8.
HRESULT STDMETHODCALLTYPE Direct3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode)
{
    if (adapter != 0 || !displayMode)
        return D3DERR_INVALIDCALL;
    DisplayMode desktop;
    // Tries the window system's desktop mode first and then the primary monitor. If both fail, it
    // reports 1024x768 at 60.
    if (QueryDesktopMode(&desktop) || PrimaryMonitorMode(&desktop))
        *displayMode = {static_cast<UINT>(desktop.width), static_cast<UINT>(desktop.height),
                        static_cast<UINT>(desktop.refreshRate), D3DFMT_X8R8G8B8};
    else
        *displayMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

// The windowed flag widens what is accepted. Windowed, an X8R8G8B8 display accepts any
// render-target back buffer or UNKNOWN. Full screen, only the same format or A8R8G8B8 on X8R8G8B8
// passes. For example, R5G6B5 with X1R5G5B5 is OK windowed but NOTAVAILABLE full screen.
HRESULT STDMETHODCALLTYPE Direct3D8::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                                     D3DFORMAT backBufferFormat, BOOL windowed)
{
    if (HRESULT hr = CheckAdapter(adapter, type); FAILED(hr))
        return hr;
    if (!IsDisplayFormat(displayFormat))
        return D3DERR_NOTAVAILABLE;
    if (backBufferFormat == displayFormat)
        return D3D_OK;
    if (windowed && (backBufferFormat == D3DFMT_UNKNOWN || IsRenderTargetFormat(backBufferFormat)))
        return D3D_OK;
    if (displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8)
        return D3D_OK;
    return D3DERR_NOTAVAILABLE;
}

// A bad adapter format here gives INVALIDCALL rather than the NOTAVAILABLE that CheckDeviceType
// returns for it.
HRESULT STDMETHODCALLTYPE Direct3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                       DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (HRESULT hr = CheckAdapter(adapter, type); FAILED(hr))
        return hr;
    if (!IsDisplayFormat(adapterFormat))
        return D3DERR_INVALIDCALL;
    // Depth usage is tested before render-target usage, so a request with both flags follows the
    // depth rule. A D24S8 texture gets NOTAVAILABLE; only surfaces may be depth buffers.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return (IsDepthFormat(checkFormat) && resourceType == D3DRTYPE_SURFACE) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) {
        if (resourceType != D3DRTYPE_SURFACE && resourceType != D3DRTYPE_TEXTURE &&
            resourceType != D3DRTYPE_CUBETEXTURE)
            return D3DERR_NOTAVAILABLE;
        return IsRenderTargetFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // Plain resources are judged by the shared format table. Compressed formats also need S3TC in
    // the current limits. Volume textures and any other resource type fall to NOTAVAILABLE.
    switch (resourceType) {
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE:
    case D3DRTYPE_SURFACE: {
        const FormatInfo info = GetFormatInfo(checkFormat);
        if (!info.texture)
            return D3DERR_NOTAVAILABLE;
        if (info.compressed && !Limits().s3tc)
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    case D3DRTYPE_VERTEXBUFFER: return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
        return (checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32) ? D3D_OK : D3DERR_NOTAVAILABLE;
    default: return D3DERR_NOTAVAILABLE;
    }
}

// The windowed flag is ignored. NONE passes for any render-target or depth format. Counts outside
// 2 to 16 are INVALIDCALL. Otherwise the enum value is the sample count compared with maxSamples:
// with the fallback limit of 4, 4 samples pass and 8 give NOTAVAILABLE.
HRESULT STDMETHODCALLTYPE Direct3D8::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                                BOOL, D3DMULTISAMPLE_TYPE samples)
{
    if (HRESULT hr = CheckAdapter(adapter, type); FAILED(hr))
        return hr;
    if (!IsRenderTargetFormat(surfaceFormat) && !IsDepthFormat(surfaceFormat))
        return D3DERR_NOTAVAILABLE;
    if (samples == D3DMULTISAMPLE_NONE)
        return D3D_OK;
    if (samples < D3DMULTISAMPLE_2_SAMPLES || samples > D3DMULTISAMPLE_16_SAMPLES)
        return D3DERR_INVALIDCALL;
    return static_cast<UINT>(samples) <= Limits().maxSamples ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Any render-target format pairs with any depth format; bit depths are not matched against each
// other.
HRESULT STDMETHODCALLTYPE Direct3D8::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                            D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (HRESULT hr = CheckAdapter(adapter, type); FAILED(hr))
        return hr;
    if (!IsDisplayFormat(adapterFormat))
        return D3DERR_INVALIDCALL;
    if (!IsRenderTargetFormat(renderTargetFormat) || !IsDepthFormat(depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

void Direct3D8::FillCaps(D3DCAPS8* caps)
{
    // The structure is zeroed first, so every capability not named below reports as absent.
    std::memset(caps, 0, sizeof(*caps));
    // The values are taken as they are at call time, so caps read after
    // RefineLimitsFromCurrentContext may differ from earlier ones.
    const GlLimits& limits = Limits();
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = 0;
    caps->Caps2 =
        D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
    caps->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                    D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                    D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                    D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                              D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP;
    caps->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                       D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG |
                       D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_COLORPERSPECTIVE;
    caps->ZCmpCaps = caps->AlphaCmpCaps = 0xff;
    caps->SrcBlendCaps = caps->DestBlendCaps = 0x1fff;
    caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                      D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                        D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    caps->TextureFilterCaps = caps->CubeTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                                            D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                                                            D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                               D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    caps->LineCaps =
        D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    caps->MaxTextureWidth = caps->MaxTextureHeight = limits.maxTextureSize;
    caps->MaxTextureRepeat = 8192;
    // Equal to the largest size, so any shape within the maximum width and height is allowed.
    caps->MaxTextureAspectRatio = limits.maxTextureSize;
    caps->MaxAnisotropy = 1;
    caps->MaxVertexW = 1e10f;
    caps->GuardBandLeft = caps->GuardBandTop = -32768.f;
    caps->GuardBandRight = caps->GuardBandBottom = 32767.f;
    caps->StencilCaps = 0xff;
    caps->FVFCaps = 8;
    // Starts from a full mask and removes the two bump-environment operations, which the generated
    // fragment code does not implement.
    caps->TextureOpCaps = 0x03ffffff & ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
    caps->MaxTextureBlendStages = 8;
    caps->MaxSimultaneousTextures = 8;
    caps->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                 D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps->MaxActiveLights = 8;
    // User clip planes are not offered.
    caps->MaxUserClipPlanes = 0;
    caps->MaxVertexBlendMatrices = 1;
    caps->MaxPointSize = 64.f;
    caps->MaxPrimitiveCount = 0xfffff;
    caps->MaxVertexIndex = 0xffffff;
    caps->MaxStreams = 16;
    caps->MaxStreamStride = 255;
    // Vertex shader 1.1 with 96 constants, matching the c[96] uniform array in the generated
    // shader programs. A PixelShaderVersion of 0 offers no pixel shaders.
    caps->VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps->MaxVertexShaderConst = 96;
    caps->PixelShaderVersion = 0;
    caps->MaxPixelShaderValue = 1.f;
}

HRESULT STDMETHODCALLTYPE Direct3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps)
{
    // The null check comes before the adapter check, so a null caps pointer fails with INVALIDCALL
    // even on a bad adapter.
    if (!caps)
        return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckAdapter(adapter, type); FAILED(hr))
        return hr;
    FillCaps(caps);
    return D3D_OK;
}

HMONITOR STDMETHODCALLTYPE Direct3D8::GetAdapterMonitor(UINT adapter)
{
    // The one adapter drives the primary monitor.
    return adapter == 0 ? MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY) : nullptr;
}

HRESULT STDMETHODCALLTYPE Direct3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                                  D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!parameters)
        return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckAdapter(adapter, type); FAILED(hr))
        return hr;
    // Exactly one vertex-processing flag must be set. No flag at all, or a pair such as SOFTWARE
    // together with HARDWARE, gives INVALIDCALL.
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // Fails when the probe found no usable GL, for example in a headless setup where no context
    // could be made current.
    if (!Limits().ok)
        return D3DERR_NOTAVAILABLE;
    auto* created = new Device(this, focusWindow, behaviorFlags);
    HRESULT hr = created->Init(*parameters);
    // On a failed Init the new device is released, its error is returned, and neither *device nor
    // *parameters is written.
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    // The caller sees the sizes and formats filled in, as with Reset.
    *parameters = created->parameters();
    *device = created;
    return D3D_OK;
}

}  // namespace kd3d8
