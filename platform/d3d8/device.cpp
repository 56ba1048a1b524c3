// IDirect3DDevice8: creation, lifetime, swap chain, reset, present, gamma and
// resource creation. State lives in device_state.cpp, drawing in
// device_draw.cpp.
#include "device.h"
#include "present_rect.h"

#include "win32/backend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace kd3d8 {
namespace {

// Prints only messages of the error type or of high severity. Init installs it when
// KESTRUNE_GL_DEBUG starts with '1'.
void GLAPIENTRY ReportGlMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                                const void*)
{
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH)
        std::fprintf(stderr, "kd3d8: GL: %s\n", message);
}

// Monotonic nanoseconds from the steady clock, so Pace's intervals are not disturbed by changes to
// the wall clock.
uint64_t NowNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool IsDepthFormat(D3DFORMAT format) { return GetFormatInfo(format).depth; }

// A child window that covers a window of another process (a screensaver
// daemon's) has that window as its whole display: a full-screen back buffer
// there is the window's size, whatever the adapter's modes.
bool FillsForeignHost(HWND window, UINT width, UINT height)
{
    // Only a child window can cover a host; a top-level window never qualifies.
    if (!window || !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD))
        return false;
    kwin::NativeWindow host{}, own{};
    // The parent must be reported foreign, and the child's client area must equal the request
    // exactly: a 1024x768 back buffer needs a 1024x768 child.
    return kwin::GetNativeWindow(GetParent(window), &host) && host.foreign && kwin::GetNativeWindow(window, &own) &&
           UINT(own.clientWidth) == width && UINT(own.clientHeight) == height;
}

// Draws one triangle from gl_VertexID alone, with no vertex data: (-1,-1), (3,-1) and (-1,3) cover
// the whole viewport. Vertex 0 gets uv (0,1), so the window's bottom-left samples the back
// buffer's last row.
const char* kPresentVertex = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    // The back buffer holds its top row first; the window's row 0 is its bottom.
    uv = vec2((p.x + 1.0) * 0.5, 1.0 - (p.y + 1.0) * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Rounds each channel to one of 256 levels and samples that level's texel centre in the 256-wide
// ramp. 1.0 becomes (255 + 0.5) / 256, the centre of texel 255, and 0.0 becomes 0.5 / 256. Each
// output channel reads its own component of the ramp.
const char* kPresentFragment = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D frame;
uniform sampler2D ramp;
void main() {
    vec3 c = texture(frame, uv).rgb;
    vec3 i = (floor(c * 255.0 + 0.5) + 0.5) / 256.0;
    colour = vec4(texture(ramp, vec2(i.r, 0.5)).r, texture(ramp, vec2(i.g, 0.5)).g,
                  texture(ramp, vec2(i.b, 0.5)).b, 1.0);
}
)";

}  // namespace

Device::Device(Direct3D8* parent, HWND focusWindow, DWORD behaviorFlags)
    : parent_(parent), focusWindow_(focusWindow), behaviorFlags_(behaviorFlags)
{
    parent_->AddRef();
    // Starts from the identity ramp: i * 257 maps 0 to 0 and 255 to 65535, so each entry's high
    // byte equals its index.
    for (int i = 0; i < 256; ++i)
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<WORD>(i * 257);
}

