// Internal state of the window system, shared by the files of the Win32
// stand-in and its two backends. Nothing outside platform/win32 includes it.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32/backend.h"

namespace kwin {

// One window of this process. Top-level windows keep their rectangle in
// screen coordinates, child windows in their parent's client coordinates.
struct Window {
    HWND handle = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect = {};
    std::string title;
    HWND parent = nullptr;       // WS_CHILD parent, ours or another process's
    HWND owner = nullptr;        // owner of a top-level window
    bool foreignParent = false;  // parent belongs to another process
    bool visible = false;
    bool needsPaint = false;
    bool destroying = false;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    NativeWindow native = {};     // filled by the backend
    void* backendData = nullptr;  // the backend's own record
};

// The one lock of the window system. It guards the window table, the message
// queue and the timers; it is never held while a window procedure runs.
std::recursive_mutex& Lock();

// Window table (window.cpp). Lookups return null for handles that are not
// windows of this process. The pointer stays valid until the window is
// destroyed; use it on the thread that runs the windows.
Window* LookupWindow(HWND window);
std::vector<HWND> WindowHandles();
bool ClassNameOfAtom(ATOM atom, std::string* name);
bool IsDescendant(HWND ancestor, HWND window);
bool IsForeignHandle(HWND window);
void ClientSize(const Window& w, int* width, int* height);
// Borders and caption that the style adds around the client area.
RECT FrameInsets(DWORD style, DWORD exStyle);

// Message queue (message_queue.cpp), for the backends and the frame clock.
void PostQueued(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Mouse moves coalesce, as Windows keeps only the newest one pending.
void PostMouseMove(HWND window, WPARAM wParam, LPARAM lParam);
void RemoveQueuedFor(HWND window);
// A presented frame: the poll that follows is not idle.
void NoteFramePresented();

// The diagnostic record of presented frames (frame_stats.cpp,
// KESTRUNE_FRAME_STATS): one line for the frame with the given number.
void RecordFrameStats(unsigned long frame);
void ReloadFrameStatsFromEnvironment();
void ResetQueue();

// Stop signals (stop_signals.cpp). CatchStopSignals turns SIGTERM and SIGINT
// into a close request; the message functions serve it after each pump of
// native events. RequestClose posts WM_CLOSE to each of our outermost windows
// (children of other processes' windows included), or WM_QUIT without any.
void CatchStopSignals();
bool StopSignalPending();
void ServeStopSignal();
void RequestClose();

// Timers (timer.cpp).
bool TakeDueTimer(HWND filter, bool remove, MSG* out);
// Milliseconds until the next timer that matches the filter is due; -1 when
// there is none.
long MillisecondsToNextTimer(HWND filter);
void KillTimersOf(HWND window);
void ResetTimers();

// Clock (time.cpp).
DWORD Now();
bool FrameClockActive();
// With the fixed frame clock, a wait for a timer moves the clock to it;
// otherwise nothing would ever wake the wait.
void AdvanceFrameClockTo(DWORD time);

// Cross-process window directory (window_directory.cpp).
void PublishWindow(const Window& w);
void UnpublishWindow(HWND window);
HWND FindPublishedWindow(const char* className, const char* title);

// Monitors as the backends report them, in Windows' virtual-screen
// coordinates (the primary monitor's top-left corner is the origin).
struct MonitorDesc {
    RECT rect;
    RECT work;
    std::string name;  // a human-readable adapter name
    DWORD bitsPerPixel;
    DWORD refreshHz;
    struct Mode {
        DWORD width, height, bitsPerPixel, refreshHz;
    };
    std::vector<Mode> modes;  // the current mode first
};

// What a backend provides. Desktop: SDL2 on X11; headless: memory only.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual bool CreateNative(Window& w) = 0;
    virtual void DestroyNative(Window& w) = 0;
    virtual void MoveNative(Window& w) = 0;
    virtual void ShowNative(Window& w, bool visible) = 0;
    virtual void SetTitleNative(Window& w) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    // Gives the keyboard back to a top-level window whose modal dialog or
    // message box has just closed, as Windows activates the owner then.
    virtual void FocusNative(Window& w) {}
    // Turns pending native events into queued messages.
    virtual void PumpEvents() = 0;
    // Waits up to timeoutMs (-1: no limit) for native events or a Wake.
    // `generation` is the wake count seen before the queue was last searched.
    virtual void Wait(long timeoutMs, unsigned long generation) = 0;
    // Ends a Wait from any thread.
    virtual void Wake() = 0;
    virtual std::vector<MonitorDesc> Monitors() = 0;
    // Client size of a window of another process; false when it is gone.
    virtual bool ForeignClientSize(HWND window, int* width, int* height) = 0;
    // Screen position of the client area's corner of a window of another
    // process; false when the backend cannot tell.
    virtual bool ForeignClientOrigin(HWND window, POINT* origin) { return false; }
    // A message box of the backend's own, for when no dialog view can show
    // one: the id of the button pressed, 0 when no box could be shown.
    virtual int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
    virtual bool CursorPosition(POINT* point) = 0;
};

// The buttons of a message box of type `type` (MB_OK ... MB_RETRYCANCEL) in
// order from left to right, the one that takes Enter, and the answers of
// Escape (0: Escape does nothing) and of a box that nobody answered.
struct MessageBoxButtons {
    struct Button {
        int id;
        const char* text;  // with the '&' of its access key
    };
    std::vector<Button> buttons;
    int defaultId;
    int escapeId;
    int unansweredId;
};
MessageBoxButtons ButtonsOfMessageBox(UINT type);

// True while a modal dialog or message box of the dialog manager is open
// (dialog.cpp). Its view has the keyboard then, and the program still counts
// as active.
bool ModalDialogOpen();

WindowBackend& Backend();
// The backend that gives `w` its native side: the dialog manager's own for
// dialogs and their controls (dialog.cpp), Backend() for every other window.
WindowBackend& BackendFor(const Window& w);
std::unique_ptr<WindowBackend> MakeSdlBackend();
std::unique_ptr<WindowBackend> MakeHeadlessBackend();

namespace test {
void DestroyAllWindows();
void ResetForeignWindows();
void ResetCursor();
}  // namespace test

// Wakes a thread waiting in GetMessageA (posts from other threads).
unsigned long WakeGeneration();
void WakeWaiters();

}  // namespace kwin
