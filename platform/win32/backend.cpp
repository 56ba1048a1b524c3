// Backend choice and the hooks the other stand-ins call. The window system
// fills GetNativeWindow and NotifyFramePresented in as it grows.
#include "win32/backend.h"

#include <cstdlib>
#include <cstring>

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

bool GetNativeWindow(HWND, NativeWindow*) { return false; }

void NotifyFramePresented(HWND) {}

bool FixedFrameClock()
{
    const char* ms = std::getenv("KESTRUNE_FRAME_MS");
    return ms && *ms;
}

}  // namespace kwin
