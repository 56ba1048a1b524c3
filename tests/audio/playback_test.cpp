// Listening tests: the library plays into SDL's disk driver (in real time),
// and the file it wrote is analysed.
#include "audio_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace audiotest;

namespace {

constexpr double kRate = 44100.0;

HSTREAM memoryStream(const std::vector<unsigned char>& ogg, DWORD flags = 0)
{
    return BASS_StreamCreateFile(TRUE, const_cast<unsigned char*>(ogg.data()), 0, DWORD(ogg.size()), flags);
}

HSAMPLE memorySample(const std::vector<unsigned char>& ogg, DWORD max = 1, DWORD flags = 0)
{
    return BASS_SampleLoad(TRUE, const_cast<unsigned char*>(ogg.data()), 0, DWORD(ogg.size()), max, flags);
}

// How the program triggers an effect: never while its last playback sounds.
void playSample(HSAMPLE sample, HCHANNEL& channel, bool loop)
{
    if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING)
        return;
    channel = BASS_SampleGetChannel(sample, FALSE);
    BASS_ChannelPlay(channel, TRUE);
    BASS_ChannelSetFlags(channel, loop ? BASS_SAMPLE_LOOP : 0);
}

}  // namespace

// Pitch, level and length of a stream, at its own rate and resampled.
TEST(AudioPlayback, StreamPlaysAtItsPitchLevelAndLength)
{
    struct Case {
        int sourceRate;
        int channels;
        int frequencyAttribute;  // -1: unchanged
        double expectedHz;
        double expectedSeconds;
    };
    const Case cases[] = {
        {44100, 1, -1, 440.0, 0.4},
        {44100, 1, 22050, 220.0, 0.8},  // half speed: an octave down, twice as long
        {22050, 2, -1, 440.0, 0.4},     // upsampled to the output rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceRate + c.frequencyAttribute);
        const auto ogg = oggTone(440.0, 0.4, c.sourceRate, c.channels, 0.5f);
        DiskSession session("pitch");
        ASSERT_TRUE(session.ok()) << BASS_ErrorGetCode();
        const HSTREAM stream = memoryStream(ogg);
        ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
        EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
        if (c.frequencyAttribute != -1) {
            ASSERT_TRUE(BASS_ChannelSetAttributes(stream, c.frequencyAttribute, -1, -1));
        }
        ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));
        EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PLAYING));
        ASSERT_TRUE(waitUntilStopped(stream));
        const auto pcm = session.finish();

        const auto segments = FindSegments(pcm);
        ASSERT_EQ(segments.size(), 1u);
        const Segment s = segments[0];
        EXPECT_NEAR(s.seconds(), c.expectedSeconds, 0.02);
        EXPECT_NEAR(pitchHz(pcm, s.start, s.end, 0), c.expectedHz, 2.0);
        EXPECT_NEAR(pitchHz(pcm, s.start, s.end, 1), c.expectedHz, 2.0);
        const size_t margin = 2000;
        EXPECT_NEAR(rms(pcm, s.start + margin, s.end - margin, 0), 0.5 / std::sqrt(2.0), 0.01);
        EXPECT_NEAR(rms(pcm, s.start + margin, s.end - margin, 1), 0.5 / std::sqrt(2.0), 0.01);
    }
}

namespace {
struct Handoff {
    HSTREAM next = 0;
    std::atomic<int> calls{0};
    std::atomic<bool> onMainThread{false};
    std::thread::id mainThread;
};

// The sync's user value is 32 bits, too small for a pointer.
Handoff handoff;

void CALLBACK startNext(HSYNC, DWORD, DWORD, DWORD)
{
    handoff.calls++;
    if (std::this_thread::get_id() == handoff.mainThread)
        handoff.onMainThread = true;
    // As the program starts its music loop: play, then set the loop flag.
    BASS_ChannelPlay(handoff.next, TRUE);
    BASS_ChannelSetFlags(handoff.next, BASS_SAMPLE_LOOP);
}
}  // namespace

