// Headless backend: windows live in memory with their rectangles, monitors
// are a configurable list (one 1920 x 1080 monitor by default; tests set them,
// and so does KESTRUNE_MONITORS), windows of
// other processes are numbers with a size, and message boxes are only recorded.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "win32/test_hooks.h"
#include "win32/window_system.h"

namespace kwin {
namespace {

std::mutex g_stateLock;
std::vector<RECT> g_monitorRects;  // empty: the default monitor
std::map<HWND, SIZE> g_foreignSizes;
std::set<HWND> g_foreignDestroyed;

constexpr SIZE kDefaultForeignSize = {152, 112};

struct HeadlessMonitor {
    RECT rect;
    bool nativeModeOnly;  // lists its own size as its one mode
};

// The sizes a headless monitor offers besides its own, as a desktop's
// display usually does.
constexpr DWORD kCommonSizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1152, 864}, {1280, 720},
                                     {1280, 800},  {1280, 1024}, {1366, 768}, {1440, 900}, {1600, 900},
                                     {1600, 1200}, {1680, 1050}, {1920, 1080}};

// KESTRUNE_MONITORS="1920x1080,1280x1024" (each WxH, optionally +X+Y, and
// optionally ":native" for a display that lists only its own size as a mode,
// as many virtual machines and XWayland do; a monitor without a position goes
// to the right of the one before). The first is the primary monitor, at
// (0, 0). Default: one 1920 x 1080 monitor.
std::vector<HeadlessMonitor> MonitorsFromEnvironment()
{
    std::vector<HeadlessMonitor> out;
    const char* text = std::getenv("KESTRUNE_MONITORS");
    for (const char* p = text; p && *p;) {
        int width = 0, height = 0, x = 0, y = 0, used = 0;
        if (std::sscanf(p, "%dx%d%n", &width, &height, &used) != 2 || width <= 0 || height <= 0 || width > 16384 ||
            height > 16384) {
            std::fprintf(stderr, "kestrune: ignoring KESTRUNE_MONITORS=%s (expected WxH[+X+Y][:native],...)\n", text);
            out.clear();
            break;
        }
        p += used;
        if (out.empty()) {
            x = y = 0;
        } else {
            x = out.back().rect.right;
            y = 0;
        }
        int px = 0, py = 0;
        if (std::sscanf(p, "%d%d%n", &px, &py, &used) == 2 && (*p == '+' || *p == '-')) {
            if (!out.empty()) {
                x = px;
                y = py;
            }
            p += used;
        }
        constexpr char kNative[] = ":native";
        const bool nativeOnly = std::strncmp(p, kNative, sizeof kNative - 1) == 0;
        if (nativeOnly)
            p += sizeof kNative - 1;
        out.push_back(HeadlessMonitor{RECT{x, y, x + width, y + height}, nativeOnly});
        if (*p == ',')
            ++p;
        else if (*p) {
            std::fprintf(stderr, "kestrune: ignoring KESTRUNE_MONITORS=%s (expected WxH[+X+Y][:native],...)\n", text);
            out.clear();
            break;
        }
    }
    if (out.empty())
        out.push_back(HeadlessMonitor{RECT{0, 0, 1920, 1080}, false});
    return out;
}

class HeadlessBackend final : public WindowBackend {
public:
    bool CreateNative(Window& w) override
    {
        w.native = NativeWindow{nullptr, 0, 0, 0, false};
        return true;
    }
    void DestroyNative(Window&) override {}
    void MoveNative(Window&) override {}
    void ShowNative(Window&, bool) override {}
    void SetTitleNative(Window&) override {}
    void SetCursorVisible(bool) override {}
    void PumpEvents() override {}

    void Wait(long timeoutMs, unsigned long generation) override
    {
        std::unique_lock<std::mutex> lock(m_waitLock);
        // A stop signal cannot wake the condition from its handler; it is
        // looked for at least every quarter of a second.
        auto woken = [&] { return WakeGeneration() != generation || StopSignalPending(); };
        using Clock = std::chrono::steady_clock;
        const auto slice = std::chrono::milliseconds(250);
        const Clock::time_point until =
            timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!woken()) {
            const Clock::time_point now = Clock::now();
            if (now >= until)
                return;
            const auto left = until - now;
            m_wake.wait_for(lock, left < slice ? left : Clock::duration(slice), woken);
        }
    }

    void Wake() override
    {
        std::lock_guard<std::mutex> lock(m_waitLock);
        m_wake.notify_all();
    }

    std::vector<MonitorDesc> Monitors() override
    {
        std::vector<HeadlessMonitor> monitors;
        {
            std::lock_guard<std::mutex> lock(g_stateLock);
            for (const RECT& r : g_monitorRects)
                monitors.push_back(HeadlessMonitor{r, false});
        }
        if (monitors.empty())
            monitors = MonitorsFromEnvironment();
        std::vector<MonitorDesc> out;
        for (const HeadlessMonitor& monitor : monitors) {
            MonitorDesc m;
            m.rect = monitor.rect;
            m.work = monitor.rect;
            m.name = "Kestrune headless display";
            m.bitsPerPixel = 32;
            m.refreshHz = 60;
            const DWORD width = DWORD(m.rect.right - m.rect.left), height = DWORD(m.rect.bottom - m.rect.top);
            m.modes.push_back({width, height, 32, 60});
            if (!monitor.nativeModeOnly)
                for (const auto& size : kCommonSizes)
                    if (size[0] != width || size[1] != height)
                        m.modes.push_back({size[0], size[1], 32, 60});
            out.push_back(m);
        }
        return out;
    }

    bool ForeignClientSize(HWND window, int* width, int* height) override
    {
        std::lock_guard<std::mutex> lock(g_stateLock);
        if (g_foreignDestroyed.count(window))
            return false;
        const auto it = g_foreignSizes.find(window);
        const SIZE size = it == g_foreignSizes.end() ? kDefaultForeignSize : it->second;
        *width = size.cx;
        *height = size.cy;
        return true;
    }

    // Nothing to show a box on; the dialog manager's headless boxes are what
    // tests drive.
    int ShowMessageBox(HWND, const char*, const char*, UINT) override { return 0; }

    bool CursorPosition(POINT* point) override
    {
        *point = POINT{0, 0};
        return true;
    }

private:
    std::mutex m_waitLock;
    std::condition_variable m_wake;
};

}  // namespace

std::unique_ptr<WindowBackend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

namespace test {

void SetMonitors(const std::vector<RECT>& monitors)
{
    std::lock_guard<std::mutex> lock(g_stateLock);
    g_monitorRects = monitors;
}

void ResetMonitors() { SetMonitors({}); }

void SetForeignWindowSize(HWND window, int width, int height)
{
    std::lock_guard<std::mutex> lock(g_stateLock);
    g_foreignSizes[window] = SIZE{width, height};
    g_foreignDestroyed.erase(window);
}

void DestroyForeignWindow(HWND window)
{
    {
        std::lock_guard<std::mutex> lock(g_stateLock);
        g_foreignDestroyed.insert(window);
    }
    // Our windows inside it go with it.
    for (HWND handle : WindowHandles()) {
        const Window* w = LookupWindow(handle);
        if (w && w->foreignParent && w->parent == window)
            DestroyWindow(handle);
    }
}

void ResetForeignWindows()
{
    std::lock_guard<std::mutex> lock(g_stateLock);
    g_foreignSizes.clear();
    g_foreignDestroyed.clear();
}

}  // namespace test
}  // namespace kwin
