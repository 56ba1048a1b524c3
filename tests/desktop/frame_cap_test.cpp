// The frame cap on a simulated clock: the rate it keeps when every wait
// oversleeps, slow frames never waited for, and no burst after a stall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "app/frame_cap.h"

namespace {

struct CappedRun {
    int frames = 0;
    int64_t longestGapUs = 0;
    int64_t shortestGapUs = INT64_MAX;
};

// Runs the loop's use of the cap for `durationUs`: a frame costs `frameUs`
// and every wait sleeps `oversleepUs` longer than asked; the frame drawn at
// `stallAtUs` (if any) takes `stallUs` more.
CappedRun Simulate(int maxFps, int64_t durationUs, int64_t frameUs, int64_t oversleepUs, int64_t stallAtUs = -1,
                   int64_t stallUs = 0)
{
    FrameCap cap(maxFps);
    CappedRun run;
    int64_t now = 0, last = -1;
    bool stalled = false;
    while (now < durationUs) {
        if (const int64_t wait = cap.WaitUs(now); wait > 0) {
            now += wait + oversleepUs;
            continue;
        }
        cap.FrameDrawn(now);
        if (last >= 0) {
            run.longestGapUs = std::max(run.longestGapUs, now - last);
            run.shortestGapUs = std::min(run.shortestGapUs, now - last);
        }
        last = now;
        ++run.frames;
        now += frameUs;
        if (!stalled && stallAtUs >= 0 && now >= stallAtUs) {
            now += stallUs;
            stalled = true;
        }
    }
    return run;
}

TEST(FrameCap, KeepsTheRateWhenWaitsOversleep)
{
    struct {
        int fps;
        int64_t frameUs, oversleepUs;
    } cases[] = {{30, 4000, 0}, {30, 4000, 900}, {60, 1000, 1500}, {1, 20000, 3000}, {144, 500, 200}};
    for (const auto& c : cases) {
        const CappedRun run = Simulate(c.fps, 10'000'000, c.frameUs, c.oversleepUs);
        EXPECT_NEAR(run.frames, c.fps * 10, 1) << c.fps << " fps, oversleeping " << c.oversleepUs << " us";
    }
}

TEST(FrameCap, SlowFramesAreNeverHeldBack)
{
    // 50 ms frames under a 30 fps cap: the cap never waits.
    FrameCap cap(30);
    for (int64_t now = 0; now < 2'000'000; now += 50'000) {
        EXPECT_EQ(cap.WaitUs(now), 0) << now;
        cap.FrameDrawn(now);
    }
}

TEST(FrameCap, NoBurstAfterAStall)
{
    // A one-second stop in the middle: the frames after it keep their spacing
    // instead of catching up on the thirty that were missed.
    const CappedRun run = Simulate(30, 4'000'000, 2000, 0, 2'000'000, 1'000'000);
    EXPECT_GE(run.shortestGapUs, 1'000'000 / 30 - 1);
    EXPECT_NEAR(run.frames, 30 * 3, 2);
}

TEST(FrameCap, ZeroIsNoCap)
{
    FrameCap cap(0);
    EXPECT_FALSE(cap.Active());
    cap.FrameDrawn(0);
    EXPECT_EQ(cap.WaitUs(1), 0);
}

}  // namespace
