// The message queue of the (single) window thread.
//
// Retrieval order follows Windows: posted and input messages first, in the
// order they arrived; then WM_QUIT once PostQuitMessage has been called; then
// WM_PAINT for a window that needs painting; then WM_TIMER for a timer that
// is due. WM_QUIT ignores the window filter (it belongs to no window) but not
// the message range. A window filter matches the window and its children.
#include <windows.h>

#include <atomic>
#include <deque>

#include "win32/window_system.h"

namespace kwin {
namespace {

std::deque<MSG> g_queue;
bool g_quitPending = false;
int g_quitCode = 0;
std::atomic<unsigned long> g_wakeGeneration{0};
BYTE g_keyState[256];
std::atomic<unsigned> g_idlePeeks{0};

bool InRange(UINT message, UINT first, UINT last)
{
    if (first == 0 && last == 0)
        return true;
    return message >= first && message <= last;
}

bool WindowMatches(HWND filter, HWND window)
{
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(-1))
        return window == nullptr;
    return window == filter || IsDescendant(filter, window);
}

MSG Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m = {};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = Now();
    POINT pt = {};
    if (Backend().CursorPosition(&pt))
        m.pt = pt;
    return m;
}

void TrackKeys(const MSG& m)
{
    const BYTE key = BYTE(m.wParam);
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!(g_keyState[key] & 0x80))
            g_keyState[key] ^= 0x01;  // toggle state
        g_keyState[key] |= 0x80;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP: g_keyState[key] &= ~0x80; break;
    default: break;
    }
}

bool Retrieve(MSG* out, HWND filter, UINT first, UINT last, bool remove)
{
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
            if (!WindowMatches(filter, it->hwnd) || !InRange(it->message, first, last))
                continue;
            *out = *it;
            if (remove) {
                g_queue.erase(it);
                TrackKeys(*out);
            }
            return true;
        }
        if (g_quitPending && InRange(WM_QUIT, first, last)) {
            *out = Make(nullptr, WM_QUIT, WPARAM(g_quitCode), 0);
            if (remove)
                g_quitPending = false;
            return true;
        }
    }
    if (InRange(WM_PAINT, first, last)) {
        for (HWND handle : WindowHandles()) {
            Window* w = LookupWindow(handle);
            if (!w || !w->needsPaint || !w->visible || !WindowMatches(filter, handle))
                continue;
            *out = Make(handle, WM_PAINT, 0, 0);
            // Retrieving the message validates the window, so a procedure that
            // never paints does not get WM_PAINT forever.
            if (remove)
                w->needsPaint = false;
            return true;
        }
    }
    if (InRange(WM_TIMER, first, last) && TakeDueTimer(filter, remove, out))
        return true;
    return false;
}

}  // namespace

void PostQueued(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const MSG m = Make(window, message, wParam, lParam);
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        g_queue.push_back(m);
    }
    WakeWaiters();
}

void PostMouseMove(HWND window, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (!g_queue.empty() && g_queue.back().message == WM_MOUSEMOVE && g_queue.back().hwnd == window) {
            g_queue.back() = Make(window, WM_MOUSEMOVE, wParam, lParam);
            return;
        }
    }
    PostQueued(window, WM_MOUSEMOVE, wParam, lParam);
}

void RemoveQueuedFor(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (auto it = g_queue.begin(); it != g_queue.end();)
        it = it->hwnd == window ? g_queue.erase(it) : it + 1;
}

void ResetQueue()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_queue.clear();
    g_quitPending = false;
    g_quitCode = 0;
    std::fill(std::begin(g_keyState), std::end(g_keyState), BYTE(0));
}

unsigned long WakeGeneration() { return g_wakeGeneration.load(); }

void NoteFramePresented() { g_idlePeeks = 0; }

void WakeWaiters()
{
    ++g_wakeGeneration;
    Backend().Wake();
}

}  // namespace kwin

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    const unsigned long generation = kwin::WakeGeneration();
    kwin::Backend().PumpEvents();
    kwin::ServeStopSignal();
    if (kwin::Retrieve(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) {
        kwin::g_idlePeeks = 0;
        return TRUE;
    }
    // A loop that polls and neither gets messages nor presents frames (the
    // preview, a lost device) would spin a processor flat out; from the
    // second empty poll in a row it waits up to a millisecond for input.
    // A frame loop presents between polls and never waits here.
    if (++kwin::g_idlePeeks >= 2)
        kwin::Backend().Wait(1, generation);
    return FALSE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const auto gone = [window] {
        return window && window != reinterpret_cast<HWND>(-1) && !kwin::LookupWindow(window);
    };
    for (;;) {
        // Checked on every pass: the window may go while this waits (its
        // parent, a window of another process, closed), and nothing would
        // ever come for it again.
        if (gone()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        const unsigned long generation = kwin::WakeGeneration();
        kwin::Backend().PumpEvents();
        kwin::ServeStopSignal();
        if (kwin::Retrieve(msg, window, filterMin, filterMax, true))
            return msg->message != WM_QUIT;
        if (gone())
            continue;
        const long untilTimer =
            kwin::InRange(WM_TIMER, filterMin, filterMax) ? kwin::MillisecondsToNextTimer(window) : -1;
        if (untilTimer >= 0 && kwin::FrameClockActive()) {
            // Time stands still between frames; waiting for a timer means
            // moving the clock to it.
            kwin::AdvanceFrameClockTo(kwin::Now() + DWORD(untilTimer));
            continue;
        }
        kwin::Backend().Wait(untilTimer, generation);
    }
}

BOOL WINAPI WaitMessage(void)
{
    const unsigned long generation = kwin::WakeGeneration();
    MSG m;
    if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
        return TRUE;
    const long untilTimer = kwin::MillisecondsToNextTimer(nullptr);
    if (untilTimer >= 0 && kwin::FrameClockActive())
        kwin::AdvanceFrameClockTo(kwin::Now() + DWORD(untilTimer));
    else
        kwin::Backend().Wait(untilTimer, generation);
    return TRUE;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == HWND_BROADCAST) {
        for (HWND handle : kwin::WindowHandles()) {
            const kwin::Window* w = kwin::LookupWindow(handle);
            if (w && !(w->style & WS_CHILD))
                kwin::PostQueued(handle, message, wParam, lParam);
        }
        return TRUE;
    }
    if (window && !kwin::LookupWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    kwin::PostQueued(window, message, wParam, lParam);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode)
{
    {
        std::lock_guard<std::recursive_mutex> lock(kwin::Lock());
        kwin::g_quitPending = true;
        kwin::g_quitCode = exitCode;
    }
    kwin::WakeWaiters();
}

BOOL WINAPI TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    // Only keys whose character does not depend on the keyboard layout or on
    // modifiers become character messages.
    const WPARAM key = msg->wParam;
    WPARAM ch = 0;
    if (key == VK_RETURN || key == VK_ESCAPE || key == VK_BACK || key == VK_TAB || key == VK_SPACE)
        ch = key;
    else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        ch = '0' + (key - VK_NUMPAD0);
    if (!ch)
        return FALSE;
    kwin::PostQueued(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, kwin::Now());
        return 0;
    }
    const kwin::Window* w = kwin::LookupWindow(msg->hwnd);
    if (!w || !w->proc)
        return 0;
    return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

SHORT WINAPI GetKeyState(int virtualKey)
{
    const BYTE state = kwin::g_keyState[BYTE(virtualKey)];
    return SHORT((state & 0x80 ? 0x8000 : 0) | (state & 0x01));
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) { return SHORT(kwin::g_keyState[BYTE(virtualKey)] & 0x80 ? 0x8000 : 0); }
