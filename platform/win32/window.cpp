// Window classes and windows: creation and destruction, rectangles, text,
// visibility, the default window procedure and direct sends.
//
// Windows of this process have handles of the form 0x4xxxxxx0, a range that
// X11 window ids never use, so a number on the command line that names a
// window of another process (a preview host) never mistakes itself for one of
// ours. Handles are never reused within a process.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "win32/window_system.h"

namespace kwin {
namespace {

// The class keeps the caller's spelling of its name for display, while g_classes is keyed by the
// lower-case form, so lookups ignore case.
struct WindowClass {
    std::string name;
    ATOM atom;
    WNDCLASSA info;
};

constexpr uintptr_t kHandleTag = 0x40000000u;
// A handle is the tag ORed with a 24-bit counter shifted left by 4, so `value & kHandleTagMask`
// equals the tag for every handle this process makes.
constexpr uintptr_t kHandleTagMask = 0xF0000000u;

std::map<std::string, WindowClass> g_classes;  // by lower-case name
// Atoms rise by one per registration and are not handed out again after a class is unregistered.
ATOM g_nextAtom = 0xC000;
// This map owns each Window; erasing an entry frees it, and that only happens in DestroyTree or
// when native creation fails.
std::map<HWND, std::unique_ptr<Window>> g_windows;
uintptr_t g_nextHandle = 1;
HWND g_focus = nullptr;

std::string Lower(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// An integer-resource name is matched by atom through a linear scan; a string name is lower-cased,
// so "MyClass" and "MYCLASS" find the same class.
const WindowClass* FindClass(const char* name)
{
    if (!name)
        return nullptr;
    if (IS_INTRESOURCE(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (const auto& [key, cls] : g_classes)
            if (cls.atom == atom)
                return &cls;
        return nullptr;
    }
    const auto it = g_classes.find(Lower(name));
    return it == g_classes.end() ? nullptr : &it->second;
}

// Calls the window procedure directly, with no queue involved; it gives 0 when the window is
// unknown or has no procedure.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = LookupWindow(window);
    if (!w || !w->proc)
        return 0;
    return w->proc(window, message, wParam, lParam);
}

// Each window's rect is relative to its parent's client area, so the origin adds up frame insets
// along the in-process parent chain. Example: a parent at (100,100) with WS_CAPTION and
// WS_THICKFRAME has insets 4 left and 23 top, so its client origin is (104,123); a borderless
// child at (10,10) then has its client origin at (114,133).
POINT ClientOrigin(const Window& w)
{
    const RECT insets = FrameInsets(w.style, w.exStyle);
    POINT origin = {w.rect.left + insets.left, w.rect.top + insets.top};
    if (w.parent && !w.foreignParent) {
        if (const Window* parent = LookupWindow(w.parent)) {
            const POINT base = ClientOrigin(*parent);
            origin.x += base.x;
            origin.y += base.y;
        }
    }
    return origin;
}

// WM_SIZE carries the client size; WM_MOVE carries the client area's top-left in the parent's
// coordinates, that is, rect plus insets without any parent origin added.
void SendSizeAndMove(HWND handle)
{
    Window* w = LookupWindow(handle);
    if (!w)
        return;
    int width = 0, height = 0;
    ClientSize(*w, &width, &height);
    const RECT insets = FrameInsets(w->style, w->exStyle);
    const LPARAM position = MAKELPARAM(w->rect.left + insets.left, w->rect.top + insets.top);
    Send(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    Send(handle, WM_MOVE, 0, position);
}

// WM_SHOWWINDOW goes out before the state changes, and the window is looked up again afterwards
// because the procedure may destroy it. Showing a window also marks it as needing paint.
void SetVisible(HWND handle, bool visible)
{
    Window* w = LookupWindow(handle);
    if (!w || w->visible == visible)
        return;
    Send(handle, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    w = LookupWindow(handle);
    if (!w)
        return;
    w->visible = visible;
    if (visible) {
        w->style |= WS_VISIBLE;
        w->needsPaint = true;
    } else {
        w->style &= ~WS_VISIBLE;
    }
    BackendFor(*w).ShowNative(*w, visible);
    WakeWaiters();
}

// Destroys `handle` and everything that goes with it: owned windows first,
// then WM_DESTROY to the window and, parent first, to its children; the
// native windows and WM_NCDESTROY go child first.
void DestroyTree(HWND handle)
{
    Window* w = LookupWindow(handle);
    if (!w || w->destroying)
        return;
    // The flag makes re-entrant DestroyWindow calls, for example from a WM_DESTROY handler, return
    // at once instead of starting a second teardown.
    w->destroying = true;

    // The loop runs over a copy of the handles because each DestroyWindow removes entries from
    // g_windows.
    for (HWND other : WindowHandles()) {
        const Window* o = LookupWindow(other);
        if (o && o->owner == handle && !o->destroying)
            DestroyWindow(other);
    }

    // The window is looked up again because destroying owned windows ran their procedures.
    w = LookupWindow(handle);
    if (w->visible) {
        w->visible = false;
        BackendFor(*w).ShowNative(*w, false);
    }
    UnpublishWindow(handle);
    // Timers and focus are dropped before WM_DESTROY, so no WM_TIMER can be produced for the
    // window while it is being torn down.
    KillTimersOf(handle);
    if (g_focus == handle)
        g_focus = nullptr;
    Send(handle, WM_DESTROY, 0, 0);

    for (HWND other : WindowHandles()) {
        const Window* o = LookupWindow(other);
        if (o && o->parent == handle && !o->foreignParent)
            DestroyTree(other);
    }

    Send(handle, WM_NCDESTROY, 0, 0);
    // Posted messages still queued for the window are discarded, so none can reach a handle that
    // no longer resolves.
    RemoveQueuedFor(handle);
    w = LookupWindow(handle);
    if (!w)
        return;
    BackendFor(*w).DestroyNative(*w);
    // Erasing the map entry frees the Window, so every pointer to it must be dead by this point.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_windows.erase(handle);
}

}  // namespace

std::recursive_mutex& Lock()
{
    // The lock is recursive because code that holds it calls functions that take it again; for
    // example, TakeDueTimer calls Matches, which reaches LookupWindow.
    static std::recursive_mutex lock;
    return lock;
}

// The lock is released on return, so the pointer stays valid only until the window is erased at
// the end of DestroyTree; callers that send messages look the window up again afterwards.
Window* LookupWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const auto it = g_windows.find(window);
    return it == g_windows.end() ? nullptr : it->second.get();
}

// A snapshot lets callers walk the windows while procedures create or destroy others.
std::vector<HWND> WindowHandles()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::vector<HWND> out;
    out.reserve(g_windows.size());
    for (const auto& [handle, w] : g_windows)
        out.push_back(handle);
    return out;
}

bool ClassNameOfAtom(ATOM atom, std::string* name)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const WindowClass* cls = FindClass(MAKEINTATOM(atom));
    if (!cls)
        return false;
    *name = cls->name;
    return true;
}

// Walks the parent chain inside this process and stops at a foreign parent; a window is not
// counted as its own descendant.
bool IsDescendant(HWND ancestor, HWND window)
{
    for (const Window* w = LookupWindow(window); w && w->parent && !w->foreignParent; w = LookupWindow(w->parent)) {
        if (w->parent == ancestor)
            return true;
    }
    return false;
}

// The checks reject zero, values wider than 32 bits and 0xFFFF, the value of HWND_BROADCAST;
// anything in our tag range is ours even after destruction, and the rest counts as foreign only if
// the backend can report a client size for it.
bool IsForeignHandle(HWND window)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(window);
    if (!value || value > 0xFFFFFFFFu || value == 0xFFFFu)
        return false;
    if ((value & kHandleTagMask) == kHandleTag)
        return false;  // one of ours, alive or not
    int width, height;
    return Backend().ForeignClientSize(window, &width, &height);
}

