/*
 * Runs the screensaver process for whichever mode the command line and RunOptions choose. Start
 * picks the mode, opens the log, sets up the display, refuses to start beside another instance
 * (unless hosted), lists the monitors and creates windows. In preview mode it also waits about
 * half a second. Run then opens the configuration dialog, changes the password, or reads settings,
 * selects a display mode and enters RunLoop. RunLoop creates the device, loads everything, and
 * calls Step for each frame between message pumps. All window messages reach the one instance
 * through g_app, and every way of ending runs through EndSaver or Shutdown.
 */
#include "app/saver_app.h"

#include "app/frame_cap.h"
#include "render/buffer_pool.h"
#include "render/math.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

// The gamma ramp's calibrate flag of Direct3D 8 (D3DSGR_CALIBRATE); some
// headers (mingw-w64's) leave it out.
#ifndef D3DSGR_CALIBRATE
#define D3DSGR_CALIBRATE 0x00000001L
#endif

// Set by the constructor; the class window procedure forwards every message through it, so it
// points at the last SaverApp built.
SaverApp* g_app = nullptr;

namespace {

const char kWindowClass[] = "Kestrune";
const char kWindowTitle[] = "Kestrune";
const char kConfigTitle[] = "Kestrune Configuration";

// Timer ids: the frame counter fires every 1000 ms, and the preview wait is a single 500 ms tick
// started by WM_USER.
constexpr UINT kFrameCounterTimer = 7;
constexpr UINT kPreviewWaitTimer = 1;

LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return g_app->SaverWindowProc(window, message, wParam, lParam);
}

// The multi-monitor functions, looked up once by name in USER32; used only
// when all seven are there.
template <typename Proc>
Proc Lookup(HMODULE module, const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Looks up the multi-monitor functions; complete is true only when all seven are found. Only the
// two that are called are kept.
struct MonitorApi {
    typedef BOOL(WINAPI* EnumDisplayDevicesProc)(LPCSTR, DWORD, PDISPLAY_DEVICEA, DWORD);
    typedef HMONITOR(WINAPI* MonitorFromRectProc)(LPCRECT, DWORD);
    EnumDisplayDevicesProc enumDisplayDevices = nullptr;
    MonitorFromRectProc monitorFromRect = nullptr;
    bool complete = false;

    MonitorApi()
    {
        HMODULE user32 = LoadLibraryA("USER32");
        if (!user32)
            return;
        const char* others[] = {"GetSystemMetrics", "MonitorFromWindow", "MonitorFromPoint", "EnumDisplayMonitors",
                                "GetMonitorInfoA"};
        enumDisplayDevices = Lookup<EnumDisplayDevicesProc>(user32, "EnumDisplayDevicesA");
        monitorFromRect = Lookup<MonitorFromRectProc>(user32, "MonitorFromRect");
        complete = enumDisplayDevices && monitorFromRect;
        for (const char* name : others)
            complete = complete && GetProcAddress(user32, name) != nullptr;
    }
};

const MonitorApi& Monitors()
{
    // A function-local static, so USER32 is searched once, on the first call.
    static const MonitorApi api;
    return api;
}

// Stand-ins for when the multi-monitor functions are not there: one primary display.
BOOL FallbackEnumDisplayDevices(DWORD index, PDISPLAY_DEVICEA device)
{
    // Reports exactly one device, at index 0, as the attached primary display.
    if (index != 0)
        return FALSE;
    std::strcpy(device->DeviceName, "DISPLAY");
    device->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
    return TRUE;
}

HMONITOR FallbackMonitorFromRect(const RECT& r)
{
    const LONG w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    const bool positive = r.right > r.left && r.bottom > r.top;
    // For example, on a 1280×1024 screen the rect 0,0,1024,768 is non-empty and overlaps, so it
    // yields a fixed non-null handle. CreateSaverWindows only tests that handle against null.
    const bool overlaps = r.left < w && r.right > 0 && r.top < h && r.bottom > 0;
    return positive && overlaps ? (HMONITOR)(uintptr_t)0x12340042 : nullptr;
}

}  // namespace

