// The two acting models: the horse, which plays an endless shuffled sequence
// of its clips with sounds tied to three of them, and the crow, which flies
// one shuffled sequence from the second shot of every shot list and is
// hidden when it ends.
#pragma once

#include "media/sound_system.h"
#include "model/model.h"

#include <cstdint>

struct ClipStep {
    int32_t clip;     // index into the model's clips
    int32_t sample;   // sound system sample index, -1 for none
    float soundTime;  // ms into the clip, -1 for none (or once it has played)
};

constexpr int kMaxClipSteps = 40;
constexpr int kHorseSteps = 17;
constexpr int kCrowSteps = 12;
// A sound fires in the first frame whose clip time falls this many ms after
// its time.
constexpr float kSoundWindow = 50.0f;

// The horse's sound times, in ms into clips 1, 2 and 3.
constexpr float kHorseSoundTimes[3] = {0.0f, 500.0f, 5800.0f / 3.0f};
// The crow's: the take-off (first step), the call (clip 1), the landing (last step).
constexpr float kCrowTakeOffTime = 14000.0f / 3.0f;
constexpr float kCrowCallTime = 3700.0f / 3.0f;
constexpr float kCrowLandingTime = 15800.0f / 3.0f;

struct ActorSequence {
    ClipStep steps[kMaxClipSteps] = {};
    int32_t count = 0;
    int32_t position = 0;
    float clipTime = 0;  // ms
    bool shown = false;  // the crow only
};

// Ten shuffled steps of clips 0-3, then clip 4, five times clip 5, clip 6.
void BuildHorseSequence(ActorSequence& horse, const SceneSounds& sounds);
// Twelve steps: clip 0, ten shuffled steps of clips 1-4, clip 5; shown.
void StartCrows(ActorSequence& crow, const SceneSounds& sounds);

// Advance by dt ms, selecting and posing the model's clips and playing the
// steps' sounds when their windows come.
void PlayHorse(ActorSequence& horse, Model& model, const SceneSounds& sounds, float dt);
void PlayCrow(ActorSequence& crow, Model& model, float dt);
