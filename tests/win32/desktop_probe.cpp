// The desktop (SDL2 on X11) backend, run by DesktopTest under Xvfb: windows
// are real SDL windows, SDL input becomes window messages, and a child of
// another process's X11 window goes when that window goes.
#include <gtest/gtest.h>
#include <windows.h>

#include "win32/backend.h"

#include <SDL.h>
// Last: Xlib defines macros (None, Bool) that other headers trip over.
#include <X11/Xlib.h>

namespace {

// Removes and returns, in queue order, every message numbered from first to last. Drain(0, 0) puts
// no filter on the number and so empties the queue. The tests rely on this peek to turn SDL events
// pushed just before it into window messages.
std::vector<MSG> Drain(UINT first, UINT last)
{
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, first, last, PM_REMOVE))
        out.push_back(m);
    return out;
}

void EnsureClass()
{
    // The lambda runs only on the first call, so "Probe" is registered once per process. Every
    // later call still checks that first result.
    static const bool registered = [] {
        WNDCLASSA wc = {};
        // With DefWindowProcA as the procedure the windows do only default handling, so the tests
        // look at queued messages rather than at procedure calls.
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Probe";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
}

// w and h are the outer size of the window. parent is nullptr for a top-level window; the last
// test passes a foreign X11 window here instead.
HWND MakeWindow(DWORD style, HWND parent, int w, int h)
{
    EnsureClass();
    return CreateWindowExA(0, "Probe", "Probe", style, 0, 0, w, h, parent, nullptr, nullptr, nullptr);
}

}  // namespace

TEST(Desktop, MonitorsComeFromTheDisplay)
{
    // A backend running headless would not read the X display, so that is ruled out before the
    // screen size is checked against the 1024 x 768 the test expects of the server.
    ASSERT_FALSE(kwin::IsHeadless());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    DISPLAY_DEVICEA dd = {};
    dd.cb = sizeof dd;
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, &dd, 0));
    EXPECT_EQ(dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE, DWORD(DISPLAY_DEVICE_PRIMARY_DEVICE));
}

TEST(Desktop, WindowsAreOpenGlCapableSdlWindowsOfTheClientSize)
{
    // The rectangle is a 600 x 400 client area. AdjustWindowRect grows it by the caption and frame
    // of this style, and the SDL window must come back at 600 x 400 again. So the backend sizes
    // the SDL window by the client area, not by the outer size passed to CreateWindowExA.
    RECT r = {50, 50, 650, 450};
    const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRect(&r, style, FALSE);
    HWND w = MakeWindow(style, nullptr, r.right - r.left, r.bottom - r.top);
    ASSERT_NE(w, nullptr);
    kwin::NativeWindow native;
    ASSERT_TRUE(kwin::GetNativeWindow(w, &native));
    ASSERT_NE(native.sdlWindow, nullptr);
    EXPECT_NE(native.x11Window, 0ul);
    int width = 0, height = 0;
    SDL_GetWindowSize(native.sdlWindow, &width, &height);
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 400);
    EXPECT_TRUE(SDL_GetWindowFlags(native.sdlWindow) & SDL_WINDOW_OPENGL);
    DestroyWindow(w);
}

