// Dialogs from DIALOG / DIALOGEX templates: the modal loop, the dialog
// window's default handling, and the controls the templates use (buttons of
// every kind, static text and pictures, drop-down lists, trackbars). The
// controls keep their own state; a view (GTK on the desktop) shows it and
// turns what the user does into the same actions the test hooks perform.
//
// This file holds the API (DialogBoxParamA, EndDialog, the Dlg* calls, ...);
// the dialog window is in dialog_box.cpp, each control in a file of its own
// (dialog_button.cpp, ...), the modal loop in dialog_modal.cpp and the views
// in gtk/ and headless/.
#include "win32/dialog.h"

#include <cstdint>

#include "win32/dialog_controls.h"
#include "win32/window_system.h"

using kwin::dialogs::ControlState;
using kwin::dialogs::Kind;
using kwin::dialogs::StateOf;

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam)
{
    HRSRC resource = FindResourceA(instance, templateName, RT_DIALOG);
    HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
    const auto* data = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    kwin::dialogs::DialogTemplate t;
    if (!data || !kwin::dialogs::ParseTemplate(data, SizeofResource(instance, resource), t)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    const int templateId = IS_INTRESOURCE(templateName) ? int(reinterpret_cast<uintptr_t>(templateName)) : 0;
    return kwin::dialogs::RunModal(instance, t, parent, proc, initParam, templateId, IDCANCEL, false);
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result)
{
    ControlState* s = StateOf(dialog);
    if (!s || s->kind != Kind::Dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    s->ended = true;
    s->result = result;
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int id)
{
    if (!kwin::LookupWindow(dialog))
        return nullptr;
    for (HWND child : kwin::dialogs::Children(dialog))
        if (kwin::LookupWindow(child)->id == id)
            return child;
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND control)
{
    const kwin::Window* w = kwin::LookupWindow(control);
    return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextA(control, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        if (text && maxCount > 0)
            text[0] = '\0';
        return 0;
    }
    return UINT(GetWindowTextA(control, text, maxCount));
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return FALSE;
    SendMessageA(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? UINT(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    for (int id = firstId; id <= lastId; ++id)
        if (HWND control = GetDlgItem(dialog, id))
            SendMessageA(control, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable)
{
    kwin::Window* w = kwin::LookupWindow(window);
    if (!w)
        return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (bool(enable) == !wasDisabled)
        return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    SendMessageA(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    if (StateOf(window))
        kwin::dialogs::View().Sync(window);
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND window)
{
    const kwin::Window* w = kwin::LookupWindow(window);
    return w && !(w->style & WS_DISABLED);
}

LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect)
{
    const ControlState* s = StateOf(dialog);
    if (!s || s->kind != Kind::Dialog || !rect)
        return FALSE;
    rect->left = rect->left * s->baseX / 4;
    rect->right = rect->right * s->baseX / 4;
    rect->top = rect->top * s->baseY / 8;
    rect->bottom = rect->bottom * s->baseY / 8;
    return TRUE;
}
