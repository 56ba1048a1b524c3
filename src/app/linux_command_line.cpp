/*
 * Turns a Linux daemon's command line into LinuxOptions, and those into the RunOptions the program
 * runs with. ParseLinuxCommandLine splits the line as Windows does and stops at once with run None
 * unless IsLinuxStyle finds a flag. Otherwise it reads each argument through Lookup against
 * kFlags, checks values with ParseNumber and ParseWindowId, and settles one run through setRun.
 * LinuxRunOptions turns active options into a mode, a host window and a frame cap, plus a callback
 * that applies ApplyLinuxOverrides and then LinuxRunPlaysSound to the settings once they are read.
 * NoDisplayReason stands apart and only judges the environment values passed to it.
 */
#include "app/linux_command_line.h"

#include <cstring>
#include <vector>

#ifndef KESTRUNE_VERSION
#error "KESTRUNE_VERSION must come from the build (debian/changelog)"
#endif

// Ends in a newline, as each line of the usage text below does.
const char kLinuxVersion[] = "kestrune " KESTRUNE_VERSION "\n";

const char kLinuxUsage[] =
    "usage: kestrune [--root | --window-id ID | --window | --configure] [--fps | --no-fps]\n"
    "                [--clock | --no-clock] [--24h | --12h] [--gamma 10-200] [--volume 0-100]\n"
    "                [--no-sound] [--max-fps 0-1000] [--help] [--version]\n"
    "       kestrune [/s | /t | /p ID | /c | /a]   (the Windows switches)\n";

namespace {

// The arguments after the program name, split as Windows splits a command
// line: blanks separate, double quotes group, and backslashes are literal
// except before a quote (2n backslashes and a quote: n and a grouping quote;
// 2n + 1: n and a literal quote).
std::vector<std::string> Arguments(const char* text)
{
    // The program name is skipped first: a quoted name runs to its closing quote, so a path with
    // blanks stays one name, and an unquoted one runs to the first blank or tab.
    const char* p = text;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    std::vector<std::string> args;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string arg;
        bool quoted = false;
        // A blank ends the argument only outside quotes, and the quotes themselves are dropped, so
        // a"b c"d gives the single argument ab cd.
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                // Three backslashes and a quote give one backslash and a literal quote, consumed
                // here; two give one backslash and leave the quote for the next pass, where it
                // toggles grouping.
                if (*p == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    // Backslashes not followed by a quote are kept one for one, so a path ending
                    // in a backslash stays unchanged.
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (*p == '"') {
                quoted = !quoted;
                ++p;
                continue;
            }
            arg += *p++;
        }
        // An argument made only of quotes, such as "", still yields an empty argument.
        args.push_back(arg);
    }
    return args;
}

enum class Flag {
    Root,
    WindowId,
    Window,
    Configure,
    Fps,
    NoFps,
    Clock,
    NoClock,
    H24,
    H12,
    Gamma,
    Volume,
    NoSound,
    MaxFps,
    Help,
    Version,
};

struct FlagName {
    const char* name;
    Flag flag;
    bool takesValue;
};

// Names are compared whole, so "window" and "window-id" never match each other; takesValue decides
// whether a value is required or refused.
constexpr FlagName kFlags[] = {
    {"root", Flag::Root, false},        {"window-id", Flag::WindowId, true},
    {"window", Flag::Window, false},    {"configure", Flag::Configure, false},
    {"fps", Flag::Fps, false},          {"no-fps", Flag::NoFps, false},
    {"clock", Flag::Clock, false},      {"no-clock", Flag::NoClock, false},
    {"24h", Flag::H24, false},          {"12h", Flag::H12, false},
    {"gamma", Flag::Gamma, true},       {"volume", Flag::Volume, true},
    {"no-sound", Flag::NoSound, false}, {"max-fps", Flag::MaxFps, true},
    {"help", Flag::Help, false},        {"version", Flag::Version, false},
};

