// Where Present shows the back buffer: stretched over a window's client area,
// or, full screen, scaled to fit the screen with its own shape.
#include <gtest/gtest.h>

#include "present_rect.h"

namespace {

struct Case {
    const char* what;
    unsigned bufferWidth, bufferHeight;
    int drawableWidth, drawableHeight;
    bool fullScreen;
    kd3d8::PresentRect expected;
};

TEST(PresentRect, FullScreenKeepsTheShapeOfTheModeAndAWindowIsFilled)
{
    // Each expected rectangle scales the buffer by the tighter axis and centres it: 800×600 into
    // 1920×1080 scales by 1080 / 600 = 1.8 to width 1440, leaving (1920 − 1440) / 2 = 240 on each
    // side; 1280×1024 into 1680×1050 gives width 1312.5, kept as 1313, and x 183; the thin
    // screen's width of 800 / 600 pixel is kept at 1.
    const Case cases[] = {
        {"4:3 mode on a 16:9 screen: bars left and right", 800, 600, 1920, 1080, true, {240, 0, 1440, 1080}},
        {"16:9 mode on a 4:3 screen: bars above and below", 1280, 720, 1024, 768, true, {0, 96, 1024, 576}},
        {"5:4 mode on a 16:10 screen", 1280, 1024, 1680, 1050, true, {183, 0, 1313, 1050}},
        {"the screen's own shape fills it", 1280, 720, 1920, 1080, true, {0, 0, 1920, 1080}},
        {"the screen's own size", 1024, 768, 1024, 768, true, {0, 0, 1024, 768}},
        {"a windowed back buffer is stretched", 800, 600, 1920, 1080, false, {0, 0, 1920, 1080}},
        {"an empty drawable shows nothing", 800, 600, 0, 0, true, {0, 0, 0, 0}},
        {"a very thin screen still shows a line", 800, 600, 4000, 1, true, {1999, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        // Names the row in every failure reported inside this pass of the loop.
        SCOPED_TRACE(c.what);
        const kd3d8::PresentRect r =
            kd3d8::FitBackBuffer(c.bufferWidth, c.bufferHeight, c.drawableWidth, c.drawableHeight, c.fullScreen);
        // Fields are compared one by one so a failure shows which of them differs.
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

}  // namespace
