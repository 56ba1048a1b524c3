// Entry point on Linux: the one application object and WinMain, which reads
// the command lines of Linux screensaver daemons beside the Windows switches.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/linux_command_line.h"
#include "scene/saver_scene.h"

// The diagnostic log switch. The shipped program is built with it off; the
// tests build a second program with it on to read the log of a run.
#ifndef KESTRUNE_LOG_SWITCH
#define KESTRUNE_LOG_SWITCH 0
#endif
extern const BYTE kLogSwitch = KESTRUNE_LOG_SWITCH;

static SaverScene g_scene;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Linux screensaver daemons start the program with flags of their own;
    // every other command line keeps the Windows switches.
    LinuxOptions options = ParseLinuxCommandLine(GetCommandLineA(), std::getenv("XSCREENSAVER_WINDOW"));
    switch (options.run) {
    case LinuxRun::Help: std::fputs(kLinuxUsage, stdout); return 0;
    case LinuxRun::Version: std::fputs(kLinuxVersion, stdout); return 0;
    case LinuxRun::Invalid: std::fprintf(stderr, "kestrune: %s\n%s", options.error.c_str(), kLinuxUsage); return 1;
    default: break;
    }
    if (const char* reason = NoDisplayReason(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                             std::getenv("XDG_SESSION_TYPE"), std::getenv("KESTRUNE_HEADLESS"))) {
        std::fprintf(stderr, "kestrune: %s\n", reason);
        return 1;
    }
    if (!options.error.empty())
        std::fprintf(stderr, "kestrune: %s\n", options.error.c_str());
    if (options.Hosted() && !IsWindow(options.hostWindow)) {
        std::fprintf(stderr, "kestrune: there is no window 0x%lx to draw in\n",
                     (unsigned long)(uintptr_t)options.hostWindow);
        return 1;
    }
    g_scene.runOptions = LinuxRunOptions(options);

    g_scene.Start(instance);
    g_scene.Run();
    return 0;
}
