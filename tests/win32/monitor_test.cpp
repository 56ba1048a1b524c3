// Display devices, monitors and metrics, reached the way the program reaches
// them: by name through USER32.
#include "win32_fixture.h"

// These assertions fix the sizes of the A structures and two DEVMODEA field offsets, so the
// literal sizes the callers below write into cb, dmSize and cbSize fields are checked when the
// file is compiled.
static_assert(sizeof(DISPLAY_DEVICEA) == 424);
static_assert(sizeof(DEVMODEA) == 148);
static_assert(offsetof(DEVMODEA, dmPosition) == 44);
static_assert(offsetof(DEVMODEA, dmPelsWidth) == 108);
static_assert(sizeof(MONITORINFO) == 40);
static_assert(sizeof(MONITORINFOEXA) == 72);
static_assert(sizeof(OSVERSIONINFOA) == 148);

namespace {

// Each member is typed with decltype of the header declaration, so a call through the table is
// checked against the same signature. A member is null when GetProcAddress finds no export of that
// name.
struct User32 {
    decltype(&EnumDisplayDevicesA) enumDevices;
    decltype(&EnumDisplaySettingsA) enumSettings;
    decltype(&MonitorFromRect) fromRect;
    decltype(&GetMonitorInfoA) info;
    decltype(&GetSystemMetrics) metrics;
};

// None of the lookups is checked here, so callers must test the pointers; the first test asserts
// all five. The module handle is never freed.
User32 Resolve()
{
    HMODULE user32 = LoadLibraryA("USER32");
    return User32{ProcAs<decltype(&EnumDisplayDevicesA)>(GetProcAddress(user32, "EnumDisplayDevicesA")),
                  ProcAs<decltype(&EnumDisplaySettingsA)>(GetProcAddress(user32, "EnumDisplaySettingsA")),
                  ProcAs<decltype(&MonitorFromRect)>(GetProcAddress(user32, "MonitorFromRect")),
                  ProcAs<decltype(&GetMonitorInfoA)>(GetProcAddress(user32, "GetMonitorInfoA")),
                  ProcAs<decltype(&GetSystemMetrics)>(GetProcAddress(user32, "GetSystemMetrics"))};
}

// One enumerated display device: its StateFlags, the desktop rectangle taken from its current
// mode, and the monitor MonitorFromRect returns for that rectangle. Rect stays empty and monitor
// stays null for a device not attached to the desktop.
struct Listed {
    DWORD flags;
    RECT rect;
    HMONITOR monitor;
};

// The monitor list as the saver builds it.
std::vector<Listed> ListLikeTheSaver(const User32& u)
{
    std::vector<Listed> out;
    DISPLAY_DEVICEA dd = {};
    dd.cb = sizeof dd;
    // Enumeration stops at the first index EnumDisplayDevicesA rejects, so devices are read from
    // consecutive indices starting at 0.
    for (DWORD i = 0; u.enumDevices(nullptr, i, &dd, 0); ++i) {
        // Mirroring drivers are left out entirely, so they never take a place in the list
        // positions the tests check.
        if (dd.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER)
            continue;
        Listed l = {dd.StateFlags, {}, nullptr};
        if (dd.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) {
            DEVMODEA dm = {};
            // The literal 148 is the DEVMODEA size pinned by the static_assert above.
            dm.dmSize = 148;
            EXPECT_TRUE(u.enumSettings(dd.DeviceName, ENUM_CURRENT_SETTINGS, &dm));
            // The primary device keeps left and top at 0, so only the other devices take
            // dmPosition. For example, the monitor at 1920,0 with a 1280x1024 mode becomes {1920,
            // 0, 3200, 1024}.
            if (!(dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE))
                l.rect = RECT{dm.dmPosition.x, dm.dmPosition.y, 0, 0};
            l.rect.right = l.rect.left + LONG(dm.dmPelsWidth);
            l.rect.bottom = l.rect.top + LONG(dm.dmPelsHeight);
            // With MONITOR_DEFAULTTONULL, a rectangle that matches no monitor gives null, which
            // the tests catch with EXPECT_NE.
            l.monitor = u.fromRect(&l.rect, MONITOR_DEFAULTTONULL);
        }
        out.push_back(l);
        // cb is set again before the next index is asked for.
        dd.cb = sizeof dd;
    }
    return out;
}

}  // namespace

