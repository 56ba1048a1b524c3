// The horse's and the crow's clip sequences: their structure, how they are
// played against the frame time, and when their sounds fire.
#include "scene/actors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A model with clips of the given lengths (ms) and no mesh: enough for the
// sequences, which only select clips and set their time.
Model WithClips(std::vector<int> lengths)
{
    Model m;
    for (int length : lengths) {
        AnimationClip clip;
        clip.length = length;
        m.clips.push_back(clip);
        ++m.clipCount;
    }
    return m;
}

SceneSounds Sounds()
{
    SceneSounds s;
    s.crow[0] = 10;
    s.crow[1] = 11;
    s.crow[2] = 12;
    s.horse[0] = 20;
    s.horse[1] = 21;
    s.horse[2] = 22;
    return s;
}

std::vector<int> Clips(const ActorSequence& seq)
{
    std::vector<int> out;
    for (int i = 0; i < seq.count; ++i)
        out.push_back(seq.steps[i].clip);
    return out;
}

TEST(HorseSequence, ShuffledHeadThenTheTailStandInOrder)
{
    const SceneSounds sounds = Sounds();
    for (unsigned seed : {3u, 99u, 2024u}) {
        srand(seed);
        ActorSequence horse;
        horse.position = 5;
        horse.clipTime = 77;
        BuildHorseSequence(horse, sounds);
        ASSERT_EQ(horse.count, kHorseSteps);
        EXPECT_EQ(horse.position, 0);
        EXPECT_EQ(horse.clipTime, 0);
        const std::vector<int> clips = Clips(horse);
        EXPECT_EQ(std::vector<int>(clips.begin() + 10, clips.end()), (std::vector<int>{4, 5, 5, 5, 5, 5, 6}));
        for (int i = 0; i < 10; ++i) {
            const ClipStep& s = horse.steps[i];
            ASSERT_GE(s.clip, 0);
            ASSERT_LE(s.clip, 3);
            if (s.clip == 0) {
                EXPECT_EQ(s.soundTime, -1);
            } else {
                EXPECT_EQ(s.sample, sounds.horse[s.clip - 1]);
                EXPECT_FLOAT_EQ(s.soundTime, kHorseSoundTimes[s.clip - 1]);
            }
        }
        for (int i = 10; i < kHorseSteps; ++i)
            EXPECT_EQ(horse.steps[i].soundTime, -1);
    }
    EXPECT_FLOAT_EQ(kHorseSoundTimes[2], 1933.3334f);
}

TEST(CrowSequence, TakeOffTenShuffledStepsAndLanding)
{
    const SceneSounds sounds = Sounds();
    srand(5);
    ActorSequence crow;
    StartCrows(crow, sounds);
    ASSERT_EQ(crow.count, kCrowSteps);
    EXPECT_TRUE(crow.shown);
    EXPECT_EQ(crow.steps[0].clip, 0);
    EXPECT_EQ(crow.steps[0].sample, sounds.crow[0]);
    EXPECT_FLOAT_EQ(crow.steps[0].soundTime, 4666.6665f);
    EXPECT_EQ(crow.steps[11].clip, 5);
    EXPECT_EQ(crow.steps[11].sample, sounds.crow[2]);
    EXPECT_FLOAT_EQ(crow.steps[11].soundTime, 5266.6665f);
    for (int i = 1; i < 11; ++i) {
        EXPECT_GE(crow.steps[i].clip, 1);
        EXPECT_LE(crow.steps[i].clip, 4);
        if (crow.steps[i].clip == 1)
            EXPECT_EQ(crow.steps[i].sample, sounds.crow[1]);
        else
            EXPECT_EQ(crow.steps[i].soundTime, -1);
    }
}

TEST(HorsePlayback, FrameTimeCarriesOverStepBoundaries)
{
    const SceneSounds sounds = Sounds();
    Model horse = WithClips({1000, 1000, 1000, 1000, 1000, 1000, 1000});
    ActorSequence seq;
    BuildHorseSequence(seq, sounds);
    PlayHorse(seq, horse, sounds, 2500);
    EXPECT_EQ(seq.position, 2);
    EXPECT_FLOAT_EQ(seq.clipTime, 500);
    EXPECT_EQ(horse.currentClip, seq.steps[2].clip);
    EXPECT_FLOAT_EQ(horse.time, 500);

    // A time equal to the length stays in the step.
    PlayHorse(seq, horse, sounds, 500);
    EXPECT_EQ(seq.position, 2);
    EXPECT_FLOAT_EQ(seq.clipTime, 1000);
}

