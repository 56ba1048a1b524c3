// Desktop backend: SDL2 windows on X11, created with SDL_WINDOW_OPENGL so
// that the Direct3D stand-in can make its GL context on them. SDL events
// become window messages. Windows' virtual screen has the primary monitor's
// corner at (0, 0); X11 coordinates are shifted by that corner.
//
// A child window (of one of ours, or of another process's window given by its
// X11 id, such as a preview host) is an X11 window created inside the parent
// and wrapped by SDL, since SDL itself makes top-level windows only.
#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "win32/sdl/keymap.h"
#include "win32/window_system.h"

namespace kwin {
namespace {

// X errors on windows of other processes (gone, or never there) are expected;
// they are caught around the calls that may cause them. Elsewhere an error is
// reported and the program goes on: Xlib's own handler would end the process,
// and a window that vanished under SDL (a preview host closing) must not.
int g_xErrors = 0;
int TrapXError(Display*, XErrorEvent*)
{
    ++g_xErrors;
    return 0;
}

// Our windows inside windows of other processes. When the host goes, the X
// server takes them with it, and the frame under way (drawn on another
// connection) fails on them before the window system hears of it: expected,
// and not worth a line on the terminal.
std::mutex g_hostedLock;
std::set<unsigned long> g_hostedWindows;

bool IsHostedWindow(unsigned long id)
{
    std::lock_guard<std::mutex> lock(g_hostedLock);
    return g_hostedWindows.count(id) != 0;
}

int ReportXError(Display* display, XErrorEvent* error)
{
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && IsHostedWindow(error->resourceid))
        return 0;
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "kestrune: X error: %s (request %d, resource 0x%lx)\n", text, int(error->request_code),
                 error->resourceid);
    return 0;
}

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : m_display(display)
    {
        XSync(m_display, False);
        g_xErrors = 0;
        m_previous = XSetErrorHandler(TrapXError);
    }
    ~XErrorTrap() { XSetErrorHandler(m_previous ? m_previous : ReportXError); }
    bool Failed()
    {
        XSync(m_display, False);
        return g_xErrors != 0;
    }

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*) = nullptr;
};

struct SdlWindowData {
    bool ownsXWindow = false;  // a child window we created with Xlib
    bool fillsHost = false;    // made to cover another process's window: follows its size
    Colormap colormap = 0;     // ours, when the child does not take its parent's visual
};

