// What the dialog manager's files share: the window classes of dialogs and
// controls, their window procedures, and the helpers every control uses.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

#include "win32/dialog.h"

namespace kwin::dialogs {

inline constexpr char kDialogClass[] = "#32770";
inline constexpr char kButtonClass[] = "Button";
inline constexpr char kStaticClass[] = "Static";
inline constexpr char kComboClass[] = "ComboBox";
inline constexpr char kTrackbarClass[] = TRACKBAR_CLASSA;

extern std::function<void(HWND)> g_driver;
extern std::vector<HWND> g_open;  // modal dialogs, the innermost last

// Window procedures of the classes.
LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the classes above, once.
void RegisterClasses();

// The dialog and its controls made from `t`, hidden; null when the dialog
// window cannot be made.
HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                        int templateId);

// Brings the view of `window` up to its state.
void Sync(HWND window);
HWND ParentOf(HWND control);
int IdOf(HWND control);
// Sends the parent WM_COMMAND with `code` from `control`.
void Notify(HWND control, int code);
// Children of `parent` in creation order (handles only grow).
std::vector<HWND> Children(HWND parent);
// Whether the user can act on `control`: it is visible and enabled, and so is
// the dialog it is in, which has not ended.
bool Reachable(HWND control);

// A click on a button: its automatic behaviour, then BN_CLICKED.
void Click(HWND button);
// A trackbar position kept inside the trackbar's range.
int Clamp(const ControlState& s, int pos);

}  // namespace kwin::dialogs
