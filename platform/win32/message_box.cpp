// Message boxes. Every box is recorded for tests and printed as one line on
// standard error ("kestrune: <caption>: <text>", line breaks shown as
// spaces), so that a run without a display still says what went wrong. The
// box itself is a dialog of the dialog manager, built in memory: the text in
// a static control sized to it, the buttons of its type in a row below. It is
// modal over its owner's top-level window and answers with the id of the
// button pressed. Where no dialog view can show it on a desktop, the
// backend's own box stands in.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "win32/dialog.h"
#include "win32/dialog_hooks.h"
#include "win32/test_hooks.h"
#include "win32/window_system.h"

namespace kwin {
namespace {

std::mutex g_boxesLock;
std::vector<test::MessageBoxRecord> g_boxes;

std::string OneLine(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' && p[1] == '\n')
            continue;  // a CR LF pair is one break
        out += (*p == '\n' || *p == '\r') ? ' ' : *p;
    }
    return out;
}

// Layout in dialog units, as Windows lays out its boxes.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;
constexpr int kMinTextWidth = 60;

// The box's procedure: a button ends the box with its id. Escape and the
// close box arrive as IDCANCEL: they end a box that has a Cancel button with
// IDCANCEL, an MB_OK box with IDOK, and do nothing to the others.
INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        if (HWND button = GetDlgItem(dialog, LOWORD(def)))
            SetFocus(button);
        return FALSE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const HWND control = GetDlgItem(dialog, id);
        if (control && id != test::kMessageBoxTextId) {
            EndDialog(dialog, id);
            return TRUE;
        }
        if (id == IDCANCEL) {
            // No Cancel button: an OK button (MB_OK) answers for it.
            if (GetDlgItem(dialog, IDOK))
                EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

dialogs::DialogTemplate BoxTemplate(const std::string& text, const std::string& caption, UINT type,
                                    const MessageBoxButtons& layout)
{
    dialogs::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    // A box that Escape cannot answer has no close box either.
    if (layout.escapeId)
        t.style |= WS_SYSMENU;
    if (type & (MB_SYSTEMMODAL | MB_TOPMOST))
        t.exStyle |= WS_EX_TOPMOST;
    t.title = caption;
    t.font = "MS Shell Dlg";
    t.points = 8;

    // The text's own size, wrapped at five eighths of the screen's width.
    int baseX = 6, baseY = 13;
    dialogs::View().BaseUnits(t.font, t.points, &baseX, &baseY);
    const int maxWidth = std::max(kMinTextWidth * baseX / 4, GetSystemMetrics(SM_CXSCREEN) * 5 / 8);
    int width = 0, height = 0;
    dialogs::View().TextSize(t.font, t.points, text, maxWidth, &width, &height);
    // Pixels to dialog units, rounded up, with a unit to spare for the
    // rounding of the way back.
    const int textCx = std::max(kMinTextWidth, (width * 4 + baseX - 1) / baseX + 1);
    const int textCy = std::max(8, (height * 8 + baseY - 1) / baseY + 1);

    const int count = int(layout.buttons.size());
    const int rowCx = count * kButtonWidth + (count - 1) * kButtonGap;
    t.cx = std::max(textCx, rowCx) + 2 * kMargin;
    t.cy = kMargin + textCy + kMargin + kButtonHeight + kMargin;

    dialogs::ItemTemplate label;
    label.style = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX;
    label.x = kMargin;
    label.y = kMargin;
    label.cx = textCx;
    label.cy = textCy;
    label.id = test::kMessageBoxTextId;
    label.classAtom = 0x82;
    label.title = text;
    t.items.push_back(label);

    int x = (t.cx - rowCx) / 2;
    for (const auto& b : layout.buttons) {
        dialogs::ItemTemplate button;
        button.style =
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (b.id == layout.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        if (&b == &layout.buttons.front())
            button.style |= WS_GROUP;
        button.x = x;
        button.y = kMargin + textCy + kMargin;
        button.cx = kButtonWidth;
        button.cy = kButtonHeight;
        button.id = b.id;
        button.classAtom = 0x80;
        button.title = b.text;
        t.items.push_back(button);
        x += kButtonWidth + kButtonGap;
    }
    return t;
}

}  // namespace

MessageBoxButtons ButtonsOfMessageBox(UINT type)
{
    MessageBoxButtons out;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        out.buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        out.escapeId = IDCANCEL;
        break;
    case MB_ABORTRETRYIGNORE:
        out.buttons = {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
        out.escapeId = 0;
        break;
    case MB_YESNOCANCEL:
        out.buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
        out.escapeId = IDCANCEL;
        break;
    case MB_YESNO:
        out.buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}};
        out.escapeId = 0;
        break;
    case MB_RETRYCANCEL:
        out.buttons = {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
        out.escapeId = IDCANCEL;
        break;
    default:  // MB_OK, and the types this system does not know
        out.buttons = {{IDOK, "OK"}};
        out.escapeId = IDOK;
        break;
    }
    // A box that nobody answers takes the answer that changes least: its
    // Escape answer, or else its last button (No, Ignore).
    out.unansweredId = out.escapeId ? out.escapeId : out.buttons.back().id;
    const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    out.defaultId = out.buttons[defaultIndex < out.buttons.size() ? defaultIndex : 0].id;
    return out;
}

namespace test {

std::vector<MessageBoxRecord> MessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_boxesLock);
    return g_boxes;
}

void ClearMessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_boxesLock);
    g_boxes.clear();
}

}  // namespace test
}  // namespace kwin

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const char* body = text ? text : "";
    // Windows titles a box without a caption "Error".
    const char* title = caption ? caption : "Error";
    {
        std::lock_guard<std::mutex> lock(kwin::g_boxesLock);
        kwin::g_boxes.push_back(kwin::test::MessageBoxRecord{owner, body, title, type});
    }
    std::fprintf(stderr, "kestrune: %s: %s\n", kwin::OneLine(title).c_str(), kwin::OneLine(body).c_str());
    std::fflush(stderr);

    const kwin::MessageBoxButtons layout = kwin::ButtonsOfMessageBox(type);
    // On a desktop where no dialog can be shown (GTK did not start), the
    // backend's own box asks instead.
    if (!kwin::IsHeadless() && !kwin::dialogs::View().ShowsDialogs()) {
        const int pressed = kwin::Backend().ShowMessageBox(owner, body, title, type);
        return pressed ? pressed : layout.unansweredId;
    }
    const kwin::dialogs::DialogTemplate t = kwin::BoxTemplate(body, title, type, layout);
    const INT_PTR result = kwin::dialogs::RunModal(GetModuleHandleA(nullptr), t, owner, kwin::BoxProc, 0,
                                                   kwin::test::kMessageBoxTemplateId, layout.unansweredId, true);
    return result > 0 ? int(result) : 0;
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }
