// The modal loop: a dialog over its disabled owner, run until EndDialog (or
// a quit message, or, headless, until nobody is left to answer it).
#include <algorithm>
#include <functional>
#include <vector>

#include "win32/backend.h"
#include "win32/dialog_controls.h"

namespace kwin::dialogs {

std::function<void(HWND)> g_driver;
std::vector<HWND> g_open;

INT_PTR RunModal(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param, int templateId,
                 INT_PTR unanswered, bool closeUnattended)
{
    RegisterClasses();

    // The owner is the parent's top-level window; it takes no input while the
    // dialog is up.
    HWND owner = parent;
    for (const Window* w = LookupWindow(owner); w && w->parent && !w->foreignParent; w = LookupWindow(owner))
        owner = w->parent;
    if (!LookupWindow(owner))
        owner = nullptr;
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);

    HWND dialog = CreateDialogWindow(instance, t, owner, proc, param, templateId);
    if (!dialog) {
        if (disableOwner)
            EnableWindow(owner, TRUE);
        return -1;
    }
    g_open.push_back(dialog);

    // Ends the dialog as its close box would; one whose procedure ignores
    // that ends unanswered.
    const auto closeUnanswered = [&] {
        UserClose(dialog);
        if (ControlState* s = StateOf(dialog); s && !s->ended) {
            s->ended = true;
            s->result = unanswered;
        }
    };

    HWND firstTab = nullptr;
    for (HWND child : Children(dialog))
        if (const Window* w = LookupWindow(child);
            w && (w->style & WS_TABSTOP) && !(w->style & WS_DISABLED) && w->visible) {
            firstTab = child;
            break;
        }
    if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param) && firstTab)
        SetFocus(firstTab);

    ControlState* s = StateOf(dialog);
    if (s && !s->ended) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        View().Build(dialog);
        if (g_driver) {
            auto driver = g_driver;
            driver(dialog);
        } else if (closeUnattended && !View().ShowsDialogs()) {
            closeUnanswered();
        }
    }
    while ((s = StateOf(dialog)) && !s->ended) {
        const bool shown = View().Pump(10);
        bool any = false;
        MSG msg;
        while ((s = StateOf(dialog)) && !s->ended && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) {
                // The loop gives way to the one that asked to quit.
                PostQuitMessage(int(msg.wParam));
                s->ended = true;
                s->result = unanswered;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Headless, nobody is left to answer it.
        if (!shown && !any && (s = StateOf(dialog)) && !s->ended)
            closeUnanswered();
    }
    const INT_PTR result = s ? s->result : unanswered;
    g_open.erase(std::remove(g_open.begin(), g_open.end(), dialog), g_open.end());
    if (disableOwner)
        EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    if (Window* w = LookupWindow(owner); w && disableOwner) {
        SetFocus(owner);
        BackendFor(*w).FocusNative(*w);
    }
    return result;
}

}  // namespace kwin::dialogs

namespace kwin {

bool ModalDialogOpen() { return !dialogs::g_open.empty(); }

}  // namespace kwin
