// The message queue, timers and the fixed frame clock.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "scratch_dir.h"
#include "win32/backend.h"
#include "win32_fixture.h"

using QueueTest = Win32Test;

TEST_F(QueueTest, PostedMessagesComeInOrderAndPeekCanLeaveThemQueued)
{
    // Two windows plus a null-window post, which goes to the thread's queue.
    HWND a = Make(), b = Make();
    ASSERT_TRUE(PostMessageA(a, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(b, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 3, 0));  // a thread message

    MSG m;
    // All three posts fall in the range, and the first in posting order comes first.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1)) << "PM_NOREMOVE must leave the message queued";

    // A window filter skips other windows' messages without losing them.
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 2));
    EXPECT_EQ(m.hwnd, b);

    std::vector<UINT> order;
    while (PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE))
        order.push_back(m.message);
    // What remains comes out in posting order. The thread message has a null hwnd and matches the
    // unfiltered peek.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
}

TEST_F(QueueTest, DispatchCallsTheWindowProcedure)
{
    HWND w = Make();
    Log().clear();
    // The lParam is the keystroke layout: repeat count 1 in the low word and scan code 1 in bits
    // 16 to 23.
    PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    // TranslateMessage queues a WM_CHAR for Escape. DispatchMessageA calls the procedure only for
    // the WM_KEYDOWN, and the WM_CHAR is taken by the next peek.
    TranslateMessage(&m);
    DispatchMessageA(&m);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].window, w);
    EXPECT_EQ(Log()[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(Log()[0].wParam, WPARAM(VK_ESCAPE));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_CHAR)) << "Escape translates to a character";
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesAndIgnoresTheWindowFilter)
{
    HWND w = Make();
    // The quit is posted first, yet the later WM_USER comes out before it: WM_QUIT waits until no
    // posted message is left.
    PostQuitMessage(7);
    PostMessageA(w, WM_USER, 0, 0);
    MSG m;
    ASSERT_EQ(GetMessageA(&m, w, 0, 0), TRUE);
    EXPECT_EQ(m.message, UINT(WM_USER));
    // GetMessageA for one window still sees WM_QUIT, which belongs to none.
    EXPECT_EQ(GetMessageA(&m, w, 0, 0), FALSE);
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, WPARAM(7));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is delivered once";
}

TEST_F(QueueTest, GetMessageWakesForAPostFromAnotherThread)
{
    HWND w = Make();
    // The post arrives about 20 ms later, so GetMessageA must block and wake for it.
    std::thread poster([w] {
        Sleep(20);
        PostMessageA(w, WM_USER + 5, 0, 0);
    });
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, WM_USER, WM_USER + 10), TRUE);
    EXPECT_EQ(m.message, UINT(WM_USER + 5));
    poster.join();
}

TEST_F(QueueTest, PostToAWindowThatIsGoneFailsAndItsMessagesAreDropped)
{
    HWND w = Make(), other = Make();
    // w's message is queued before the destroy and must be dropped; other's survives.
    PostMessageA(w, WM_USER, 0, 0);
    PostMessageA(other, WM_USER + 1, 0, 0);
    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(m.hwnd, other);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
}

// Drains every message that is ready and returns the WM_TIMER ones as
// (time, id) pairs.
static std::vector<std::pair<DWORD, WPARAM>> TakeTimers()
{
    // The time recorded is the clock when the message is drained, which under the frame clock is
    // that frame's time, not when the timer fell due.
    std::vector<std::pair<DWORD, WPARAM>> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_TIMER)
            out.emplace_back(timeGetTime(), m.wParam);
    return out;
}

