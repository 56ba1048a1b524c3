// The application object: run modes, windows, the message-and-frame loop, the
// rules that end the saver, and the virtual operations through which the scene
// takes part. One instance exists for the whole process.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "app/display.h"
#include "app/log.h"
#include "app/run_options.h"
#include "app/settings.h"
#include "media/texture_manager.h"
#include "render/buffer_pool.h"

#include <cstdint>

enum SaverMode : int32_t {
    Configure = 0,
    Preview = 1,
    Saver = 2,
    Test = 3,
    ChangePassword = 4,
};

struct MonitorEntry {
    HMONITOR monitor;  // null when the display device is not part of the desktop
    RECT rect;         // virtual-screen pixels
    HWND window;       // the saver window on this monitor, null until made
};

constexpr int kMaxMonitors = 9;
constexpr int kDigitSlots = 15;

typedef BOOL(WINAPI* VerifyPasswordProc)(HWND);

class SaverApp {
public:
    SaverApp();
    virtual ~SaverApp();

    // The scene's hooks, in slot order.
    virtual void SetDefaults();
    virtual void ReadSceneSettings();
    virtual void WriteSceneSettings();
    virtual void ResetSceneSettings();
    virtual void InitSceneDialogControls(HWND dialog);
    virtual int SceneDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void InitSound();
    virtual void ShutdownSound();
    virtual void CheckCapabilities();
    virtual HRESULT InitDeviceState(IDirect3DDevice8* device);
    virtual int ShowLoadingScreen(IDirect3DDevice8* device);
    virtual int LoadScene(IDirect3DDevice8* device);
    virtual int FinishLoading(IDirect3DDevice8* device);
    virtual int UpdateFrame(IDirect3DDevice8* device, float elapsedMs);
    virtual int DrawFrame(IDirect3DDevice8* device);
    virtual int ReleaseScene();

    void Start(HINSTANCE instance);
    int Run();
    SaverMode ParseCommandLine(const char* text);
    void ListMonitors();
    HRESULT CreateSaverWindows();
    int RunLoop();
    HRESULT Step();
    int EndSaver();
    void Shutdown();
    LRESULT SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Settings (registry).
    void ReadSettings();
    void WriteSettings();
    void RestoreDefaultSettings();

    // Device creation around the display selection: 0, 1 or 2 as it gives.
    int CreateDevice(HWND window);

    // Loading screen, digit textures and overlays.
    void LoadDigitTextures();
    void DrawOverlays(IDirect3DDevice8* device);

    // Configuration dialog, preview picture and passwords.
    void ShowConfigDialog();
    INT_PTR ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void FillDialogLists(HWND dialog);
    void SetDialogControls(HWND dialog);
    void ShowAboutBox();
    void SelectSettingsMode();
    void UpdateVolumeEnabling(HWND dialog);
    void ChangeSaverPassword();
    void SetUpPasswordCheck();
    void PaintPreview(HWND window);

    BYTE quitRequested;
    BYTE forceSaverMode;
    BYTE okToRun;
    HWND paramWindow;
    SaverMode mode;
    HINSTANCE instance;
    HWND mainWindow;
    MonitorEntry monitors[kMaxMonitors];
    UINT monitorCount;
    HMODULE passwordLibrary;
    int isWin9x;
    VerifyPasswordProc verifyPassword;
    int previewWaiting;
    SaverSettings settings;
    int sfxAvailable;
    DisplaySelection display;
    IDirect3DDevice8* device;

    // Overlays: colour, layout as viewport fractions, the shared quad, glyphs.
    BYTE overlayRed, overlayGreen, overlayBlue;
    float glyphHeight, glyphWidth, glyphAdvance;
    float clockX, clockY, fpsX, fpsY;
    BufferHandle overlayQuad;
    TextureHandle digitTextures[kDigitSlots];

    int gdiFront;
    int fps;
    int frameCount;
    // The frame clock's last reading. Kept in whole milliseconds: the clock
    // counts from boot, and a float of it loses the milliseconds after a day
    // or two. Only the difference between two readings becomes a float.
    DWORD lastTime;
    // Width / height of the picture as it is shown: the back buffer's, or
    // for a run in another process's window that window's, which follows it
    // when it is resized. 0 until a device exists.
    float aspect;
    void UpdateAspect();
    HBITMAP previewBitmap;
    int mouseMoveAllowance;
    D3DPRESENT_PARAMETERS presentParams;
    BYTE logEnabled;
    Log log;

    // What the entry point asks of this run beyond the switches (WinMain
    // sets it before Start); the defaults ask nothing.
    RunOptions runOptions;
    // Input in a daemon's window belongs to the daemon.
    bool IgnoresInput(UINT message) const;
};

// The glyph slots of the clock for a "hh:mm:ss" time: 8 in 24-hour form, 10
// in 12-hour form ending in AM or PM; -1 leaves a position empty.
constexpr int kClockGlyphs = 10;
int ClockSlots(const char* time, bool twentyFourHour, int slots[kClockGlyphs]);

// The one application object, reached by the static window and dialog procedures.
extern SaverApp* g_app;