SaverApp::SaverApp()
{
    // Registers this instance for StaticWindowProc before any window can exist.
    g_app = this;
    quitRequested = 0;
    forceSaverMode = 0;
    okToRun = 0;
    paramWindow = nullptr;
    mode = Configure;
    instance = nullptr;
    mainWindow = nullptr;
    std::memset(monitors, 0, sizeof monitors);
    monitorCount = 0;
    passwordLibrary = nullptr;
    isWin9x = 0;
    verifyPassword = nullptr;
    previewWaiting = 0;
    RestoreDefaultSettings();
    sfxAvailable = 1;
    device = nullptr;
    overlayRed = overlayGreen = overlayBlue = 255;
    // Glyph sizes and positions use the same units as the loading screen's full quad, 0 to 1.
    glyphHeight = 0.048f;
    glyphWidth = 0.037f;
    glyphAdvance = 1.0f;
    clockX = 0.7f;
    clockY = 0.92f;
    fpsX = 0.01f;
    fpsY = 0.01f;
    overlayQuad = -1;
    gdiFront = 1;
    fps = 0;
    frameCount = 0;
    lastTime = 0;
    aspect = 0;
    previewBitmap = nullptr;
    // The number of mouse moves allowed before ExitOnMouseMove ends the show.
    mouseMoveAllowance = 30;
    std::memset(&presentParams, 0, sizeof presentParams);
    logEnabled = 0;
    // The display code writes into this same log.
    display.log = &log;
}

SaverApp::~SaverApp() = default;

// ---------------------------------------------------------------------------
// Default bodies: enough to run over an empty scene.

void SaverApp::SetDefaults() {}
void SaverApp::ReadSceneSettings() {}
void SaverApp::WriteSceneSettings() {}
void SaverApp::ResetSceneSettings() {}
void SaverApp::InitSceneDialogControls(HWND) {}
int SaverApp::SceneDialogMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT SaverApp::DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

void SaverApp::InitSound() {}
void SaverApp::ShutdownSound() {}
void SaverApp::CheckCapabilities() {}

// Sets additive blending with the alpha reference at 32, texture colour modulated by the vertex
// colour, linear wrapping filters, depth on and lighting off. It also sets an identity world
// matrix and a perspective projection. Step calls it again after a Reset, because a reset device
// loses this state.
HRESULT SaverApp::InitDeviceState(IDirect3DDevice8* dev)
{
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_ALPHAREF, 32);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    dev->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);

    D3DMATERIAL8 material = {};
    material.Diffuse = material.Ambient = material.Specular = D3DCOLORVALUE{1, 1, 1, 1};
    material.Emissive = D3DCOLORVALUE{0, 0, 0, 0};
    material.Power = 50;
    dev->SetMaterial(&material);

    Matrix4 world;
    MatrixIdentity(world);
    dev->SetTransform(D3DTS_WORLD, (const D3DMATRIX*)&world);

    const float nearPlane = 0, farPlane = 150;
    const float focal = 1.0f / std::tan(27.0f / 2.0f);  // the angle is taken in radians
    Matrix4 projection;
    MatrixIdentity(projection);
    projection._11 = projection._22 = focal;
    // With nearPlane 0 and farPlane 150, _33 is 1 and _43 is 0.
    projection._33 = farPlane / (farPlane - nearPlane);
    projection._34 = 1;
    projection._43 = -nearPlane * farPlane / (farPlane - nearPlane);
    dev->SetTransform(D3DTS_PROJECTION, (const D3DMATRIX*)&projection);
    return 0;
}

int SaverApp::LoadScene(IDirect3DDevice8*) { return 0; }
int SaverApp::FinishLoading(IDirect3DDevice8*) { return 0; }

int SaverApp::UpdateFrame(IDirect3DDevice8* dev, float)
{
    Matrix4 view;
    // A camera at z = -1 looking at the origin, with y up.
    BuildLookAtMatrix(Vector3{0, 0, -1}, Vector3{0, 0, 0}, Vector3{0, 1, 0}, view);
    dev->SetTransform(D3DTS_VIEW, (const D3DMATRIX*)&view);
    return 0;
}

