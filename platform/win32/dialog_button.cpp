// Buttons of every kind: push buttons, check boxes (two and three states)
// and radio buttons, the automatic ones keeping their check and their
// group's.
#include <algorithm>

#include "win32/dialog_controls.h"

namespace kwin::dialogs {
namespace {

// The auto radio buttons that share `button`'s group: the run of siblings
// from the nearest WS_GROUP control at or before it to the next one.
std::vector<HWND> RadioGroup(HWND button)
{
    const std::vector<HWND> siblings = Children(ParentOf(button));
    const auto at = std::find(siblings.begin(), siblings.end(), button);
    if (at == siblings.end())
        return {};
    auto first = at;
    while (first != siblings.begin() && !(LookupWindow(*first)->style & WS_GROUP))
        --first;
    std::vector<HWND> group;
    for (auto it = first; it != siblings.end(); ++it) {
        if (it != first && (LookupWindow(*it)->style & WS_GROUP))
            break;
        const Window* w = LookupWindow(*it);
        if (KindOf(*w) == Kind::Button && (w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            group.push_back(*it);
    }
    return group;
}

void SetCheck(HWND button, int check)
{
    if (ControlState* s = StateOf(button); s && s->check != check) {
        s->check = check;
        Sync(button);
    }
}

}  // namespace

void Click(HWND button)
{
    const Window* w = LookupWindow(button);
    ControlState* s = StateOf(button);
    if (!w || !s || s->kind != Kind::Button)
        return;
    switch (w->style & BS_TYPEMASK) {
    case BS_GROUPBOX: return;
    case BS_AUTOCHECKBOX: SetCheck(button, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    case BS_AUTO3STATE: SetCheck(button, (s->check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
        for (HWND other : RadioGroup(button))
            SetCheck(other, other == button ? BST_CHECKED : BST_UNCHECKED);
        break;
    default: break;
    }
    Notify(button, BN_CLICKED);
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf(window);
    if (!s)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case BM_GETCHECK: return s->check;
    case BM_SETCHECK: SetCheck(window, int(wParam) & 3); return 0;
    case BM_GETSTATE: return s->check;
    case BM_SETSTATE: return 0;
    case BM_CLICK: Click(window); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool UserClick(HWND control)
{
    const ControlState* s = StateOf(control);
    if (!s || s->kind != Kind::Button || !Reachable(control))
        return false;
    Click(control);
    return true;
}

}  // namespace kwin::dialogs
