// The test hooks of dialogs (dialog_hooks.h): a driver in place of the user,
// and the user's actions by control id.
#include "win32/dialog_hooks.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "win32/dialog_controls.h"

namespace kwin::test {

void SetDialogDriver(std::function<void(HWND dialog)> driver) { dialogs::g_driver = std::move(driver); }

// Returns a copy, so a caller can act on dialogs while the list itself changes.
std::vector<HWND> OpenDialogs() { return dialogs::g_open; }

int DialogTemplateId(HWND dialog)
{
    const dialogs::ControlState* s = dialogs::StateOf(dialog);
    return s && s->kind == dialogs::Kind::Dialog ? s->templateId : 0;
}

bool ClickControl(HWND dialog, int id) { return dialogs::UserClick(GetDlgItem(dialog, id)); }

bool SelectComboItem(HWND dialog, int id, int index) { return dialogs::UserSelect(GetDlgItem(dialog, id), index); }

bool PressKey(HWND dialog, int id, int virtualKey)
{
    // Id 0 targets the dialog itself. Only a control is checked for reachability here, and UserKey
    // refuses keys to a dialog that has ended.
    HWND target = id ? GetDlgItem(dialog, id) : dialog;
    if (!target || (id && !dialogs::Reachable(target)))
        return false;
    return dialogs::UserKey(target, virtualKey);
}

bool DragTrackbar(HWND dialog, int id, int position)
{
    HWND trackbar = GetDlgItem(dialog, id);
    const dialogs::ControlState* s = dialogs::StateOf(trackbar);
    if (!s || s->kind != dialogs::Kind::Trackbar || !dialogs::Reachable(trackbar))
        return false;
    // The thumb passes through the positions between, as a drag reports them.
    const int from = s->position;
    // The upper bound is kept at least rangeMin, so std::clamp gets ordered bounds even for an
    // inverted range.
    const int target = std::clamp(position, s->rangeMin, std::max(s->rangeMin, s->rangeMax));
    const int step = target >= from ? 1 : -1;
    // Steps are an eighth of the distance, at least 1. From 0 to 50 the stride is 6, giving
    // TB_THUMBTRACK at 6, 12, …, 48 and then 50, followed by TB_THUMBPOSITION and TB_ENDTRACK.
    const int stride = std::max(1, std::abs(target - from) / 8);
    for (int p = from; p != target;) {
        p = step > 0 ? std::min(target, p + stride) : std::max(target, p - stride);
        dialogs::UserScroll(trackbar, TB_THUMBTRACK, p);
    }
    // Only the final position and the end of the track decide the result; refusals of intermediate
    // steps are not reported.
    return dialogs::UserScroll(trackbar, TB_THUMBPOSITION, target) && dialogs::UserScroll(trackbar, TB_ENDTRACK, 0);
}

bool CloseDialog(HWND dialog) { return dialogs::UserClose(dialog); }

}  // namespace kwin::test