int SaverApp::DrawFrame(IDirect3DDevice8* dev)
{
    // Clears to opaque blue and draws only the overlays; Step toggles gdiFront for this Present.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    dev->BeginScene();
    DrawOverlays(dev);
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    return 0;
}

int SaverApp::ReleaseScene() { return 0; }

// ---------------------------------------------------------------------------
// Settings

void SaverApp::ReadSettings() { ::ReadSettings(settings); }
void SaverApp::WriteSettings() { ::WriteSettings(settings); }
void SaverApp::RestoreDefaultSettings() { ::RestoreDefaultSettings(settings); }

// ---------------------------------------------------------------------------
// Command line, start and run

SaverMode SaverApp::ParseCommandLine(const char* text)
{
    // Cleared first, so a switch without a number leaves no stale window.
    paramWindow = nullptr;
    const char* p = text;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ')
            ++p;
        if (*p == ' ')
            ++p;
    }
    while (*p && *p != '/' && *p != '-')
        ++p;
    if (!*p)
        return Configure;
    ++p;
    auto windowNumber = [this](const char* q) {
        // Scans from the switch letter to the first digit and reads the number there with atol.
        while (*q && !(*q >= '0' && *q <= '9'))
            ++q;
        if (*q)
            paramWindow = (HWND)(uintptr_t)std::atol(q);
    };
    switch (*p) {
    case 'a':
    case 'A': windowNumber(p); return ChangePassword;
    case 'c':
    case 'C': windowNumber(p); return Configure;
    case 'p':
    case 'P': windowNumber(p); return Preview;
    case 't':
    case 'T': return Test;
    default: return Saver;
    }
}