TEST(HorsePlayback, UsedUpSequenceIsRebuiltAndTheRestDropped)
{
    const SceneSounds sounds = Sounds();
    Model horse = WithClips({100, 100, 100, 100, 100, 100, 100});
    ActorSequence seq;
    BuildHorseSequence(seq, sounds);
    PlayHorse(seq, horse, sounds, 16 * 100 + 50);  // into the last step
    EXPECT_EQ(seq.position, 16);
    PlayHorse(seq, horse, sounds, 80);  // past its end: a new sequence at 0
    EXPECT_EQ(seq.position, 0);
    EXPECT_EQ(seq.clipTime, 0);
    EXPECT_EQ(seq.count, kHorseSteps);
}

TEST(HorsePlayback, SoundFiresOnceInsideItsWindow)
{
    const SceneSounds sounds = Sounds();
    Model horse = WithClips({3000, 3000, 3000, 3000});
    ActorSequence seq;
    seq.count = 3;
    seq.steps[0] = {2, 21, 500};
    seq.steps[1] = {1, 20, 0};
    seq.steps[2] = {2, 21, 500};
    horse.SelectClip(2);

    PlayHorse(seq, horse, sounds, 480);
    EXPECT_FLOAT_EQ(seq.steps[0].soundTime, 500);  // not yet
    PlayHorse(seq, horse, sounds, 40);             // 520: inside 500..550
    EXPECT_FLOAT_EQ(seq.steps[0].soundTime, -1);

    // Sound time 0 fires in the first frame above 0.
    PlayHorse(seq, horse, sounds, 2480 + 10);
    EXPECT_EQ(seq.position, 1);
    EXPECT_FLOAT_EQ(seq.clipTime, 10);
    EXPECT_FLOAT_EQ(seq.steps[1].soundTime, -1);

    // A frame that jumps over the window skips the sound for good.
    PlayHorse(seq, horse, sounds, 2990 + 400);
    EXPECT_EQ(seq.position, 2);
    EXPECT_FLOAT_EQ(seq.clipTime, 400);
    PlayHorse(seq, horse, sounds, 200);
    EXPECT_FLOAT_EQ(seq.steps[2].soundTime, 500);
}

TEST(HorsePlayback, ModelWithoutClipsDoesNotStall)
{
    const SceneSounds sounds = Sounds();
    Model horse;  // no clips: every step has no length
    ActorSequence seq;
    BuildHorseSequence(seq, sounds);
    PlayHorse(seq, horse, sounds, 1e9f);
    EXPECT_EQ(seq.position, 1);
    EXPECT_EQ(seq.clipTime, 0);

    // A frame so long that subtracting a short clip is lost in rounding.
    Model quick = WithClips({10, 10, 10, 10, 10, 10, 10});
    PlayHorse(seq, quick, sounds, 3e9f);
    EXPECT_EQ(seq.clipTime, 0);
}

TEST(CrowPlayback, EndsHiddenInTheFrameItRunsOut)
{
    const SceneSounds sounds = Sounds();
    Model crow = WithClips({1000, 1000, 1000, 1000, 1000, 1000});
    crow.SelectClip(1);
    ActorSequence seq;
    StartCrows(seq, sounds);
    PlayCrow(seq, crow, 4700);  // step 4 at 700; the take-off sound window passed unplayed
    EXPECT_EQ(seq.position, 4);
    EXPECT_FLOAT_EQ(seq.steps[0].soundTime, 4666.6665f);

    PlayCrow(seq, crow, 7500);  // 200 ms past the end of the last step
    EXPECT_FALSE(seq.shown);
    EXPECT_EQ(seq.clipTime, 0);
    PlayCrow(seq, crow, 100);  // hidden: nothing moves
    EXPECT_EQ(seq.clipTime, 0);

    // Starting again while flying restarts from step 0.
    StartCrows(seq, sounds);
    PlayCrow(seq, crow, 2500);
    StartCrows(seq, sounds);
    EXPECT_EQ(seq.position, 0);
    EXPECT_EQ(seq.clipTime, 0);
    EXPECT_TRUE(seq.shown);
}

TEST(CrowPlayback, LandingSoundFiresInItsWindow)
{
    const SceneSounds sounds = Sounds();
    Model crow = WithClips({6000, 6000, 6000, 6000, 6000, 6000});
    ActorSequence seq;
    StartCrows(seq, sounds);
    crow.SelectClip(0);
    PlayCrow(seq, crow, 4680);
    EXPECT_FLOAT_EQ(seq.steps[0].soundTime, -1);  // take-off played
    seq.position = 11;
    seq.clipTime = 5260;
    PlayCrow(seq, crow, 20);
    EXPECT_FLOAT_EQ(seq.steps[11].soundTime, -1);
    EXPECT_EQ(crow.currentClip, 5);
}

}  // namespace
