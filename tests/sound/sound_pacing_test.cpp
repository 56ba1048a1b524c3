// The audio library paced by the program's fixed frame clock: it plays
// nothing ahead of the clock, and an effect started at clock time t begins at
// the output frame of t, however much or little real time passed between.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "media/sound_system.h"
#include "sound_listen.h"
#include "win32/backend.h"
#include "win32/test_hooks.h"

using namespace soundtest;

namespace {

// The fixed clock for one test; the real clock afterwards.
struct FixedClock {
    explicit FixedClock(int stepMs)
    {
        setenv("KESTRUNE_FRAME_MS", std::to_string(stepMs).c_str(), 1);
        kwin::test::SetFrameClock(stepMs, 0);
    }
    ~FixedClock()
    {
        unsetenv("KESTRUNE_FRAME_MS");
        kwin::test::ReloadFrameClockFromEnvironment();
    }
    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            kwin::NotifyFramePresented(nullptr);
    }
};

TEST(SoundPacing, OutputFollowsTheFixedFrameClockAndEffectsStartAtTheirClockTime)
{
    FixedClock clock(10);
    SoundRun run("paced");
    run.scene->settings.Music = 0;
    run.start();  // at clock 0; the ambient loop plays at volume 0
    const SceneSounds& sounds = run.scene->sounds;

    // The clock stands still: the output does not run on (SDL's disk driver
    // alone would write a buffer every 23 ms).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(run.played(), 0.1);

    // Two effects 300 ms apart on the clock, with no real time between them.
    FixedClock::Frames(20);
    g_soundSystem.playSample(sounds.horse[0], 0);  // 600 Hz at 200 ms
    FixedClock::Frames(30);
    g_soundSystem.playSample(sounds.horse[1], 0);  // 700 Hz at 500 ms
    FixedClock::Frames(50);
    ASSERT_TRUE(run.listen(0.9));
    // Never beyond the clock's second (plus the buffer being written).
    EXPECT_LT(run.played(), 1.0 + 0.1);
    const std::vector<float> pcm = run.finish();

    const std::vector<Segment> segments = FindSegments(pcm);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NEAR(pitchHz(pcm, segments[0].start, segments[0].end), 600.0, 10.0);
    EXPECT_NEAR(pitchHz(pcm, segments[1].start, segments[1].end), 700.0, 10.0);
    EXPECT_NEAR(double(segments[1].start - segments[0].start), 0.3 * kRate, 0.001 * kRate);
}

// On the fixed clock the output never runs past the clock, so an effect's
// state at each clock reading does not depend on how fast this thread runs.
TEST(SoundSystem, EffectDoesNotRestartWhileItSoundsAndPlaysAgainAfterwards)
{
    FixedClock clock(10);
    SoundRun run("effect");
    run.scene->settings.Music = 0;
    run.start();
    const int horse = run.scene->sounds.horse[0];  // 150 ms of 600 Hz

    FixedClock::Frames(10);
    g_soundSystem.playSample(horse, 0);  // at 100 ms
    const HCHANNEL first = g_soundSystem.samples[horse].channel;
    ASSERT_NE(first, 0u);
    g_soundSystem.playSample(horse, 0);  // still sounding: ignored
    FixedClock::Frames(10);
    ASSERT_TRUE(run.listenUntil(0.15));
    g_soundSystem.playSample(horse, 0);  // at 200 ms, still sounding: ignored
    EXPECT_EQ(g_soundSystem.samples[horse].channel, first);

    // Over by 250 ms; once the output has played that far, it plays again.
    FixedClock::Frames(30);
    ASSERT_TRUE(run.listenUntil(0.45));
    g_soundSystem.playSample(horse, 0);  // at 500 ms
    EXPECT_NE(g_soundSystem.samples[horse].channel, 0u);
    FixedClock::Frames(50);
    ASSERT_TRUE(run.listenUntil(0.9));
    const std::vector<float> pcm = run.finish();

    const std::vector<Segment> segments = FindSegments(pcm);
    ASSERT_EQ(segments.size(), 2u);
    for (const Segment& segment : segments) {
        EXPECT_NEAR(segment.seconds(), 0.15, 0.02);
        EXPECT_NEAR(pitchHz(pcm, segment.start, segment.end), 600.0, 10.0);
    }
    EXPECT_NEAR(double(segments[1].start - segments[0].start), 0.4 * kRate, 0.001 * kRate);
}

}  // namespace
