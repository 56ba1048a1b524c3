// The dialog window: made from its template with its controls, its default
// handling of messages, and the keys and close box the user acts with.
#include <utility>

#include "win32/dialog_controls.h"
#include "win32/window_system.h"

namespace kwin::dialogs {
namespace {

// Maps the predefined class atoms of a template item to the class names registered here. A null
// result makes CreateDialogWindow skip the item, so such a control is absent from the dialog.
const char* ClassOfAtom(int atom)
{
    switch (atom) {
    case 0x80: return kButtonClass;
    case 0x82: return kStaticClass;
    case 0x85: return kComboClass;
    default: return nullptr;  // edit fields, list boxes, scroll bars: not used
    }
}

// Used to centre DS_CENTER dialogs. Falls back to the whole screen size when the monitor info
// cannot be read.
RECT PrimaryWorkArea()
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info))
        return info.rcWork;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

// The dialog procedure runs first, and a nonzero return means it handled the message. For
// WM_INITDIALOG its value passes straight through; for other messages a value it stored in
// DWLP_MSGRESULT wins over its return. Anything it leaves gets the default handling below.
LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf(window);
    if (s && s->proc) {
        const INT_PTR r = s->proc(window, message, wParam, lParam);
        if (r)
            return message == WM_INITDIALOG ? r : (s->msgResult ? s->msgResult : r);
    }
    switch (message) {
    case WM_CLOSE:
        // The close box acts as the Cancel button.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
        return 0;
    // Reports the first BS_DEFPUSHBUTTON child in creation order, or IDOK when none is marked.
    // Enter in UserKey therefore always has an id to look up.
    case DM_GETDEFID:
        for (HWND child : Children(window)) {
            const Window* w = LookupWindow(child);
            if (KindOf(*w) == Kind::Button && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return MAKELRESULT(w->id, DC_HASDEFID);
        }
        return MAKELRESULT(IDOK, DC_HASDEFID);
    // These are answered with 0 here instead of going on to DefWindowProcA.
    case WM_INITDIALOG:
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL: return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

void RegisterClasses()
{
    // A function-local static runs its initializer once, so only the first call registers the
    // classes.
    static const bool registered = [] {
        const std::pair<const char*, WNDPROC> classes[] = {{kDialogClass, DialogProc},
                                                           {kButtonClass, ButtonProc},
                                                           {kStaticClass, StaticProc},
                                                           {kComboClass, ComboProc},
                                                           {kTrackbarClass, TrackbarProc}};
        for (const auto& [name, proc] : classes) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = name;
            RegisterClassA(&wc);
        }
        return true;
    }();
    (void)registered;
}

HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                        int templateId)
{
    // Defaults that stay in effect if the view does not write base units.
    int baseX = 6, baseY = 13;
    View().BaseUnits(t.font, t.points > 0 ? t.points : 8, &baseX, &baseY);
    // WS_VISIBLE is stripped so the dialog stays hidden until it is shown. DS_MODALFRAME brings
    // the dialog-frame style and extended style with it.
    const DWORD style = (t.style & ~WS_VISIBLE) | ((t.style & DS_MODALFRAME) ? WS_DLGFRAME : 0);
    const DWORD exStyle = t.exStyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    // Converts dialog units to pixels: x units are quarters of baseX and y units eighths of baseY.
    // With 6 and 13, a 200 by 100 template gives a 300 by 162 client area (162.5 truncated), and
    // the frame insets are then added for the window size.
    RECT client = {0, 0, t.cx * baseX / 4, t.cy * baseY / 8};
    const RECT insets = FrameInsets(style, exStyle);
    const int width = client.right + insets.left + insets.right;
    const int height = client.bottom + insets.top + insets.bottom;
    int x, y;
    if (t.style & DS_CENTER) {
        const RECT work = PrimaryWorkArea();
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    } else {
        // Without DS_CENTER, the template position is in dialog units relative to the owner's
        // client area and is converted to screen coordinates. With no owner it is used as screen
        // coordinates directly.
        POINT origin = {t.x * baseX / 4, t.y * baseY / 8};
        if (owner)
            ClientToScreen(owner, &origin);
        x = origin.x;
        y = origin.y;
    }
    HWND dialog = CreateWindowExA(exStyle, kDialogClass, t.title.c_str(), style, x, y, width, height, owner, nullptr,
                                  instance, nullptr);
    if (!dialog)
        return nullptr;
    ControlState* s = StateOf(dialog);
    s->proc = proc;
    s->initParam = param;
    s->templateId = templateId;
    // Keeping the base units lets MapDialogRect convert with the same scale the controls were laid
    // out with.
    s->baseX = baseX;
    s->baseY = baseY;
    s->fontName = t.font;
    s->fontPoints = t.points;

    // Items are created in template order, which is the order Children returns and so the order
    // RadioGroup and DM_GETDEFID walk.
    for (const ItemTemplate& item : t.items) {
        const char* cls = item.classAtom >= 0 ? ClassOfAtom(item.classAtom) : item.className.c_str();
        if (!cls)
            continue;
        const int px = item.x * baseX / 4, py = item.y * baseY / 8;
        int pw = item.cx * baseX / 4, ph = item.cy * baseY / 8;
        // Controls are made hidden. An item whose title is an ordinal gets empty text, because the
        // ordinal names a bitmap resource for SS_BITMAP statics.
        HWND control = CreateWindowExA(item.exStyle, cls, item.titleOrdinal >= 0 ? "" : item.title.c_str(),
                                       (item.style | WS_CHILD) & ~WS_VISIBLE, px, py, pw, ph, dialog,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
        if (!control)
            continue;
        ControlState* cs = StateOf(control);
        if (cs && cs->kind == Kind::Static && (item.style & SS_TYPEMASK) == SS_BITMAP && item.titleOrdinal >= 0) {
            cs->bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(item.titleOrdinal));
            // The bitmap counts as owned only when it actually loaded.
            cs->ownsBitmap = cs->bitmap != nullptr;
            BITMAP info = {};
            // A picture control takes the size of its picture.
            if (cs->bitmap && !(item.style & SS_REALSIZECONTROL) && GetObjectA(cs->bitmap, sizeof info, &info))
                SetWindowPos(control, nullptr, px, py, info.bmWidth, info.bmHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // The page size is one fifth of the range, which is 20 for the default range of 0 to 100.
        if (cs && cs->kind == Kind::Trackbar)
            cs->pageSize = (cs->rangeMax - cs->rangeMin) / 5;
        // Showing comes last, after any picture resize. SW_SHOWNA shows the control without
        // activating it.
        if (item.style & WS_VISIBLE)
            ShowWindow(control, SW_SHOWNA);
    }
    return dialog;
}

bool UserKey(HWND window, int virtualKey)
{
    const Window* w = LookupWindow(window);
    const ControlState* s = StateOf(window);
    if (!w || !s)
        return false;
    // The trackbar keys map to TB_* codes, and each is followed by TB_ENDTRACK as a key press
    // reports it. Other keys on a trackbar fall through to the dialog handling.
    if (s->kind == Kind::Trackbar) {
        int code = -1;
        switch (virtualKey) {
        case VK_LEFT:
        case VK_UP: code = TB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: code = TB_LINEDOWN; break;
        case VK_PRIOR: code = TB_PAGEUP; break;
        case VK_NEXT: code = TB_PAGEDOWN; break;
        case VK_HOME: code = TB_TOP; break;
        case VK_END: code = TB_BOTTOM; break;
        default: break;
        }
        if (code >= 0)
            return UserScroll(window, code, 0) && UserScroll(window, TB_ENDTRACK, 0);
    }
    if (s->kind == Kind::Button && virtualKey == VK_SPACE)
        return UserClick(window);
    // A key on a control is handled by its parent dialog, and no key is acted on once that dialog
    // has ended.
    HWND dialog = s->kind == Kind::Dialog ? window : w->parent;
    const ControlState* ds = StateOf(dialog);
    if (!ds || ds->kind != Kind::Dialog || ds->ended)
        return false;
    if (virtualKey == VK_ESCAPE) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return true;
    }
    if (virtualKey == VK_RETURN) {
        // Enter on a push or default push button clicks that button. Otherwise the DM_GETDEFID
        // button is clicked, and if no control has that id, WM_COMMAND IDOK is sent with no
        // control handle.
        HWND target = s->kind == Kind::Button && (w->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON ? window : nullptr;
        if (!target)
            target = GetDlgItem(dialog, LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)));
        if (target)
            return UserClick(target);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }
    return false;
}

// Sends WM_CLOSE, which DialogProc's default handling turns into an IDCANCEL command unless the
// dialog procedure handles it. True only means the message was sent.
bool UserClose(HWND dialog)
{
    const ControlState* s = StateOf(dialog);
    if (!s || s->kind != Kind::Dialog || s->ended)
        return false;
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    return true;
}

}  // namespace kwin::dialogs