// The flag an argument names ("-fps", "--gamma=80"), with its value after
// '=' if any; null when it names none.
const FlagName* Lookup(const std::string& arg, std::string* inlineValue, bool* hasInline)
{
    // Two dashes are tried before one, so "--fps" and "-fps" both give the name "fps"; an argument
    // without a dash, such as "/s", names no flag.
    size_t start = 0;
    if (arg.compare(0, 2, "--") == 0)
        start = 2;
    else if (arg.compare(0, 1, "-") == 0)
        start = 1;
    else
        return nullptr;
    std::string name = arg.substr(start);
    *hasInline = false;
    // Only the first '=' splits, so "--gamma=8=0" gives the value "8=0", which ParseNumber then
    // refuses.
    if (const size_t eq = name.find('='); eq != std::string::npos) {
        *inlineValue = name.substr(eq + 1);
        *hasInline = true;
        name.resize(eq);
    }
    for (const FlagName& f : kFlags)
        if (name == f.name)
            return &f;
    return nullptr;
}

// A whole decimal number within [low, high].
bool ParseNumber(const std::string& text, int low, int high, int* out)
{
    // At most nine digits keeps the value below one billion, so it cannot overflow before the
    // range check; signs, blanks and the empty string are refused.
    if (text.empty() || text.size() > 9)
        return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // Leading zeros are accepted: "0080" reads as 80 and passes the gamma range 10 … 200.
    if (value < low || value > high)
        return false;
    *out = int(value);
    return true;
}

bool IsLinuxStyle(const std::vector<std::string>& args)
{
    std::string value;
    bool hasValue = false;
    // Any argument starting with two dashes counts even when unknown, so "--bogus" is reported as
    // an unknown option; a one-dash argument counts only if it names a flag, so "-s" leaves the
    // line to the Windows switches.
    for (const std::string& arg : args)
        if (arg.compare(0, 2, "--") == 0 || Lookup(arg, &value, &hasValue))
            return true;
    return false;
}

// Only the run and the error are set; every override keeps its default.
LinuxOptions Invalid(std::string why)
{
    LinuxOptions o;
    o.run = LinuxRun::Invalid;
    o.error = std::move(why);
    return o;
}

}  // namespace