TEST_F(QueueTest, TimersFollowTheFrameClockAndStopWhenKilled)
{
    kwin::test::SetFrameClock(100, 0);
    HWND w = Make();
    // A window timer's SetTimer returns its own id.
    ASSERT_EQ(SetTimer(w, 7, 1000, nullptr), UINT_PTR(7));
    ASSERT_EQ(SetTimer(w, 1, 500, nullptr), UINT_PTR(1));

    std::vector<std::pair<DWORD, WPARAM>> fired;
    // Each round drains messages, then presents a frame. The drain in round k sees the clock at
    // 100 * k ms, so the last drain is at 2400 and timer 7's 3000 is never reached.
    for (int frame = 0; frame < 25; ++frame) {
        for (auto f : TakeTimers())
            fired.push_back(f);
        kwin::NotifyFramePresented(w);
        if (frame == 12) {
            // After the 13th present the clock reads 1300, so timer 1's 1500 never fires.
            EXPECT_TRUE(KillTimer(w, 1));
        }
    }
    // Timer 1 every 500 ms until killed at 1300 ms; timer 7 every second. A
    // due timer gives one message, however many periods were missed.
    const std::vector<std::pair<DWORD, WPARAM>> expected = {{500, 1}, {1000, 7}, {1000, 1}, {2000, 7}};
    // At 1000 both timers are due, and they come out in the order they were set: 7, then 1.
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(KillTimer(w, 1)) << "a timer is killed once";
}

// This counter is shared across tests; the expected count of 1 holds only if no other test uses
// CountingTimerProc.
static int g_timerProcCalls = 0;
static void CALLBACK CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD)
{
    if (message == WM_TIMER)
        ++g_timerProcCalls;
}

