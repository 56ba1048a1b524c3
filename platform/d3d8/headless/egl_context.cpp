// Headless OpenGL: an EGL context without any surface on Mesa's surfaceless
// platform. Rendering goes into the device's framebuffer objects only.
#include "gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace kd3d8 {
namespace {

EGLDisplay SurfacelessDisplay()
{
    static EGLDisplay display = [] {
        EGLDisplay d = EGL_NO_DISPLAY;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY)
            return EGL_NO_DISPLAY;
        if (!eglInitialize(d, nullptr, nullptr))
            return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

class EglContext final : public GlContext {
public:
    EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~EglContext() override
    {
        if (eglGetCurrentContext() == context_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (current_ == context_)
            current_ = EGL_NO_CONTEXT;
        eglDestroyContext(display_, context_);
    }
    bool MakeCurrent() override
    {
        // Asking EGL which context is current costs a system call (the
        // dispatcher checks for a fork), and the device asks before every
        // call it makes: only these contexts are ever made current here, so
        // the thread remembers which one it has.
        if (current_ == context_)
            return true;
        const bool made = eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
        current_ = made ? context_ : EGL_NO_CONTEXT;
        return made;
    }
    bool HasWindow() const override { return false; }
    void DrawableSize(int* width, int* height) const override { *width = *height = 0; }
    bool Swap() override { return true; }
    bool SetSwapInterval(int) override { return false; }
    int RefreshRate() const override { return 0; }

private:
    EGLDisplay display_;
    EGLContext context_;
    static thread_local EGLContext current_;
};

thread_local EGLContext EglContext::current_ = EGL_NO_CONTEXT;

}  // namespace

std::unique_ptr<GlContext> CreateHeadlessContext()
{
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API))
        return nullptr;
    // 4.5 compatibility first, 3.3 compatibility as the floor.
    static const EGLint versions[][2] = {{4, 5}, {3, 3}};
    for (const auto& v : versions) {
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     v[0],
                                     EGL_CONTEXT_MINOR_VERSION,
                                     v[1],
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
        EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context != EGL_NO_CONTEXT)
            return std::make_unique<EglContext>(display, context);
    }
    return nullptr;
}

}  // namespace kd3d8
