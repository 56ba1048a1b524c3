// Window timers. A timer that is due produces one WM_TIMER when the queue has
// nothing else to give; several missed periods still give one message, and
// the next period starts when that message is taken, as on Windows.
#include <windows.h>

#include <algorithm>
#include <list>

#include "win32/window_system.h"

namespace kwin {
namespace {

// Each timer belongs to one window, or to none for a thread timer, and `due` is an absolute
// reading of Now(), so the clock's 32-bit wrap is handled by IsDue rather than here.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    DWORD due;
};

std::list<Timer> g_timers;  // in the order they were set
UINT_PTR g_nextThreadTimerId = 1;

constexpr UINT kMinimumElapse = 10;
// Keeping the period at or below 2^31 - 1 keeps `due - now` in the positive int32 range, so a
// timer that was just set is never taken for due.
constexpr UINT kMaximumElapse = 0x7FFFFFFF;

// Wrap-aware comparison: with due 0xFFFFFFF0 and now 0x10, now - due is 0x20, so the timer counts
// as due even though now is numerically smaller.
bool IsDue(DWORD due, DWORD now) { return int32_t(now - due) >= 0; }

// A null filter matches every timer, a filter of -1 matches only thread timers, and any other
// filter matches timers of that window or of its descendants.
bool Matches(HWND filter, HWND window)
{
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(-1))
        return window == nullptr;
    return window == filter || IsDescendant(filter, window);
}

}  // namespace

// The first matching due timer in list order wins. When `remove` is set, the next due time counts
// from now rather than from the old due time, so several missed periods collapse into one message;
// a peek leaves the timer due.
bool TakeDueTimer(HWND filter, bool remove, MSG* out)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const DWORD now = Now();
    for (Timer& t : g_timers) {
        if (!Matches(filter, t.window) || !IsDue(t.due, now))
            continue;
        *out = MSG{};
        out->hwnd = t.window;
        out->message = WM_TIMER;
        out->wParam = t.id;
        out->lParam = reinterpret_cast<LPARAM>(t.proc);
        out->time = now;
        if (remove)
            t.due = now + t.elapse;
        return true;
    }
    return false;
}

long MillisecondsToNextTimer(HWND filter)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const DWORD now = Now();
    long best = -1;
    for (const Timer& t : g_timers) {
        if (!Matches(filter, t.window))
            continue;
        // Gives -1 when no timer matches, 0 when one is already due, and otherwise the shortest
        // wait.
        const long wait = IsDue(t.due, now) ? 0 : long(t.due - now);
        if (best < 0 || wait < best)
            best = wait;
    }
    return best;
}

void KillTimersOf(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_timers.remove_if([&](const Timer& t) { return t.window == window; });
}

void ResetTimers()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_timers.clear();
    g_nextThreadTimerId = 1;
}

}  // namespace kwin

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc)
{
    if (window && !kwin::LookupWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A period of 0 becomes 10 ms.
    elapse = std::clamp(elapse, kwin::kMinimumElapse, kwin::kMaximumElapse);
    std::lock_guard<std::recursive_mutex> lock(kwin::Lock());
    const DWORD due = kwin::Now() + elapse;
    for (kwin::Timer& t : kwin::g_timers) {
        // A thread timer set with id 0 never matches here, so it always gets a new identifier;
        // resetting a thread timer needs the id SetTimer returned earlier.
        if (t.window == window && t.id == id && (window || id)) {
            t.elapse = elapse;
            t.proc = timerProc;
            t.due = due;
            return window ? id : t.id;
        }
    }
    if (!window) {
        // Thread timers get an identifier of their own.
        id = kwin::g_nextThreadTimerId++;
    }
    kwin::g_timers.push_back(kwin::Timer{window, id, elapse, timerProc, due});
    // A message loop that is waiting can then shorten its timeout for the new timer.
    kwin::WakeWaiters();
    return window ? (id ? id : 1) : id;
}

// Both window and id must match exactly, so a thread timer is killed with a null window and the
// identifier SetTimer returned.
BOOL WINAPI KillTimer(HWND window, UINT_PTR id)
{
    std::lock_guard<std::recursive_mutex> lock(kwin::Lock());
    for (auto it = kwin::g_timers.begin(); it != kwin::g_timers.end(); ++it) {
        if (it->window == window && it->id == id) {
            kwin::g_timers.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