Device::~Device()
{
    // GL names are deleted only when the context could be made current; the rest of the teardown
    // runs either way.
    const bool current = MakeCurrent();
    ReleaseBindings();
    ReleaseSwapSurfaces();
    // The tracked objects are told the device is gone through a copy of the set, so the loop does
    // not depend on tracked_ staying unchanged during the calls.
    const std::set<Tracked*> left = tracked_;
    for (Tracked* object : left)
        object->DeviceGone();
    tracked_.clear();
    if (current) {
        for (auto& entry : programs_)
            glDeleteProgram(entry.second.name);
        if (presentProgram_)
            glDeleteProgram(presentProgram_);
        if (gammaTexture_)
            glDeleteTextures(1, &gammaTexture_);
        glDeleteSamplers(D3D_MAX_TEXTURESTAGES, samplers_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteBuffers(1, &userVertexBuffer_);
        glDeleteBuffers(1, &userIndexBuffer_);
        glDeleteFramebuffers(1, &drawFramebuffer_);
        glDeleteFramebuffers(1, &scratchFramebuffer_);
        glDeleteFramebuffers(1, &resolveFramebuffer_);
        for (GLsync& fence : framesInFlight_)
            if (fence)
                glDeleteSync(fence);
    }
    gl_.reset();
    parent_->Release();
}

// Validates the presentation parameters and fills in defaults in place; Init calls it on the
// device's copy, Reset on a separate one. A windowed request with a zero width or height takes the
// window's client size, or 640x480 when that is unknown. A zero back buffer count becomes 1.
static HRESULT CompleteParameters(Direct3D8* parent, HWND window, D3DPRESENT_PARAMETERS* p)
{
    if (p->BackBufferCount > D3DPRESENT_BACK_BUFFERS_MAX)
        return D3DERR_INVALIDCALL;
    if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    if (p->Windowed) {
        if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
            kwin::NativeWindow native{};
            UINT w = 640, h = 480;
            if (window && kwin::GetNativeWindow(window, &native) && native.clientWidth > 0 && native.clientHeight > 0) {
                w = static_cast<UINT>(native.clientWidth);
                h = static_cast<UINT>(native.clientHeight);
            }
            if (p->BackBufferWidth == 0)
                p->BackBufferWidth = w;
            if (p->BackBufferHeight == 0)
                p->BackBufferHeight = h;
        }
        if (p->BackBufferFormat == D3DFMT_UNKNOWN)
            p->BackBufferFormat = D3DFMT_X8R8G8B8;
    } else {
        // A full-screen back buffer must be one of the adapter's modes.
        const auto& modes = parent->Modes();
        // A mode matches on width, height and format, and an X8R8G8B8 mode also accepts an
        // A8R8G8B8 back buffer.
        const bool listed = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == p->BackBufferWidth && m.Height == p->BackBufferHeight &&
                   (m.Format == p->BackBufferFormat ||
                    (m.Format == D3DFMT_X8R8G8B8 && p->BackBufferFormat == D3DFMT_A8R8G8B8));
        });
        // A size that is not listed still passes when the window fills a foreign host of exactly
        // that size.
        if (!listed && !FillsForeignHost(window, p->BackBufferWidth, p->BackBufferHeight))
            return D3DERR_INVALIDCALL;
    }
    if (p->BackBufferWidth > Direct3D8::Limits().maxTextureSize ||
        p->BackBufferHeight > Direct3D8::Limits().maxTextureSize)
        return D3DERR_INVALIDCALL;
    // The back buffer format must be one the adapter accepts on an X8R8G8B8 display.
    if (FAILED(parent->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, p->BackBufferFormat, TRUE)))
        return D3DERR_INVALIDCALL;
    if (FAILED(parent->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, p->BackBufferFormat, p->Windowed,
                                                  p->MultiSampleType)))
        return D3DERR_INVALIDCALL;
    if (p->EnableAutoDepthStencil && !IsDepthFormat(p->AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (p->BackBufferCount == 0)
        p->BackBufferCount = 1;
    return D3D_OK;
}

// Completes the parameters before creating the context, so invalid parameters fail without any GL
// work. On a later failure, what was made so far stays in the device for its destructor.
HRESULT Device::Init(const D3DPRESENT_PARAMETERS& parameters)
{
    params_ = parameters;
    deviceWindow_ = params_.hDeviceWindow ? params_.hDeviceWindow : focusWindow_;
    if (HRESULT hr = CompleteParameters(parent_, deviceWindow_, &params_); FAILED(hr))
        return hr;
    gl_ = CreateContextForWindow(deviceWindow_);
    if (!gl_ || !gl_->MakeCurrent())
        return D3DERR_NOTAVAILABLE;
    Direct3D8::RefineLimitsFromCurrentContext();
    // KESTRUNE_GL_DEBUG=1 prints the errors GL reports, for diagnosis.
    if (const char* debug = std::getenv("KESTRUNE_GL_DEBUG"); debug && *debug == '1') {
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(ReportGlMessage, nullptr);
    }
    // Where supported, GL's clip-space depth is set to 0..1 as in Direct3D, with the lower-left
    // origin kept.
    if (Direct3D8::Limits().clipControl)
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glGenFramebuffers(1, &drawFramebuffer_);
    glGenFramebuffers(1, &scratchFramebuffer_);
    glGenFramebuffers(1, &resolveFramebuffer_);
    glGenVertexArrays(1, &vertexArray_);
    // The one vertex array stays bound for the device's life; a GL core profile draws only with a
    // vertex array bound.
    glBindVertexArray(vertexArray_);
    glGenSamplers(D3D_MAX_TEXTURESTAGES, samplers_);
    glGenBuffers(1, &userVertexBuffer_);
    glGenBuffers(1, &userIndexBuffer_);
    glEnable(GL_PROGRAM_POINT_SIZE);
    if (HRESULT hr = CreateSwapSurfaces(); FAILED(hr))
        return hr;
    SetDefaultState();
    return D3D_OK;
}

// Creates the back buffer and, if asked, the automatic depth surface, both with a final argument
// of true, where CreateRenderTarget passes false. The device's own hold on them is given up
// through ReleaseDeviceOwnership, while renderTarget_ and depthStencil_ each take an ordinary
// reference.
HRESULT Device::CreateSwapSurfaces()
{
    backBuffer_ = new Surface(this, Surface::Kind::RenderTarget, params_.BackBufferWidth, params_.BackBufferHeight,
                              params_.BackBufferFormat, params_.MultiSampleType, D3DPOOL_DEFAULT, true);
    if (params_.EnableAutoDepthStencil)
        autoDepth_ = new Surface(this, Surface::Kind::DepthStencil, params_.BackBufferWidth, params_.BackBufferHeight,
                                 params_.AutoDepthStencilFormat, params_.MultiSampleType, D3DPOOL_DEFAULT, true);
    renderTarget_ = backBuffer_;
    renderTarget_->AddRef();
    depthStencil_ = autoDepth_;
    if (depthStencil_)
        depthStencil_->AddRef();
    targetsDirty_ = true;
    // A new back buffer starts black, its depth at the far plane.
    BindRenderTargets();
    // The scissor and all write masks are opened first, so the clear reaches every pixel whatever
    // state was left. ForgetRasterState follows because this state was changed directly.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    // Depth and stencil are cleared only when a depth surface is attached.
    glClear(GL_COLOR_BUFFER_BIT | (depthStencil_ ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    renderTarget_->MarkRendered();
    ForgetRasterState();
    return D3D_OK;
}

// The references held as current targets go first, then the device's hold on the swap surfaces.
// Each pointer is nulled, so a second call does nothing.
void Device::ReleaseSwapSurfaces()
{
    if (renderTarget_) {
        renderTarget_->Release();
        renderTarget_ = nullptr;
    }
    if (depthStencil_) {
        depthStencil_->Release();
        depthStencil_ = nullptr;
    }
    if (backBuffer_) {
        backBuffer_->ReleaseDeviceOwnership();
        backBuffer_ = nullptr;
    }
    if (autoDepth_) {
        autoDepth_->ReleaseDeviceOwnership();
        autoDepth_ = nullptr;
    }
}

// Drops the references held for bindings: texture stages, vertex streams and the index buffer. The
// texture cores are only cleared, without a Release call.
void Device::ReleaseBindings()
{
    for (auto*& texture : textures_) {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
    for (auto*& core : textureCores_)
        core = nullptr;
    for (Stream& stream : streams_) {
        if (stream.buffer)
            stream.buffer->Release();
        stream = Stream{};
    }
    if (indices_)
        indices_->Release();
    indices_ = nullptr;
}

GLuint Device::ScratchFramebuffer() { return scratchFramebuffer_; }

// Lost and resettable gives DEVICENOTRESET; lost alone gives DEVICELOST.
HRESULT STDMETHODCALLTYPE Device::TestCooperativeLevel()
{
    if (!lost_)
        return D3D_OK;
    return resettable_ ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
}

// A fixed 256 MiB (256 << 20 bytes) is reported, whatever is in use.
UINT STDMETHODCALLTYPE Device::GetAvailableTextureMem() { return 256u << 20; }
HRESULT STDMETHODCALLTYPE Device::ResourceManagerDiscardBytes(DWORD) { return D3D_OK; }

HRESULT STDMETHODCALLTYPE Device::GetDirect3D(IDirect3D8** d3d8)
{
    if (!d3d8)
        return D3DERR_INVALIDCALL;
    *d3d8 = parent_;
    parent_->AddRef();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetDeviceCaps(D3DCAPS8* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    parent_->FillCaps(caps);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    if (!mode)
        return D3DERR_INVALIDCALL;
    // In full screen the mode is the back buffer's size and format at 60 Hz; when windowed, the
    // adapter's current mode is asked.
    if (!params_.Windowed) {
        *mode = {params_.BackBufferWidth, params_.BackBufferHeight, 60, params_.BackBufferFormat};
        return D3D_OK;
    }
    return parent_->GetAdapterDisplayMode(0, mode);
}

HRESULT STDMETHODCALLTYPE Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    if (!parameters)
        return D3DERR_INVALIDCALL;
    *parameters = {0, D3DDEVTYPE_HAL, focusWindow_, behaviorFlags_};
    return D3D_OK;
}

// The hardware cursor is not offered: setting its image fails, moving it does nothing, and
// ShowCursor reports FALSE.
HRESULT STDMETHODCALLTYPE Device::SetCursorProperties(UINT, UINT, IDirect3DSurface8*) { return D3DERR_INVALIDCALL; }
void STDMETHODCALLTYPE Device::SetCursorPosition(int, int, DWORD) {}
BOOL STDMETHODCALLTYPE Device::ShowCursor(BOOL) { return FALSE; }

HRESULT STDMETHODCALLTYPE Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain8** swapChain)
{
    if (swapChain)
        *swapChain = nullptr;
    return D3DERR_INVALIDCALL;
}

// Re-creates the swap surfaces with new parameters. They are completed in a copy first, so a
// failed check leaves the device as it was. Only after that are bindings and surfaces released. On
// success the completed values are written back to the caller.
HRESULT STDMETHODCALLTYPE Device::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters)
        return D3DERR_INVALIDCALL;
    // Default-pool objects do not survive a reset: the caller releases them first.
    for (const Tracked* object : tracked_)
        if (object->BlocksReset())
            return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS next = *parameters;
    // The new window, if one is given, is used for validation; otherwise the current one is.
    if (HRESULT hr = CompleteParameters(parent_, next.hDeviceWindow ? next.hDeviceWindow : deviceWindow_, &next);
        FAILED(hr))
        return hr;
    if (!MakeCurrent())
        return D3DERR_DEVICELOST;
    ReleaseBindings();
    ReleaseSwapSurfaces();
    params_ = next;
    if (params_.hDeviceWindow)
        deviceWindow_ = params_.hDeviceWindow;
    if (HRESULT hr = CreateSwapSurfaces(); FAILED(hr))
        return hr;
    SetDefaultState();
    // A reset ends any open scene and clears the lost state.
    inScene_ = false;
    lost_ = false;
    resettable_ = false;
    *parameters = params_;
    return D3D_OK;
}

// The rectangles, override window and dirty region are ignored. The whole back buffer is shown in
// the device window or, with no window, offered to CaptureFrame. The count rises first, so the
// first frame is 1.
HRESULT STDMETHODCALLTYPE Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*)
{
    if (lost_)
        return D3DERR_DEVICELOST;
    if (!MakeCurrent())
        return D3DERR_DRIVERINTERNALERROR;
    ++presentedFrames_;
    if (gl_->HasWindow())
        PresentToWindow();
    else
        CaptureFrame();
    // Throttling comes after presenting, so the new fence follows all of this frame's commands.
    LimitFramesInFlight();
    Pace();
    kwin::NotifyFramePresented(deviceWindow_);
    return D3D_OK;
}

