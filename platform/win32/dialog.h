// The dialog manager's inside: what each dialog and control holds, the
// actions a user performs on them, and the view that shows them. Dialogs and
// their controls are ordinary windows of the window table (so SendMessageA,
// SetWindowTextA, ShowWindow, GetWindowTextA and FindWindowA work on them);
// the backend never makes native windows for them, the view draws them.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "win32/window_system.h"

namespace kwin::dialogs {

enum class Kind { Dialog, Button, Static, ComboBox, Trackbar, Other };

// What a dialog or control holds beyond the window record; kept in the
// window's backendData.
struct ControlState {
    Kind kind = Kind::Other;
    // Button: the check state. Static: the picture (SS_BITMAP).
    int check = BST_UNCHECKED;
    HBITMAP bitmap = nullptr;
    bool ownsBitmap = false;  // loaded from the template; freed with the control
    // Combo box: the items with their data, the selection (-1: none), and a
    // count of list changes so that a view can tell when to rebuild.
    std::vector<std::pair<std::string, LPARAM>> items;
    int selection = -1;
    unsigned long listVersion = 0;
    // Trackbar.
    int rangeMin = 0, rangeMax = 100, position = 0, pageSize = 20, lineSize = 1;
    // Dialog.
    DLGPROC proc = nullptr;
    LPARAM initParam = 0;
    bool ended = false;
    INT_PTR result = 0;
    int templateId = 0;
    int baseX = 6, baseY = 13;  // dialog base units in pixels
    std::string fontName;
    int fontPoints = 8;
    LONG_PTR dlgUser = 0;     // DWLP_USER
    LONG_PTR msgResult = 0;   // DWLP_MSGRESULT
};

Kind KindOf(const Window& w);
ControlState* StateOf(HWND window);

// What the user does, sending the messages Windows sends for it. Each one is
// refused (false) for a control that is disabled, hidden or inside a dialog
// that has ended.
bool UserClick(HWND control);
bool UserSelect(HWND combo, int index);
// One trackbar step as Windows reports it: `code` is the TB_* code, `pos` the
// new position (clamped to the range). TB_ENDTRACK takes no position.
bool UserScroll(HWND trackbar, int code, int pos);
// A key pressed on a control (trackbar keys) or on the dialog (Escape, Enter).
bool UserKey(HWND window, int virtualKey);
// The close box.
bool UserClose(HWND dialog);

// What shows dialogs: GTK on the desktop; headless, nothing (tests drive the
// controls through the user actions above).
class DialogView {
public:
    virtual ~DialogView() = default;
    // Pixels per dialog unit come from the dialog's font: the average width
    // of the alphabet and the height of a line.
    virtual void BaseUnits(const std::string& fontName, int points, int* baseX, int* baseY) = 0;
    // Builds and shows the dialog with its controls, as they are now.
    virtual void Build(HWND dialog) = 0;
    // Brings what shows `window` (a dialog or control) up to its state.
    virtual void Sync(HWND window) = 0;
    virtual void Destroyed(HWND window) = 0;
    // Handles pending events, waiting up to timeoutMs for one; false when
    // there is nothing to show events from (headless).
    virtual bool Pump(int timeoutMs) = 0;
};

DialogView& View();
std::unique_ptr<DialogView> MakeGtkView();  // null when GTK cannot start

}  // namespace kwin::dialogs