TEST_F(QueueTest, TimerProcedureReplacesTheWindowProcedureAndDestroyKillsTimers)
{
    kwin::test::SetFrameClock(10, 0);
    HWND w = Make();
    // The 10 ms period equals the frame step, so one present makes the timer due.
    SetTimer(w, 3, 10, CountingTimerProc);
    kwin::NotifyFramePresented(w);
    Log().clear();
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // With a timer procedure, dispatch calls it instead of the window procedure, which is why Log
    // gets no WM_TIMER.
    DispatchMessageA(&m);
    EXPECT_EQ(g_timerProcCalls, 1);
    EXPECT_TRUE(Seen({WM_TIMER}).empty());

    DestroyWindow(w);
    // Without the destroy this present would make the timer due again; no WM_TIMER shows that
    // DestroyWindow killed it.
    kwin::NotifyFramePresented(w);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(QueueTest, GetMessageWaitingForATimerMovesTheFixedClockToIt)
{
    // Time stands still between frames; a wait for a timer would otherwise
    // never end (the preview start-up wait does exactly this).
    kwin::test::SetFrameClock(16, 0);
    HWND w = Make();
    const DWORD start = timeGetTime();
    SetTimer(w, 1, 500, nullptr);
    MSG m;
    do {
        ASSERT_EQ(GetMessageA(&m, w, 0, 0), TRUE);
    } while (m.message != WM_TIMER);
    EXPECT_EQ(m.wParam, WPARAM(1));
    // The wait moves the clock exactly to the due time: 500 ms, not 512, which would be the next
    // multiple of the 16 ms step.
    EXPECT_EQ(timeGetTime() - start, DWORD(500));
}

TEST_F(QueueTest, FrameClockStepsPerPresentedFrameFromTheEnvironment)
{
    // 40 ms per frame; with an exit after 3 frames, a WM_KEYDOWN for w appears after the third
    // present only.
    setenv("KESTRUNE_FRAME_MS", "40", 1);
    setenv("KESTRUNE_EXIT_AFTER_FRAMES", "3", 1);
    kwin::test::ReloadFrameClockFromEnvironment();
    EXPECT_TRUE(kwin::FixedFrameClock());
    HWND w = Make();
    const DWORD t0 = timeGetTime();
    // Real sleeping does not move the fixed clock.
    Sleep(30);
    EXPECT_EQ(timeGetTime(), t0) << "time moves only with frames";
    std::vector<DWORD> times;
    MSG m;
    for (int frame = 1; frame <= 4; ++frame) {
        kwin::NotifyFramePresented(w);
        times.push_back(timeGetTime() - t0);
        const bool key = PeekMessageA(&m, w, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
        EXPECT_EQ(key, frame == 3) << "frame " << frame;
    }
    // One 40 ms step per present.
    EXPECT_EQ(times, (std::vector<DWORD>{40, 80, 120, 160}));
    EXPECT_EQ(GetTickCount(), timeGetTime());
    // Clearing the variables and reloading returns later tests to the real clock.
    unsetenv("KESTRUNE_FRAME_MS");
    unsetenv("KESTRUNE_EXIT_AFTER_FRAMES");
    kwin::test::ReloadFrameClockFromEnvironment();
    EXPECT_FALSE(kwin::FixedFrameClock());
}

// KESTRUNE_FRAME_STATS: a line per presented frame, written as it happens;
// a file that cannot be made is reported and the run goes on.
TEST_F(QueueTest, FrameStatisticsRecordEachPresentedFrame)
{
    const testsupport::ScratchDir dir("kwin32-stats");
    const std::string path = (dir / "stats.txt").string();
    setenv("KESTRUNE_FRAME_STATS", path.c_str(), 1);
    kwin::test::ReloadFrameClockFromEnvironment();
    HWND w = Make();
    EXPECT_TRUE(kwin::FrameStatsActive());
    for (int frame = 1; frame <= 3; ++frame) {
        // The volatile sum uses up CPU time between frames. Without it the process and thread
        // times could stay equal from one line to the next and fail the EXPECT_GT checks.
        volatile double spin = 0;
        for (int i = 0; i < 200000; ++i)
            spin = spin + i;
        // The driver figure adds 1000 per frame, so the fifth column reads 1000, 2000, 3000.
        kwin::AddDriverThreadCpu(1000);
        kwin::NotifyFramePresented(w);
    }
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("# frame", 0), 0u) << header;
    long long last[3] = {0, 0, 0};
    unsigned long frame = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        unsigned long number = 0;
        long long now = 0, process = 0, thread = 0, driver = -1;
        ASSERT_TRUE(fields >> number >> now >> process >> thread >> driver) << line;
        // frame is still the count before this line, so the first line expects 1000 * 1.
        EXPECT_EQ(driver, 1000 * static_cast<long long>(frame + 1)) << "the driver's time is a running total";
        EXPECT_EQ(number, ++frame);
        EXPECT_GT(now, last[0]);
        EXPECT_GT(process, last[1]);
        EXPECT_GT(thread, last[2]);
        EXPECT_GE(process, thread) << "the process's time includes the thread's";
        last[0] = now, last[1] = process, last[2] = thread;
    }
    EXPECT_EQ(frame, 3u);

    // The "missing" directory does not exist, so the stats file cannot be created.
    setenv("KESTRUNE_FRAME_STATS", (dir / "missing" / "stats.txt").c_str(), 1);
    kwin::test::ReloadFrameClockFromEnvironment();
    kwin::NotifyFramePresented(w);
    // The reload reset the frame count, so the one present here gives 1 even though the stats file
    // failed.
    EXPECT_EQ(kwin::test::PresentedFrames(), 1u);
    EXPECT_FALSE(kwin::FrameStatsActive()) << "nothing is timed for a record that cannot be written";
    unsetenv("KESTRUNE_FRAME_STATS");
    kwin::test::ReloadFrameClockFromEnvironment();
}

TEST_F(QueueTest, FractionalFrameStepsAccumulate)
{
    kwin::test::SetFrameClock(16.5, 0);
    HWND w = Make();
    for (int i = 0; i < 10; ++i)
        kwin::NotifyFramePresented(w);
    // Steps add up as fractions: 10 * 16.5 = 165, whereas truncating each step would give 160.
    EXPECT_EQ(timeGetTime(), DWORD(165));
}

TEST_F(QueueTest, RealClockIsMonotonicMilliseconds)
{
    const DWORD a = timeGetTime();
    Sleep(25);
    const DWORD elapsed = timeGetTime() - a;
    // The clock is not fixed here, so a 25 ms sleep must show at least 25 ms.
    EXPECT_GE(elapsed, DWORD(25));
}
