// The clock behind timeGetTime, GetTickCount and the timers, and the fixed
// frame clock of repeatable runs: with KESTRUNE_FRAME_MS set, time stands
// still except that every presented frame moves it on by that many
// milliseconds, KESTRUNE_CLOCK_START gives its first reading (a machine that
// has been up for days, or is about to wrap the 32-bit count), and
// KESTRUNE_EXIT_AFTER_FRAMES ends a run after n frames.
#include <windows.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "win32/test_hooks.h"
#include "win32/window_system.h"

namespace kwin {
namespace {

struct FrameClock {
    bool configured = false;
    double stepMs = 0;     // 0: the real clock
    double virtualMs = 0;  // the fixed clock's reading
    unsigned long exitAfter = 0;
    unsigned long frames = 0;
    bool exitPosted = false;
};

std::mutex g_clockLock;
FrameClock g_clock;

constexpr double kClockRange = 4294967296.0;  // the 32-bit millisecond count wraps here

// A number from the environment within [low, high) (`low` itself excluded
// when `lowExcluded`); 0 when it is unset, and 0 with a line on standard
// error when it is not such a number.
double ParseSetting(const char* name, double low, bool lowExcluded, double high, const char* expected)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno || end == text || *end || !std::isfinite(value) || value < low || (lowExcluded && value == low) ||
        value >= high) {
        std::fprintf(stderr, "kestrune: ignoring %s=%s (expected %s)\n", name, text, expected);
        return 0;
    }
    return value;
}

double ParsePositive(const char* name) { return ParseSetting(name, 0, true, HUGE_VAL, "a positive number"); }

// A reading of the clock: whole milliseconds below 2^32 (fractions allowed).
double ParseReading(const char* name)
{
    return ParseSetting(name, 0, false, kClockRange, "milliseconds from 0 to 4294967295");
}

// Keeps the reading within 32 bits' worth of milliseconds plus the fraction,
// so that long runs wrap like the real counter.
void Wrap(FrameClock& c)
{
    while (c.virtualMs >= kClockRange)
        c.virtualMs -= kClockRange;
}

FrameClock& Clock()
{
    if (!g_clock.configured) {
        g_clock.configured = true;
        g_clock.stepMs = ParsePositive("KESTRUNE_FRAME_MS");
        g_clock.exitAfter = static_cast<unsigned long>(ParsePositive("KESTRUNE_EXIT_AFTER_FRAMES"));
        g_clock.virtualMs = ParseReading("KESTRUNE_CLOCK_START");
    }
    return g_clock;
}

DWORD RealMilliseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

}  // namespace

DWORD Now()
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    FrameClock& c = Clock();
    if (c.stepMs > 0)
        return static_cast<DWORD>(static_cast<uint64_t>(c.virtualMs));
    return RealMilliseconds();
}

bool FrameClockActive()
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    return Clock().stepMs > 0;
}

void AdvanceFrameClockTo(DWORD time)
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    FrameClock& c = Clock();
    if (c.stepMs <= 0)
        return;
    const DWORD now = static_cast<DWORD>(static_cast<uint64_t>(c.virtualMs));
    const int32_t ahead = static_cast<int32_t>(time - now);
    if (ahead > 0) {
        c.virtualMs += ahead;
        Wrap(c);
    }
}

bool FixedFrameClock() { return FrameClockActive(); }

void NotifyFramePresented(HWND window)
{
    NoteFramePresented();
    bool postExit = false;
    unsigned long frame = 0;
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
        FrameClock& c = Clock();
        frame = ++c.frames;
        if (c.stepMs > 0) {
            c.virtualMs += c.stepMs;
            Wrap(c);
        }
        if (c.exitAfter && c.frames >= c.exitAfter && !c.exitPosted) {
            c.exitPosted = true;
            postExit = true;
        }
    }
    RecordFrameStats(frame);
    if (postExit)
        PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);  // repeat 1, scan code 1
}

namespace test {

void SetFrameClock(double stepMs, unsigned long exitAfterFrames, double startMs)
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_clock = FrameClock{};
    g_clock.configured = true;
    g_clock.stepMs = stepMs > 0 ? stepMs : 0;
    g_clock.exitAfter = exitAfterFrames;
    g_clock.virtualMs = startMs >= 0 && startMs < kClockRange ? startMs : 0;
}

void ReloadFrameClockFromEnvironment()
{
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
        g_clock = FrameClock{};
    }
    ReloadFrameStatsFromEnvironment();
}

unsigned long PresentedFrames()
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    return Clock().frames;
}

}  // namespace test
}  // namespace kwin

DWORD WINAPI timeGetTime(void) { return kwin::Now(); }
DWORD WINAPI GetTickCount(void) { return kwin::Now(); }
MMRESULT WINAPI timeBeginPeriod(UINT period) { return period ? TIMERR_NOERROR : TIMERR_NOCANDO; }
MMRESULT WINAPI timeEndPeriod(UINT period) { return period ? TIMERR_NOERROR : TIMERR_NOCANDO; }

void WINAPI Sleep(DWORD milliseconds)
{
    timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = long(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