void SaverApp::Start(HINSTANCE inst)
{
    // The order matters. The command line gives the mode, RunOptions.mode replaces it, and
    // forceSaverMode overrides both.
    SetDefaults();
    InitCommonControls();
    instance = inst;
    mode = ParseCommandLine(GetCommandLineA());
    if (runOptions.mode >= 0)
        mode = (SaverMode)runOptions.mode;
    if (forceSaverMode)
        mode = Saver;

    // Copied before Open, which reads it.
    log.enabled = logEnabled;
    if (mode == Preview || mode == Saver || mode == Test)
        log.Open("Saver_Log.txt");
    else if (mode == Configure)
        log.Open("Config_Log.txt");

    // okToRun needs the display to initialise. An unhosted run is also refused when a window of
    // this class or the configuration dialog already exists.
    okToRun = display.InitDisplay() == 0;
    // A daemon starts one process per monitor, each with its own window, and
    // its settings dialog previews beside a running show: runs in a window
    // of another process do not look for one another.
    if (!runOptions.Hosted() && (FindWindowA(kWindowClass, nullptr) || FindWindowA(nullptr, kConfigTitle)))
        okToRun = 0;
    if (!okToRun)
        return;

    CheckCapabilities();
    ListMonitors();

    if (mode == Preview || mode == Saver || mode == Test) {
        if (FAILED(CreateSaverWindows()))
            log.Write("Cannot create Saver Window!");
        // Written even after the failure line above.
        log.Write("Create Saver Window complete");
    }

    // Without a window (no host given, or a host that is no window) there is
    // nothing to wait for.
    if (mode == Preview && mainWindow) {
        // WM_USER starts the 500 ms timer, and its WM_TIMER clears previewWaiting. Start therefore
        // pumps this window's messages for about half a second before returning.
        previewWaiting = 1;
        PostMessageA(mainWindow, WM_USER, 0, 0);
        MSG msg;
        while (previewWaiting) {
            const BOOL got = GetMessageA(&msg, mainWindow, 0, 0);
            if (got == 0) {
                // The WM_QUIT that GetMessage took is posted again, so the later loop still sees
                // it.
                PostQuitMessage(0);
                break;
            }
            if (got == -1)
                break;  // the window went with its host
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

int SaverApp::Run()
{
    if (!okToRun)
        return 0;
    switch (mode) {
    case Configure: ShowConfigDialog(); break;
    case ChangePassword: ChangeSaverPassword(); break;
    case Preview:
    case Saver:
    case Test:
        ReadSettings();
        ReadSceneSettings();
        if (runOptions.adjustSettings)
            runOptions.adjustSettings(settings);
        // The mode actually chosen is copied back into settings, so later code sees the real size,
        // depth and multisampling. Nothing here writes settings back to the registry.
        display.SelectMode(settings.Width, settings.Height, settings.BitCount, settings.FSAA);
        settings.Width = display.width;
        settings.Height = display.height;
        settings.BitCount = ColourDepthOf(display.format);
        settings.FSAA = display.multisample;
        // A preview whose host never was a window, or went during the
        // start-up wait, has nothing left to run in.
        if (mode != Preview || IsWindow(mainWindow))
            RunLoop();
        // Runs whether or not RunLoop did.
        DestroyWindow(mainWindow);
        break;
    }
    return 0;
}

// Fills monitors[] with every adapter that is not a mirroring driver, up to kMaxMonitors. An
// adapter that is not on the desktop still takes a slot, but with a zero rect and a null monitor,
// which CreateSaverWindows skips. The primary display sits at 0,0. For example, a 1280×1024
// secondary at 1920,0 gets the rect 1920,0,3200,1024.
void SaverApp::ListMonitors()
{
    const MonitorApi& api = Monitors();
    monitorCount = 0;
    for (DWORD i = 0;; ++i) {
        DISPLAY_DEVICEA adapter;
        std::memset(&adapter, 0, sizeof adapter);
        adapter.cb = sizeof adapter;
        const BOOL found =
            api.complete ? api.enumDisplayDevices(nullptr, i, &adapter, 0) : FallbackEnumDisplayDevices(i, &adapter);
        if (!found)
            break;
        if (adapter.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER)
            continue;
        MonitorEntry& entry = monitors[monitorCount];
        std::memset(&entry, 0, sizeof entry);
        if (adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) {
            DEVMODEA devmode;
            std::memset(&devmode, 0, sizeof devmode);
            devmode.dmSize = sizeof devmode;
            devmode.dmDriverExtra = 0;
            RECT r = {};
            EnumDisplaySettingsA(adapter.DeviceName, ENUM_CURRENT_SETTINGS, &devmode);
            if (!(adapter.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE)) {
                r.left = devmode.dmPosition.x;
                r.top = devmode.dmPosition.y;
            }
            r.right = r.left + (LONG)devmode.dmPelsWidth;
            r.bottom = r.top + (LONG)devmode.dmPelsHeight;
            entry.rect = r;
            entry.monitor = api.complete ? api.monitorFromRect(&r, MONITOR_DEFAULTTONULL) : FallbackMonitorFromRect(r);
        }
        if (++monitorCount == kMaxMonitors)
            break;
    }
}

// Registers the window class, then creates one of four window shapes. A hosted Saver gets a child
// filling the host's client area. A preview gets a child of paramWindow. A Saver gets a topmost
// popup on each monitor that has a handle. Test gets a captioned window around a 600×400 client
// area at 50,50. Returns E_FAIL when no main window results, or when any monitor's window fails.
HRESULT SaverApp::CreateSaverWindows()
{
    WNDCLASSA cls;
    std::memset(&cls, 0, sizeof cls);
    cls.style = CS_VREDRAW | CS_HREDRAW;
    cls.lpfnWndProc = StaticWindowProc;
    cls.hInstance = instance;
    cls.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(224));
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    cls.lpszClassName = kWindowClass;
    RegisterClassA(&cls);

    if (mode == Saver && runOptions.Hosted()) {
        // The show inside a daemon's window: one child covering it.
        RECT r = {};
        GetClientRect(runOptions.hostWindow, &r);
        mainWindow = CreateWindowExA(0, kWindowClass, kWindowTitle, WS_CHILD | WS_VISIBLE, 0, 0, r.right - r.left,
                                     r.bottom - r.top, runOptions.hostWindow, nullptr, instance, nullptr);
    } else if (mode == Preview) {
        RECT r = {};
        GetClientRect(paramWindow, &r);
        AdjustWindowRect(&r, WS_CHILD | WS_VISIBLE, FALSE);
        mainWindow = CreateWindowExA(0, kWindowClass, kWindowTitle, WS_CHILD | WS_VISIBLE, r.left, r.top,
                                     r.right - r.left, r.bottom - r.top, paramWindow, nullptr, instance, nullptr);
    } else if (mode == Saver) {
        mainWindow = nullptr;
        for (UINT i = 0; i < monitorCount; ++i) {
            MonitorEntry& m = monitors[i];
            if (!m.monitor)
                continue;
            m.window = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, kWindowTitle, WS_POPUP | WS_VISIBLE, m.rect.left,
                                       m.rect.top, m.rect.right - m.rect.left, m.rect.bottom - m.rect.top, mainWindow,
                                       nullptr, instance, nullptr);
            if (!m.window)
                return E_FAIL;
            // The first monitor window becomes mainWindow and the owner of those created after it.
            if (!mainWindow)
                mainWindow = m.window;
        }
    } else if (mode == Test) {
        const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        RECT r = {50, 50, 650, 450};
        AdjustWindowRect(&r, style, FALSE);
        mainWindow = CreateWindowExA(0, kWindowClass, kWindowTitle, style, r.left, r.top, r.right - r.left,
                                     r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    }
    if (!mainWindow)
        return E_FAIL;
    // Hides the cursor; WM_SETCURSOR in Saver mode keeps it hidden.
    SetCursor(nullptr);
    return 0;
}

// display.CreateDevice returns nonzero on failure, and RunLoop reports codes 1 and 2. After that
// the texture manager and buffer pool are bound to the device, and the gamma ramp is built from
// GmCntrl for all three channels. Then the aspect and default state are set and the loading screen
// is drawn, which needs the pool and the state already in place.
int SaverApp::CreateDevice(HWND window)
{
    const int result = display.CreateDevice(window, settings, forceSaverMode != 0, mode == Test, presentParams, device);
    if (result != 0)
        return result;
    g_textureManager.init(display.direct3d, device, presentParams.BackBufferFormat, window);
    g_bufferPool.Attach(device, window);

    D3DGAMMARAMP ramp;
    device->GetGammaRamp(&ramp);
    BuildGammaRamp(settings.GmCntrl, ramp.red);
    std::memcpy(ramp.green, ramp.red, sizeof ramp.green);
    std::memcpy(ramp.blue, ramp.red, sizeof ramp.blue);
    device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);

    log.Write("Create D3D_Device Complete");
    UpdateAspect();
    InitDeviceState(device);
    log.Write("Init D3D_Device Complete");
    ShowLoadingScreen(device);
    return 0;
}

// Aspect is width over height of the back buffer, or of the host window's client area when hosted.
// For example, 1024×768 gives 1.333. Empty sizes leave the previous value, which starts at 0.
void SaverApp::UpdateAspect()
{
    LONG width = (LONG)presentParams.BackBufferWidth, height = (LONG)presentParams.BackBufferHeight;
    // The back buffer of a run in another process's window keeps the size the
    // window had at the start; what is shown is stretched over the window.
    RECT client = {};
    if (runOptions.Hosted() && mainWindow && GetClientRect(mainWindow, &client) && client.right > client.left &&
        client.bottom > client.top) {
        width = client.right - client.left;
        height = client.bottom - client.top;
    }
    if (width > 0 && height > 0)
        aspect = float(width) / float(height);
}

// Checks for Windows 9x, where a Saver run may load the password check. Outside preview it creates
// the device and loads the digits, scene and sound. It then pumps messages and calls Step whenever
// the queue is empty, until WM_QUIT or quitRequested. A preview never creates a device and only
// serves messages, painting through WM_PAINT.
int SaverApp::RunLoop()
{
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    isWin9x = version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    if (mode == Saver && isWin9x)
        SetUpPasswordCheck();

    if (mode != Preview) {
        const int result = CreateDevice(mainWindow);
        if (result == 1) {
            MessageBoxA(mainWindow, "Cant get Desktop DisplayMode.", "Error!", MB_ICONERROR);
            return 0;
        }
        if (result == 2) {
            MessageBoxA(mainWindow, "Could not find any compatible Direct3D\ndevices.", "Error!", MB_ICONERROR);
            return 0;
        }
        LoadDigitTextures();
        LoadScene(device);
        FinishLoading(device);
        InitSound();
        log.Write("All Data Was Loaded.");
    }

    SetTimer(mainWindow, kFrameCounterTimer, 1000, nullptr);
    MSG msg;
    // Zeroed so the first loop test does not read an unset message.
    std::memset(&msg, 0, sizeof msg);
    quitRequested = 0;
    // Reset after loading, so the first frame's elapsed time leaves out the load time.
    lastTime = timeGetTime();
    // --max-fps: between frames the loop waits on the real clock in short
    // slices, so that messages (input, a close, a stop signal) are still
    // served within a few milliseconds however low the cap.
    FrameCap cap(runOptions.maxFps);
    const auto start = std::chrono::steady_clock::now();
    const auto nowUs = [start] {
        return int64_t(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    };
    constexpr int64_t kLongestWaitUs = 5000;
    while (msg.message != WM_QUIT && !quitRequested) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (mode != Preview) {
            if (cap.Active()) {
                const int64_t now = nowUs();
                // A wait of 12 ms, for example, becomes a 5 ms sleep and then a fresh check of the
                // queue and the cap.
                if (const int64_t wait = cap.WaitUs(now); wait > 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(std::min(wait, kLongestWaitUs)));
                    continue;
                }
                cap.FrameDrawn(now);
            }
            Step();
        }
    }
    return 0;
}

