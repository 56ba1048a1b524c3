// What the other stand-ins (Direct3D, the audio library) need from the window
// system, beyond the Windows API itself. Not visible to the program's code.
#pragma once
#include <windows.h>
#include <cstdint>

struct SDL_Window;

namespace kwin {

// The backend is chosen once, at the first call: headless when there is no
// display or KESTRUNE_HEADLESS=1, otherwise the SDL2 desktop backend.
bool IsHeadless();

// What a window is made of underneath. Desktop windows are SDL windows created
// with SDL_WINDOW_OPENGL; a window of another process (a preview host, an
// XScreenSaver window) has sdlWindow null and its X11 id in x11Window.
struct NativeWindow {
    SDL_Window* sdlWindow;    // null headless and for foreign windows
    unsigned long x11Window;  // 0 unless known
    int clientWidth;
    int clientHeight;
    bool foreign;  // belongs to another process
};
bool GetNativeWindow(HWND window, NativeWindow* out);

// Called by the Direct3D stand-in after every presented frame of the device
// that renders into `window`. Headless, this drives the fixed frame clock
// (KESTRUNE_FRAME_MS) and the automatic end of a run (KESTRUNE_EXIT_AFTER_FRAMES).
void NotifyFramePresented(HWND window);

// True when KESTRUNE_FRAME_MS is set: Present must then never wait.
bool FixedFrameClock();

// The share of the presenting thread's CPU that a machine with a GPU would
// not pay: the Direct3D stand-in adds the thread CPU time it spends inside the
// GL driver's calls that shade vertices, bin and rasterise (draws, clears),
// and KESTRUNE_FRAME_STATS records the running sum. Timing costs a clock read
// on each side of such a call, so the stand-in does it only while a record is
// being written (FrameStatsActive).
bool FrameStatsActive();
void AddDriverThreadCpu(long long nanoseconds);

}  // namespace kwin