// WS_CAPTION contains both WS_BORDER and WS_DLGFRAME, so the order of the tests matters: a caption
// window without WS_THICKFRAME gets a 3-pixel edge. A WS_OVERLAPPEDWINDOW window gets insets of 4,
// 23, 4, 4.
RECT FrameInsets(DWORD style, DWORD exStyle)
{
    int edge = 0;
    if (style & WS_THICKFRAME)
        edge = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        edge = 3;
    else if (style & WS_BORDER)
        edge = 1;
    if (exStyle & WS_EX_CLIENTEDGE)
        edge += 2;
    RECT insets = {edge, edge, edge, edge};
    if ((style & WS_CAPTION) == WS_CAPTION)
        insets.top += (exStyle & WS_EX_TOOLWINDOW) ? 16 : 19;
    return insets;
}

// A 640x480 overlapped window has a client area of 632x453; frames larger than the rect give 0
// rather than a negative size.
void ClientSize(const Window& w, int* width, int* height)
{
    const RECT insets = FrameInsets(w.style, w.exStyle);
    *width = std::max<LONG>(0, (w.rect.right - w.rect.left) - insets.left - insets.right);
    *height = std::max<LONG>(0, (w.rect.bottom - w.rect.top) - insets.top - insets.bottom);
}

// For a foreign window, the X11 id goes into the handle field and only the size is filled in, with
// `foreign` set to true.
bool GetNativeWindow(HWND window, NativeWindow* out)
{
    if (!out)
        return false;
    if (const Window* w = LookupWindow(window)) {
        *out = w->native;
        ClientSize(*w, &out->clientWidth, &out->clientHeight);
        out->foreign = false;
        return true;
    }
    int width = 0, height = 0;
    if (!IsForeignHandle(window) || !Backend().ForeignClientSize(window, &width, &height))
        return false;
    *out = NativeWindow{nullptr, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)), width, height, true};
    return true;
}