// The rasteriser works behind the caller: every flush hands it a batch of
// binned work, and a caller that presents faster than frames are rasterised
// makes the driver keep more and more batches (megabytes each, kept for
// reuse until the context goes). Like a Direct3D driver's limit on queued
// frames, Present waits until no more than two frames are unfinished, so the
// queue, and the memory it holds, stays the size of two frames.
void Device::LimitFramesInFlight()
{
    // The slot count comes from the array's size; slot 0 holds the oldest fence.
    constexpr size_t kFrames = sizeof(framesInFlight_) / sizeof(framesInFlight_[0]);
    // A null slot means too few frames have been presented yet, so nothing is awaited. With two
    // slots, the first present puts fence A in slot 1, and the second shifts A to slot 0 and adds
    // B. The third waits for A.
    if (GLsync oldest = framesInFlight_[0]) {
        glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(oldest);
    }
    for (size_t i = 1; i < kFrames; ++i)
        framesInFlight_[i - 1] = framesInFlight_[i];
    framesInFlight_[kFrames - 1] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void Device::Pace()
{
    const uint64_t now = NowNs();
    // A wait is wanted only in full screen, with an interval other than immediate, and when no
    // fixed frame clock is in force.
    const bool waits = !params_.Windowed && params_.FullScreen_PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE &&
                       !kwin::FixedFrameClock();
    if (gl_->HasWindow()) {
        // The swap itself waits where the display offers a retrace.
        const int interval = waits ? 1 : 0;
        // The swap interval is changed only when it differs from the last one set.
        if (swapInterval_ != interval) {
            // vsyncOk_ holds only when the interval was accepted and a wait is wanted. A refused
            // request falls through to the timed wait below.
            vsyncOk_ = gl_->SetSwapInterval(interval) && waits;
            swapInterval_ = interval;
        }
        if (!waits || vsyncOk_) {
            lastPresentNs_ = NowNs();
            return;
        }
    } else if (!waits) {
        lastPresentNs_ = now;
        return;
    }
    // Without a usable retrace the wait is timed. At 60 Hz the period is 16,666,666 ns, so a
    // present 10 ms after the last one sleeps about 6.7 ms. A rate of 0 or less falls back to 60,
    // and the first present, with lastPresentNs_ still 0, never sleeps.
    const int rate = gl_->RefreshRate() > 0 ? gl_->RefreshRate() : 60;
    const uint64_t period = 1000000000ull / static_cast<uint64_t>(rate);
    if (lastPresentNs_ && now < lastPresentNs_ + period)
        std::this_thread::sleep_for(std::chrono::nanoseconds(lastPresentNs_ + period - now));
    lastPresentNs_ = NowNs();
}

void Device::PresentToWindow()
{
    // The present program and the ramp texture are made on the first present to a window.
    if (!presentProgram_) {
        Program program;
        if (BuildProgram(kPresentVertex, kPresentFragment, &program))
            presentProgram_ = program.name;
        glGenTextures(1, &gammaTexture_);
    }
    // The ramp is uploaded as a 256x1 RGB16 texture only when SetGammaRamp has marked it changed.
    if (gammaTextureDirty_) {
        std::vector<WORD> lut(256 * 3);
        for (int i = 0; i < 256; ++i) {
            lut[i * 3 + 0] = gamma_.red[i];
            lut[i * 3 + 1] = gamma_.green[i];
            lut[i * 3 + 2] = gamma_.blue[i];
        }
        glBindTexture(GL_TEXTURE_2D, gammaTexture_);
        // Rows of 16-bit values need only 2-byte alignment, and a row length of 0 reads the data
        // as tightly packed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, lut.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gammaTextureDirty_ = false;
    }
    int width = 0, height = 0;
    gl_->DrawableSize(&width, &height);
    const GLuint frame = backBuffer_->ColorTexture();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // FitBackBuffer places the back buffer inside the drawable, told whether the device is full
    // screen. When the result does not fill the drawable, the uncovered area is cleared black
    // first.
    const PresentRect shown =
        FitBackBuffer(backBuffer_->width(), backBuffer_->height(), width, height, !params_.Windowed);
    if (shown.width != width || shown.height != height) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(shown.x, shown.y, shown.width, shown.height);
    glUseProgram(presentProgram_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frame);
    // Unbinding the sampler object lets the texture's own parameters apply.
    glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    glBindSampler(1, 0);
    glUniform1i(glGetUniformLocation(presentProgram_, "frame"), 0);
    glUniform1i(glGetUniformLocation(presentProgram_, "ramp"), 1);
    // Three vertices with no buffer: the full-viewport triangle of kPresentVertex.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glActiveTexture(GL_TEXTURE0);
    gl_->Swap();
    // Everything the frame changed is set again before the next draw.
    targetsDirty_ = true;
    ForgetRasterState();
    programDirty_ = true;
    currentProgram_ = nullptr;
    usedProgram_ = 0;
    for (bool& dirty : samplersDirty_)
        dirty = true;
}

// Reads the back buffer's colour texture through the scratch framebuffer as tightly packed RGBA
// bytes, top row first. Each channel then becomes the gamma ramp's high byte, and alpha is forced
// to 255. With the identity ramp, red 128 reads 128 * 257 = 32896, whose high byte is 128 again.
bool Device::ReadBackBufferRgba(std::vector<BYTE>* rgba)
{
    if (!backBuffer_ || !MakeCurrent())
        return false;
    const UINT w = backBuffer_->width(), h = backBuffer_->height();
    // Sized for w * h pixels of 4 bytes and zero-filled before the read.
    rgba->assign(size_t(w) * h * 4, 0);
    // Resolving a multisampled back buffer moves framebuffer bindings: first.
    const GLuint colour = backBuffer_->ColorTexture();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchFramebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // What is shown passes through the gamma ramp; the back buffer has no alpha.
    for (size_t i = 0; i < rgba->size(); i += 4) {
        BYTE* p = rgba->data() + i;
        p[0] = static_cast<BYTE>(gamma_.red[p[0]] >> 8);
        p[1] = static_cast<BYTE>(gamma_.green[p[1]] >> 8);
        p[2] = static_cast<BYTE>(gamma_.blue[p[2]] >> 8);
        p[3] = 255;
    }
    return true;
}

// Writes the back buffer as a PNG when KESTRUNE_CAPTURE_DIR names a folder. KESTRUNE_CAPTURE_EVERY
// keeps one frame in N, counting from the first: with N = 3, frames 1, 4 and 7 are written as
// frame-000001.png and so on.
void Device::CaptureFrame()
{
    const char* folder = std::getenv("KESTRUNE_CAPTURE_DIR");
    if (!folder || !*folder)
        return;
    UINT every = 1;
    if (const char* text = std::getenv("KESTRUNE_CAPTURE_EVERY"))
        every = static_cast<UINT>(std::max(1L, std::strtol(text, nullptr, 10)));
    if ((presentedFrames_ - 1) % every != 0)
        return;
    std::vector<BYTE> rgba;
    if (!ReadBackBufferRgba(&rgba))
        return;
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%06u.png", presentedFrames_);
    std::string path = std::string(folder) + "/" + name;
    if (WritePng(path, rgba.data(), backBuffer_->width(), backBuffer_->height()))
        ++capturedFrames_;
    // The readback rebinds framebuffers, so the targets are bound again before the next draw.
    targetsDirty_ = true;
}

HRESULT STDMETHODCALLTYPE Device::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index >= params_.BackBufferCount || !backBuffer_)
        return D3DERR_INVALIDCALL;
    // Every back buffer of the chain is the same surface: Present copies out of it.
    *surface = backBuffer_;
    backBuffer_->AddRef();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetRasterStatus(D3DRASTER_STATUS* status)
{
    if (!status)
        return D3DERR_INVALIDCALL;
    status->InVBlank = FALSE;
    status->ScanLine = 0;
    return D3DERR_INVALIDCALL;
}

