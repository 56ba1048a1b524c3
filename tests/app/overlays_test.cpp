/*
 * Checks the on-screen clock and frame counter: ClockSlots is turned into text, then overlays are
 * drawn on a headless 800 x 600 device and read back as RGBA bytes to measure where white glyphs
 * land, or passed through a recording device to see which render states change. Each draw test
 * builds a fresh scene with defaults, attaches the global buffer pool and texture manager to the
 * device, and shows the loading screen first, which makes the overlay quad.
 */
#include "app/saver_app.h"
#include "scene/saver_scene.h"

#include "headless_device.h"
#include "recording_device.h"
#include "win32/test_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using testsupport::HeadlessDevice;
using testsupport::RecordingDevice;

std::string ClockText(const char* time, bool twentyFourHour)
{
    // ClockSlots fills indices into the glyph string below and returns how many; a negative slot
    // is a blank, as for a leading hour digit.
    int slots[kClockGlyphs];
    const int n = ClockSlots(time, twentyFourHour, slots);
    const char glyphs[] = "0123456789:.AMP";
    std::string text;
    for (int i = 0; i < n; ++i)
        text += slots[i] < 0 ? ' ' : glyphs[slots[i]];
    return text;
}

TEST(Overlays, ClockText)
{
    struct Case {
        const char* time;
        bool h24;
        const char* shown;
    };
    // Twelve-hour mode shows hour 0 as 12 AM, 12 as PM and 13 as 1 PM, blanking a leading zero;
    // 24-hour mode keeps the digits and drops the suffix.
    const Case cases[] = {
        {"00:05:09", false, "12:05:09AM"}, {"00:00:00", false, "12:00:00AM"}, {"01:00:00", false, " 1:00:00AM"},
        {"09:30:00", false, " 9:30:00AM"}, {"10:15:00", false, "10:15:00AM"}, {"12:00:00", false, "12:00:00PM"},
        {"13:07:00", false, " 1:07:00PM"}, {"21:00:00", false, " 9:00:00PM"}, {"23:59:59", false, "11:59:59PM"},
        {"00:05:09", true, "00:05:09"},    {"23:59:59", true, "23:59:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClockText(c.time, c.h24), c.shown) << c.time;
}

class OverlayDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(gpu.device, nullptr);
        kwin::test::Reset();
        app = std::make_unique<SaverScene>();
        app->SetDefaults();
        g_bufferPool.Attach(gpu.device, nullptr);
        g_textureManager.init(gpu.direct3d, gpu.device, D3DFMT_X8R8G8B8, nullptr);
        app->InitDeviceState(gpu.device);
        app->ShowLoadingScreen(gpu.device);  // makes the overlay quad
    }

    // Clear and scene brackets go to the real device while the overlays go to dev, so a recorder
    // passed as dev sees only the overlay calls; the clear colour is opaque blue.
    std::vector<uint8_t> Draw(IDirect3DDevice8* dev)
    {
        gpu.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        gpu.device->BeginScene();
        app->DrawOverlays(dev);
        gpu.device->EndScene();
        return gpu.Pixels();
    }

    bool White(const std::vector<uint8_t>& px, int x, int y) const
    {
        // Four bytes per pixel in rows of gpu.width; white means all three colour bytes above 200.
        const uint8_t* p = &px[(y * (int)gpu.width + x) * 4];
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    }

    HeadlessDevice gpu{800, 600};
    std::unique_ptr<SaverScene> app;
};

TEST_F(OverlayDraw, TwelveHourClockEndsAtTheSceneLayoutsRightEdge)
{
    app->settings.ShowTime = 1;
    app->settings.DigClock_24H = 0;
    const std::vector<uint8_t> px = Draw(gpu.device);
    // Without digit textures the glyphs are plain rectangles in the vertex colour.
    const int row = (int)(600 * (0.92 + 0.06375 / 2));
    int right = -1;
    for (int x = 0; x < 800; ++x)
        if (White(px, x, row))
            right = x;
    EXPECT_NEAR(right / 800.0, 0.997, 0.003);
    // The 7 % larger shadow darkens the strip just right of the last glyph.
    const uint8_t* shadow = &px[(row * 800 + right + 1) * 4];
    EXPECT_LT(shadow[2], 60);
}

TEST_F(OverlayDraw, FrameCounterIsTwoGlyphsFromTheTopLeft)
{
    app->settings.ShowTime = 0;
    app->settings.ShowFPS = 1;
    app->fps = 60;
    const std::vector<uint8_t> px = Draw(gpu.device);
    const int row = (int)(600 * (0.01 + 0.06375 / 2));
    int left = -1, right = -1;
    for (int x = 0; x < 800; ++x) {
        if (White(px, x, row)) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    EXPECT_NEAR(left, 0.01 * 800, 1.5);
    // For "60" the second glyph starts 0.79 glyph widths (0.047) after the first, so the right
    // edge is (0.01 + 0.037 + 0.047) x 800, about 75 px.
    EXPECT_NEAR(right, (0.01 + 0.047 * 0.79 + 0.047) * 800, 1.5);
}

TEST_F(OverlayDraw, WithNothingToShowOnlyDepthBlendingAndAlphaReferenceChange)
{
    app->settings.ShowTime = 0;
    app->settings.ShowFPS = 0;
    RecordingDevice recorder(gpu.device);
    Draw(&recorder);
    for (const std::string& call : recorder.calls) {
        // States 7, 24 and 27 are Direct3D's depth enable, alpha reference and alpha blend; the
        // pass must end with depth on and blending off.
        if (call.rfind("SetRenderState(", 0) == 0) {
            const bool allowed = call.rfind("SetRenderState(7,", 0) == 0 || call.rfind("SetRenderState(27,", 0) == 0 ||
                                 call == "SetRenderState(24, 0)";
            EXPECT_TRUE(allowed) << call;
        }
    }
    ASSERT_GE(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "SetRenderState(7, 1)");
    EXPECT_EQ(recorder.calls.back(), "SetRenderState(27, 0)");
}

TEST_F(OverlayDraw, EmptySceneClearsToOpaqueBlueUnderTheOverlays)
{
    // Its overlay quad is borrowed from the scene's SetUp; bytes 0 and 1 at 0 with byte 2 at 255
    // is the opaque blue clear.
    SaverApp empty;  // the application's own bodies, no scene
    empty.overlayQuad = app->overlayQuad;
    empty.settings.ShowTime = 1;
    empty.UpdateFrame(gpu.device, 16);
    empty.DrawFrame(gpu.device);
    const std::vector<uint8_t> px = gpu.Pixels();
    for (auto [x, y] : {std::pair{400, 300}, {10, 10}, {100, 500}, {700, 100}}) {
        const uint8_t* p = &px[(y * 800 + x) * 4];
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 255) << x << "," << y;
    }
    EXPECT_TRUE(White(px, 790, 571));  // the clock's last glyph
}

TEST_F(OverlayDraw, LoadingScreenWithoutItsPictureIsWhite)
{
    // Nothing is drawn here: these are the pixels the loading screen left during SetUp.
    const std::vector<uint8_t> px = gpu.Pixels();  // what the loading screen left
    for (auto [x, y] : {std::pair{0, 0}, {400, 300}, {799, 599}})
        EXPECT_TRUE(White(px, x, y)) << x << "," << y;
}

}  // namespace
