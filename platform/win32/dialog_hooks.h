// Hooks for tests of dialogs and of painting. Headless, a modal dialog has no
// user: a test gives a driver that is called once each dialog is shown (after
// WM_INITDIALOG) and acts on it as a user would; each action sends the
// dialog procedure the messages Windows sends for it. A headless dialog that
// is still open once its driver has returned and its queue is empty is
// closed as its close box would close it (IDCANCEL).
//
// Message boxes (MessageBoxA) are dialogs too: the driver gets each one, with
// the template id kMessageBoxTemplateId, its text in the static control
// kMessageBoxTextId and its buttons under their answers' ids (IDOK,
// IDCANCEL, IDYES, ...). Escape and the close box answer IDCANCEL where the
// box has a Cancel button, IDOK for MB_OK, and do nothing to MB_YESNO and
// MB_ABORTRETRYIGNORE boxes. Headless without a driver a box closes as soon
// as it opens, before any queued message is handled; one that is left
// unanswered (no driver, or a driver that did not end it) returns its Escape
// answer, or for the boxes without one their last button (IDNO, IDIGNORE).
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kwin::test {

constexpr int kMessageBoxTemplateId = -1;
constexpr int kMessageBoxTextId = 0xFFFF;

void SetDialogDriver(std::function<void(HWND dialog)> driver);
// Open dialogs, the newest last, and the template each was made from.
std::vector<HWND> OpenDialogs();
int DialogTemplateId(HWND dialog);

// User actions on control `id` of `dialog`. False when the control is not
// there, or is disabled or hidden (the user cannot reach it).
bool ClickControl(HWND dialog, int id);
bool SelectComboItem(HWND dialog, int id, int index);
// A key pressed and released on a control (id 0: on the dialog itself).
bool PressKey(HWND dialog, int id, int virtualKey);
// Drags a trackbar's thumb to `position` and lets go.
bool DragTrackbar(HWND dialog, int id, int position);
bool CloseDialog(HWND dialog);

// What has been painted into a window headless (our own windows and those of
// other processes alike): its client size and rows of 0xAARRGGBB, black where
// nothing was painted. Empty when nothing was ever painted into it.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
Surface PaintedSurface(HWND window);
void ClearPaintedSurfaces();

}  // namespace kwin::test

namespace kwin::test {
// Files and addresses that ShellExecuteA was asked to open, oldest first.
std::vector<std::string> ShellOpened();
}  // namespace kwin::test
