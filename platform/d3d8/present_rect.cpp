/*
 * Places the back buffer in the drawable: the whole drawable unless full screen, otherwise scaled
 * uniformly to fit and centred.
 */
#include "present_rect.h"

#include <algorithm>
#include <cmath>

namespace kd3d8 {

PresentRect FitBackBuffer(unsigned bufferWidth, unsigned bufferHeight, int drawableWidth, int drawableHeight,
                          bool fullScreen)
{
    PresentRect whole{0, 0, std::max(drawableWidth, 0), std::max(drawableHeight, 0)};
    // Zero or negative sizes fall back to the whole drawable, clamped to zero, so the divisions
    // below never see zero.
    if (!fullScreen || bufferWidth == 0 || bufferHeight == 0 || drawableWidth <= 0 || drawableHeight <= 0)
        return whole;
    // The smaller ratio keeps the shape: 800x600 on 1920x1080 gives 1.8, so 1440x1080 at x 240.
    const double scale = std::min(double(drawableWidth) / bufferWidth, double(drawableHeight) / bufferHeight);
    PresentRect fitted;
    // Rounding is clamped to at least one pixel and never past the drawable.
    fitted.width = std::clamp(int(std::lround(bufferWidth * scale)), 1, drawableWidth);
    fitted.height = std::clamp(int(std::lround(bufferHeight * scale)), 1, drawableHeight);
    fitted.x = (drawableWidth - fitted.width) / 2;
    fitted.y = (drawableHeight - fitted.height) / 2;
    return fitted;
}

}  // namespace kd3d8