void STDMETHODCALLTYPE Device::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp)
{
    if (!ramp)
        return;
    gamma_ = *ramp;
    // gammaIdentity_ holds when each entry's high byte equals its index, as with the constructor's
    // ramp; any other entry clears it.
    gammaIdentity_ = true;
    for (int i = 0; i < 256; ++i)
        if ((gamma_.red[i] >> 8) != i || (gamma_.green[i] >> 8) != i || (gamma_.blue[i] >> 8) != i)
            gammaIdentity_ = false;
    // The next present to a window uploads the ramp again.
    gammaTextureDirty_ = true;
}

void STDMETHODCALLTYPE Device::GetGammaRamp(D3DGAMMARAMP* ramp)
{
    if (ramp)
        *ramp = gamma_;
}

// ---------------------------------------------------------------------------
// Resource creation

HRESULT STDMETHODCALLTYPE Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DTexture8** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!MakeCurrent())
        return D3DERR_DRIVERINTERNALERROR;
    // A texture is a core with one face; CreateCubeTexture makes one with six.
    auto* created = new Texture();
    if (HRESULT hr = created->core.Init(this, width, height, levels, 1, usage, format, pool); FAILED(hr)) {
        // The device pointer is cleared before the final Release, as for cube textures below.
        created->core.device = nullptr;
        created->Release();
        return hr;
    }
    Track(created);
    *texture = created;
    return D3D_OK;
}

