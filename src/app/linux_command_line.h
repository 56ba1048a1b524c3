// The command line as Linux screensaver daemons give it (XScreenSaver, and
// mate-screensaver and xfce4-screensaver, which start programs the same way),
// beside the Windows switches that ParseCommandLine reads.
//
// A command line is in the Linux style when one of its arguments is one of
// the flags below (with one dash or two) or begins with two dashes; every
// other command line keeps the Windows switches exactly as they are.
//
//   --root               the show on the window in XSCREENSAVER_WINDOW, or
//                        full screen on our own windows when it is not set
//   --window-id ID       the show inside that window (a settings dialog's
//                        preview: it never plays sound); wins over --root
//   --window             the test window (also what option flags alone give)
//   --configure          the configuration dialog
//   --fps / --no-fps     frame counter on or off
//   --clock / --no-clock the clock on or off
//   --24h / --12h        the clock's style
//   --gamma N            gamma, 10 ... 200
//   --volume N           music volume, 0 ... 100 (0: silent)
//   --no-sound           no music and no effects
//   --max-fps N          at most N frames a second, 1 ... 1000 (0: no cap
//                        beyond the display's own pace)
//   --help               the usage text
//   --version            the program's version
//
// Values follow their flag as the next argument or after '='. Window ids are
// decimal or 0x-hexadecimal, as X11 writes them. The flags override the
// stored settings for the one run and are never written back.
#pragma once

#include <windows.h>

#include <string>

#include "app/run_options.h"
#include "app/settings.h"

enum class LinuxRun : int {
    None,        // not a Linux-style command line: the Windows switches decide
    Root,        // --root
    WindowId,    // --window-id
    TestWindow,  // --window, or option flags alone
    Configure,   // --configure
    Help,        // --help: print the usage text and stop
    Version,     // --version: print the version and stop
    Invalid,     // an unknown flag or a bad value: usage, exit status 1
};

struct LinuxOptions {
    LinuxRun run = LinuxRun::None;
    // The window of another process the show is drawn in (--window-id, or
    // --root with XSCREENSAVER_WINDOW); null for our own windows.
    HWND hostWindow = nullptr;
    std::string error;  // why the line is Invalid, or a warning to print

    // Overrides; -1 leaves the stored setting.
    int showFps = -1;
    int showClock = -1;
    int clock24h = -1;
    int gamma = -1;
    int volume = -1;
    bool noSound = false;
    int maxFps = 0;  // 0: frames as fast as the device presents them

    bool Active() const { return run != LinuxRun::None; }
    // A run drawn inside a window of another process.
    bool Hosted() const { return hostWindow != nullptr; }
};

// Reads `commandLine` (the full line, program name first, as GetCommandLineA
// gives it) and the value of XSCREENSAVER_WINDOW (null when unset).
LinuxOptions ParseLinuxCommandLine(const char* commandLine, const char* xscreensaverWindow);

// "123", "0x7b" -> the window id; false for anything else, zero or above 32 bits.
bool ParseWindowId(const char* text, unsigned long* id);

// The mode a Linux run has: Saver for --root and --window-id, Test for the
// test window, Configure for the dialog.
int LinuxRunMode(const LinuxOptions& options);

// Applies the overrides of a window run to the settings just read.
void ApplyLinuxOverrides(const LinuxOptions& options, SaverSettings& settings);

// What a Linux-style run asks of the program (none for a command line of
// Windows switches): its mode, its host window, its frame cap, and the
// overrides and the sound rule below applied to the settings it reads.
RunOptions LinuxRunOptions(const LinuxOptions& options);

// Whether this process may play sound: never for --no-sound or a settings
// preview; in a daemon's window only when that window covers the screen's
// origin (the primary monitor's top-left corner), so that of the processes a
// daemon starts, one per monitor, exactly one plays. `hostOrigin` is the
// host's client origin in screen coordinates and `hostSize` its client size;
// `originKnown` false (the window system cannot tell) counts as covering.
bool LinuxRunPlaysSound(const LinuxOptions& options, bool originKnown, POINT hostOrigin, SIZE hostSize);

// Why this process cannot show anything, or null when it can: a Wayland
// session without XWayland leaves no X server (DISPLAY unset) to draw on, and
// without one the program would run headless, unseen. KESTRUNE_HEADLESS=1
// asks for that on purpose. The arguments are the values of DISPLAY,
// WAYLAND_DISPLAY, XDG_SESSION_TYPE and KESTRUNE_HEADLESS (null when unset).
const char* NoDisplayReason(const char* display, const char* waylandDisplay, const char* sessionType,
                            const char* headless);

extern const char kLinuxUsage[];
// "kestrune <version>", the version the package carries.
extern const char kLinuxVersion[];
