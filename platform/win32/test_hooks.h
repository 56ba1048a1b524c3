// Hooks for tests of the Win32 stand-in and of what runs on it. The program's
// code never includes this header. Everything here works on the headless
// backend; hooks that configure something take effect from the next call.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kwin::test {

// Message boxes shown so far (MessageBoxA records every box it shows).
struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
std::vector<MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();

// Headless monitors: the first rectangle is the primary monitor and should
// start at (0, 0). Without them, KESTRUNE_MONITORS decides, and without that
// there is one 1920 x 1080 monitor.
void SetMonitors(const std::vector<RECT>& monitors);
void ResetMonitors();

// Headless windows of other processes (a preview host): their client size
// (default 152 x 112), and their destruction, which destroys our windows
// inside them as the window system would.
void SetForeignWindowSize(HWND window, int width, int height);
void DestroyForeignWindow(HWND window);

// The fixed frame clock, as KESTRUNE_FRAME_MS, KESTRUNE_EXIT_AFTER_FRAMES and
// KESTRUNE_CLOCK_START set it (stepMs 0: the real clock; exitAfterFrames 0:
// never). It starts at startMs (below 2^32). Reloading also closes the
// KESTRUNE_FRAME_STATS record and reads that variable again.
void SetFrameClock(double stepMs, unsigned long exitAfterFrames, double startMs = 0);
void ReloadFrameClockFromEnvironment();
unsigned long PresentedFrames();

// GetVersionExA reports the Windows 9x family when set (also KESTRUNE_WIN9X=1).
void SetWindows9x(bool win9x);

// Replaces the arguments GetCommandLineA is rebuilt from.
void SetCommandLineArgs(int argc, const char* const* argv);

// Where windows are published for other processes (also KESTRUNE_WINDOW_DIR).
void SetWindowDirectory(const std::string& directory);
std::string WindowDirectory();

// Destroys every window, empties the queue, kills the timers, clears the
// quit flag and the recorded message boxes.
void Reset();

}  // namespace kwin::test
