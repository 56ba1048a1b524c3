// The OpenGL context a device renders with. Every device draws into its own
// framebuffer object; the context only has to exist, be made current and, on
// the desktop, show a finished frame in its window.
#pragma once
#include <windows.h>
#include <memory>
#include <vector>

namespace kd3d8 {

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool MakeCurrent() = 0;
    // True when frames are shown in a window (desktop); false headless.
    virtual bool HasWindow() const = 0;
    // Size of the window's drawable in pixels (0 × 0 headless).
    virtual void DrawableSize(int* width, int* height) const = 0;
    // Shows the default framebuffer. Returns false when it could not.
    virtual bool Swap() = 0;
    // 1 waits for the vertical retrace, 0 does not. False when unsupported.
    virtual bool SetSwapInterval(int interval) = 0;
    // Refresh rate of the display showing the window, 0 when unknown.
    virtual int RefreshRate() const = 0;
};

// Headless EGL context on Mesa (surfaceless platform). Null when EGL offers
// no OpenGL context.
std::unique_ptr<GlContext> CreateHeadlessContext();

// The context for a device on `window`: the window's own on the desktop,
// otherwise a headless one.
std::unique_ptr<GlContext> CreateContextForWindow(HWND window);

}  // namespace kd3d8

namespace kd3d8 {

struct DisplayMode {
    int width;
    int height;
    int refreshRate;
};
// The display's modes and its current mode through SDL (desktop backend).
// False when there is no display to ask.
bool QueryDisplayModes(std::vector<DisplayMode>* modes);
bool QueryDesktopMode(DisplayMode* mode);

}  // namespace kd3d8
