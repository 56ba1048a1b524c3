// The output paced by the program's clock. A repeatable run of the program
// (KESTRUNE_FRAME_MS) keeps its multimedia clock still between frames, and
// renders frames far slower or faster than they are shown; left to its own
// pace, the output would drift from the show by seconds. Paced, it plays
// nothing ahead of the clock, and a channel starts at the output frame of the
// clock reading at which it was started: the output is the show's sound as it
// would have been heard, whatever the real time the run took.
//
// The clock is the program's own timeGetTime, which the program exports as
// WINMM would; a program without it is not paced.
#include "library.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace kaudio::pacing {

namespace {

struct State {
    std::atomic<ClockFunction> now{nullptr};
    std::atomic<DWORD> origin{0};
    std::atomic<uint32_t> rate{44100};
    std::atomic<bool> released{false};
} state;

bool frameClockRequested()
{
    const char* text = std::getenv("KESTRUNE_FRAME_MS");
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == 0 && std::isfinite(value) && value > 0;
}

uint64_t framesAt(DWORD reading)
{
    const DWORD elapsedMs = reading - state.origin.load();  // wraps like the clock
    return uint64_t(elapsedMs) * state.rate.load() / 1000u;
}

}  // namespace

bool start(uint32_t outputRate)
{
    const ClockFunction now = frameClockRequested() ? findProgramClock() : nullptr;
    state.rate = outputRate;
    state.origin = now ? now() : 0;
    state.released = false;
    state.now = now;
    return now != nullptr;
}

bool paced() { return state.now.load() != nullptr; }

uint64_t frameNow()
{
    const ClockFunction now = state.now.load();
    return now ? framesAt(now()) : 0;
}

void waitFor(uint64_t endFrame)
{
    const ClockFunction now = state.now.load();
    if (!now)
        return;
    while (!state.released.load() && framesAt(now()) < endFrame)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void release() { state.released = true; }
void hold() { state.released = false; }

}  // namespace kaudio::pacing