namespace test {
// Each handle is checked again because destroying one window also destroys its children and the
// windows it owns.
void DestroyAllWindows()
{
    for (HWND handle : WindowHandles())
        if (LookupWindow(handle))
            DestroyWindow(handle);
    g_focus = nullptr;
}
}  // namespace test

}  // namespace kwin

using kwin::LookupWindow;
using kwin::Window;

// Integer-resource names, empty names and a null procedure are rejected. A name that differs from
// an existing class only in case counts as a duplicate.
ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass)
{
    if (!wndClass || !wndClass->lpszClassName || IS_INTRESOURCE(wndClass->lpszClassName) || !*wndClass->lpszClassName ||
        !wndClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(kwin::Lock());
    const std::string key = kwin::Lower(wndClass->lpszClassName);
    if (kwin::g_classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    kwin::WindowClass cls{wndClass->lpszClassName, kwin::g_nextAtom++, *wndClass};
    cls.info.lpszClassName = nullptr;  // the caller's string need not outlive the call
    // The menu name is cleared too, so the stored copy keeps no pointer into the caller's memory.
    cls.info.lpszMenuName = nullptr;
    const ATOM atom = cls.atom;
    kwin::g_classes.emplace(key, std::move(cls));
    return atom;
}

// Unregistering fails while any live window uses the class, compared without regard to case, and
// the error then is ERROR_INVALID_PARAMETER.
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE)
{
    std::lock_guard<std::recursive_mutex> lock(kwin::Lock());
    const kwin::WindowClass* cls = kwin::FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (const auto& [handle, w] : kwin::g_windows)
        if (kwin::Lower(w->className.c_str()) == kwin::Lower(cls->name.c_str())) {
            SetLastError(ERROR_INVALID_PARAMETER);  // still in use
            return FALSE;
        }
    kwin::g_classes.erase(kwin::Lower(cls->name.c_str()));
    return TRUE;
}

// Steps run in this order: find the class, resolve the parent or owner, fill in defaults, allocate
// the handle, create the native window, then send WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE,
// show if asked, and publish. Each step after a send checks again that the window still exists,
// since procedures may destroy it.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    const kwin::WindowClass* cls = kwin::FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    auto w = std::make_unique<Window>();
    w->className = cls->name;
    w->proc = cls->info.lpfnWndProc;
    w->cursor = cls->info.hCursor;
    w->background = cls->info.hbrBackground;
    w->instance = instance;
    w->title = windowName ? windowName : "";

    if (style & WS_CHILD) {
        // A child needs a parent that is ours or a foreign window. For a child, `menu` holds the
        // control id.
        if (LookupWindow(parent)) {
            w->parent = parent;
        } else if (kwin::IsForeignHandle(parent)) {
            w->parent = parent;
            w->foreignParent = true;
        } else {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        w->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (parent) {
        // A top-level window given a parent is owned by that window's
        // top-level ancestor.
        HWND owner = parent;
        // The owner is found by climbing in-process parents to the top-level ancestor. A foreign,
        // non-child parent is accepted with no owner recorded.
        for (Window* p = LookupWindow(owner); p && p->parent && !p->foreignParent; p = LookupWindow(owner))
            owner = p->parent;
        if (LookupWindow(owner)) {
            w->owner = owner;
        } else if (!kwin::IsForeignHandle(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    if (!(style & (WS_CHILD | WS_POPUP)))
        style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped windows always have a caption

    const bool topLevel = !(style & WS_CHILD);
    // CW_USEDEFAULT in x also replaces y, and in width also replaces height; the y and height
    // passed in are then ignored.
    if (x == CW_USEDEFAULT) {
        x = topLevel ? 100 : 0;
        y = topLevel ? 100 : 0;
    }
    if (width == CW_USEDEFAULT) {
        width = topLevel ? 640 : 0;
        height = topLevel ? 480 : 0;
    }
    // WS_VISIBLE is removed here and applied later through SetVisible, so WM_SHOWWINDOW is sent
    // only after WM_CREATE.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};

    HWND handle;
    {
        std::lock_guard<std::recursive_mutex> lock(kwin::Lock());
        // The first window gets 0x40000010 and the second 0x40000020.
        handle = reinterpret_cast<HWND>(kwin::kHandleTag | ((kwin::g_nextHandle++ & 0x00FFFFFFu) << 4));
        w->handle = handle;
        kwin::g_windows.emplace(handle, std::move(w));
    }
    Window* created = LookupWindow(handle);
    // When native creation fails, the window is discarded without any message having been sent to
    // it.
    if (!kwin::BackendFor(*created).CreateNative(*created)) {
        std::lock_guard<std::recursive_mutex> lock(kwin::Lock());
        kwin::g_windows.erase(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    // The fields follow CREATESTRUCTA's order, with cy before cx and y before x, and the style
    // already includes any caption added above.
    CREATESTRUCTA cs = {param, instance, menu,        parent,     height,    width,
                        y,     x,        LONG(style), windowName, className, exStyle};
    // A zero reply to WM_NCCREATE aborts creation; DefWindowProcA replies TRUE.
    if (!kwin::Send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(handle);
        return nullptr;
    }
    // A WM_CREATE reply of -1 aborts creation, and so does a window destroyed during WM_NCCREATE.
    if (!LookupWindow(handle) || kwin::Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!LookupWindow(handle))
        return nullptr;
    kwin::SendSizeAndMove(handle);
    if (style & WS_VISIBLE)
        kwin::SetVisible(handle, true);
    if (Window* done = LookupWindow(handle)) {
        kwin::PublishWindow(*done);
        return handle;
    }
    return nullptr;
}

// A foreign handle gives ERROR_ACCESS_DENIED. A window already being torn down gives TRUE without
// a second teardown.
BOOL WINAPI DestroyWindow(HWND window)
{
    Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(kwin::IsForeignHandle(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->destroying)
        return TRUE;
    kwin::DestroyTree(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) { return LookupWindow(window) || kwin::IsForeignHandle(window); }

// A window is visible only if it and every in-process ancestor are visible; the walk stops at a
// foreign parent. A foreign handle counts as visible.
BOOL WINAPI IsWindowVisible(HWND window)
{
    const Window* w = LookupWindow(window);
    if (!w)
        return kwin::IsForeignHandle(window);
    for (; w; w = (w->parent && !w->foreignParent) ? LookupWindow(w->parent) : nullptr)
        if (!w->visible)
            return FALSE;
    return TRUE;
}

// Children report their parent, while top-level windows report their owner.
HWND WINAPI GetParent(HWND window)
{
    const Window* w = LookupWindow(window);
    if (!w)
        return nullptr;
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// Only GW_OWNER is answered; every other command gives null.
HWND WINAPI GetWindow(HWND window, UINT command)
{
    const Window* w = LookupWindow(window);
    if (!w || command != GW_OWNER)
        return nullptr;
    return w->owner;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index)
{
    const Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID: return w->id;
    // WS_VISIBLE is added whenever the visible flag is set.
    case GWL_STYLE: return LONG(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE: return LONG(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The old value is read before anything is written; for an unknown index that read has already
    // set ERROR_INVALID_PARAMETER.
    const LONG_PTR old = GetWindowLongPtrA(window, index);
    switch (index) {
    case GWLP_WNDPROC:
        // A null procedure is ignored and the window keeps its current one.
        if (value)
            w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_ID: w->id = value; break;
    // Writing the style cannot show or hide a window, because WS_VISIBLE is stripped.
    case GWL_STYLE: w->style = DWORD(value) & ~WS_VISIBLE; break;
    case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    default: return 0;
    }
    return old;
}

LONG WINAPI GetWindowLongA(HWND window, int index)
{
    if (index == GWL_WNDPROC || index == GWL_HINSTANCE) {
        SetLastError(ERROR_INVALID_PARAMETER);  // pointers do not fit in 32 bits
        return 0;
    }
    // The 64-bit value is truncated to LONG.
    return LONG(GetWindowLongPtrA(window, index));
}

LONG WINAPI SetWindowLongA(HWND window, int index, LONG value)
{
    if (index == GWL_WNDPROC || index == GWL_HINSTANCE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return LONG(SetWindowLongPtrA(window, index, value));
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int width = 0, height = 0;
    if (const Window* w = LookupWindow(window)) {
        kwin::ClientSize(*w, &width, &height);
    } else if (!kwin::IsForeignHandle(window) || !kwin::Backend().ForeignClientSize(window, &width, &height)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Window* w = LookupWindow(window);
    if (!w)
        return GetClientRect(window, rect);  // another process's window: its origin is not known here
    *rect = w->rect;
    // Child rectangles are stored relative to the parent's client area, so adding the parent's
    // client origin gives screen coordinates.
    if (w->parent && !w->foreignParent) {
        if (const Window* parent = LookupWindow(w->parent)) {
            const POINT base = kwin::ClientOrigin(*parent);
            rect->left += base.x;
            rect->right += base.x;
            rect->top += base.y;
            rect->bottom += base.y;
        }
    }
    return TRUE;
}

// Example: the client rect {0,0,640,480} for WS_OVERLAPPEDWINDOW becomes {-4,-23,644,484}, and
// ClientSize of that rect gives back 640x480. A menu adds another 19 at the top.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT insets = kwin::FrameInsets(style, exStyle);
    rect->left -= insets.left;
    rect->top -= insets.top + (menu ? 19 : 0);
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const RECT old = w->rect;
    // A move keeps the width and height, a resize keeps left and top, and with both the new rect
    // is {x, y, x+cx, y+cy}, with negative sizes clamped to 0.
    if (!(flags & SWP_NOMOVE)) {
        const LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        w->rect = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(0, cx);
        w->rect.bottom = w->rect.top + std::max(0, cy);
    }
    // Only HWND_TOPMOST and HWND_NOTOPMOST have an effect; any other insertAfter leaves the
    // z-order flags alone.
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST)
            w->exStyle &= ~WS_EX_TOPMOST;
    }
    kwin::BackendFor(*w).MoveNative(*w);
    // WM_SIZE and WM_MOVE go out only when the rectangle really changed, while the native window
    // is always updated.
    if (std::memcmp(&old, &w->rect, sizeof old) != 0)
        kwin::SendSizeAndMove(window);
    if (flags & SWP_SHOWWINDOW)
        kwin::SetVisible(window, true);
    else if (flags & SWP_HIDEWINDOW)
        kwin::SetVisible(window, false);
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    // The repaint flag is ignored.
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI ShowWindow(HWND window, int showCommand)
{
    const Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const BOOL wasVisible = w->visible;
    // Every command other than SW_HIDE shows the window; the return value is the visibility from
    // before the call.
    kwin::SetVisible(window, showCommand != SW_HIDE);
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND window)
{
    Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The flag is cleared before WM_PAINT is sent, so a handler that invalidates again leaves a
    // new paint pending.
    if (w->needsPaint && w->visible) {
        w->needsPaint = false;
        kwin::Send(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// The rectangle and erase arguments are ignored, so the whole window is always invalidated. A null
// window marks every window.
BOOL WINAPI InvalidateRect(HWND window, const RECT*, BOOL)
{
    if (!window) {
        for (HWND handle : kwin::WindowHandles())
            if (Window* w = LookupWindow(handle))
                w->needsPaint = true;
        kwin::WakeWaiters();
        return TRUE;
    }
    Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->needsPaint = true;
    kwin::WakeWaiters();
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND window, const RECT*)
{
    Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->needsPaint = false;
    return TRUE;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text)
{
    Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A null text clears the title, and the change is published so outside observers see the new
    // title.
    w->title = text ? text : "";
    kwin::BackendFor(*w).SetTitleNative(*w);
    kwin::PublishWindow(*w);
    return TRUE;
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount)
{
    const Window* w = LookupWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (text && maxCount > 0)
            text[0] = '\0';
        return 0;
    }
    if (!text || maxCount <= 0)
        return 0;
    // The copy is cut to maxCount - 1 characters: a title of "Kestrune" with maxCount 4 gives
    // "Kes" and returns 3.
    const size_t n = std::min(w->title.size(), size_t(maxCount - 1));
    std::memcpy(text, w->title.data(), n);
    text[n] = '\0';
    return int(n);
}

int WINAPI GetWindowTextLengthA(HWND window)
{
    const Window* w = LookupWindow(window);
    return w ? int(w->title.size()) : 0;
}

BOOL WINAPI ClientToScreen(HWND window, LPPOINT point)
{
    const Window* w = LookupWindow(window);
    // For a foreign window the backend supplies the origin, and the call fails if the backend
    // cannot tell.
    if (!w && point && kwin::IsForeignHandle(window)) {
        // Another process's window (a screensaver daemon's), where the
        // window system can tell.
        POINT origin;
        if (!kwin::Backend().ForeignClientOrigin(window, &origin))
            return FALSE;
        point->x += origin.x;
        point->y += origin.y;
        return TRUE;
    }
    if (!w || !point)
        return FALSE;
    const POINT origin = kwin::ClientOrigin(*w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point)
{
    const Window* w = LookupWindow(window);
    // Only windows of this process can be converted; there is no foreign path here.
    if (!w || !point)
        return FALSE;
    const POINT origin = kwin::ClientOrigin(*w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

HWND WINAPI SetFocus(HWND window)
{
    const HWND old = kwin::g_focus;
    // An unknown window leaves the focus unchanged and returns null; a null window clears the
    // focus.
    if (window && !LookupWindow(window))
        return nullptr;
    kwin::g_focus = window;
    return old;
}

HWND WINAPI GetFocus(void) { return kwin::g_focus; }

HWND WINAPI GetForegroundWindow(void)
{
    HWND w = kwin::g_focus;
    // The foreground window is the focused window's top-level ancestor, found by climbing
    // in-process parents.
    for (const Window* rec = LookupWindow(w); rec && rec->parent && !rec->foreignParent; rec = LookupWindow(w))
        w = rec->parent;
    return w;
}

BOOL WINAPI SetForegroundWindow(HWND window)
{
    if (!LookupWindow(window))
        return FALSE;
    kwin::g_focus = window;
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A broadcast goes only to top-level windows and always returns 0.
    if (window == HWND_BROADCAST) {
        for (HWND handle : kwin::WindowHandles()) {
            const Window* w = LookupWindow(handle);
            if (w && !(w->style & WS_CHILD))
                kwin::Send(handle, message, wParam, lParam);
        }
        return 0;
    }
    if (!LookupWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return kwin::Send(window, message, wParam, lParam);
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null procedure gives 0 without any call.
    return proc ? proc(window, message, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = LookupWindow(window);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE: return TRUE;
    // DefWindowProcA's default response to WM_CLOSE is to destroy the window; WM_SYSCOMMAND with
    // SC_CLOSE, whose low four bits are masked off first, turns into WM_CLOSE.
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    // Bit 29 of lParam is the context code, which is set when Alt is held.
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the top-level window to close.
        if (wParam == VK_F4 && (lParam & (1 << 29))) {
            HWND top = window;
            for (Window* p = w; p && p->parent && !p->foreignParent; p = LookupWindow(top))
                top = p->parent;
            SendMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    // Default painting only clears the pending flag.
    case WM_PAINT: w->needsPaint = false; return 0;
    case WM_ERASEBKGND: return 1;
    // The return value is SetWindowTextA's result, so TRUE on success.
    case WM_SETTEXT: return SetWindowTextA(window, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT: return GetWindowTextA(window, reinterpret_cast<LPSTR>(lParam), int(wParam));
    case WM_GETTEXTLENGTH: return LRESULT(w->title.size());
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && w->cursor) {
            SetCursor(w->cursor);
            return TRUE;
        }
        return FALSE;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    default: return 0;
    }
}
