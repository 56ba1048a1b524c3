// Feeds arbitrary bytes to the Linux command-line reader: the bytes up to the
// first NUL are the command line, the bytes after it (when there is one) the
// value of XSCREENSAVER_WINDOW. Whatever the line, the result is one of the
// runs with its own invariants, and applying it to the settings keeps every
// setting inside its range.
#include "app/linux_command_line.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::string line(bytes, nul ? size_t(nul - bytes) : size);
    const std::string env = nul ? std::string(nul + 1, size - size_t(nul - bytes) - 1).c_str() : std::string();
    const LinuxOptions o = ParseLinuxCommandLine(line.c_str(), nul ? env.c_str() : nullptr);

    switch (o.run) {
    case LinuxRun::None: Check(!o.Hosted() && o.error.empty() && o.gamma < 0 && o.volume < 0 && !o.noSound); break;
    case LinuxRun::Invalid: Check(!o.error.empty() && !o.Hosted()); break;
    case LinuxRun::WindowId: Check(o.Hosted() && uintptr_t(o.hostWindow) <= 0xFFFFFFFFu); break;
    case LinuxRun::Root:
        Check(uintptr_t(o.hostWindow) <= 0xFFFFFFFFu);
        Check(o.Hosted() ? o.error.empty() : (env.empty() || !o.error.empty()));
        break;
    case LinuxRun::TestWindow:
    case LinuxRun::Configure:
    case LinuxRun::Help:
    case LinuxRun::Version: Check(!o.Hosted()); break;
    }
    Check(o.gamma == -1 || (o.gamma >= 10 && o.gamma <= 200));
    Check(o.volume == -1 || (o.volume >= 0 && o.volume <= 100));
    const int mode = LinuxRunMode(o);
    Check(mode == 0 || mode == 2 || mode == 3);

    SaverSettings settings;
    ApplyLinuxOverrides(o, settings);
    Check(settings.GmCntrl >= 10 && settings.GmCntrl <= 200);
    Check(settings.MusicVolume >= 0 && settings.MusicVolume <= 100);
    LinuxRunPlaysSound(o, true, POINT{-1, 0}, SIZE{2, 2});

    // The window-id reader on the whole line: an id it accepts reads back
    // the same from its decimal and hexadecimal forms.
    unsigned long id = 0;
    if (ParseWindowId(line.c_str(), &id)) {
        Check(id != 0 && id <= 0xFFFFFFFFul);
        char text[32];
        unsigned long again = 0;
        std::snprintf(text, sizeof text, "%lu", id);
        Check(ParseWindowId(text, &again) && again == id);
        std::snprintf(text, sizeof text, "0x%lX", id);
        Check(ParseWindowId(text, &again) && again == id);
    }
    return 0;
}