// Volume textures are not offered; the output is cleared so the caller is not left with an old
// pointer.
HRESULT STDMETHODCALLTYPE Device::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                                      IDirect3DVolumeTexture8** texture)
{
    if (texture)
        *texture = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT STDMETHODCALLTYPE Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DCubeTexture8** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!MakeCurrent())
        return D3DERR_DRIVERINTERNALERROR;
    auto* created = new CubeTexture();
    if (HRESULT hr = created->core.Init(this, edge, edge, levels, 6, usage, format, pool); FAILED(hr)) {
        // With core.device cleared, the destructor skips Untrack for an object that was never
        // tracked.
        created->core.device = nullptr;
        created->Release();
        return hr;
    }
    Track(created);
    *texture = created;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                     IDirect3DVertexBuffer8** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    auto* created = new VertexBuffer();
    if (HRESULT hr = created->core.Init(this, length, usage, pool); FAILED(hr)) {
        created->core.device = nullptr;
        created->Release();
        return hr;
    }
    created->fvf = fvf;
    Track(created);
    *buffer = created;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DIndexBuffer8** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only 16- and 32-bit indices are accepted; the format is stored on the buffer after its core
    // is made.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return D3DERR_INVALIDCALL;
    auto* created = new IndexBuffer();
    if (HRESULT hr = created->core.Init(this, length, usage, pool); FAILED(hr)) {
        created->core.device = nullptr;
        created->Release();
        return hr;
    }
    created->format = format;
    Track(created);
    *buffer = created;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                                     D3DMULTISAMPLE_TYPE samples, BOOL, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The format must be usable as a render-target surface on an X8R8G8B8 display. Surfaces made
    // here and by the next two methods are not passed to Track, so Reset does not check them.
    if (width == 0 || height == 0 ||
        FAILED(parent_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
                                          format)))
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, Surface::Kind::RenderTarget, width, height, format, samples, D3DPOOL_DEFAULT, false);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                            D3DMULTISAMPLE_TYPE samples, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || !IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    // An oversized depth surface reports OUTOFVIDEOMEMORY rather than INVALIDCALL.
    if (width > Direct3D8::Limits().maxTextureSize || height > Direct3D8::Limits().maxTextureSize)
        return D3DERR_OUTOFVIDEOMEMORY;
    *surface = new Surface(this, Surface::Kind::DepthStencil, width, height, format, samples, D3DPOOL_DEFAULT, false);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                                     IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Image surfaces live in system memory, take any format GetFormatInfo marks usable as a
    // texture, and are never multisampled.
    if (width == 0 || height == 0 || !GetFormatInfo(format).texture)
        return D3DERR_INVALIDCALL;
    *surface =
        new Surface(this, Surface::Kind::Image, width, height, format, D3DMULTISAMPLE_NONE, D3DPOOL_SYSTEMMEM, false);
    return D3D_OK;
}

