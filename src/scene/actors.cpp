/*
 * Builds and plays the clip sequences of the horse and the crow. The Play functions add the frame
 * time to clipTime and, whenever it passes the selected clip's length, subtract that length and
 * move to the next step. A step's sound fires once, in the first frame inside its 50 ms window,
 * and is then cleared. The horse builds a new sequence when it runs out; the crow is hidden until
 * StartCrows runs again.
 */
#include "scene/actors.h"

#include "scene/camera_tracks.h"

#include <cmath>

namespace {

void Append(ActorSequence& seq, int times, int clip, int sample, float soundTime)
{
    // Steps past kMaxClipSteps are dropped silently; a negative sound time stores sample -1
    // whatever index was passed.
    for (int i = 0; i < times && seq.count < kMaxClipSteps; ++i)
        seq.steps[seq.count++] = {clip, soundTime < 0 ? -1 : sample, soundTime};
}

void ShuffleSteps(ActorSequence& seq)
{
    // Swaps two random positions among the first count steps; with count 0 RandomChoice gives 0
    // and steps[0] is swapped with itself.
    for (int i = 0; i < 300; ++i) {
        const int a = RandomChoice(seq.count);
        const int b = RandomChoice(seq.count);
        const ClipStep keep = seq.steps[a];
        seq.steps[a] = seq.steps[b];
        seq.steps[b] = keep;
    }
}

bool InSoundWindow(const ClipStep& step, float clipTime)
{
    // The lower bound is strict, so a sound at time 0 fires only once the clip time is above 0,
    // for example 16 ms, and below 50 ms.
    return step.soundTime != -1 && step.soundTime < clipTime && clipTime < step.soundTime + kSoundWindow;
}

// Whether taking `length` off the clip time moves the sequence on normally.
// A clip of no length (a model without clips, or an empty clip) or a frame so
// long that the subtraction is lost in rounding would never let the loop end:
// such a step ends at once and the rest of the frame time is dropped.
bool Subtractable(float length, float clipTime) { return length > 0 && clipTime - length < clipTime; }

}  // namespace

void BuildHorseSequence(ActorSequence& horse, const SceneSounds& sounds)
{
    horse.count = 0;
    Append(horse, 25, 0, -1, -1);
    Append(horse, 5, 1, sounds.horse[0], kHorseSoundTimes[0]);
    Append(horse, 5, 2, sounds.horse[1], kHorseSoundTimes[1]);
    Append(horse, 5, 3, sounds.horse[2], kHorseSoundTimes[2]);
    ShuffleSteps(horse);
    // The four Appends give 25 + 5 + 5 + 5 = 40 steps; only the first ten after shuffling are
    // kept, and seven more follow to make 17.
    horse.count = 10;
    Append(horse, 1, 4, -1, -1);
    Append(horse, 5, 5, -1, -1);
    Append(horse, 1, 6, -1, -1);
    horse.position = 0;
    horse.clipTime = 0;
}

void StartCrows(ActorSequence& crow, const SceneSounds& sounds)
{
    crow.count = 0;
    Append(crow, 5, 3, -1, -1);
    Append(crow, 5, 1, sounds.crow[1], kCrowCallTime);
    Append(crow, 5, 2, -1, -1);
    Append(crow, 5, 4, -1, -1);
    ShuffleSteps(crow);
    // Keeps the first twelve of the twenty shuffled steps, then overwrites the first and last with
    // the take-off and landing steps.
    crow.count = kCrowSteps;
    crow.steps[0] = {0, sounds.crow[0], kCrowTakeOffTime};
    crow.steps[kCrowSteps - 1] = {5, sounds.crow[2], kCrowLandingTime};
    crow.position = 0;
    crow.clipTime = 0;
    crow.shown = true;
}

void PlayHorse(ActorSequence& horse, Model& model, const SceneSounds& sounds, float dt)
{
    if (horse.count <= 0)
        BuildHorseSequence(horse, sounds);
    horse.clipTime += dt;
    if (!std::isfinite(horse.clipTime))
        horse.clipTime = 0;
    while (model.ClipLength() < horse.clipTime) {
        const float length = model.ClipLength();
        const bool normal = Subtractable(length, horse.clipTime);
        horse.clipTime = normal ? horse.clipTime - length : 0;
        horse.position += 1;
        // Rebuilding also sets position and clipTime to 0, so any time left over is dropped and
        // the new sequence starts at its first step.
        if (horse.position > horse.count - 1)
            BuildHorseSequence(horse, sounds);
        model.SelectClip(horse.steps[horse.position].clip);
        if (!normal)
            break;
    }
    // A reference, so clearing soundTime below marks this step's sound as played until the
    // sequence is rebuilt.
    ClipStep& step = horse.steps[horse.position];
    model.SelectClip(step.clip);
    model.SetTime(horse.clipTime);
    if (InSoundWindow(step, horse.clipTime)) {
        g_soundSystem.playSample(step.sample, 0);
        g_soundSystem.setChannelAttributes(step.sample, -1, 22, -1);
        step.soundTime = -1;
    }
}

void PlayCrow(ActorSequence& crow, Model& model, float dt)
{
    if (!crow.shown || crow.count <= 0)
        return;
    crow.clipTime += dt;
    if (!std::isfinite(crow.clipTime))
        crow.clipTime = 0;
    while (model.ClipLength() < crow.clipTime) {
        const float length = model.ClipLength();
        const bool normal = Subtractable(length, crow.clipTime);
        crow.clipTime = normal ? crow.clipTime - length : 0;
        crow.position += 1;
        if (crow.position > crow.count - 1) {
            // The steps are kept but the crow stays hidden; later calls return at once until
            // StartCrows sets shown again.
            crow.shown = false;
            crow.clipTime = 0;
            break;
        }
        model.SelectClip(crow.steps[crow.position].clip);
        if (!normal)
            break;
    }
    if (!crow.shown)
        return;
    ClipStep& step = crow.steps[crow.position];
    model.SelectClip(step.clip);
    model.SetTime(crow.clipTime);
    if (InSoundWindow(step, crow.clipTime)) {
        g_soundSystem.playSample(step.sample, 0);
        step.soundTime = -1;
    }
}