bool ParseWindowId(const char* text, unsigned long* id)
{
    if (!text)
        return false;
    // A leading 0x or 0X switches to base 16; a decimal with leading zeros stays decimal.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* p = hex ? text + 2 : text;
    if (!*p)
        return false;
    unsigned long long value = 0;
    for (; *p; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (hex && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (hex && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            return false;
        value = value * (hex ? 16 : 10) + unsigned(digit);
        // Checked after every digit, so the accumulator never exceeds 0xFFFFFFFF times 16 plus 15
        // and cannot wrap; "4294967296" fails on its last digit.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    // Zero is refused, so "0x0" and "000" fail as well.
    if (value == 0)
        return false;
    *id = static_cast<unsigned long>(value);
    return true;
}

LinuxOptions ParseLinuxCommandLine(const char* commandLine, const char* xscreensaverWindow)
{
    LinuxOptions o;
    // A null command line is read as empty, which has no flags and so yields run None.
    const std::vector<std::string> args = Arguments(commandLine ? commandLine : "");
    if (!IsLinuxStyle(args))
        return o;

    LinuxRun run = LinuxRun::None;
    unsigned long windowId = 0;
    // A settings dialog may add --window-id to a command that already says
    // --root: the window given wins. Other pairs of runs are refused.
    auto setRun = [&run](LinuxRun wanted) {
        // For example, --window-id 5 --root keeps WindowId, --root --window-id 5 drops Root and
        // takes WindowId, a repeated run flag is accepted, and --window --configure is refused.
        if (run == LinuxRun::WindowId && wanted == LinuxRun::Root)
            return true;
        if (run == LinuxRun::Root && wanted == LinuxRun::WindowId)
            run = LinuxRun::None;
        if (run != LinuxRun::None && run != wanted)
            return false;
        run = wanted;
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        bool hasValue = false;
        const FlagName* f = Lookup(arg, &value, &hasValue);
        if (!f)
            return Invalid("unknown option \"" + arg + "\"");
        // A value-taking flag without '=' consumes the next argument whatever it looks like, so
        // "--gamma --fps" reads "--fps" as the gamma and fails there.
        if (f->takesValue && !hasValue) {
            if (i + 1 >= args.size())
                return Invalid("\"" + arg + "\" needs a value");
            value = args[++i];
        } else if (!f->takesValue && hasValue) {
            return Invalid("\"" + arg + "\" takes no value");
        }
        switch (f->flag) {
        case Flag::Root:
            if (!setRun(LinuxRun::Root))
                return Invalid("only one of --root, --window-id, --window and --configure may be given");
            break;
        case Flag::WindowId:
            if (!setRun(LinuxRun::WindowId))
                return Invalid("only one of --root, --window-id, --window and --configure may be given");
            // The run is settled before the id is read; a repeated --window-id keeps the last id
            // given.
            if (!ParseWindowId(value.c_str(), &windowId))
                return Invalid("\"" + value + "\" is not a window id");
            break;
        case Flag::Window:
            if (!setRun(LinuxRun::TestWindow))
                return Invalid("only one of --root, --window-id, --window and --configure may be given");
            break;
        case Flag::Configure:
            if (!setRun(LinuxRun::Configure))
                return Invalid("only one of --root, --window-id, --window and --configure may be given");
            break;
        // Opposite flags simply overwrite each other, so the last one wins: "--fps --no-fps"
        // leaves the counter off.
        case Flag::Fps: o.showFps = 1; break;
        case Flag::NoFps: o.showFps = 0; break;
        case Flag::Clock: o.showClock = 1; break;
        case Flag::NoClock: o.showClock = 0; break;
        case Flag::H24: o.clock24h = 1; break;
        case Flag::H12: o.clock24h = 0; break;
        case Flag::Gamma:
            if (!ParseNumber(value, 10, 200, &o.gamma))
                return Invalid("--gamma wants a number from 10 to 200, not \"" + value + "\"");
            break;
        case Flag::Volume:
            if (!ParseNumber(value, 0, 100, &o.volume))
                return Invalid("--volume wants a number from 0 to 100, not \"" + value + "\"");
            break;
        case Flag::NoSound: o.noSound = true; break;
        case Flag::MaxFps:
            if (!ParseNumber(value, 0, 1000, &o.maxFps))
                return Invalid("--max-fps wants a number from 0 to 1000, not \"" + value + "\"");
            break;
        // Help and Version return at once, so later arguments go unchecked, though any error
        // before them has already ended the parse.
        case Flag::Help: o.run = LinuxRun::Help; return o;
        case Flag::Version: o.run = LinuxRun::Version; return o;
        }
    }

    // Option flags alone, such as --gamma 80, leave run None and so give the test window.
    o.run = run == LinuxRun::None ? LinuxRun::TestWindow : run;
    if (o.run == LinuxRun::WindowId) {
        // The id is already checked to be nonzero and at most 32 bits.
        o.hostWindow = (HWND)(uintptr_t)windowId;
    } else if (o.run == LinuxRun::Root && xscreensaverWindow && *xscreensaverWindow) {
        // A value the daemon should never give: say so, and cover the screen
        // ourselves rather than leave it unblanked.
        if (ParseWindowId(xscreensaverWindow, &windowId))
            o.hostWindow = (HWND)(uintptr_t)windowId;
        else
            o.error = std::string("XSCREENSAVER_WINDOW=\"") + xscreensaverWindow +
                      "\" is not a window id; running full screen";
    }
    return o;
}

int LinuxRunMode(const LinuxOptions& options)
{
    // Help, Version and Invalid also reach 0 through the default case.
    switch (options.run) {
    case LinuxRun::Root:
    case LinuxRun::WindowId: return 2;    // Saver
    case LinuxRun::TestWindow: return 3;  // Test
    default: return 0;                    // Configure
    }
}

void ApplyLinuxOverrides(const LinuxOptions& o, SaverSettings& s)
{
    if (o.showFps >= 0)
        s.ShowFPS = o.showFps;
    if (o.showClock >= 0)
        s.ShowTime = o.showClock;
    if (o.clock24h >= 0)
        s.DigClock_24H = BYTE(o.clock24h);
    if (o.gamma >= 0)
        s.GmCntrl = BYTE(o.gamma);
    // A volume of 0 is never stored: it silences music and effects below and leaves the stored
    // volume as it is.
    if (o.volume > 0)
        s.MusicVolume = o.volume;
    if (o.noSound || o.volume == 0) {
        s.Music = 0;
        s.SFX = 0;
    }
    // A daemon's window is the whole display of this run: the device takes
    // the window's size, whatever full-screen mode is stored.
    if (o.Hosted())
        s.UseDesktopSettings = 1;
}

bool LinuxRunPlaysSound(const LinuxOptions& o, bool originKnown, POINT origin, SIZE size)
{
    // A --window-id preview never plays; --root on our own windows, or a host whose place cannot
    // be read, always does.
    if (o.noSound || o.volume == 0 || o.run == LinuxRun::WindowId)
        return false;
    if (!o.Hosted() || !originKnown)
        return true;
    // Of two hosts 1920 wide side by side, the one at (0,0) covers the origin and plays, while the
    // one at (1920,0) does not; one at (-1920,0) ends exactly at x 0 and does not play either.
    return origin.x <= 0 && origin.y <= 0 && origin.x + size.cx > 0 && origin.y + size.cy > 0;
}

RunOptions LinuxRunOptions(const LinuxOptions& options)
{
    RunOptions run;
    // A command line of Windows switches gets a default RunOptions, leaving the run to those
    // switches.
    if (!options.Active())
        return run;
    run.mode = LinuxRunMode(options);
    run.hostWindow = options.hostWindow;
    run.maxFps = options.maxFps;
    // The options are captured by copy, so the callback stays usable after this LinuxOptions is
    // gone; it runs on the settings once they are read.
    run.adjustSettings = [options](SaverSettings& settings) {
        ApplyLinuxOverrides(options, settings);
        POINT origin = {0, 0};
        SIZE size = {0, 0};
        bool originKnown = false;
        if (options.Hosted()) {
            RECT client = {};
            // The origin counts as known only when both calls succeed; otherwise
            // LinuxRunPlaysSound treats the host as covering the origin.
            originKnown = ClientToScreen(options.hostWindow, &origin) && GetClientRect(options.hostWindow, &client);
            size = SIZE{client.right - client.left, client.bottom - client.top};
        }
        // The sound rule runs after the overrides and can only silence, never turn back on sound
        // that the settings or --no-sound turned off.
        if (!LinuxRunPlaysSound(options, originKnown, origin, size)) {
            settings.Music = 0;
            settings.SFX = 0;
        }
    };
    return run;
}

const char* NoDisplayReason(const char* display, const char* waylandDisplay, const char* sessionType,
                            const char* headless)
{
    const auto set = [](const char* value) { return value && *value; };
    // Only the exact value "1" counts for KESTRUNE_HEADLESS; with DISPLAY set an X server is
    // named, so no reason is given.
    if (set(display) || (headless && std::strcmp(headless, "1") == 0))
        return nullptr;
    if (set(waylandDisplay) || (sessionType && std::strcmp(sessionType, "wayland") == 0))
        return "this is a Wayland session without XWayland (DISPLAY is not set). Kestrune draws on an X11 "
               "display: enable XWayland, or log in to an X11 session (MATE, Xfce, or any desktop that runs "
               "XScreenSaver). KESTRUNE_HEADLESS=1 runs it without a display.";
    // With no DISPLAY outside a Wayland session, no reason is given either.
    return nullptr;
}
