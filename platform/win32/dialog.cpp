// Dialogs from DIALOG / DIALOGEX templates: the modal loop, the dialog
// window's default handling, and the controls the templates use (buttons of
// every kind, static text and pictures, drop-down lists, trackbars). The
// controls keep their own state; a view (GTK on the desktop) shows it and
// turns what the user does into the same actions the test hooks perform.
#include "win32/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "win32/backend.h"
#include "win32/dialog_hooks.h"

namespace kwin::dialogs {
namespace {

constexpr char kDialogClass[] = "#32770";
constexpr char kButtonClass[] = "Button";
constexpr char kStaticClass[] = "Static";
constexpr char kComboClass[] = "ComboBox";
constexpr char kTrackbarClass[] = TRACKBAR_CLASSA;

std::function<void(HWND)> g_driver;
std::vector<HWND> g_open;  // modal dialogs, the innermost last

std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const char* ClassOfAtom(int atom)
{
    switch (atom) {
    case 0x80: return kButtonClass;
    case 0x82: return kStaticClass;
    case 0x85: return kComboClass;
    default: return nullptr;  // edit fields, list boxes, scroll bars: not used
    }
}

// ---------------------------------------------------------------------------
// The view when there is nothing to show dialogs on.

class HeadlessView : public DialogView {
public:
    void BaseUnits(const std::string&, int points, int* baseX, int* baseY) override
    {
        // The 8-point dialog font at 96 dots per inch; other sizes scale.
        *baseX = std::max(1, (6 * points + 4) / 8);
        *baseY = std::max(1, (13 * points + 4) / 8);
    }
    void Build(HWND) override {}
    void Sync(HWND) override {}
    void Destroyed(HWND) override {}
    bool Pump(int) override { return false; }
    bool ShowsDialogs() const override { return false; }
    void TextSize(const std::string&, int points, const std::string& text, int maxWidth, int* width,
                  int* height) override
    {
        // Every character one average width; lines by their breaks, longer
        // ones wrapped by character count.
        int baseX = 0, baseY = 0;
        BaseUnits("", points, &baseX, &baseY);
        const size_t perLine = size_t(std::max(1, maxWidth / baseX));
        size_t widest = 0, lines = 0;
        size_t start = 0;
        for (;;) {
            size_t end = text.find_first_of("\r\n", start);
            const size_t length = (end == std::string::npos ? text.size() : end) - start;
            widest = std::max(widest, std::min(length, perLine));
            lines += std::max<size_t>(1, (length + perLine - 1) / perLine);
            if (end == std::string::npos)
                break;
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                ++end;  // a CR LF pair is one break
            start = end + 1;
        }
        *width = int(widest) * baseX;
        *height = int(lines) * baseY;
    }
};

// The native side of dialog windows: none of the backend's; the view shows them.
class DialogNative : public WindowBackend {
public:
    bool CreateNative(Window& w) override
    {
        auto* state = new ControlState;
        state->kind = KindOf(w);
        w.backendData = state;
        return true;
    }
    void DestroyNative(Window& w) override
    {
        View().Destroyed(w.handle);
        auto* state = static_cast<ControlState*>(w.backendData);
        if (state && state->ownsBitmap && state->bitmap)
            DeleteObject(state->bitmap);
        delete state;
        w.backendData = nullptr;
    }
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

void Sync(HWND window) { View().Sync(window); }

HWND ParentOf(HWND control)
{
    const Window* w = LookupWindow(control);
    return w ? w->parent : nullptr;
}

int IdOf(HWND control)
{
    const Window* w = LookupWindow(control);
    return w ? int(w->id) : 0;
}

void Notify(HWND control, int code)
{
    SendMessageA(ParentOf(control), WM_COMMAND, MAKEWPARAM(IdOf(control), code), reinterpret_cast<LPARAM>(control));
}

// Children of `parent` in creation order (handles only grow).
std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> out;
    for (HWND handle : WindowHandles())
        if (const Window* w = LookupWindow(handle); w && w->parent == parent && !w->foreignParent)
            out.push_back(handle);
    return out;
}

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

// A click on a button: its automatic behaviour, then BN_CLICKED.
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

int Clamp(const ControlState& s, int pos) { return std::clamp(pos, s.rangeMin, std::max(s.rangeMin, s.rangeMax)); }

// ---------------------------------------------------------------------------
// Window procedures of the classes.

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf(window);
    if (s && s->proc) {
        const INT_PTR r = s->proc(window, message, wParam, lParam);
        if (r)
            return message == WM_INITDIALOG ? r : (s->msgResult ? s->msgResult : r);
    }
    switch (message) {
    case WM_CLOSE:
        // The close box acts as the Cancel button.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
        return 0;
    case DM_GETDEFID:
        for (HWND child : Children(window)) {
            const Window* w = LookupWindow(child);
            if (KindOf(*w) == Kind::Button && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return MAKELRESULT(w->id, DC_HASDEFID);
        }
        return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_INITDIALOG:
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL: return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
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

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf(window);
    if (!s)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case STM_GETIMAGE: return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(s->bitmap) : 0;
    case STM_SETIMAGE: {
        if (wParam != IMAGE_BITMAP)
            return 0;
        HBITMAP old = s->bitmap;
        if (s->ownsBitmap && old) {
            DeleteObject(old);  // the template's picture was the control's own
            old = nullptr;
        }
        s->ownsBitmap = false;
        s->bitmap = reinterpret_cast<HBITMAP>(lParam);
        Sync(window);
        return reinterpret_cast<LRESULT>(old);
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf(window);
    if (!s)
        return DefWindowProcA(window, message, wParam, lParam);
    const int count = int(s->items.size());
    const int index = int(wParam);
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        int at = message == CB_INSERTSTRING && index >= 0 && index < count ? index : count;
        s->items.insert(s->items.begin() + at, {text ? text : "", 0});
        if (message == CB_INSERTSTRING && s->selection >= at)
            ++s->selection;
        ++s->listVersion;
        Sync(window);
        return at;
    }
    case CB_DELETESTRING:
        if (index < 0 || index >= count)
            return CB_ERR;
        s->items.erase(s->items.begin() + index);
        if (s->selection == index)
            s->selection = -1;
        else if (s->selection > index)
            --s->selection;
        ++s->listVersion;
        Sync(window);
        return count - 1;
    case CB_RESETCONTENT:
        s->items.clear();
        s->selection = -1;
        ++s->listVersion;
        Sync(window);
        return 0;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return s->selection;
    case CB_SETCURSEL:
        // An index outside the list clears the selection and reports CB_ERR.
        s->selection = index >= 0 && index < count ? index : -1;
        Sync(window);
        return s->selection;
    case CB_GETITEMDATA: return index >= 0 && index < count ? s->items[index].second : CB_ERR;
    case CB_SETITEMDATA:
        if (index < 0 || index >= count)
            return CB_ERR;
        s->items[index].second = lParam;
        return TRUE;
    case CB_GETLBTEXTLEN: return index >= 0 && index < count ? LRESULT(s->items[index].first.size()) : CB_ERR;
    case CB_GETLBTEXT: {
        if (index < 0 || index >= count || !lParam)
            return CB_ERR;
        // The caller's buffer is as long as CB_GETLBTEXTLEN said, plus one.
        const std::string& text = s->items[index].first;
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return LRESULT(text.size());
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf(window);
    if (!s)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case TBM_GETPOS: return s->position;
    case TBM_GETRANGEMIN: return s->rangeMin;
    case TBM_GETRANGEMAX: return s->rangeMax;
    case TBM_SETPOS:
        s->position = Clamp(*s, int(lParam));
        Sync(window);
        return 0;
    case TBM_SETRANGE:
        s->rangeMin = int16_t(LOWORD(lParam));
        s->rangeMax = int16_t(HIWORD(lParam));
        s->position = Clamp(*s, s->position);
        Sync(window);
        return 0;
    case TBM_SETRANGEMIN:
        s->rangeMin = int(lParam);
        s->position = Clamp(*s, s->position);
        Sync(window);
        return 0;
    case TBM_SETRANGEMAX:
        s->rangeMax = int(lParam);
        s->position = Clamp(*s, s->position);
        Sync(window);
        return 0;
    case TBM_SETPAGESIZE: {
        const int old = s->pageSize;
        s->pageSize = int(lParam);
        return old;
    }
    case TBM_GETPAGESIZE: return s->pageSize;
    case TBM_SETLINESIZE: {
        const int old = s->lineSize;
        s->lineSize = int(lParam);
        return old;
    }
    case TBM_GETLINESIZE: return s->lineSize;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

void RegisterClasses()
{
    static const bool registered = [] {
        const std::pair<const char*, WNDPROC> classes[] = {{kDialogClass, DialogProc},
                                                           {kButtonClass, ButtonProc},
                                                           {kStaticClass, StaticProc},
                                                           {kComboClass, ComboProc},
                                                           {kTrackbarClass, TrackbarProc}};
        for (const auto& [name, proc] : classes) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = name;
            RegisterClassA(&wc);
        }
        return true;
    }();
    (void)registered;
}

RECT PrimaryWorkArea()
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info))
        return info.rcWork;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                        int templateId)
{
    int baseX = 6, baseY = 13;
    View().BaseUnits(t.font, t.points > 0 ? t.points : 8, &baseX, &baseY);
    const DWORD style = (t.style & ~WS_VISIBLE) | ((t.style & DS_MODALFRAME) ? WS_DLGFRAME : 0);
    const DWORD exStyle = t.exStyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    RECT client = {0, 0, t.cx * baseX / 4, t.cy * baseY / 8};
    const RECT insets = FrameInsets(style, exStyle);
    const int width = client.right + insets.left + insets.right;
    const int height = client.bottom + insets.top + insets.bottom;
    int x, y;
    if (t.style & DS_CENTER) {
        const RECT work = PrimaryWorkArea();
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    } else {
        POINT origin = {t.x * baseX / 4, t.y * baseY / 8};
        if (owner)
            ClientToScreen(owner, &origin);
        x = origin.x;
        y = origin.y;
    }
    HWND dialog = CreateWindowExA(exStyle, kDialogClass, t.title.c_str(), style, x, y, width, height, owner, nullptr,
                                  instance, nullptr);
    if (!dialog)
        return nullptr;
    ControlState* s = StateOf(dialog);
    s->proc = proc;
    s->initParam = param;
    s->templateId = templateId;
    s->baseX = baseX;
    s->baseY = baseY;
    s->fontName = t.font;
    s->fontPoints = t.points;

    for (const ItemTemplate& item : t.items) {
        const char* cls = item.classAtom >= 0 ? ClassOfAtom(item.classAtom) : item.className.c_str();
        if (!cls)
            continue;
        const int px = item.x * baseX / 4, py = item.y * baseY / 8;
        int pw = item.cx * baseX / 4, ph = item.cy * baseY / 8;
        HWND control = CreateWindowExA(item.exStyle, cls, item.titleOrdinal >= 0 ? "" : item.title.c_str(),
                                       (item.style | WS_CHILD) & ~WS_VISIBLE, px, py, pw, ph, dialog,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
        if (!control)
            continue;
        ControlState* cs = StateOf(control);
        if (cs && cs->kind == Kind::Static && (item.style & SS_TYPEMASK) == SS_BITMAP && item.titleOrdinal >= 0) {
            cs->bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(item.titleOrdinal));
            cs->ownsBitmap = cs->bitmap != nullptr;
            BITMAP info = {};
            // A picture control takes the size of its picture.
            if (cs->bitmap && !(item.style & SS_REALSIZECONTROL) && GetObjectA(cs->bitmap, sizeof info, &info))
                SetWindowPos(control, nullptr, px, py, info.bmWidth, info.bmHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (cs && cs->kind == Kind::Trackbar)
            cs->pageSize = (cs->rangeMax - cs->rangeMin) / 5;
        if (item.style & WS_VISIBLE)
            ShowWindow(control, SW_SHOWNA);
    }
    return dialog;
}

}  // namespace

Kind KindOf(const Window& w)
{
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
    if (!w || KindOf(*w) == Kind::Other)
        return nullptr;
    return static_cast<ControlState*>(w->backendData);
}

DialogView& View()
{
    static std::unique_ptr<DialogView> view = []() -> std::unique_ptr<DialogView> {
        if (!IsHeadless())
            if (auto gtk = MakeGtkView())
                return gtk;
        return std::make_unique<HeadlessView>();
    }();
    return *view;
}

bool UserClick(HWND control)
{
    const ControlState* s = StateOf(control);
    if (!s || s->kind != Kind::Button || !Reachable(control))
        return false;
    Click(control);
    return true;
}

bool UserSelect(HWND combo, int index)
{
    ControlState* s = StateOf(combo);
    if (!s || s->kind != Kind::ComboBox || !Reachable(combo) || index < 0 || index >= int(s->items.size()))
        return false;
    s->selection = index;
    Sync(combo);
    Notify(combo, CBN_SELCHANGE);
    Notify(combo, CBN_SELENDOK);
    return true;
}

bool UserScroll(HWND trackbar, int code, int pos)
{
    ControlState* s = StateOf(trackbar);
    if (!s || s->kind != Kind::Trackbar || !Reachable(trackbar))
        return false;
    int next = s->position;
    switch (code) {
    case TB_LINEUP: next -= s->lineSize; break;
    case TB_LINEDOWN: next += s->lineSize; break;
    case TB_PAGEUP: next -= s->pageSize; break;
    case TB_PAGEDOWN: next += s->pageSize; break;
    case TB_TOP: next = s->rangeMin; break;
    case TB_BOTTOM: next = s->rangeMax; break;
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK: next = pos; break;
    case TB_ENDTRACK: break;
    default: return false;
    }
    s->position = Clamp(*s, next);
    Sync(trackbar);
    const Window* w = LookupWindow(trackbar);
    const bool thumb = code == TB_THUMBPOSITION || code == TB_THUMBTRACK;
    SendMessageA(w->parent, (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, thumb ? s->position : 0),
                 reinterpret_cast<LPARAM>(trackbar));
    return true;
}

bool UserKey(HWND window, int virtualKey)
{
    const Window* w = LookupWindow(window);
    const ControlState* s = StateOf(window);
    if (!w || !s)
        return false;
    if (s->kind == Kind::Trackbar) {
        int code = -1;
        switch (virtualKey) {
        case VK_LEFT:
        case VK_UP: code = TB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: code = TB_LINEDOWN; break;
        case VK_PRIOR: code = TB_PAGEUP; break;
        case VK_NEXT: code = TB_PAGEDOWN; break;
        case VK_HOME: code = TB_TOP; break;
        case VK_END: code = TB_BOTTOM; break;
        default: break;
        }
        if (code >= 0)
            return UserScroll(window, code, 0) && UserScroll(window, TB_ENDTRACK, 0);
    }
    if (s->kind == Kind::Button && virtualKey == VK_SPACE)
        return UserClick(window);
    HWND dialog = s->kind == Kind::Dialog ? window : w->parent;
    const ControlState* ds = StateOf(dialog);
    if (!ds || ds->kind != Kind::Dialog || ds->ended)
        return false;
    if (virtualKey == VK_ESCAPE) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return true;
    }
    if (virtualKey == VK_RETURN) {
        HWND target = s->kind == Kind::Button && (w->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON ? window : nullptr;
        if (!target)
            target = GetDlgItem(dialog, LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)));
        if (target)
            return UserClick(target);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }
    return false;
}

bool UserClose(HWND dialog)
{
    const ControlState* s = StateOf(dialog);
    if (!s || s->kind != Kind::Dialog || s->ended)
        return false;
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    return true;
}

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

WindowBackend& BackendFor(const Window& w)
{
    static dialogs::DialogNative native;
    return dialogs::KindOf(w) == dialogs::Kind::Other ? Backend() : native;
}

namespace test {

void SetDialogDriver(std::function<void(HWND dialog)> driver) { dialogs::g_driver = std::move(driver); }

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
    const int target = std::clamp(position, s->rangeMin, std::max(s->rangeMin, s->rangeMax));
    const int step = target >= from ? 1 : -1;
    const int stride = std::max(1, std::abs(target - from) / 8);
    for (int p = from; p != target;) {
        p = step > 0 ? std::min(target, p + stride) : std::max(target, p - stride);
        dialogs::UserScroll(trackbar, TB_THUMBTRACK, p);
    }
    return dialogs::UserScroll(trackbar, TB_THUMBPOSITION, target) && dialogs::UserScroll(trackbar, TB_ENDTRACK, 0);
}

bool CloseDialog(HWND dialog) { return dialogs::UserClose(dialog); }

}  // namespace test
}  // namespace kwin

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
