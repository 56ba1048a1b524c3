// The Linux command line: which lines are Linux-style, what each flag does,
// what is refused, and how the flags and the sound rule meet the settings.
#include <gtest/gtest.h>

#include "app/linux_command_line.h"

namespace {

HWND Id(uintptr_t value) { return reinterpret_cast<HWND>(value); }

struct RunCase {
    const char* line;
    const char* xscreensaverWindow;
    LinuxRun run;
    HWND host;
};

TEST(LinuxCommandLine, RunFlags)
{
    const RunCase cases[] = {
        // Windows switches and lines without flags are left alone.
        {"kestrune", nullptr, LinuxRun::None, nullptr},
        {"kestrune /s", nullptr, LinuxRun::None, nullptr},
        {"kestrune -s", nullptr, LinuxRun::None, nullptr},
        {"kestrune /p 1234", nullptr, LinuxRun::None, nullptr},
        {"kestrune -c:1234", nullptr, LinuxRun::None, nullptr},
        {"kestrune /save", nullptr, LinuxRun::None, nullptr},
        {"\"/opt/my-savers/kestrune\" /t", nullptr, LinuxRun::None, nullptr},
        {"/usr/libexec/xscreensaver/kestrune", "0x400007", LinuxRun::None, nullptr},
        // --root: the daemon's window, decimal or hex; our own windows without one.
        {"kestrune --root", nullptr, LinuxRun::Root, nullptr},
        {"kestrune -root", "4194311", LinuxRun::Root, Id(4194311)},
        {"kestrune --root", "0x400007", LinuxRun::Root, Id(0x400007)},
        {"kestrune --root", "0X1A0000B", LinuxRun::Root, Id(0x1A0000B)},
        {"kestrune --root", "", LinuxRun::Root, nullptr},
        // --window-id wins over XSCREENSAVER_WINDOW, with the value apart or after '='.
        {"kestrune --window-id 0x1c00003", "0x400007", LinuxRun::WindowId, Id(0x1c00003)},
        {"kestrune -window-id=77", nullptr, LinuxRun::WindowId, Id(77)},
        // A dialog adding its preview window to the daemon's command.
        {"kestrune --root --window-id 0x22", "0x400007", LinuxRun::WindowId, Id(0x22)},
        {"kestrune -window-id 34 -root", nullptr, LinuxRun::WindowId, Id(34)},
        {"kestrune --window", nullptr, LinuxRun::TestWindow, nullptr},
        {"kestrune --fps --no-sound", nullptr, LinuxRun::TestWindow, nullptr},
        {"kestrune --configure", nullptr, LinuxRun::Configure, nullptr},
        {"\"/path with space/kestrune\" --root --fps", nullptr, LinuxRun::Root, nullptr},
        {"kestrune --help", nullptr, LinuxRun::Help, nullptr},
        {"kestrune --root -help", nullptr, LinuxRun::Help, nullptr},
        {"kestrune --version", nullptr, LinuxRun::Version, nullptr},
        {"kestrune --root --max-fps 20", "0x400007", LinuxRun::Root, Id(0x400007)},
    };
    for (const RunCase& c : cases) {
        const LinuxOptions o = ParseLinuxCommandLine(c.line, c.xscreensaverWindow);
        EXPECT_EQ(o.run, c.run) << c.line << " : " << o.error;
        EXPECT_EQ(o.hostWindow, c.host) << c.line;
    }
    EXPECT_EQ(LinuxRunMode(ParseLinuxCommandLine("k --root", nullptr)), 2);
    EXPECT_EQ(LinuxRunMode(ParseLinuxCommandLine("k --window-id 5", nullptr)), 2);
    EXPECT_EQ(LinuxRunMode(ParseLinuxCommandLine("k --window", nullptr)), 3);
    EXPECT_EQ(LinuxRunMode(ParseLinuxCommandLine("k --configure", nullptr)), 0);
}

TEST(LinuxCommandLine, RefusedLines)
{
    const char* lines[] = {
        "kestrune --rot",                    // unknown flag
        "kestrune --",                       // bare double dash
        "kestrune --root /s",                // a Windows switch in a Linux line
        "kestrune --root --window",          // two runs
        "kestrune --window-id",              // missing value
        "kestrune --window-id 0",            // not a window
        "kestrune --window-id 12ab",         // not a number
        "kestrune --window-id 0x",           // no digits
        "kestrune --window-id 0x100000000",  // beyond 32 bits
        "kestrune --gamma 9",                // below the range
        "kestrune --gamma 201",              // above it
        "kestrune --gamma=",                 // empty value
        "kestrune --volume -5",
        "kestrune --volume 101",
        "kestrune --fps=1",  // a switch with a value
        "kestrune --max-fps",
        "kestrune --max-fps 1001",
        "kestrune --max-fps -1",
        "kestrune --max-fps 2.5",
    };
    for (const char* line : lines) {
        const LinuxOptions o = ParseLinuxCommandLine(line, nullptr);
        EXPECT_EQ(o.run, LinuxRun::Invalid) << line;
        EXPECT_FALSE(o.error.empty()) << line;
    }
    // A daemon's value that is no window id: warned about, the run covers the screen itself.
    const LinuxOptions o = ParseLinuxCommandLine("kestrune --root", "window-7");
    EXPECT_EQ(o.run, LinuxRun::Root);
    EXPECT_EQ(o.hostWindow, nullptr);
    EXPECT_FALSE(o.error.empty());
}

TEST(LinuxCommandLine, OverridesOnlyWhatIsGiven)
{
    SaverSettings stored;
    stored.ShowFPS = 0;
    stored.ShowTime = 1;
    stored.DigClock_24H = 0;
    stored.GmCntrl = 100;
    stored.MusicVolume = 40;
    stored.UseDesktopSettings = 0;

    SaverSettings s = stored;
    ApplyLinuxOverrides(ParseLinuxCommandLine("k --window", nullptr), s);
    EXPECT_EQ(s, stored);

    s = stored;
    ApplyLinuxOverrides(ParseLinuxCommandLine("k --root --fps --no-clock --24h --gamma 150 --volume=70", "0x400007"),
                        s);
    EXPECT_EQ(s.ShowFPS, 1);
    EXPECT_EQ(s.ShowTime, 0);
    EXPECT_EQ(s.DigClock_24H, 1);
    EXPECT_EQ(s.GmCntrl, 150);
    EXPECT_EQ(s.MusicVolume, 70);
    EXPECT_EQ(s.Music, stored.Music);
    EXPECT_EQ(s.UseDesktopSettings, 1) << "the daemon's window gives the size";

    for (const char* line : {"k --window --no-sound", "k --window --volume 0"}) {
        s = stored;
        ApplyLinuxOverrides(ParseLinuxCommandLine(line, nullptr), s);
        EXPECT_EQ(s.Music, 0) << line;
        EXPECT_EQ(s.SFX, 0) << line;
    }
}

TEST(LinuxCommandLine, MaxFps)
{
    EXPECT_EQ(ParseLinuxCommandLine("k --root", nullptr).maxFps, 0) << "no cap unless asked";
    EXPECT_EQ(ParseLinuxCommandLine("k --root --max-fps 15", nullptr).maxFps, 15);
    EXPECT_EQ(ParseLinuxCommandLine("k --max-fps=1000", nullptr).maxFps, 1000);
    EXPECT_EQ(ParseLinuxCommandLine("k --window -max-fps 0", nullptr).maxFps, 0);
    EXPECT_EQ(ParseLinuxCommandLine("k --max-fps 30", nullptr).run, LinuxRun::TestWindow);
}

// Only a session with no X server but a Wayland compositor is refused; no
// display at all is the headless run, and KESTRUNE_HEADLESS=1 asks for it.
TEST(LinuxCommandLine, WaylandWithoutXWaylandIsRefused)
{
    struct {
        const char *display, *wayland, *session, *headless;
        bool refused;
    } cases[] = {
        {nullptr, "wayland-0", "wayland", nullptr, true}, {"", "wayland-0", nullptr, nullptr, true},
        {nullptr, nullptr, "wayland", nullptr, true},     {nullptr, "wayland-0", "wayland", "0", true},
        {":0", "wayland-0", "wayland", nullptr, false},                                                 // XWayland
        {":0", nullptr, "x11", nullptr, false},           {nullptr, nullptr, nullptr, nullptr, false},  // headless
        {nullptr, nullptr, "tty", nullptr, false},        {nullptr, "wayland-0", "wayland", "1", false},
    };
    for (const auto& c : cases) {
        const char* reason = NoDisplayReason(c.display, c.wayland, c.session, c.headless);
        EXPECT_EQ(reason != nullptr, c.refused)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.session ? c.session : "-") << " " << (c.headless ? c.headless : "-");
    }
}