using MonitorTest = Win32Test;

TEST_F(MonitorTest, OneHeadlessMonitorByDefault)
{
    const User32 u = Resolve();
    // The whole table is checked at once because Resolve checks none of the lookups.
    ASSERT_TRUE(u.enumDevices && u.enumSettings && u.fromRect && u.info && u.metrics);
    const std::vector<Listed> list = ListLikeTheSaver(u);
    ASSERT_EQ(list.size(), 1u);
    // The default device carries exactly these two flags, with no mirroring or other state bit.
    EXPECT_EQ(list[0].flags, DWORD(DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE));
    EXPECT_EQ(list[0].rect.right, 1920);
    EXPECT_EQ(list[0].rect.bottom, 1080);
    EXPECT_NE(list[0].monitor, nullptr);
    EXPECT_EQ(u.metrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(u.metrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(u.metrics(SM_CMONITORS), 1);

    DEVMODEA dm = {};
    dm.dmSize = 148;
    // Mode index 0 asks for the first listed mode rather than the current one, and a null device
    // name means the primary device.
    EXPECT_TRUE(u.enumSettings(nullptr, 0, &dm)) << "mode 0 of the primary device";
    // A device name with no display behind it makes the call fail.
    EXPECT_FALSE(u.enumSettings("\\\\.\\DISPLAY9", ENUM_CURRENT_SETTINGS, &dm));
    // A dmSize below the structure size is refused even for the current settings.
    dm.dmSize = 20;
    EXPECT_FALSE(u.enumSettings(nullptr, ENUM_CURRENT_SETTINGS, &dm)) << "too small a structure";
}

TEST_F(MonitorTest, SeveralMonitors)
{
    // A primary monitor at the origin, one to its right and one to its left at negative x. List
    // positions follow this order, and EnumDisplayMonitors below is checked against the same
    // order.
    kwin::test::SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}, {-1024, 0, 0, 768}});
    const User32 u = Resolve();
    const std::vector<Listed> list = ListLikeTheSaver(u);
    ASSERT_EQ(list.size(), 3u);
    // A monitor other than the first is attached but lacks DISPLAY_DEVICE_PRIMARY_DEVICE.
    EXPECT_EQ(list[1].flags, DWORD(DISPLAY_DEVICE_ATTACHED_TO_DESKTOP));
    EXPECT_EQ(list[1].rect.left, 1920);
    EXPECT_EQ(list[1].rect.right, 3200);
    EXPECT_EQ(list[2].rect.left, -1024);
    EXPECT_NE(list[0].monitor, list[1].monitor);
    EXPECT_NE(list[1].monitor, list[2].monitor);

    MONITORINFOEXA info = {};
    info.cbSize = sizeof info;
    // The larger MONITORINFOEXA is passed through the MONITORINFO pointer. Its cbSize announces
    // the extended size, so szDevice is filled as well.
    ASSERT_TRUE(u.info(list[1].monitor, reinterpret_cast<LPMONITORINFO>(&info)));
    EXPECT_EQ(info.rcMonitor.left, 1920);
    EXPECT_EQ(info.dwFlags, 0u);
    // The second monitor is DISPLAY2, so device names count monitors from 1 in list order.
    EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY2");
    // A cbSize of 12 matches neither accepted structure size, so the call fails.
    info.cbSize = 12;
    EXPECT_FALSE(u.info(list[1].monitor, reinterpret_cast<LPMONITORINFO>(&info)));
    MONITORINFO small = {};
    small.cbSize = sizeof small;
    EXPECT_TRUE(u.info(list[0].monitor, &small));
    EXPECT_EQ(small.dwFlags, DWORD(MONITORINFOF_PRIMARY));
    // A handle that MonitorFromRect never returned is rejected.
    EXPECT_FALSE(u.info(reinterpret_cast<HMONITOR>(uintptr_t(0x1234)), &small));

    EXPECT_EQ(u.metrics(SM_CMONITORS), 3);
    EXPECT_EQ(u.metrics(SM_XVIRTUALSCREEN), -1024);
    // The virtual screen runs from x = -1024 to x = 3200, so it is 3200 - (-1024) = 4224 wide.
    EXPECT_EQ(u.metrics(SM_CXVIRTUALSCREEN), 4224);

    // The rectangle picks the monitor it overlaps most; outside all of them
    // the flags decide.
    const RECT straddling = {1800, 0, 2400, 100};
    // The rectangle covers 120 columns of the first monitor (1800..1920) and 480 of the second
    // (1920..2400), so the second monitor wins.
    EXPECT_EQ(u.fromRect(&straddling, MONITOR_DEFAULTTONULL), list[1].monitor);
    const RECT outside = {5000, 5000, 5100, 5100};
    EXPECT_EQ(u.fromRect(&outside, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(u.fromRect(&outside, MONITOR_DEFAULTTOPRIMARY), list[0].monitor);
    // The point (5000, 5000) lies 1800 columns beyond the second monitor's right edge at 3200, but
    // 3080 beyond the first monitor's edge at 1920, so the second monitor is the nearest.
    EXPECT_EQ(u.fromRect(&outside, MONITOR_DEFAULTTONEAREST), list[1].monitor);
    const RECT empty = {10, 10, 10, 10};
    // A zero-area rectangle overlaps nothing, so it falls to the flag and gets null here.
    EXPECT_EQ(u.fromRect(&empty, MONITOR_DEFAULTTONULL), nullptr);

    std::vector<HMONITOR> enumerated;
    // This call is made directly, not through the table. The lambda captures nothing, so it
    // converts to a plain callback, and the vector travels through LPARAM.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR m, HDC, LPRECT, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&enumerated));
    EXPECT_EQ(enumerated, (std::vector<HMONITOR>{list[0].monitor, list[1].monitor, list[2].monitor}));

    // The window spans x 2000..2100, which lies wholly inside the second monitor.
    HWND w = CreateWindowExA(0, kRecorderClass, "", WS_POPUP, 2000, 10, 100, 100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONULL), list[1].monitor);
}