// Copies through LockRect and per-row memcpy, so the formats must match and be uncompressed. With
// count 0 or a null array, the whole source goes to the same place in the destination. A failure
// stops the loop, with earlier rectangles already copied.
HRESULT STDMETHODCALLTYPE Device::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                                            IDirect3DSurface8* destination, const POINT* destPoints)
{
    // Memory copies between surfaces of the same format.
    if (!source || !destination)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC from{}, to{};
    source->GetDesc(&from);
    destination->GetDesc(&to);
    if (from.Format != to.Format || GetFormatInfo(from.Format).compressed)
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, static_cast<LONG>(from.Width), static_cast<LONG>(from.Height)};
    if (count == 0 || !sourceRects) {
        count = 1;
        sourceRects = &whole;
        destPoints = nullptr;
    }
    const UINT bpp = GetFormatInfo(from.Format).bytesPerPixel;
    for (UINT i = 0; i < count; ++i) {
        const RECT& r = sourceRects[i];
        // Without destination points, each rectangle lands at its own top-left corner.
        const POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
        // Each rectangle must be non-empty and inside the source, and its copy inside the
        // destination. Rectangle (10,10)-(30,20) sent to point (0,5) fills (0,5)-(20,15), which
        // needs a destination at least 20 wide and 15 high.
        if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top ||
            static_cast<UINT>(r.right) > from.Width || static_cast<UINT>(r.bottom) > from.Height || at.x < 0 ||
            at.y < 0 || static_cast<UINT>(at.x + (r.right - r.left)) > to.Width ||
            static_cast<UINT>(at.y + (r.bottom - r.top)) > to.Height)
            return D3DERR_INVALIDCALL;
        D3DLOCKED_RECT in{}, out{};
        if (FAILED(source->LockRect(&in, &r, D3DLOCK_READONLY)))
            return D3DERR_INVALIDCALL;
        RECT target{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
        if (FAILED(destination->LockRect(&out, &target, 0))) {
            // The source is unlocked before returning, so a failed destination lock does not leave
            // it locked.
            source->UnlockRect();
            return D3DERR_INVALIDCALL;
        }
        // Each row copies width times bytes per pixel (80 bytes for 20 pixels of a 4-byte format),
        // stepping each side by its own pitch.
        for (LONG y = 0; y < r.bottom - r.top; ++y)
            std::memcpy(static_cast<BYTE*>(out.pBits) + size_t(y) * out.Pitch,
                        static_cast<const BYTE*>(in.pBits) + size_t(y) * in.Pitch, size_t(r.right - r.left) * bpp);
        destination->UnlockRect();
        source->UnlockRect();
    }
    return D3D_OK;
}