// The end sync of an introduction starts the looping part; it follows at
// once, and the loop itself wraps without a gap.
TEST(AudioPlayback, EndSyncStartsTheLoopWithoutAGap)
{
    const auto intro = oggTone(440.0, 0.3);
    const auto loop = oggTone(660.0, 0.25);
    handoff.mainThread = std::this_thread::get_id();
    handoff.calls = 0;

    DiskSession session("gapless");
    ASSERT_TRUE(session.ok());
    const HSTREAM introStream = memoryStream(intro);
    handoff.next = memoryStream(loop);
    ASSERT_NE(introStream, 0u);
    ASSERT_NE(handoff.next, 0u);
    ASSERT_NE(BASS_ChannelSetSync(introStream, BASS_SYNC_END, 0, startNext, 0), 0u);
    resetEndCounts();
    ASSERT_NE(BASS_ChannelSetSync(handoff.next, BASS_SYNC_END, 0, countEnds, 0), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(introStream, TRUE));
    ASSERT_TRUE(waitUntilStopped(introStream));
    ASSERT_TRUE(waitForEnds(0, 2));  // the loop went round twice
    EXPECT_EQ(BASS_ChannelIsActive(handoff.next), DWORD(BASS_ACTIVE_PLAYING));
    const auto pcm = session.finish();

    EXPECT_EQ(handoff.calls.load(), 1);
    EXPECT_FALSE(handoff.onMainThread.load());
    const auto segments = FindSegments(pcm, 44);  // a 1 ms silence splits
    ASSERT_FALSE(segments.empty());
    const Segment s = segments[0];
    EXPECT_EQ(segments.size(), 1u);
    EXPECT_GE(s.seconds(), 0.3 + 2 * 0.25 - 0.005);
    const size_t introEnd = s.start + size_t(0.3 * kRate);
    EXPECT_NEAR(pitchHz(pcm, s.start, introEnd - 500), 440.0, 2.0);
    EXPECT_NEAR(pitchHz(pcm, introEnd + 500, introEnd + size_t(0.2 * kRate)), 660.0, 2.0);
}

// Channel volume and pan, the master volume and the global stream and sample
// volumes scale the output as documented (linear volume; a pan attenuates the
// opposite side only). Each case plays a short tone.
TEST(AudioPlayback, VolumesAndPanScaleTheOutput)
{
    enum Kind { Stream, Sample };
    struct Case {
        const char* what;
        Kind kind;
        int volume, pan;    // channel attributes, -1 unchanged
        int sampleDefault;  // the sample's default volume, -1 unchanged
        DWORD master, gvolStream, gvolSample;
        double left, right;  // expected gains
    };
    const Case cases[] = {
        {"stream as is", Stream, -1, -1, -1, 100, 100, 100, 1.0, 1.0},
        {"stream volume 50", Stream, 50, -1, -1, 100, 100, 100, 0.5, 0.5},
        {"stream pan right", Stream, -1, 100, -1, 100, 100, 100, 0.0, 1.0},
        {"stream pan -50", Stream, -1, -50, -1, 100, 100, 100, 1.0, 0.5},
        {"master 50", Stream, -1, -1, -1, 50, 100, 100, 0.5, 0.5},
        {"global stream volume 50", Stream, -1, -1, -1, 100, 50, 100, 0.5, 0.5},
        {"master 50 on a sample", Sample, -1, -1, -1, 50, 100, 100, 0.5, 0.5},
        {"sample ignores the stream volume", Sample, -1, -1, -1, 100, 50, 100, 1.0, 1.0},
        {"global sample volume 40", Sample, -1, -1, -1, 100, 100, 40, 0.4, 0.4},
        {"sample default volume 30", Sample, -1, -1, 30, 100, 100, 100, 0.3, 0.3},
        {"sample volume 80 pan 60", Sample, 80, 60, -1, 100, 100, 100, 0.32, 0.8},
    };
    const auto ogg = oggTone(500.0, 0.12, 44100, 1, 0.5f);
    const double full = 0.5 / std::sqrt(2.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskSession session("levels");
        ASSERT_TRUE(session.ok());
        const HSTREAM stream = memoryStream(ogg);
        const HSAMPLE sample = memorySample(ogg);
        ASSERT_NE(stream, 0u);
        ASSERT_NE(sample, 0u);
        BASS_SAMPLE info;
        ASSERT_TRUE(BASS_SampleGetInfo(sample, &info));
        ASSERT_TRUE(BASS_SetVolume(c.master));
        ASSERT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, c.gvolStream), c.gvolStream);
        ASSERT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, c.gvolSample), c.gvolSample);
        if (c.sampleDefault != -1)
            info.volume = DWORD(c.sampleDefault);
        ASSERT_TRUE(BASS_SampleSetInfo(sample, &info));
        DWORD channel = stream;
        if (c.kind == Sample) {
            channel = BASS_SampleGetChannel(sample, FALSE);
            ASSERT_NE(channel, 0u) << BASS_ErrorGetCode();
        } else {
            ASSERT_TRUE(BASS_ChannelSetAttributes(stream, 0, 100, 0));
        }
        if (c.pan != -1) {
            ASSERT_TRUE(BASS_ChannelSetAttributes(channel, -1, -1, c.pan));
        }
        // -1 leaves the pan just set as it is.
        if (c.volume != -1) {
            ASSERT_TRUE(BASS_ChannelSetAttributes(channel, -1, c.volume, -1));
        }
        ASSERT_TRUE(BASS_ChannelPlay(channel, TRUE));
        ASSERT_TRUE(waitUntilStopped(channel));
        const auto pcm = session.finish();

        const auto segments = FindSegments(pcm, 441, 0.005f);
        ASSERT_EQ(segments.size(), 1u);
        const size_t from = segments[0].start + 800, to = segments[0].end - 800;
        EXPECT_NEAR(rms(pcm, from, to, 0), full * c.left, 0.01);
        EXPECT_NEAR(rms(pcm, from, to, 1), full * c.right, 0.01);
    }
}