TEST(Desktop, TopmostPopupCoveringAMonitorIsFullScreenUntilMovedOff)
{
    EnsureClass();
    // A topmost popup at 0,0 of exactly 1024 x 768 covers the whole monitor, which is the case the
    // backend turns into SDL desktop full-screen.
    HWND w = CreateWindowExA(WS_EX_TOPMOST, "Probe", "Probe", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    kwin::NativeWindow native;
    ASSERT_TRUE(kwin::GetNativeWindow(w, &native));
    EXPECT_EQ(SDL_GetWindowFlags(native.sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    // The windowed developer mode: 800 x 600, no longer topmost.
    ASSERT_TRUE(SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 800, 600, SWP_SHOWWINDOW));
    // In SDL the FULLSCREEN_DESKTOP flag includes the FULLSCREEN bit, so a zero FULLSCREEN bit
    // rules out both full-screen modes after the move to 800 x 600.
    EXPECT_EQ(SDL_GetWindowFlags(native.sdlWindow) & SDL_WINDOW_FULLSCREEN, 0u);
    int width = 0, height = 0;
    SDL_GetWindowSize(native.sdlWindow, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    DestroyWindow(w);
}

TEST(Desktop, InputBecomesWindowMessages)
{
    HWND w = MakeWindow(WS_POPUP | WS_VISIBLE, nullptr, 200, 100);
    kwin::NativeWindow native;
    ASSERT_TRUE(kwin::GetNativeWindow(w, &native));
    // Each pushed event carries this ID, which is how the backend knows the target window of an
    // SDL event.
    const Uint32 id = SDL_GetWindowID(native.sdlWindow);
    // Clears the messages left by creating the window, so the counts below see only the pushed
    // events.
    Drain(0, 0);

    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&e);
    // Reuses the Escape event with only sym and mod changed; the scancode is still Escape. The
    // expected wParam 'X' shows the virtual key is taken from sym, and the left Alt modifier makes
    // it WM_SYSKEYDOWN.
    e.key.keysym.sym = SDLK_x;
    e.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&e);
    // This range also covers WM_KEYUP and WM_CHAR, so a size of exactly 2 means the backend queues
    // no character messages for these key presses.
    std::vector<MSG> keys = Drain(WM_KEYDOWN, WM_SYSKEYDOWN);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(keys[0].wParam, WPARAM(VK_ESCAPE));
    EXPECT_EQ(keys[0].hwnd, w);
    EXPECT_EQ(keys[1].message, UINT(WM_SYSKEYDOWN)) << "Alt held";
    EXPECT_EQ(keys[1].wParam, WPARAM('X'));

    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 12;
    e.button.y = 34;
    SDL_PushEvent(&e);
    // The middle button press reuses the same position, 12,34.
    e.button.button = SDL_BUTTON_MIDDLE;
    SDL_PushEvent(&e);
    // Three moves in a row, at x 40, 41 and 42 with y 50, must come out as one WM_MOUSEMOVE
    // carrying the last position, 42,50.
    for (int i = 0; i < 3; ++i) {
        SDL_Event motion = {};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = id;
        motion.motion.x = 40 + i;
        motion.motion.y = 50;
        SDL_PushEvent(&motion);
    }
    const std::vector<MSG> mouse = Drain(WM_MOUSEFIRST, WM_MOUSELAST);
    ASSERT_EQ(mouse.size(), 3u) << "moves in a row coalesce";
    EXPECT_EQ(mouse[0].message, UINT(WM_RBUTTONDOWN));
    // MAKELPARAM puts x in the low word and y in the high word, matching the client coordinates of
    // the event.
    EXPECT_EQ(mouse[0].lParam, MAKELPARAM(12, 34));
    EXPECT_EQ(mouse[1].message, UINT(WM_MBUTTONDOWN));
    EXPECT_EQ(mouse[2].message, UINT(WM_MOUSEMOVE));
    EXPECT_EQ(mouse[2].lParam, MAKELPARAM(42, 50));

    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    // Drain removes WM_CLOSE without dispatching it, so DefWindowProcA never acts on it and w
    // still exists for the quit check below.
    SDL_PushEvent(&e);
    const std::vector<MSG> close = Drain(WM_CLOSE, WM_CLOSE);
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0].hwnd, w);

    // A quit request (SIGTERM through SDL's handlers) closes the window too.
    e = {};
    // SDL_QUIT names no window, yet it comes out as WM_CLOSE for w.
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    const std::vector<MSG> quit = Drain(WM_CLOSE, WM_CLOSE);
    ASSERT_EQ(quit.size(), 1u);
    EXPECT_EQ(quit[0].hwnd, w);
    DestroyWindow(w);
}

TEST(Desktop, ChildOfAnotherProcessWindowGoesWithIt)
{
    // A separate X connection creates the host as another client would, outside the backend's own
    // windows.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const ::Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);
    // The raw X11 window id is cast to an HWND. GetClientRect must then report the host's 300 x
    // 200, so the backend accepts foreign X11 ids as window handles.
    const HWND hostHandle = reinterpret_cast<HWND>(uintptr_t(host));

    RECT r;
    ASSERT_TRUE(GetClientRect(hostHandle, &r));
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    // The child is created at the host's client size, which shows up as clientWidth 300 below.
    HWND preview = MakeWindow(WS_CHILD | WS_VISIBLE, hostHandle, r.right, r.bottom);
    ASSERT_NE(preview, nullptr);
    kwin::NativeWindow native;
    ASSERT_TRUE(kwin::GetNativeWindow(preview, &native));
    EXPECT_NE(native.sdlWindow, nullptr);
    EXPECT_EQ(native.clientWidth, 300);

    // XSync makes the server carry out the destroy before the wait begins.
    XDestroyWindow(display, host);
    XSync(display, False);
    // Waits for up to 200 rounds of 10 ms, about two seconds, draining messages each round so the
    // backend can notice the host is gone and destroy the child.
    for (int i = 0; i < 200 && IsWindow(preview); ++i) {
        Drain(0, 0);
        Sleep(10);
    }
    EXPECT_FALSE(IsWindow(preview)) << "the preview is destroyed with its host";
    XCloseDisplay(display);
}