// Draws one frame with the time since the last one. A lost device skips the frame. A device ready
// for reset is reset and given its state again, and no frame is drawn that time. Any other failure
// also skips the frame.
HRESULT SaverApp::Step()
{
    if (!device)
        return E_FAIL;
    // The difference is taken in unsigned 32-bit arithmetic, so that it stays
    // right across the counter's wrap after 49.7 days; a reading before the
    // last one counts as no time at all.
    const DWORD now = timeGetTime();
    const DWORD difference = now - lastTime;
    lastTime = timeGetTime();
    // For example, with lastTime 0xFFFFFF00 and now 0x00000100, the difference is 0x200, which is
    // 512 ms.
    const float elapsedMs = int32_t(difference) >= 0 ? float(difference) : 0.0f;

    const HRESULT state = device->TestCooperativeLevel();
    if (state == D3DERR_DEVICELOST)
        return state;
    if (state == D3DERR_DEVICENOTRESET) {
        log.Write("Device was lost.");
        log.Write("Try to restore.");
        device->Reset(&presentParams);
        UpdateAspect();
        InitDeviceState(device);
        // After Reset the front-buffer tracking starts again at 1, as the constructor sets it.
        gdiFront = 1;
        log.Write("Restore state to complete.");
        log.Write("");
        // The time spent restoring is not counted as frame time.
        lastTime = timeGetTime();
        return state;
    }
    if (FAILED(state))
        return state;

    UpdateFrame(device, elapsedMs);
    DrawFrame(device);
    // Each Present in DrawFrame flips which buffer is in front; the password path of EndSaver
    // reads this.
    gdiFront = 1 - gdiFront;
    frameCount += 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Ending

int SaverApp::EndSaver()
{
    if (mode != Saver && mode != Test)
        return 0;
    if (isWin9x && mode == Saver && verifyPassword) {
        if (gdiFront == 0 && device)
            device->Present(nullptr, nullptr, nullptr, nullptr);
        if (!verifyPassword(mainWindow)) {
            SetCursor(nullptr);
            mouseMoveAllowance = 0;
            gdiFront = 1;
            lastTime = timeGetTime();
            return 0;
        }
    }
    Shutdown();
    return 1;
}

// The steps run in order: sound, then an identity gamma ramp (entry i is 256·i, so 255 gives
// 65280), which still needs the device. Then come textures, the scene, the device and Direct3D,
// the timer and the password library. quitRequested then ends RunLoop, and finally the log is
// closed.
void SaverApp::Shutdown()
{
    ShutdownSound();
    if (device) {
        D3DGAMMARAMP ramp;
        for (int i = 0; i < 256; ++i)
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)(256 * i);
        device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
    }
    g_textureManager.releaseAll();
    ReleaseScene();
    if (device) {
        device->Release();
        device = nullptr;
    }
    if (display.direct3d) {
        display.direct3d->Release();
        display.direct3d = nullptr;
    }
    KillTimer(mainWindow, kFrameCounterTimer);
    if (passwordLibrary) {
        FreeLibrary(passwordLibrary);
        passwordLibrary = nullptr;
    }
    quitRequested = 1;
    log.Close();
}