class SdlBackend final : public WindowBackend {
public:
    ~SdlBackend() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool Start()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Closing a window is WM_CLOSE alone, not also a quit request.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr, "kestrune: cannot open the display (%s); running headless\n", SDL_GetError());
            return false;
        }
        XSetErrorHandler(ReportXError);
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            std::fprintf(stderr, "kestrune: cannot open the X display; running headless\n");
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return false;
        }
        m_wakeEvent = SDL_RegisterEvents(1);
        CatchStopSignals();
        UpdateCursorPosition();
        SDL_Rect primary;
        if (SDL_GetDisplayBounds(0, &primary) == 0) {
            m_originX = primary.x;
            m_originY = primary.y;
        }
        return true;
    }

    bool CreateNative(Window& w) override
    {
        int width = 0, height = 0;
        ClientSize(w, &width, &height);
        width = std::max(width, 1);
        height = std::max(height, 1);
        const RECT insets = FrameInsets(w.style, w.exStyle);
        SDL_Window* sdl = nullptr;
        auto* data = new SdlWindowData;

        if (w.parent) {
            unsigned long parentId = 0;
            if (w.foreignParent) {
                parentId = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w.parent));
            } else if (const Window* parent = LookupWindow(w.parent)) {
                parentId = parent->native.x11Window;
            }
            XErrorTrap trap(m_display);
            // The child takes its parent's visual, so that what is drawn in it
            // is drawn as the parent's owner (a screensaver daemon that chose
            // a GL visual) expects. Inside the root window itself it must not
            // be taken over by the window manager.
            XSetWindowAttributes attributes = {};
            attributes.override_redirect = True;
            const bool inRoot = parentId == DefaultRootWindow(m_display);
            unsigned long mask = inRoot ? CWOverrideRedirect : 0;
            int depth = CopyFromParent;
            Visual* visual = CopyFromParent;
            // A parent of another depth than the screen's is a window with an
            // alpha channel (XScreenSaver picks a 32-bit visual when it has no
            // GL helper to ask): software GL cannot put its pictures into
            // such a window (BadMatch on every frame, nothing shown), so the
            // child has the screen's own visual and a colormap of its own.
            XWindowAttributes parentAttributes;
            const int screen = DefaultScreen(m_display);
            if (XGetWindowAttributes(m_display, parentId, &parentAttributes) &&
                parentAttributes.depth != DefaultDepth(m_display, screen)) {
                visual = DefaultVisual(m_display, screen);
                depth = DefaultDepth(m_display, screen);
                data->colormap = XCreateColormap(m_display, parentId, visual, AllocNone);
                attributes.colormap = data->colormap;
                attributes.border_pixel = 0;
                mask |= CWColormap | CWBorderPixel;
            }
            const ::Window child =
                XCreateWindow(m_display, parentId, w.rect.left + insets.left, w.rect.top + insets.top, unsigned(width),
                              unsigned(height), 0, depth, InputOutput, visual, mask, &attributes);
            if (trap.Failed() || !child) {
                std::fprintf(stderr, "kestrune: cannot create a window inside window 0x%lx\n", parentId);
                if (data->colormap)
                    XFreeColormap(m_display, data->colormap);
                delete data;
                return false;
            }
            XSelectInput(m_display, child, ExposureMask | StructureNotifyMask);
            if (w.foreignParent) {
                {
                    std::lock_guard<std::mutex> lock(g_hostedLock);
                    g_hostedWindows.insert(child);
                }
                // Told when the host window changes size or goes away.
                XSelectInput(m_display, parentId, StructureNotifyMask);
                XWindowAttributes host;
                if (XGetWindowAttributes(m_display, parentId, &host))
                    data->fillsHost =
                        w.rect.left == 0 && w.rect.top == 0 && width == host.width && height == host.height;
            }
            XSync(m_display, False);
            SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
            sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(uintptr_t(child)));
            if (!sdl) {
                std::fprintf(stderr, "kestrune: cannot use window 0x%lx (%s)\n", child, SDL_GetError());
                XDestroyWindow(m_display, child);
                if (data->colormap)
                    XFreeColormap(m_display, data->colormap);
                XSync(m_display, False);
                delete data;
                return false;
            }
            data->ownsXWindow = true;
            w.native.x11Window = child;
        } else {
            Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
            if ((w.style & WS_CAPTION) != WS_CAPTION)
                flags |= SDL_WINDOW_BORDERLESS;
            if (w.exStyle & WS_EX_TOPMOST)
                flags |= SDL_WINDOW_ALWAYS_ON_TOP;
            if (w.owner)
                flags |= SDL_WINDOW_SKIP_TASKBAR;
            sdl = SDL_CreateWindow(w.title.c_str(), w.rect.left + insets.left + m_originX,
                                   w.rect.top + insets.top + m_originY, width, height, flags);
            if (!sdl) {
                std::fprintf(stderr, "kestrune: cannot create a window (%s)\n", SDL_GetError());
                delete data;
                return false;
            }
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11)
                w.native.x11Window = info.info.x11.window;
        }
        w.native.sdlWindow = sdl;
        w.native.foreign = false;
        w.backendData = data;
        m_bySdlId[SDL_GetWindowID(sdl)] = w.handle;
        return true;
    }

    void DestroyNative(Window& w) override
    {
        auto* data = static_cast<SdlWindowData*>(w.backendData);
        if (w.native.sdlWindow) {
            m_bySdlId.erase(SDL_GetWindowID(w.native.sdlWindow));
            SDL_DestroyWindow(w.native.sdlWindow);
        }
        if (data && data->ownsXWindow && w.native.x11Window) {
            XErrorTrap trap(m_display);  // the parent may have taken it already
            XDestroyWindow(m_display, w.native.x11Window);
            trap.Failed();
        }
        if (data && data->colormap) {
            XErrorTrap trap(m_display);
            XFreeColormap(m_display, data->colormap);
            trap.Failed();
        }
        delete data;
        w.backendData = nullptr;
        w.native = NativeWindow{};
    }

    void MoveNative(Window& w) override
    {
        int width = 0, height = 0;
        ClientSize(w, &width, &height);
        width = std::max(width, 1);
        height = std::max(height, 1);
        const RECT insets = FrameInsets(w.style, w.exStyle);
        const auto* data = static_cast<SdlWindowData*>(w.backendData);
        if (data && data->ownsXWindow) {
            XErrorTrap trap(m_display);
            XMoveResizeWindow(m_display, w.native.x11Window, w.rect.left + insets.left, w.rect.top + insets.top,
                              unsigned(width), unsigned(height));
            trap.Failed();
            return;
        }
        if (!w.native.sdlWindow)
            return;
        const bool fullScreen = SDL_GetWindowFlags(w.native.sdlWindow) & SDL_WINDOW_FULLSCREEN;
        if (fullScreen && !CoversMonitor(w))
            SDL_SetWindowFullscreen(w.native.sdlWindow, 0);
        SDL_SetWindowAlwaysOnTop(w.native.sdlWindow, (w.exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowPosition(w.native.sdlWindow, w.rect.left + insets.left + m_originX,
                              w.rect.top + insets.top + m_originY);
        SDL_SetWindowSize(w.native.sdlWindow, width, height);
        if (w.visible && CoversMonitor(w))
            SDL_SetWindowFullscreen(w.native.sdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    // A topmost popup without a caption that covers a whole monitor is what
    // Windows treats as a full-screen window; window managers want to be told.
    bool CoversMonitor(const Window& w)
    {
        if ((w.style & WS_CHILD) || (w.style & WS_CAPTION) == WS_CAPTION || !(w.exStyle & WS_EX_TOPMOST))
            return false;
        for (const MonitorDesc& m : Monitors())
            if (m.rect.left == w.rect.left && m.rect.top == w.rect.top && m.rect.right == w.rect.right &&
                m.rect.bottom == w.rect.bottom)
                return true;
        return false;
    }

    void ShowNative(Window& w, bool visible) override
    {
        const auto* data = static_cast<SdlWindowData*>(w.backendData);
        if (data && data->ownsXWindow) {
            XErrorTrap trap(m_display);
            if (visible)
                XMapWindow(m_display, w.native.x11Window);
            else
                XUnmapWindow(m_display, w.native.x11Window);
            trap.Failed();
            return;
        }
        if (!w.native.sdlWindow)
            return;
        if (visible) {
            SDL_ShowWindow(w.native.sdlWindow);
            if (CoversMonitor(w))
                SDL_SetWindowFullscreen(w.native.sdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
            if (w.exStyle & WS_EX_TOPMOST)
                SDL_RaiseWindow(w.native.sdlWindow);
        } else {
            SDL_HideWindow(w.native.sdlWindow);
        }
    }

    void FocusNative(Window& w) override
    {
        if (!w.native.sdlWindow || w.parent || !w.visible)
            return;
        SDL_RaiseWindow(w.native.sdlWindow);
        // Without a window manager nothing else hands the focus back.
        SDL_SetWindowInputFocus(w.native.sdlWindow);
    }

    void SetTitleNative(Window& w) override
    {
        if (w.native.sdlWindow)
            SDL_SetWindowTitle(w.native.sdlWindow, w.title.c_str());
    }

    void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

    void PumpEvents() override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            Translate(e);
        UpdateActivation();
        PumpHostEvents();
        CheckForeignParents();
    }

    void Wait(long timeoutMs, unsigned long generation) override
    {
        if (WakeGeneration() != generation)
            return;
        // Wake now and then to notice a host window that has gone away.
        const int limit = 250;
        SDL_WaitEventTimeout(nullptr, timeoutMs < 0 ? limit : int(std::min<long>(timeoutMs, limit)));
    }

    void Wake() override
    {
        if (m_wakeEvent == Uint32(-1))
            return;
        SDL_Event e = {};
        e.type = m_wakeEvent;
        SDL_PushEvent(&e);
    }

    std::vector<MonitorDesc> Monitors() override
    {
        std::vector<MonitorDesc> out;
        const int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count; ++i) {
            SDL_Rect bounds, usable;
            if (SDL_GetDisplayBounds(i, &bounds) != 0)
                continue;
            if (SDL_GetDisplayUsableBounds(i, &usable) != 0)
                usable = bounds;
            MonitorDesc m;
            m.rect = RECT{bounds.x - m_originX, bounds.y - m_originY, bounds.x - m_originX + bounds.w,
                          bounds.y - m_originY + bounds.h};
            m.work = RECT{usable.x - m_originX, usable.y - m_originY, usable.x - m_originX + usable.w,
                          usable.y - m_originY + usable.h};
            const char* name = SDL_GetDisplayName(i);
            m.name = name ? name : "Display";
            SDL_DisplayMode current = {};
            SDL_GetCurrentDisplayMode(i, &current);
            m.bitsPerPixel = current.format ? std::max<DWORD>(SDL_BITSPERPIXEL(current.format), 16) : 32;
            if (m.bitsPerPixel == 24)
                m.bitsPerPixel = 32;
            m.refreshHz = current.refresh_rate > 0 ? DWORD(current.refresh_rate) : 60;
            m.modes.push_back({DWORD(bounds.w), DWORD(bounds.h), m.bitsPerPixel, m.refreshHz});
            const int modes = SDL_GetNumDisplayModes(i);
            for (int k = 0; k < modes; ++k) {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(i, k, &mode) != 0)
                    continue;
                DWORD bpp = SDL_BITSPERPIXEL(mode.format);
                bpp = bpp == 24 ? 32 : std::max<DWORD>(bpp, 16);
                const MonitorDesc::Mode entry = {DWORD(mode.w), DWORD(mode.h), bpp,
                                                 mode.refresh_rate > 0 ? DWORD(mode.refresh_rate) : 60};
                const bool known = std::any_of(m.modes.begin(), m.modes.end(), [&](const MonitorDesc::Mode& x) {
                    return x.width == entry.width && x.height == entry.height && x.bitsPerPixel == entry.bitsPerPixel &&
                           x.refreshHz == entry.refreshHz;
                });
                if (!known)
                    m.modes.push_back(entry);
            }
            out.push_back(m);
        }
        if (out.empty()) {
            MonitorDesc m;
            m.rect = m.work = RECT{0, 0, 1024, 768};
            m.name = "Display";
            m.bitsPerPixel = 32;
            m.refreshHz = 60;
            m.modes.push_back({1024, 768, 32, 60});
            out.push_back(m);
        }
        return out;
    }

    bool ForeignClientOrigin(HWND window, POINT* origin) override
    {
        XErrorTrap trap(m_display);
        int x = 0, y = 0;
        ::Window child = 0;
        const Bool ok = XTranslateCoordinates(m_display, ::Window(reinterpret_cast<uintptr_t>(window)),
                                              DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        if (trap.Failed() || !ok)
            return false;
        *origin = POINT{x - m_originX, y - m_originY};
        return true;
    }

    bool ForeignClientSize(HWND window, int* width, int* height) override
    {
        XErrorTrap trap(m_display);
        XWindowAttributes attributes;
        const Status ok = XGetWindowAttributes(m_display, ::Window(reinterpret_cast<uintptr_t>(window)), &attributes);
        if (trap.Failed() || !ok)
            return false;
        *width = attributes.width;
        *height = attributes.height;
        return true;
    }

    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override
    {
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        switch (type & MB_ICONMASK) {
        case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
        case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
        default: break;
        }
        SDL_Window* parent = nullptr;
        if (const Window* w = LookupWindow(owner))
            parent = w->native.sdlWindow;
        // A full-screen topmost saver window would hide the box.
        if (parent && (SDL_GetWindowFlags(parent) & SDL_WINDOW_ALWAYS_ON_TOP))
            SDL_SetWindowAlwaysOnTop(parent, SDL_FALSE);

        const MessageBoxButtons layout = ButtonsOfMessageBox(type);
        std::vector<std::string> labels;
        for (const auto& b : layout.buttons) {
            std::string label;
            for (const char* p = b.text; *p; ++p)
                if (*p != '&')
                    label += *p;
            labels.push_back(label);
        }
        std::vector<SDL_MessageBoxButtonData> buttons;
        for (size_t i = 0; i < layout.buttons.size(); ++i) {
            SDL_MessageBoxButtonData b = {};
            if (layout.buttons[i].id == layout.defaultId)
                b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (layout.buttons[i].id == layout.escapeId)
                b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            b.buttonid = layout.buttons[i].id;
            b.text = labels[i].c_str();
            buttons.push_back(b);
        }
        SDL_MessageBoxData data = {};
        data.flags = flags;
        data.window = parent;
        data.title = caption;
        data.message = text;
        data.numbuttons = int(buttons.size());
        data.buttons = buttons.data();
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0)
            return 0;
        // Closed without a button: as Escape would, or unanswered.
        if (pressed < 0)
            pressed = layout.escapeId ? layout.escapeId : layout.unansweredId;
        if (parent && (SDL_GetWindowFlags(parent) & SDL_WINDOW_ALWAYS_ON_TOP) == 0)
            if (const Window* w = LookupWindow(owner); w && (w->exStyle & WS_EX_TOPMOST))
                SDL_SetWindowAlwaysOnTop(parent, SDL_TRUE);
        return pressed;
    }

    // Read from any thread (a message posted by another thread is stamped
    // with it), so it is the position seen at the last mouse move rather
    // than a fresh query on a connection that belongs to the window thread.
    bool CursorPosition(POINT* point) override
    {
        *point = POINT{m_cursorX.load() - m_originX, m_cursorY.load() - m_originY};
        return true;
    }

    void UpdateCursorPosition()
    {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        m_cursorX = x;
        m_cursorY = y;
    }

private:
    HWND HandleOf(Uint32 sdlId) const
    {
        const auto it = m_bySdlId.find(sdlId);
        return it == m_bySdlId.end() ? nullptr : it->second;
    }

    // A disabled window (the owner of an open dialog or message box) gets
    // no mouse or keyboard input, nor does anything inside it.
    static bool TakesInput(HWND window)
    {
        for (const Window* w = LookupWindow(window); w; w = w->foreignParent ? nullptr : LookupWindow(w->parent))
            if (w->style & WS_DISABLED)
                return false;
        return true;
    }

    static WPARAM MouseKeys()
    {
        const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        const SDL_Keymod mods = SDL_GetModState();
        WPARAM keys = 0;
        if (buttons & SDL_BUTTON_LMASK)
            keys |= MK_LBUTTON;
        if (buttons & SDL_BUTTON_RMASK)
            keys |= MK_RBUTTON;
        if (buttons & SDL_BUTTON_MMASK)
            keys |= MK_MBUTTON;
        if (mods & KMOD_SHIFT)
            keys |= MK_SHIFT;
        if (mods & KMOD_CTRL)
            keys |= MK_CONTROL;
        return keys;
    }

    void Translate(const SDL_Event& e)
    {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const HWND window = HandleOf(e.key.windowID);
            if (!window || !TakesInput(window))
                return;
            const UINT key = VirtualKeyFromSdl(e.key.keysym);
            const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            const bool down = e.type == SDL_KEYDOWN;
            // lParam: repeat count 1, scan code, context (Alt) bit 29,
            // previous state bit 30, transition bit 31.
            LPARAM lParam = 1 | (LPARAM(e.key.keysym.scancode & 0xFF) << 16);
            if (alt)
                lParam |= LPARAM(1) << 29;
            if (!down || e.key.repeat)
                lParam |= LPARAM(1) << 30;
            if (!down)
                lParam |= LPARAM(1) << 31;
            const bool system = alt || key == VK_F10 || key == VK_MENU;
            const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
            PostQueued(window, message, key, lParam);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const HWND window = HandleOf(e.button.windowID);
            if (!window || !TakesInput(window))
                return;
            UINT message = 0;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            switch (e.button.button) {
            case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
            case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
            case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
            default: return;
            }
            PostQueued(window, message, MouseKeys(), MAKELPARAM(e.button.x, e.button.y));
            return;
        }
        case SDL_MOUSEMOTION: {
            UpdateCursorPosition();
            const HWND window = HandleOf(e.motion.windowID);
            if (!window || !TakesInput(window))
                return;
            SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            PostMouseMove(window, MouseKeys(), MAKELPARAM(e.motion.x, e.motion.y));
            return;
        }
        case SDL_MOUSEWHEEL: {
            const HWND window = HandleOf(e.wheel.windowID);
            if (!window || !TakesInput(window) || e.wheel.y == 0)
                return;
            POINT at;
            CursorPosition(&at);
            PostQueued(window, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(), SHORT(e.wheel.y * 120)), MAKELPARAM(at.x, at.y));
            return;
        }
        case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); return;
        case SDL_QUIT:
            // SIGTERM or SIGINT, when SDL was started elsewhere with its
            // signal handlers: ask each of our outermost windows to close, as
            // the system does when a session ends; without windows, quit.
            RequestClose();
            return;
        default: return;  // wake-ups and everything else
        }
    }

    void TranslateWindowEvent(const SDL_WindowEvent& e)
    {
        const HWND handle = HandleOf(e.windowID);
        Window* w = LookupWindow(handle);
        if (!w)
            return;
        switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: PostQueued(handle, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: w->needsPaint = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: m_focusChanged = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            const RECT insets = FrameInsets(w->style, w->exStyle);
            int width = 0, height = 0;
            ClientSize(*w, &width, &height);
            if (width == e.data1 && height == e.data2)
                break;
            w->rect.right = w->rect.left + insets.left + e.data1 + insets.right;
            w->rect.bottom = w->rect.top + insets.top + e.data2 + insets.bottom;
            PostQueued(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.data1, e.data2));
            break;
        }
        case SDL_WINDOWEVENT_MOVED: {
            if (w->parent)
                break;  // SDL reports children relative to their X parent
            const RECT insets = FrameInsets(w->style, w->exStyle);
            const LONG left = e.data1 - m_originX - insets.left, top = e.data2 - m_originY - insets.top;
            if (left == w->rect.left && top == w->rect.top)
                break;
            const LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
            w->rect = RECT{left, top, left + width, top + height};
            PostQueued(handle, WM_MOVE, 0, MAKELPARAM(left + insets.left, top + insets.top));
            break;
        }
        default: break;
        }
    }

    // WM_ACTIVATEAPP goes to every top-level window when the focus leaves
    // the program's windows altogether, or comes back to them. Focus moving
    // between our own windows is not a change of the active program.
    void UpdateActivation()
    {
        if (!m_focusChanged)
            return;
        m_focusChanged = false;
        // The focus on one of our dialogs (shown by GTK, not SDL) stays with
        // the program.
        const bool active = SDL_GetKeyboardFocus() != nullptr || ModalDialogOpen();
        if (active == m_active)
            return;
        m_active = active;
        for (HWND handle : WindowHandles()) {
            const Window* w = LookupWindow(handle);
            if (w && !(w->style & WS_CHILD))
                PostQueued(handle, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
        }
    }

    // Our own connection hears of host windows being resized or destroyed
    // (and of our children in them); any such news is checked at once.
    void PumpHostEvents()
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ConfigureNotify || event.type == DestroyNotify || event.type == UnmapNotify)
                m_lastParentCheck = 0;
        }
    }

    // A window inside another process's window goes when that window goes:
    // the X server destroys it with its parent. One made to cover its host
    // keeps covering it when the host changes size.
    void CheckForeignParents()
    {
        const Uint32 now = SDL_GetTicks();
        if (m_lastParentCheck && now - m_lastParentCheck < 250)
            return;
        m_lastParentCheck = now ? now : 1;
        for (HWND handle : WindowHandles()) {
            Window* w = LookupWindow(handle);
            if (!w || !w->foreignParent || w->destroying)
                continue;
            int width, height;
            if (!ForeignClientSize(w->parent, &width, &height)) {
                DestroyWindow(handle);
                continue;
            }
            const auto* data = static_cast<SdlWindowData*>(w->backendData);
            if (!data || !data->fillsHost || width <= 0 || height <= 0)
                continue;
            int current = 0, currentHeight = 0;
            ClientSize(*w, &current, &currentHeight);
            if (current == width && currentHeight == height)
                continue;
            w->rect = RECT{0, 0, width, height};
            MoveNative(*w);
            PostQueued(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
        }
    }

    Display* m_display = nullptr;
    std::atomic<int> m_cursorX{0}, m_cursorY{0};
    Uint32 m_wakeEvent = Uint32(-1);
    int m_originX = 0, m_originY = 0;
    std::map<Uint32, HWND> m_bySdlId;
    bool m_focusChanged = false;
    bool m_active = false;
    Uint32 m_lastParentCheck = 0;
};

}  // namespace

std::unique_ptr<WindowBackend> MakeSdlBackend()
{
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->Start())
        return nullptr;
    return backend;
}

}  // namespace kwin
