// The application core driven through its real loop, headless: windows of the
// Win32 stand-in, a real device on llvmpipe, messages injected as input.
#include "app/saver_app.h"
#include "scene/saver_scene.h"

#include "d3d8/test_hooks.h"
#include "win32/test_hooks.h"

#include "isolated_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern const BYTE kLogSwitch = 0;

namespace {

// What a test wants done at a given frame or on a message of its own.
constexpr UINT kPokeMessage = WM_APP + 1;

// The application core over its own empty scene: the loop's rules do not
// depend on what the show draws.
class LoopApp : public SaverApp {
public:
    std::function<void(LoopApp&, int)> onFrame;
    std::function<void(LoopApp&, UINT, WPARAM)> onMessage;
    std::vector<float> elapsed;
    int frames = 0;
    bool shutdownRan = false;
    int maxFrames = 400;  // a safety stop, so a failing test cannot hang

    int UpdateFrame(IDirect3DDevice8* dev, float elapsedMs) override
    {
        elapsed.push_back(elapsedMs);
        if (onFrame)
            onFrame(*this, frames);
        if (++frames >= maxFrames)
            quitRequested = 1;
        return SaverApp::UpdateFrame(dev, elapsedMs);
    }
    void ShutdownSound() override { shutdownRan = true; }
    LRESULT DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (onMessage)
            onMessage(*this, message, wParam);
        return SaverApp::DefaultWindowMessage(window, message, wParam, lParam);
    }
};

class AppCore : public ::testing::Test {
protected:
    void SetUp() override { kwin::test::SetFrameClock(10, 0); }

    // A run that ends without Shutdown (closed window, host gone, another
    // instance) leaves the device and the Direct3D object to process exit.
    static void ReleaseLeftovers(LoopApp& app)
    {
        if (app.device)
            app.device->Release();
        if (app.display.direct3d)
            app.display.direct3d->Release();
        app.device = nullptr;
        app.display.direct3d = nullptr;
    }

    void StartWith(LoopApp& app, std::vector<const char*> args)
    {
        args.insert(args.begin(), "kestrune");
        kwin::test::SetCommandLineArgs((int)args.size(), args.data());
        app.Start(GetModuleHandleA(nullptr));
    }

    static void Post(LoopApp& app, UINT message, int times = 1, WPARAM wParam = 0)
    {
        for (int i = 0; i < times; ++i)
            PostMessageA(app.mainWindow, message, wParam, 0);
    }

    testsupport::IsolatedDesktop desktop{"kestrune-app"};
};

TEST(CommandLine, Modes)
{
    struct Case {
        const char* text;
        SaverMode mode;
        uintptr_t window;
    };
    const Case cases[] = {
        {"", Configure, 0},
        {"kestrune", Configure, 0},
        {"kestrune /S", Saver, 0},
        {"kestrune /s", Saver, 0},
        {"kestrune -s", Saver, 0},
        {"kestrune /x", Saver, 0},
        {"kestrune /save", Saver, 0},
        {"kestrune /t", SaverMode::Test, 0},
        {"kestrune /P 1234", Preview, 1234},
        {"kestrune /p:1234", Preview, 1234},
        {"kestrune -c:77", Configure, 77},
        {"kestrune /c", Configure, 0},
        {"kestrune /a", ChangePassword, 0},
        {"kestrune /a 99", ChangePassword, 99},
        {"\"C:\\Saver-dir/x\\kestrune.scr\" /t", SaverMode::Test, 0},
        {"\"C:\\Saver-dir/x\\kestrune.scr\"", Configure, 0},
        {"C:\\a-b/kestrune.scr /p 5", Preview, 5},
        {"C:\\a-b/kestrune.scr", Configure, 0},
    };
    for (const Case& c : cases) {
        SaverScene app;
        app.paramWindow = (HWND)(uintptr_t)42;
        EXPECT_EQ(app.ParseCommandLine(c.text), c.mode) << c.text;
        EXPECT_EQ((uintptr_t)app.paramWindow, c.window) << c.text;
    }
}

TEST_F(AppCore, SaverToleratesThirtyMouseMovesAndEndsOnTheThirtyFirst)
{
    LoopApp app;
    app.onFrame = [](LoopApp& a, int frame) {
        if (frame == 0)
            Post(a, WM_MOUSEMOVE, 30);
        if (frame == 5)
            Post(a, WM_MOUSEMOVE);
    };
    StartWith(app, {"/s"});
    ASSERT_TRUE(app.okToRun);
    app.Run();
    EXPECT_TRUE(app.shutdownRan);
    EXPECT_EQ(app.frames, 6);
    EXPECT_EQ(app.device, nullptr);
}

TEST_F(AppCore, SaverEndsOnKeysClicksAndLostActivationButNotOnAltKeys)
{
    const UINT enders[] = {WM_KEYDOWN, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_ACTIVATEAPP};
    for (UINT message : enders) {
        kwin::test::Reset();
        LoopApp app;
        app.onFrame = [message](LoopApp& a, int frame) {
            if (frame == 0)
                Post(a, WM_SYSKEYDOWN, 3);
            if (frame == 2)
                Post(a, message);
        };
        StartWith(app, {"/s"});
        app.Run();
        EXPECT_TRUE(app.shutdownRan) << message;
        EXPECT_EQ(app.frames, 3) << message;
    }
}

TEST_F(AppCore, MouseMovesNeverEndTheSaverWhenTheSettingIsOff)
{
    SaverSettings stored;
    stored.ExitOnMouseMove = 0;
    WriteSettings(stored);
    LoopApp app;
    app.maxFrames = 20;
    app.onFrame = [](LoopApp& a, int frame) {
        if (frame == 0)
            Post(a, WM_MOUSEMOVE, 100);
    };
    StartWith(app, {"/s"});
    app.Run();
    EXPECT_FALSE(app.shutdownRan);
    EXPECT_EQ(app.frames, 20);
    ReleaseLeftovers(app);
}

TEST_F(AppCore, TestModeIgnoresKeysClicksAndActivationButNotThirtyOneMoves)
{
    LoopApp app;
    app.onFrame = [](LoopApp& a, int frame) {
        if (frame == 0) {
            Post(a, WM_KEYDOWN);
            Post(a, WM_LBUTTONDOWN);
            Post(a, WM_RBUTTONDOWN);
            Post(a, WM_ACTIVATEAPP, 1, 0);
        }
        if (frame == 3)
            Post(a, WM_MOUSEMOVE, 31);
    };
    StartWith(app, {"/t"});
    app.Run();
    EXPECT_TRUE(app.shutdownRan);
    EXPECT_EQ(app.frames, 4);
}

// Closing the window (what SIGTERM and SIGINT become, too) or destroying it
// ends the run through the same clean-up as a key press.
TEST_F(AppCore, ClosingOrDestroyingTheWindowEndsThroughShutdown)
{
    struct Case {
        const char* mode;
        UINT message;
    };
    const Case cases[] = {{"/t", WM_CLOSE}, {"/s", WM_CLOSE}, {"/t", WM_DESTROY}, {"/s", WM_DESTROY}};
    for (const Case& c : cases) {
        kwin::test::Reset();
        LoopApp app;
        // The window is destroyed between frames, as the window system does.
        app.onFrame = [&c](LoopApp& a, int frame) {
            if (frame == 2)
                Post(a, c.message == WM_CLOSE ? WM_CLOSE : kPokeMessage);
        };
        app.onMessage = [](LoopApp& a, UINT message, WPARAM) {
            if (message == kPokeMessage)
                DestroyWindow(a.mainWindow);
        };
        StartWith(app, {c.mode});
        app.Run();
        EXPECT_TRUE(app.shutdownRan) << c.mode << " " << c.message;
        EXPECT_EQ(app.frames, 3) << c.mode << " " << c.message;
        EXPECT_EQ(app.device, nullptr) << c.mode << " " << c.message;
        EXPECT_EQ(app.display.direct3d, nullptr) << c.mode << " " << c.message;
        EXPECT_FALSE(IsWindow(app.mainWindow));
        ReleaseLeftovers(app);
    }
}

// Ends the process with a failure when a run does not come back in time, so
// that a run that waits forever fails instead of holding the suite.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : thread_([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  std::fprintf(stderr, "the run did not end within %d seconds\n", seconds);
                  std::_Exit(1);
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// A preview without a host window to live in ends at once: no number, a
// number that is no window, or a host that goes during the start-up wait.
TEST_F(AppCore, PreviewWithoutAHostEndsAtOnce)
{
    HWND host = (HWND)(uintptr_t)0x5a0002;
    kwin::test::SetForeignWindowSize(host, 152, 112);
    const std::string hostNumber = std::to_string((uintptr_t)host);
    struct Case {
        std::vector<const char*> args;
        bool hostGoesDuringWait;
    };
    const Case cases[] = {
        {{"/p"}, false},
        {{"/p", "4294967296"}, false},  // above 32 bits: no window
        {{"/p", hostNumber.c_str()}, true},
    };
    for (const Case& c : cases) {
        kwin::test::Reset();
        kwin::test::SetForeignWindowSize(host, 152, 112);
        LoopApp app;
        int waits = 0;
        app.onMessage = [&](LoopApp&, UINT message, WPARAM) {
            if (message == WM_USER && c.hostGoesDuringWait && waits++ == 0)
                kwin::test::DestroyForeignWindow(host);
        };
        Watchdog watchdog(60);
        StartWith(app, c.args);
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(waits, c.hostGoesDuringWait ? 1 : 0) << c.args.size();
        EXPECT_FALSE(IsWindow(app.mainWindow)) << c.args.size();
        EXPECT_EQ(app.frames, 0);
        ReleaseLeftovers(app);
    }
}

// With the desktop settings, the test window's device is a windowed one of
// its client size, also on a display that lists only its native mode.
TEST_F(AppCore, TestWindowOnADisplayWithOneModeGetsAWindowedDevice)
{
    setenv("KESTRUNE_MONITORS", "1920x1080:native", 1);
    LoopApp app;
    D3DPRESENT_PARAMETERS used = {};
    app.onFrame = [&used](LoopApp& a, int frame) {
        if (frame == 1) {
            used = a.presentParams;
            a.quitRequested = 1;
        }
    };
    StartWith(app, {"/t"});
    unsetenv("KESTRUNE_MONITORS");
    ASSERT_TRUE(app.okToRun);
    ASSERT_TRUE(app.settings.UseDesktopSettings);
    // The one mode, in each of the two colour depths.
    const DeviceInfo& listed = app.display.adapters[0].device;
    ASSERT_EQ(listed.modeCount, 2u);
    EXPECT_EQ(listed.modes[0].width, 1920u);
    EXPECT_EQ(listed.modes[1].width, 1920u);
    app.Run();
    EXPECT_TRUE(kwin::test::MessageBoxes().empty()) << kwin::test::MessageBoxes()[0].text;
    ASSERT_EQ(app.frames, 2);
    EXPECT_TRUE(used.Windowed);
    EXPECT_EQ(used.BackBufferWidth, 600u);
    EXPECT_EQ(used.BackBufferHeight, 400u);
    ReleaseLeftovers(app);
}

TEST_F(AppCore, PreviewDrawsNoFrameIgnoresInputAndEndsWithItsHost)
{
    HWND host = (HWND)(uintptr_t)0x5a0001;
    kwin::test::SetForeignWindowSize(host, 152, 112);
    LoopApp app;
    int pokes = 0;
    app.onMessage = [&pokes, host](LoopApp& a, UINT message, WPARAM) {
        if (message == kPokeMessage && ++pokes == 1)
            kwin::test::DestroyForeignWindow(host);
    };
    const std::string number = std::to_string((uintptr_t)host);
    StartWith(app, {"/p", number.c_str()});
    ASSERT_NE(app.mainWindow, nullptr);
    EXPECT_EQ(app.previewWaiting, 0);  // the half-second wait has passed
    RECT client = {};
    GetClientRect(app.mainWindow, &client);
    EXPECT_EQ(client.right, 152);
    EXPECT_EQ(client.bottom, 112);
    Post(app, WM_KEYDOWN);
    Post(app, WM_LBUTTONDOWN);
    Post(app, kPokeMessage);
    app.Run();
    EXPECT_EQ(pokes, 1);
    EXPECT_EQ(app.frames, 0);
    EXPECT_EQ(app.device, nullptr);
    EXPECT_FALSE(app.shutdownRan);
    ReleaseLeftovers(app);
}

TEST_F(AppCore, LostDeviceShowsNothingUntilResetAndTimesTheNextFrameFromTheReset)
{
    // The real clock, so that time passes while the device is lost.
    kwin::test::SetFrameClock(0, 0);
    constexpr UINT kRestoreTimer = 99;
    LoopApp app;
    UINT presentedAtLoss = 0;
    int frameAtLoss = -1;
    bool resetAllowed = false;
    app.onFrame = [&](LoopApp& a, int frame) {
        if (frame == 2) {
            presentedAtLoss = kd3d8::test::PresentedFrames(a.device);  // a lost device presents nothing
            frameAtLoss = frame;
            kd3d8::test::LoseDevice(a.device);
            SetTimer(a.mainWindow, kRestoreTimer, 600, nullptr);
        }
        if (frame == 4)
            a.quitRequested = 1;
    };
    app.onMessage = [&](LoopApp& a, UINT message, WPARAM id) {
        if (message == WM_TIMER && id == kRestoreTimer && !resetAllowed) {
            KillTimer(a.mainWindow, kRestoreTimer);
            EXPECT_EQ(a.frames, frameAtLoss + 1);
            EXPECT_EQ(kd3d8::test::PresentedFrames(a.device), presentedAtLoss);
            resetAllowed = true;
            kd3d8::test::AllowReset(a.device);
        }
    };
    StartWith(app, {"/s"});
    app.Run();
    ASSERT_TRUE(resetAllowed);
    ASSERT_EQ(app.frames, 5);
    // The loss lasted 600 ms; the frame after the reset counts from the reset.
    EXPECT_LT(app.elapsed[3], 300.0f);
}

// The clock counts from boot. Five days in, a float of it holds only
// multiples of 32 ms; at the 49.7-day wrap it goes back to 0. The frames
// still get the time that passed, exactly, whenever the run starts.
TEST_F(AppCore, FrameTimesDoNotDependOnHowLongTheMachineHasBeenUp)
{
    auto run = [&](double startMs) {
        kwin::test::SetFrameClock(250, 0, startMs);
        LoopApp app;
        app.onFrame = [](LoopApp& a, int frame) {
            if (frame == 59)  // 15 s: across the wrap for the last starts
                Post(a, WM_KEYDOWN);
        };
        StartWith(app, {"/s"});
        app.Run();
        EXPECT_TRUE(app.shutdownRan);
        return app.elapsed;
    };
    const std::vector<float> fromBoot = run(0);
    ASSERT_EQ(fromBoot.size(), 60u);
    EXPECT_EQ(std::count(fromBoot.begin() + 1, fromBoot.end(), 250.0f), 59);
    for (const double start : {432000000.0, 4294957296.0, 4294967295.0}) {
        SCOPED_TRACE(start);
        kwin::test::Reset();
        kwin::test::SetWindowDirectory(desktop.Windows().string());
        EXPECT_EQ(run(start), fromBoot);
    }
}

TEST_F(AppCore, SecondMonitorGetsABlackWindowOwnedByTheFirst)
{
    kwin::test::SetMonitors({RECT{0, 0, 1280, 1024}, RECT{1280, 0, 2304, 768}});
    LoopApp app;
    HWND second = nullptr;
    app.onFrame = [&second](LoopApp& a, int frame) {
        if (frame == 0) {
            second = a.monitors[1].window;
            Post(a, WM_KEYDOWN);
        }
    };
    StartWith(app, {"/s"});
    ASSERT_EQ(app.monitorCount, 2u);
    EXPECT_EQ(app.monitors[1].rect.left, 1280);
    EXPECT_EQ(app.monitors[1].rect.right, 2304);
    EXPECT_EQ(app.mainWindow, app.monitors[0].window);
    EXPECT_EQ(GetWindow(app.monitors[1].window, GW_OWNER), app.mainWindow);
    RECT r = {};
    GetClientRect(app.monitors[1].window, &r);
    EXPECT_EQ(r.right, 1024);
    app.Run();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(IsWindow(app.mainWindow));
    EXPECT_FALSE(IsWindow(second));
}

TEST_F(AppCore, AnotherInstanceMakesTheNewOneExitSilently)
{
    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.lpszClassName = "Kestrune Configuration Probe";
    RegisterClassA(&cls);
    HWND dialog = CreateWindowExA(0, cls.lpszClassName, "Kestrune Configuration", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    LoopApp app;
    StartWith(app, {"/s"});
    EXPECT_FALSE(app.okToRun);
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.frames, 0);
    ReleaseLeftovers(app);
}

}  // namespace
