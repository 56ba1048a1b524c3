// Trackbars: range, position, page and line sizes, and the scroll messages
// a user's keys and drags send.
#include <algorithm>
#include <cstdint>

#include "win32/dialog_controls.h"
#include "win32/window_system.h"

namespace kwin::dialogs {

// When the range is inverted, rangeMin wins: with min 10 and max 5, a position of 7 becomes 10.
int Clamp(const ControlState& s, int pos) { return std::clamp(pos, s.rangeMin, std::max(s.rangeMin, s.rangeMax)); }

LRESULT CALLBACK TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf(window);
    if (!s)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case TBM_GETPOS: return s->position;
    case TBM_GETRANGEMIN: return s->rangeMin;
    case TBM_GETRANGEMAX: return s->rangeMax;
    case TBM_SETPOS:
        s->position = Clamp(*s, int(lParam));
        Sync(window);
        return 0;
    case TBM_SETRANGE:
        // Both ends are signed 16-bit halves of lParam, so 0xFFFF in the low word sets the minimum
        // to -1.
        s->rangeMin = int16_t(LOWORD(lParam));
        s->rangeMax = int16_t(HIWORD(lParam));
        s->position = Clamp(*s, s->position);
        Sync(window);
        return 0;
    // Changing either end alone also clamps the current position into the new range.
    case TBM_SETRANGEMIN:
        s->rangeMin = int(lParam);
        s->position = Clamp(*s, s->position);
        Sync(window);
        return 0;
    case TBM_SETRANGEMAX:
        s->rangeMax = int(lParam);
        s->position = Clamp(*s, s->position);
        Sync(window);
        return 0;
    // Page and line sizes are stored unchecked and return the previous value. They do not move the
    // thumb or redraw.
    case TBM_SETPAGESIZE: {
        const int old = s->pageSize;
        s->pageSize = int(lParam);
        return old;
    }
    case TBM_GETPAGESIZE: return s->pageSize;
    case TBM_SETLINESIZE: {
        const int old = s->lineSize;
        s->lineSize = int(lParam);
        return old;
    }
    case TBM_GETLINESIZE: return s->lineSize;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Applies a scroll code as a key or drag would, then tells the parent. It returns false, changing
// nothing, for an unknown code, a window that is not a trackbar, or a control that Reachable
// rejects.
bool UserScroll(HWND trackbar, int code, int pos)
{
    ControlState* s = StateOf(trackbar);
    if (!s || s->kind != Kind::Trackbar || !Reachable(trackbar))
        return false;
    int next = s->position;
    switch (code) {
    case TB_LINEUP: next -= s->lineSize; break;
    case TB_LINEDOWN: next += s->lineSize; break;
    case TB_PAGEUP: next -= s->pageSize; break;
    case TB_PAGEDOWN: next += s->pageSize; break;
    case TB_TOP: next = s->rangeMin; break;
    case TB_BOTTOM: next = s->rangeMax; break;
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK: next = pos; break;
    // Ending a track keeps the position but still syncs the view and notifies the parent.
    case TB_ENDTRACK: break;
    default: return false;
    }
    s->position = Clamp(*s, next);
    Sync(trackbar);
    const Window* w = LookupWindow(trackbar);
    // Only thumb codes carry the clamped position in the high word. With a range of 0..100, a drag
    // to 150 reports 100.
    const bool thumb = code == TB_THUMBPOSITION || code == TB_THUMBTRACK;
    SendMessageA(w->parent, (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, thumb ? s->position : 0),
                 reinterpret_cast<LPARAM>(trackbar));
    return true;
}

}  // namespace kwin::dialogs
