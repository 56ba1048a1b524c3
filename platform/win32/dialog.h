// The dialog manager's inside: what each dialog and control holds, the
// actions a user performs on them, and the view that shows them. Dialogs and
// their controls are ordinary windows of the window table (so SendMessageA,
// SetWindowTextA, ShowWindow, GetWindowTextA and FindWindowA work on them);
// the backend never makes native windows for them, the view draws them.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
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
    LONG_PTR dlgUser = 0;    // DWLP_USER
    LONG_PTR msgResult = 0;  // DWLP_MSGRESULT
};

// A dialog template as read from a DIALOG / DIALOGEX resource, or as built
// in memory (message boxes). Positions and sizes are in dialog units.
struct ItemTemplate {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    std::string className;
    int classAtom = -1;  // 0x80 button, 0x82 static, 0x85 combo box; -1: by name
    std::string title;
    int titleOrdinal = -1;
};

struct DialogTemplate {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string title;
    int points = 8;
    std::string font;
    std::vector<ItemTemplate> items;
};

// Reads a template; false when it is cut short or malformed.
bool ParseTemplate(const uint8_t* data, size_t size, DialogTemplate& out);

// Runs a modal dialog made from `t` over the top-level window of `parent`,
// which takes no input meanwhile, and returns what EndDialog was given.
// `templateId` is what the test hooks report for it. `unanswered` is the
// result when the dialog has to end without its procedure ending it: a quit
// message arrived, or, headless, nobody was left to answer it and its close
// box did not end it. With `closeUnattended`, a dialog that nobody can see
// (no view shows dialogs and no test driver is set) is closed as its close
// box would close it as soon as it is open, before any queued message is
// handled. -1 when the dialog cannot be made.
INT_PTR RunModal(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param, int templateId,
                 INT_PTR unanswered, bool closeUnattended);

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
    // Whether dialogs are shown to a user at all.
    virtual bool ShowsDialogs() const = 0;
    // Pixel size of `text` in the dialog font, its line breaks kept and
    // longer lines wrapped at maxWidth pixels.
    virtual void TextSize(const std::string& fontName, int points, const std::string& text, int maxWidth, int* width,
                          int* height) = 0;
};

DialogView& View();
std::unique_ptr<DialogView> MakeGtkView();  // null when GTK cannot start
std::unique_ptr<DialogView> MakeHeadlessView();

}  // namespace kwin::dialogs
