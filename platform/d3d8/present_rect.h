// Where Present puts the back buffer in the window.
#pragma once

namespace kd3d8 {

struct PresentRect {
    int x = 0, y = 0;  // from the drawable's lower left corner
    int width = 0, height = 0;
};

// A windowed back buffer is stretched over the whole client area. A
// full-screen one of another shape than the screen (a 4:3 mode on a wide
// monitor) is scaled to fit and centred, with black bars beside or above
// it, as display scalers keep the shape of a mode.
PresentRect FitBackBuffer(unsigned bufferWidth, unsigned bufferHeight, int drawableWidth, int drawableHeight,
                          bool fullScreen);

}  // namespace kd3d8
