// The display's modes as SDL reports them (desktop backend only).
#include "gl_context.h"

#include "win32/backend.h"

#include <SDL.h>

namespace kd3d8 {
namespace {

// Reports whether SDL video can be used, starting the video subsystem on first need; a headless
// run never touches SDL.
bool VideoReady()
{
    if (kwin::IsHeadless())
        return false;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

// Appends each mode SDL reports for display 0, skipping any it fails to fetch; the vector is not
// cleared, so success means it is non-empty afterwards.
bool QueryDisplayModes(std::vector<DisplayMode>* modes)
{
    if (!VideoReady())
        return false;
    const int count = SDL_GetNumDisplayModes(0);
    if (count < 1)
        return false;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
            modes->push_back({mode.w, mode.h, mode.refresh_rate});
    }
    return !modes->empty();
}

bool QueryDesktopMode(DisplayMode* mode)
{
    if (!VideoReady())
        return false;
    SDL_DisplayMode desktop;
    // Only display 0 is asked, as in QueryDisplayModes.
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return false;
    *mode = {desktop.w, desktop.h, desktop.refresh_rate};
    return true;
}

}  // namespace kd3d8