TEST(LinuxCommandLine, OnlyTheRunOnTheScreensCornerPlays)
{
    const LinuxOptions root = ParseLinuxCommandLine("k --root", "0x400007");
    const SIZE size = {1920, 1080};
    struct {
        POINT origin;
        bool plays;
    } cases[] = {
        {{0, 0}, true},         // the primary monitor's window
        {{1920, 0}, false},     // the one to its right
        {{-1920, 0}, false},    // one to its left ends before the corner
        {{-1000, -200}, true},  // a window reaching over the corner
        {{0, 1080}, false},     // below it
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinuxRunPlaysSound(root, true, c.origin, size), c.plays) << c.origin.x << "," << c.origin.y;
    EXPECT_TRUE(LinuxRunPlaysSound(root, false, POINT{5000, 5000}, size)) << "position unknown: one display";

    EXPECT_FALSE(LinuxRunPlaysSound(ParseLinuxCommandLine("k --window-id 9", nullptr), true, {0, 0}, size));
    EXPECT_FALSE(LinuxRunPlaysSound(ParseLinuxCommandLine("k --root --no-sound", "9"), true, {0, 0}, size));
    EXPECT_TRUE(LinuxRunPlaysSound(ParseLinuxCommandLine("k --root", nullptr), false, {0, 0}, {0, 0}));
    EXPECT_TRUE(LinuxRunPlaysSound(ParseLinuxCommandLine("k --window", nullptr), false, {0, 0}, {0, 0}));
}

}  // namespace
