// A run in a daemon's window through the application's real loop, headless:
// the window inside the host, the device of the host's size, input left to
// the daemon, and the ends that go through Shutdown.
#include "app/linux_command_line.h"
#include "app/saver_app.h"

#include "win32/test_hooks.h"

#include "isolated_desktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern const BYTE kLogSwitch = 0;

namespace {

const HWND kHost = reinterpret_cast<HWND>(uintptr_t(0x1a00007));

class HostedApp : public SaverApp {
public:
    std::function<void(HostedApp&, int)> onFrame;
    int frames = 0;
    int shutdowns = 0;

    int UpdateFrame(IDirect3DDevice8* dev, float elapsedMs) override
    {
        if (onFrame)
            onFrame(*this, frames);
        if (++frames >= 200)
            quitRequested = 1;  // a safety stop
        return SaverApp::UpdateFrame(dev, elapsedMs);
    }
    void ShutdownSound() override { ++shutdowns; }
    // WM_APP: the daemon destroys its window, between frames as the window
    // system would notice it.
    LRESULT DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP) {
            kwin::test::DestroyForeignWindow(kHost);
            return 0;
        }
        return SaverApp::DefaultWindowMessage(window, message, wParam, lParam);
    }
};

class HostedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwin::test::SetFrameClock(10, 0);
        kwin::test::SetForeignWindowSize(kHost, 320, 200);
    }

    static void Start(HostedApp& app, std::vector<const char*> args, const char* xscreensaverWindow = nullptr)
    {
        args.insert(args.begin(), "kestrune");
        kwin::test::SetCommandLineArgs(int(args.size()), args.data());
        app.runOptions = LinuxRunOptions(ParseLinuxCommandLine(GetCommandLineA(), xscreensaverWindow));
        app.Start(GetModuleHandleA(nullptr));
    }
    static void Post(HostedApp& app, UINT message, int times = 1, WPARAM wParam = 0)
    {
        for (int i = 0; i < times; ++i)
            PostMessageA(app.mainWindow, message, wParam, 0);
    }

    testsupport::IsolatedDesktop desktop{"kestrune-hosted"};
};

TEST_F(HostedRun, DrawsInTheHostIgnoresInputAndEndsThroughShutdownOnClose)
{
    HostedApp app;
    UINT width = 0, height = 0;
    app.onFrame = [&](HostedApp& a, int frame) {
        if (frame == 0) {
            width = a.presentParams.BackBufferWidth;
            height = a.presentParams.BackBufferHeight;
            Post(a, WM_KEYDOWN, 3, VK_ESCAPE);
            Post(a, WM_LBUTTONDOWN);
            Post(a, WM_RBUTTONDOWN);
            Post(a, WM_MBUTTONDOWN);
            Post(a, WM_ACTIVATEAPP, 1, FALSE);
            Post(a, WM_SYSCOMMAND, 1, SC_SCREENSAVE);
            Post(a, WM_MOUSEMOVE, 40);
        }
        if (frame == 5)
            Post(a, WM_CLOSE);  // what SIGTERM becomes
    };
    Start(app, {"--root"}, "0x1a00007");
    ASSERT_TRUE(app.okToRun);
    EXPECT_EQ(app.mode, Saver);
    EXPECT_EQ(GetParent(app.mainWindow), kHost);
    RECT client = {};
    GetClientRect(app.mainWindow, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);

    app.Run();
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
    EXPECT_EQ(app.frames, 6);
    EXPECT_EQ(app.shutdowns, 1);
    EXPECT_EQ(app.device, nullptr);
}

// The picture takes the shape of the daemon's window, and follows it when the
// window system resizes our window with its host (the back buffer keeps its
// size and is stretched over the window).
TEST_F(HostedRun, PictureTakesTheShapeOfTheHostAndFollowsItsSize)
{
    HostedApp app;
    std::vector<float> aspects;
    app.onFrame = [&](HostedApp& a, int frame) {
        aspects.push_back(a.aspect);
        if (frame == 1)
            MoveWindow(a.mainWindow, 0, 0, 300, 400, TRUE);
        if (frame == 2)
            Post(a, WM_CLOSE);
    };
    Start(app, {"--root"}, "0x1a00007");
    app.Run();
    ASSERT_EQ(aspects.size(), 3u);
    EXPECT_FLOAT_EQ(aspects[0], 320.0f / 200);
    EXPECT_FLOAT_EQ(aspects[2], 300.0f / 400);
}

TEST_F(HostedRun, HostGoneEndsThroughShutdown)
{
    HostedApp app;
    app.onFrame = [](HostedApp& a, int frame) {
        if (frame == 3)
            Post(a, WM_APP);
    };
    Start(app, {"--window-id", "0x1a00007"});
    ASSERT_TRUE(app.okToRun);
    app.Run();
    EXPECT_EQ(app.frames, 4);
    EXPECT_EQ(app.shutdowns, 1);
    EXPECT_EQ(app.device, nullptr);
}

// A daemon starts one process per monitor at once; a full-screen run of our
// own still refuses to start beside another instance.
TEST_F(HostedRun, OnlyOwnFullScreenRunsLookForAnotherInstance)
{
    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.lpszClassName = "Kestrune";
    RegisterClassA(&cls);
    const HWND other =
        CreateWindowExA(0, "Kestrune", "Kestrune", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);

    HostedApp hosted;
    Start(hosted, {"--root"}, "0x1a00007");
    EXPECT_TRUE(hosted.okToRun);
    DestroyWindow(hosted.mainWindow);
    hosted.display.direct3d->Release();
    hosted.display.direct3d = nullptr;

    HostedApp own;
    Start(own, {"--root"});
    EXPECT_FALSE(own.okToRun);
    if (own.display.direct3d)
        own.display.direct3d->Release();
    own.display.direct3d = nullptr;
    DestroyWindow(other);
}

TEST_F(HostedRun, FlagsOverrideForTheRunAndAreNotWrittenBack)
{
    SaverSettings stored;
    stored.ShowFPS = 0;
    stored.GmCntrl = 100;
    stored.Music = 1;
    stored.UseDesktopSettings = 0;
    WriteSettings(stored);

    HostedApp app;
    SaverSettings during;
    app.onFrame = [&](HostedApp& a, int frame) {
        during = a.settings;
        if (frame == 1)
            Post(a, WM_CLOSE);
    };
    Start(app, {"-window-id=0x1a00007", "--fps", "--gamma", "150"});
    app.Run();
    EXPECT_EQ(during.ShowFPS, 1);
    EXPECT_EQ(during.GmCntrl, 150);
    EXPECT_EQ(during.Music, 0) << "a preview never plays";
    EXPECT_EQ(during.SFX, 0);

    SaverSettings after;
    ReadSettings(after);
    EXPECT_EQ(after.ShowFPS, 0);
    EXPECT_EQ(after.GmCntrl, 100);
    EXPECT_EQ(after.Music, 1);
    EXPECT_EQ(after.UseDesktopSettings, 0);
}

}  // namespace
