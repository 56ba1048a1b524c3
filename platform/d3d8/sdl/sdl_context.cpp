// Desktop OpenGL: a context on the SDL window that the Win32 stand-in made.
#include "gl_context.h"

#include "win32/backend.h"

#include <SDL.h>

#include <cstdint>

namespace kd3d8 {
namespace {

class SdlContext final : public GlContext {
public:
    SdlContext(SDL_Window* window, SDL_GLContext context, bool ownsWindow)
        : window_(window), context_(context), ownsWindow_(ownsWindow)
    {
    }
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
    void DrawableSize(int* width, int* height) const override { SDL_GL_GetDrawableSize(window_, width, height); }
    bool Swap() override
    {
        SDL_GL_SwapWindow(window_);
        return true;
    }
    bool SetSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
    int RefreshRate() const override
    {
        SDL_DisplayMode mode;
        int index = SDL_GetWindowDisplayIndex(window_);
        if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0)
            return mode.refresh_rate;
        return 0;
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
    bool ownsWindow_;
};

std::unique_ptr<GlContext> CreateOn(SDL_Window* window, bool ownsWindow)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    static const int versions[][2] = {{4, 5}, {3, 3}};
    for (const auto& v : versions) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v[0]);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v[1]);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context)
            return std::make_unique<SdlContext>(window, context, ownsWindow);
    }
    if (ownsWindow)
        SDL_DestroyWindow(window);
    return nullptr;
}

}  // namespace

std::unique_ptr<GlContext> CreateSdlContext(void* sdlWindow)
{
    auto* window = static_cast<SDL_Window*>(sdlWindow);
    if (!window)
        return nullptr;
    return CreateOn(window, false);
}

std::unique_ptr<GlContext> CreateContextForWindow(HWND window)
{
    if (!kwin::IsHeadless()) {
        kwin::NativeWindow native{};
        if (window && kwin::GetNativeWindow(window, &native)) {
            if (native.sdlWindow) {
                if (auto context = CreateSdlContext(native.sdlWindow))
                    return context;
            } else if (native.x11Window) {
                // Another process's window (a preview host): draw into it
                // through an SDL window wrapped around it.
                SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
                SDL_Window* foreign =
                    SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(native.x11Window)));
                if (foreign) {
                    if (auto context = CreateOn(foreign, true))
                        return context;
                }
            }
        }
    }
    return CreateHeadlessContext();
}

}  // namespace kd3d8
