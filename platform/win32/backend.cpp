// Backend choice, made once: headless when there is no display or
// KESTRUNE_HEADLESS=1, otherwise SDL2 on the desktop. Also the test hook that
// returns the whole window system to its starting state.
#include "win32/backend.h"

#include <cstdlib>
#include <cstring>

#include "win32/test_hooks.h"
#include "win32/window_system.h"

namespace kwin {

bool IsHeadless()
{
    static const bool headless = [] {
        const char* forced = std::getenv("KESTRUNE_HEADLESS");
        if (forced && std::strcmp(forced, "1") == 0)
            return true;
        const char* display = std::getenv("DISPLAY");
        return !display || !*display;
    }();
    return headless;
}

WindowBackend& Backend()
{
    static const std::unique_ptr<WindowBackend> backend = [] {
        if (!IsHeadless())
            if (auto sdl = MakeSdlBackend())
                return sdl;
        return MakeHeadlessBackend();
    }();
    return *backend;
}

namespace test {

void Reset()
{
    DestroyAllWindows();
    ResetQueue();
    ResetTimers();
    ResetForeignWindows();
    ClearMessageBoxes();
    ResetCursor();
}

}  // namespace test
}  // namespace kwin
