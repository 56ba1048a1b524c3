// Dialogs and controls as windows of the window table: which kind a window
// is, the state it keeps, the native side (none of the backend's: the view
// shows them), the view itself, and the family helpers every control uses.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "win32/backend.h"
#include "win32/dialog_controls.h"

namespace kwin::dialogs {
namespace {

// Casts to unsigned char before calling tolower, because tolower is undefined for negative char
// values other than EOF.
std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The native side of dialog windows: none of the backend's; the view shows them.
class DialogNative : public WindowBackend {
public:
    // Each dialog-kind window gets its own ControlState in backendData, which StateOf reads back.
    // Its kind is fixed here from the class name.
    bool CreateNative(Window& w) override
    {
        auto* state = new ControlState;
        state->kind = KindOf(w);
        w.backendData = state;
        return true;
    }
    void DestroyNative(Window& w) override
    {
        // The view is told of the destruction before the state is freed. A bitmap the control owns
        // is deleted along with the state.
        View().Destroyed(w.handle);
        auto* state = static_cast<ControlState*>(w.backendData);
        if (state && state->ownsBitmap && state->bitmap)
            DeleteObject(state->bitmap);
        delete state;
        w.backendData = nullptr;
    }
    // Moves, shows and title changes only resynchronise the view. Calls that are not about a
    // single window go to the main backend.
    void MoveNative(Window& w) override { View().Sync(w.handle); }
    void ShowNative(Window& w, bool) override { View().Sync(w.handle); }
    void SetTitleNative(Window& w) override { View().Sync(w.handle); }
    void SetCursorVisible(bool visible) override { Backend().SetCursorVisible(visible); }
    void PumpEvents() override { Backend().PumpEvents(); }
    void Wait(long timeoutMs, unsigned long generation) override { Backend().Wait(timeoutMs, generation); }
    void Wake() override { Backend().Wake(); }
    std::vector<MonitorDesc> Monitors() override { return Backend().Monitors(); }
    bool ForeignClientSize(HWND window, int* width, int* height) override
    {
        return Backend().ForeignClientSize(window, width, height);
    }
    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override
    {
        return Backend().ShowMessageBox(owner, text, caption, type);
    }
    bool CursorPosition(POINT* point) override { return Backend().CursorPosition(point); }
};

}  // namespace

void Sync(HWND window) { View().Sync(window); }

HWND ParentOf(HWND control)
{
    const Window* w = LookupWindow(control);
    return w ? w->parent : nullptr;
}

// An unknown window gives a null parent and an id of 0.
int IdOf(HWND control)
{
    const Window* w = LookupWindow(control);
    return w ? int(w->id) : 0;
}

void Notify(HWND control, int code)
{
    // Sends WM_COMMAND to the parent with the control's id in the low word, the code in the high
    // word and the control in lParam.
    SendMessageA(ParentOf(control), WM_COMMAND, MAKEWPARAM(IdOf(control), code), reinterpret_cast<LPARAM>(control));
}

// Scans every window in the table, in the table's order, and leaves out children of foreign
// parents. RunModal takes the first visible, enabled tab stop from this list.
std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> out;
    for (HWND handle : WindowHandles())
        if (const Window* w = LookupWindow(handle); w && w->parent == parent && !w->foreignParent)
            out.push_back(handle);
    return out;
}

// Only the direct parent is checked for being an ended or disabled dialog.
bool Reachable(HWND control)
{
    const Window* w = LookupWindow(control);
    if (!w || !w->visible || (w->style & WS_DISABLED))
        return false;
    // Nor does anything inside a dialog that has ended or that is disabled
    // (the owner of a modal box).
    const Window* dialog = LookupWindow(w->parent);
    const ControlState* ds = dialog ? StateOf(dialog->handle) : nullptr;
    if (ds && ds->kind == Kind::Dialog && (ds->ended || (dialog->style & WS_DISABLED)))
        return false;
    return true;
}

Kind KindOf(const Window& w)
{
    // Matching is case-insensitive on the class name, so kDialogClass and kTrackbarClass can only
    // match if they are written in lower case.
    const std::string name = Lower(w.className);
    if (name == kDialogClass)
        return Kind::Dialog;
    if (name == "button")
        return Kind::Button;
    if (name == "static")
        return Kind::Static;
    if (name == "combobox")
        return Kind::ComboBox;
    if (name == kTrackbarClass)
        return Kind::Trackbar;
    return Kind::Other;
}

ControlState* StateOf(HWND window)
{
    Window* w = LookupWindow(window);
    // Windows of other kinds hold the main backend's data in backendData, so they give null rather
    // than a ControlState.
    if (!w || KindOf(*w) == Kind::Other)
        return nullptr;
    return static_cast<ControlState*>(w->backendData);
}

DialogView& View()
{
    // Built once, on first use: the GTK view when not headless and MakeGtkView succeeds, otherwise
    // the headless one.
    static std::unique_ptr<DialogView> view = []() -> std::unique_ptr<DialogView> {
        if (!IsHeadless())
            if (auto gtk = MakeGtkView())
                return gtk;
        return MakeHeadlessView();
    }();
    return *view;
}

}  // namespace kwin::dialogs

namespace kwin {

WindowBackend& BackendFor(const Window& w)
{
    // All dialog kinds share this one DialogNative; every other window uses the main backend.
    static dialogs::DialogNative native;
    return dialogs::KindOf(w) == dialogs::Kind::Other ? Backend() : native;
}

}  // namespace kwin