TEST_F(MonitorTest, MonitorsFromTheEnvironment)
{
    struct Case {
        const char* value;
        std::vector<RECT> expected;
    };
    // Each value is a comma-separated list of WIDTHxHEIGHT items with an optional signed offset.
    // An item without an offset is placed right of the one before it, so 1280x1024 after 1920x1080
    // starts at x = 1920. An unreadable item or a zero size turns the whole value back into the
    // single 1920x1080 default.
    const Case cases[] = {
        {"1280x1024", {{0, 0, 1280, 1024}}},
        {"1920x1080,1280x1024", {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}},
        {"800x600,1024x768-1024+0", {{0, 0, 800, 600}, {-1024, 0, 0, 768}}},
        {"1920x1080,junk", {{0, 0, 1920, 1080}}},  // not understood: the default
        {"0x100", {{0, 0, 1920, 1080}}},
    };
    // Stderr is captured across all cases and checked once at the end, so a warning from any
    // rejected value is enough to pass.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // Each case only sets the variable and enumerates, so the layout is read from the
        // environment at enumeration time.
        setenv("KESTRUNE_MONITORS", c.value, 1);
        std::vector<RECT> got;
        EnumDisplayMonitors(
            nullptr, nullptr,
            [](HMONITOR, HDC, LPRECT r, LPARAM data) -> BOOL {
                reinterpret_cast<std::vector<RECT>*>(data)->push_back(*r);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&got));
        ASSERT_EQ(got.size(), c.expected.size()) << c.value;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(std::memcmp(&got[i], &c.expected[i], sizeof(RECT)), 0) << c.value << " monitor " << i;
    }
    // The variable is removed so later tests in this process see the default layout again.
    unsetenv("KESTRUNE_MONITORS");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ignoring KESTRUNE_MONITORS"), std::string::npos);
}