// An effect loaded with at most one playback and triggered the program's way
// does not restart while it sounds, and plays again once it has ended.
TEST(AudioPlayback, SampleWithOnePlaybackDoesNotRestartWhileItSounds)
{
    const auto ogg = oggTone(440.0, 0.3);
    DiskSession session("retrigger");
    ASSERT_TRUE(session.ok());
    const HSAMPLE sample = memorySample(ogg, 1, 0);
    ASSERT_NE(sample, 0u);
    HCHANNEL channel = 0;
    playSample(sample, channel, false);
    ASSERT_NE(channel, 0u);
    const HCHANNEL first = channel;
    // Asked directly, the library has no second channel to give.
    EXPECT_EQ(BASS_SampleGetChannel(sample, FALSE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), DWORD(BASS_ERROR_NOCHAN));
    // Triggered again and again while it sounds.
    for (int i = 0; i < 8 && BASS_ChannelIsActive(first) == BASS_ACTIVE_PLAYING; ++i) {
        playSample(sample, channel, false);
        sleepMs(20);
    }
    EXPECT_EQ(channel, first);
    ASSERT_TRUE(waitUntilStopped(channel));
    sleepMs(80);
    playSample(sample, channel, false);
    EXPECT_EQ(BASS_ChannelIsActive(channel), DWORD(BASS_ACTIVE_PLAYING));
    ASSERT_TRUE(waitUntilStopped(channel));
    const auto pcm = session.finish();

    // Two whole playbacks and nothing more: a restart would have cut the
    // first short and added a third of its length or more. (On a starved
    // machine the two may touch, hence the sum.)
    const auto segments = FindSegments(pcm, 44);
    ASSERT_GE(segments.size(), 1u);
    ASSERT_LE(segments.size(), 2u);
    double total = 0.0;
    for (const Segment& s : segments)
        total += s.seconds();
    EXPECT_NEAR(total, 0.6, 0.01);
    if (segments.size() == 2) {
        EXPECT_NEAR(segments[0].seconds(), 0.3, 0.01);
    }
}

// A looping channel keeps sounding past its end until the flag is cleared;
// BASS_SampleStop and BASS_SampleFree end it at once.
TEST(AudioPlayback, LoopFlagKeepsASampleSounding)
{
    const auto ogg = oggTone(440.0, 0.1);
    DiskSession session("loop");
    ASSERT_TRUE(session.ok());
    const HSAMPLE sample = memorySample(ogg);
    HCHANNEL channel = 0;
    playSample(sample, channel, true);
    resetEndCounts();
    ASSERT_NE(BASS_ChannelSetSync(channel, BASS_SYNC_END, 0, countEnds, 1), 0u);
    ASSERT_TRUE(waitForEnds(1, 3));
    EXPECT_EQ(BASS_ChannelIsActive(channel), DWORD(BASS_ACTIVE_PLAYING));
    ASSERT_TRUE(BASS_ChannelSetFlags(channel, 0));
    EXPECT_TRUE(waitUntilStopped(channel));

    playSample(sample, channel, true);
    EXPECT_TRUE(BASS_SampleStop(sample));
    EXPECT_EQ(BASS_ChannelIsActive(channel), DWORD(BASS_ACTIVE_STOPPED));
    playSample(sample, channel, true);
    BASS_SampleFree(sample);
    EXPECT_EQ(BASS_ErrorGetCode(), DWORD(BASS_OK));
    EXPECT_EQ(BASS_ChannelIsActive(channel), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_EQ(BASS_ErrorGetCode(), DWORD(BASS_ERROR_HANDLE));
    const auto pcm = session.finish();

    // The first playback went round three times, unbroken.
    const auto segments = FindSegments(pcm, 44);
    ASSERT_FALSE(segments.empty());
    EXPECT_GT(segments[0].seconds(), 0.3 - 0.005);
}