// Texture updates, like front-buffer reads, are not offered and always fail.
HRESULT STDMETHODCALLTYPE Device::UpdateTexture(IDirect3DBaseTexture8*, IDirect3DBaseTexture8*)
{
    return D3DERR_INVALIDCALL;
}

HRESULT STDMETHODCALLTYPE Device::GetFrontBuffer(IDirect3DSurface8*) { return D3DERR_INVALIDCALL; }

HRESULT STDMETHODCALLTYPE Device::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depth)
{
    // A null render target keeps the current one; the depth surface is
    // always replaced (null leaves none).
    Surface* colour = renderTarget ? dynamic_cast<Surface*>(renderTarget) : renderTarget_;
    Surface* zs = depth ? dynamic_cast<Surface*>(depth) : nullptr;
    if (!colour || (depth && !zs))
        return D3DERR_INVALIDCALL;
    // The colour target must be a render target or a texture level with render-target usage. A
    // depth surface must be a depth-stencil at least as large in both dimensions.
    if (colour->kind() != Surface::Kind::RenderTarget && colour->kind() != Surface::Kind::TextureLevel)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    colour->GetDesc(&desc);
    if (!(desc.Usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    if (zs && (zs->kind() != Surface::Kind::DepthStencil || zs->width() < desc.Width || zs->height() < desc.Height))
        return D3DERR_INVALIDCALL;
    // New references are taken before old ones are dropped, so setting the current surface again
    // does not free it in between.
    colour->AddRef();
    if (zs)
        zs->AddRef();
    if (renderTarget_)
        renderTarget_->Release();
    if (depthStencil_)
        depthStencil_->Release();
    renderTarget_ = colour;
    depthStencil_ = zs;
    targetsDirty_ = true;
    // Setting a render target resets the viewport to cover it.
    viewport_ = {0, 0, desc.Width, desc.Height, 0.f, 1.f};
    // The raster state and the viewport uniforms are marked for update before the next draw.
    rasterDirty_ = true;
    Changed(kViewportUniforms);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetRenderTarget(IDirect3DSurface8** renderTarget)
{
    if (!renderTarget)
        return D3DERR_INVALIDCALL;
    *renderTarget = renderTarget_;
    // With no current target, null is returned with D3DERR_NOTFOUND and no reference is added.
    if (!renderTarget_)
        return D3DERR_NOTFOUND;
    renderTarget_->AddRef();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetDepthStencilSurface(IDirect3DSurface8** depth)
{
    if (!depth)
        return D3DERR_INVALIDCALL;
    *depth = depthStencil_;
    if (!depthStencil_)
        return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::BeginScene()
{
    // Scenes do not nest: BeginScene inside a scene fails, as does EndScene outside one.
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::EndScene()
{
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    // Ending a scene flushes queued GL commands when the context can be made current; the call
    // succeeds either way.
    if (MakeCurrent())
        glFlush();
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Not offered by this device.

HRESULT STDMETHODCALLTYPE Device::ValidateDevice(DWORD* passes)
{
    // Any state is reported valid in one pass.
    if (passes)
        *passes = 1;
    return D3D_OK;
}
HRESULT STDMETHODCALLTYPE Device::GetInfo(DWORD, void*, DWORD) { return S_FALSE; }
// Palettes, pixel shaders, patches, vertex processing and state blocks are not offered; their
// calls fail with D3DERR_INVALIDCALL.
HRESULT STDMETHODCALLTYPE Device::SetPaletteEntries(UINT, const PALETTEENTRY*) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::GetPaletteEntries(UINT, PALETTEENTRY*) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::SetCurrentTexturePalette(UINT) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::GetCurrentTexturePalette(UINT*) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer8*, DWORD)
{
    return D3DERR_INVALIDCALL;
}
HRESULT STDMETHODCALLTYPE Device::CreatePixelShader(const DWORD*, DWORD* handle)
{
    if (handle)
        *handle = 0;
    return D3DERR_INVALIDCALL;
}
// Only handle 0, meaning no pixel shader, is accepted, and GetPixelShader always reports it.
HRESULT STDMETHODCALLTYPE Device::SetPixelShader(DWORD handle) { return handle == 0 ? D3D_OK : D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::GetPixelShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = 0;
    return D3D_OK;
}
HRESULT STDMETHODCALLTYPE Device::DeletePixelShader(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::SetPixelShaderConstant(DWORD, const void*, DWORD) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::GetPixelShaderConstant(DWORD, void*, DWORD) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::GetPixelShaderFunction(DWORD, void*, DWORD*) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*)
{
    return D3DERR_INVALIDCALL;
}
HRESULT STDMETHODCALLTYPE Device::DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*)
{
    return D3DERR_INVALIDCALL;
}
HRESULT STDMETHODCALLTYPE Device::DeletePatch(UINT) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::BeginStateBlock() { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::EndStateBlock(DWORD*) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::ApplyStateBlock(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::CaptureStateBlock(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::DeleteStateBlock(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE Device::CreateStateBlock(D3DSTATEBLOCKTYPE, DWORD*) { return D3DERR_INVALIDCALL; }
// Clip status is accepted and dropped; reading it gives an empty union and a full intersection.
HRESULT STDMETHODCALLTYPE Device::SetClipStatus(const D3DCLIPSTATUS8*) { return D3D_OK; }
HRESULT STDMETHODCALLTYPE Device::GetClipStatus(D3DCLIPSTATUS8* status)
{
    if (!status)
        return D3DERR_INVALIDCALL;
    status->ClipUnion = 0;
    status->ClipIntersection = 0xffffffff;
    return D3D_OK;
}

}  // namespace kd3d8
