// Desktop OpenGL: a context on the SDL window that the Win32 stand-in made,
// or on a window of another process wrapped by SDL.
#include "gl_context.h"

#include "win32/backend.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace kd3d8 {
namespace {

uint64_t NowNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

class SdlContext final : public GlContext {
public:
    SdlContext(SDL_Window* window, SDL_GLContext context, bool ownsWindow, HWND sizeWindow)
        : window_(window), context_(context), ownsWindow_(ownsWindow), sizeWindow_(sizeWindow)
    {}
    ~SdlContext() override
    {
        if (SDL_GL_GetCurrentContext() == context_)
            SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        if (ownsWindow_)
            SDL_DestroyWindow(window_);
    }
    bool MakeCurrent() override
    {
        if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() == window_)
            return true;
        return SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    bool HasWindow() const override { return true; }
    void DrawableSize(int* width, int* height) const override
    {
        // SDL learns nothing of the size of an X window it did not make (a
        // child inside a daemon's window, which the window system resizes
        // with its host); the window system's record is the one to trust.
        kwin::NativeWindow native{};
        if (sizeWindow_ && kwin::GetNativeWindow(sizeWindow_, &native) && native.clientWidth > 0 &&
            native.clientHeight > 0) {
            *width = native.clientWidth;
            *height = native.clientHeight;
            return;
        }
        SDL_GL_GetDrawableSize(window_, width, height);
    }
    bool Swap() override
    {
        SDL_GL_SwapWindow(window_);
        PaceSwap();
        return true;
    }
    bool SetSwapInterval(int interval) override
    {
        if (!MakeCurrent())
            return false;
        interval_ = interval;
        lastSwapNs_ = 0;
        // Not every display offers the retrace (a virtual X server, software
        // GL); Swap keeps the pace itself where the swap does not wait.
        SDL_GL_SetSwapInterval(interval);
        return true;
    }
    int RefreshRate() const override
    {
        SDL_DisplayMode mode;
        int index = SDL_GetWindowDisplayIndex(window_);
        if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0)
            return mode.refresh_rate;
        return 0;
    }

private:
    // With the retrace asked for, frames are at least one refresh period
    // apart. A swap that really waited has taken most of the period already,
    // so on a display with a working retrace this sleeps little or not at all.
    void PaceSwap()
    {
        const uint64_t now = NowNs();
        if (interval_ <= 0 || kwin::FixedFrameClock()) {
            lastSwapNs_ = now;
            return;
        }
        const int rate = RefreshRate() > 0 ? RefreshRate() : 60;
        const uint64_t period = 1000000000ull / static_cast<uint64_t>(rate);
        if (lastSwapNs_ && now < lastSwapNs_ + period)
            std::this_thread::sleep_for(std::chrono::nanoseconds(lastSwapNs_ + period - now));
        const uint64_t after = NowNs();
        // A long frame does not earn a burst of quick ones after it.
        lastSwapNs_ = (lastSwapNs_ && after < lastSwapNs_ + 2 * period) ? lastSwapNs_ + period : after;
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    bool ownsWindow_;
    HWND sizeWindow_;  // the window whose client size the drawable has, or null
    int interval_ = 0;
    uint64_t lastSwapNs_ = 0;
};

std::unique_ptr<GlContext> CreateOn(SDL_Window* window, bool ownsWindow, HWND sizeWindow)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    static const int versions[][2] = {{4, 5}, {3, 3}};
    for (const auto& v : versions) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v[0]);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v[1]);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context)
            return std::make_unique<SdlContext>(window, context, ownsWindow, sizeWindow);
    }
    if (ownsWindow)
        SDL_DestroyWindow(window);
    return nullptr;
}

}  // namespace

std::unique_ptr<GlContext> CreateContextForWindow(HWND window)
{
    if (!kwin::IsHeadless()) {
        kwin::NativeWindow native{};
        if (window && kwin::GetNativeWindow(window, &native)) {
            if (native.sdlWindow) {
                // A window SDL wrapped rather than made follows the size the
                // window system records for it.
                const bool wrapped = (SDL_GetWindowFlags(native.sdlWindow) & SDL_WINDOW_FOREIGN) != 0;
                if (auto context = CreateOn(native.sdlWindow, false, wrapped ? window : nullptr))
                    return context;
            } else if (native.x11Window) {
                // Another process's window itself: draw into it through an
                // SDL window wrapped around it, with that window's visual.
                SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
                SDL_Window* foreign =
                    SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(native.x11Window)));
                if (foreign) {
                    if (auto context = CreateOn(foreign, true, window))
                        return context;
                }
            }
        }
    }
    return CreateHeadlessContext();
}

}  // namespace kd3d8