// ---------------------------------------------------------------------------
// Window messages

bool SaverApp::IgnoresInput(UINT message) const
{
    // Only a run in another process's window passes input, activation and system commands straight
    // to the default handler, so the host keeps them and none of them ends the show.
    if (!runOptions.Hosted())
        return false;
    switch (message) {
    case WM_ACTIVATEAPP:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_SYSCOMMAND:
    case WM_MOUSEMOVE: return true;
    default: return false;
    }
}

LRESULT SaverApp::SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IgnoresInput(message))
        return DefaultWindowMessage(window, message, wParam, lParam);
    // A run ends through Shutdown however it is closed, as a key press ends
    // it: the close box, the window manager, SIGTERM or SIGINT (which close
    // the windows), or a daemon's window going away, so that the sound, the
    // gamma ramp and the audio library's temporary file are cleaned up.
    if (message == WM_CLOSE || (message == WM_DESTROY && window == mainWindow)) {
        // Shutdown runs at most once here, since quitRequested is set right after it.
        if (!quitRequested && device)
            Shutdown();
        quitRequested = 1;
        return 1;
    }
    switch (message) {
    case WM_CREATE:
        // The preview picture comes from bitmap resource 432 and is painted by PaintPreview.
        if (mode == Preview)
            previewBitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(432));
        break;
    // Reached only for windows other than mainWindow, such as the extra monitor windows.
    case WM_DESTROY: quitRequested = 1; return 1;
    case WM_PAINT:
        if (mode == Preview) {
            PaintPreview(window);
            return 0;
        }
        break;
    case WM_CLOSE: quitRequested = 1; return 1;
    case WM_ACTIVATEAPP:
        // Losing activation ends every run except Test.
        if (wParam == 0 && mode != Test)
            return EndSaver();
        break;
    case WM_SETCURSOR:
        // Answering the message without setting a cursor keeps it hidden.
        if (mode == Saver)
            return 1;
        break;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (mode != Test)
            return EndSaver();
        break;
    case WM_SYSCOMMAND:
        if (mode == Saver &&
            (wParam == SC_CLOSE || wParam == SC_NEXTWINDOW || wParam == SC_PREVWINDOW || wParam == SC_SCREENSAVE))
            return EndSaver();
        break;
    case WM_TIMER:
        if (wParam == kPreviewWaitTimer) {
            previewWaiting = 0;
            KillTimer(window, kPreviewWaitTimer);
        } else if (wParam == kFrameCounterTimer) {
            // fps becomes the number of frames Step drew in the last second.
            fps = frameCount;
            frameCount = 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (mode != Preview && settings.ExitOnMouseMove) {
            mouseMoveAllowance -= 1;
            // With the default allowance of 30, the 31st move ends the show.
            if (mouseMoveAllowance < 0)
                return EndSaver();
        }
        break;
    case WM_POWERBROADCAST:
        // A suspend ends the run only when no password check was loaded.
        if (wParam == PBT_APMSUSPEND && !verifyPassword)
            return EndSaver();
        break;
    case WM_USER: SetTimer(window, kPreviewWaitTimer, 500, nullptr); break;
    case WM_SIZE:
        // A daemon's window was resized: the picture takes its new shape.
        if (window == mainWindow && device)
            UpdateAspect();
        break;
    default: break;
    }
    return DefaultWindowMessage(window, message, wParam, lParam);
}
