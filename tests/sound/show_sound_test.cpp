// A whole headless run of the saver, listened to through SDL's disk driver.
//
// The run uses the fixed frame clock, and the audio library then paces its
// output by that clock and starts every channel at the output frame of the
// clock reading at which the program started it. Output frame n is therefore
// show time n / 44.1 ms, counted from the sound system's start, which is also
// the show's first frame (time 0; frame k runs at k × kFrameMs). The
// introduction, started with the output, marks the output's first frame in
// the recording.
//
// What was played is taken apart exactly: the music (the introduction from
// frame 0, the loop from the introduction's last frame on, both at the
// streams' half level) is subtracted, then every effect that remains is
// identified by subtracting the decoded sound that fits it. Nothing may be
// left over. The effects' moments are then checked against the actors'
// sequences, worked out from the clip lengths and the camera tracks of the
// built media: there must be a horse sequence, and a crow flight starting
// when the first shot ends, of the shapes the program builds, that fire
// exactly the sounds heard, in the frames heard.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "scene/camera_tracks.h"

namespace fs = std::filesystem;

extern const BYTE kLogSwitch = 0;

namespace {

constexpr int kFrameMs = 40;  // below the 50 ms sound windows
constexpr int kRate = 44100;
constexpr int kFramesPerShowFrame = kFrameMs * kRate / 1000;  // 1764 output frames
constexpr float kSoundWindow = 50.0f;

const std::string kMedia = std::string(KESTRUNE_BINARY_DIR) + "/media";

// Stereo, interleaved.
struct Sound {
    std::vector<float> pcm;
    size_t frames() const { return pcm.size() / 2; }
};

Sound Decode(const std::string& path)
{
    Sound sound;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) {
        ADD_FAILURE() << "cannot decode " << path;
        return sound;
    }
    const int channels = ov_info(&file, -1)->channels;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames <= 0)
            break;
        for (long i = 0; i < frames; ++i) {
            sound.pcm.push_back(pcm[0][i]);
            sound.pcm.push_back(pcm[channels > 1 ? 1 : 0][i]);
        }
    }
    ov_clear(&file);
    return sound;
}

// ---------------------------------------------------------------------------
// The run

struct SaverRun {
    int status = -1;
    std::vector<float> played;          // stereo, interleaved
    std::vector<std::string> leftover;  // what stayed in the temporary folder
};

// What the disk driver wrote: stereo frames of 32-bit floats.
std::vector<float> ReadRecording(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> played(bytes.size() / (2 * sizeof(float)) * 2);
    if (!played.empty())
        std::memcpy(played.data(), bytes.data(), played.size() * sizeof(float));
    return played;
}

SaverRun RunSaver(const fs::path& dir, int frames)
{
    for (const char* sub : {"config/kestrune", "windows", "tmp"})
        fs::create_directories(dir / sub);
    // Music and effects on, at full output volume.
    std::ofstream(dir / "config/kestrune/registry.ini") << "[Software\\Ombrivale\\Kestrune]\n"
                                                           "\"Music\"=dword:0x00000002\n"
                                                           "\"SFX\"=dword:0x00000002\n"
                                                           "\"MusicVolume\"=dword:0x00000064\n";
    const fs::path recording = dir / "played.raw";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("KESTRUNE_HEADLESS", "1", 1);
        setenv("KESTRUNE_MONITORS", "320x240", 1);
        setenv("KESTRUNE_FRAME_MS", std::to_string(kFrameMs).c_str(), 1);
        setenv("KESTRUNE_EXIT_AFTER_FRAMES", std::to_string(frames).c_str(), 1);
        setenv("KESTRUNE_WINDOW_DIR", (dir / "windows").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
        // The program's clock paces the output; the driver adds no pace of its own.
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        execl(KESTRUNE_PROGRAM, KESTRUNE_PROGRAM, "/s", (char*)nullptr);
        _exit(127);
    }
    SaverRun run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.played = ReadRecording(recording);
    for (const auto& entry : fs::directory_iterator(dir / "tmp"))
        run.leftover.push_back(entry.path().filename().string());
    return run;
}

// ---------------------------------------------------------------------------
// Taking the recording apart

// Adds gain × sound at output frame `at` (clipped to the recording).
void Mix(std::vector<float>& out, const Sound& sound, size_t at, double gain)
{
    for (size_t i = 0; i < sound.frames() && at + i < out.size() / 2; ++i) {
        out[2 * (at + i)] += static_cast<float>(sound.pcm[2 * i] * gain);
        out[2 * (at + i) + 1] += static_cast<float>(sound.pcm[2 * i + 1] * gain);
    }
}

// Where the recording was clipped at full scale it is not the sum of what was
// mixed: such frames are left out of every comparison.
bool Clipped(const std::vector<float>& played, size_t frame)
{
    return std::fabs(played[2 * frame]) >= 0.999f || std::fabs(played[2 * frame + 1]) >= 0.999f;
}

// Least-squares gain of `sound` at `at` in `in` over its first `span` frames,
// and the energy left over relative to the fitted sound's.
struct Fit {
    double gain = 0;
    double leftover = 1;
};
// Frames where `played` (when given) was clipped at full scale are left out:
// there the recording is not the sum of what was mixed.
Fit FitAt(const std::vector<float>& in, const Sound& sound, size_t at, size_t span,
          const std::vector<float>* played = nullptr)
{
    double cross = 0, own = 0, total = 0;
    for (size_t i = 0; i < std::min(span, sound.frames()) && at + i < in.size() / 2; ++i) {
        if (played && Clipped(*played, at + i))
            continue;
        for (int c = 0; c < 2; ++c) {
            const double s = sound.pcm[2 * i + c], x = in[2 * (at + i) + c];
            cross += s * x;
            own += s * s;
            total += x * x;
        }
    }
    Fit fit;
    if (own <= 0)
        return fit;
    fit.gain = cross / own;
    const double fitted = fit.gain * fit.gain * own;
    fit.leftover = fitted > 0 ? std::max(0.0, total - fitted) / fitted : 1;
    return fit;
}

// Least-squares gains of two sounds, `a` at `atA` and `b` at `atB` (not earlier),
// over `in` from `atA` to `span` frames after `atB`; clipped frames of
// `played` are left out as above.
struct PairFit {
    double gainA = 0, gainB = 0;
    double leftover = 1;
};
PairFit FitPairAt(const std::vector<float>& in, const Sound& a, size_t atA, const Sound& b, size_t atB, size_t span,
                  const std::vector<float>& played)
{
    double aa = 0, ab = 0, bb = 0, ax = 0, bx = 0, total = 0;
    for (size_t at = atA; at < atB + span && at < in.size() / 2; ++at) {
        if (Clipped(played, at))
            continue;
        for (int c = 0; c < 2; ++c) {
            const size_t i = at - atA, j = at - atB;
            const double sa = i < a.frames() ? a.pcm[2 * i + c] : 0.0;
            const double sb = at >= atB && j < b.frames() ? b.pcm[2 * j + c] : 0.0;
            const double x = in[2 * at + c];
            aa += sa * sa, ab += sa * sb, bb += sb * sb, ax += sa * x, bx += sb * x, total += x * x;
        }
    }
    PairFit fit;
    const double det = aa * bb - ab * ab;
    if (aa <= 0 || bb <= 0 || std::fabs(det) <= 1e-12 * aa * bb)
        return fit;
    fit.gainA = (ax * bb - bx * ab) / det;
    fit.gainB = (bx * aa - ax * ab) / det;
    const double fitted = fit.gainA * ax + fit.gainB * bx;
    fit.leftover = fitted > 0 ? std::max(0.0, total - fitted) / fitted : 1;
    return fit;
}

// The first frame from `from` on above `threshold`; frames where `played`
// (when given) was clipped at full scale are passed over.
size_t FirstAbove(const std::vector<float>& pcm, size_t from, float threshold,
                  const std::vector<float>* played = nullptr)
{
    for (size_t i = from; i < pcm.size() / 2; ++i)
        if ((std::fabs(pcm[2 * i]) > threshold || std::fabs(pcm[2 * i + 1]) > threshold) &&
            !(played && Clipped(*played, i)))
            return i;
    return pcm.size() / 2;
}

// Peak of `pcm` where `played` was not clipped at full scale.
double Peak(const std::vector<float>& pcm, const std::vector<float>& played)
{
    double peak = 0;
    for (size_t i = 0; i < pcm.size(); ++i)
        if (std::fabs(played[i]) < 0.999f)
            peak = std::max(peak, double(std::fabs(pcm[i])));
    return peak;
}

struct Heard {
    size_t frame = 0;  // output frame at which the sound begins
    int id = 0;        // its "SOUND" resource
    double gain = 0;
};

struct Effect {
    int id;
    Sound sound;
    size_t lead;  // frames before it first rises above the detection threshold
};

std::string Describe(const std::vector<Heard>& heard)
{
    std::ostringstream text;
    for (const Heard& h : heard)
        text << " " << h.id << "@" << double(h.frame) * 1000.0 / kRate << "ms(x" << h.gain << ")";
    return text.str();
}

// Finds the effects in `rest` (the recording less the music) one by one, each
// by the decoded sound that explains its first 100 ms best, subtracting each
// as it is found. Fails on anything no effect explains.
std::vector<Heard> FindEffects(std::vector<float>& rest, const std::vector<float>& played,
                               const std::vector<Effect>& effects, float threshold)
{
    std::vector<Heard> heard;
    const size_t span = kRate / 10;
    for (size_t from = 0;;) {
        const size_t rise = FirstAbove(rest, from, threshold, &played);
        if (rise >= rest.size() / 2)
            break;
        const Effect* best = nullptr;
        Fit bestFit;
        size_t bestAt = 0;
        for (const Effect& e : effects) {
            // A frame or two either way, should rounding move the rise.
            for (size_t at = rise - std::min(rise, e.lead + 2); at <= rise - std::min(rise, e.lead) + 2; ++at) {
                const Fit fit = FitAt(rest, e.sound, at, span, &played);
                if (fit.gain > 0 && (!best || fit.leftover < bestFit.leftover))
                    best = &e, bestFit = fit, bestAt = at;
            }
        }
        if (best && bestFit.leftover > 0.01) {
            // Another effect may start within the window, in the same frame
            // of the show (the horse and the crow both sound then) or a
            // frame or two later: fit the two together.
            const Effect* second = nullptr;
            PairFit pair;
            size_t secondAt = 0;
            for (const Effect& e : effects)
                for (int k = &e == best ? 1 : 0; k <= 3; ++k) {
                    const size_t at = bestAt + size_t(k) * kFramesPerShowFrame;
                    const PairFit fit = FitPairAt(rest, best->sound, bestAt, e.sound, at, span, played);
                    if (fit.gainA > 0 && fit.gainB > 0 && (!second || fit.leftover < pair.leftover))
                        second = &e, pair = fit, secondAt = at;
                }
            if (second && pair.leftover <= 0.01) {
                Mix(rest, best->sound, bestAt, -pair.gainA);
                Mix(rest, second->sound, secondAt, -pair.gainB);
                heard.push_back({bestAt, best->id, pair.gainA});
                heard.push_back({secondAt, second->id, pair.gainB});
                from = secondAt;
                continue;
            }
        }
        if (!best || bestFit.leftover > 0.01) {
            ADD_FAILURE() << "a sound at output frame " << rise << " (" << rise * 1000.0 / kRate
                          << " ms) that no effect explains"
                          << (best ? " (best " + std::to_string(best->id) + ", leftover " +
                                         std::to_string(bestFit.leftover) + ")"
                                   : std::string())
                          << "; heard before it:" << Describe(heard);
            break;
        }
        Mix(rest, best->sound, bestAt, -bestFit.gain);
        heard.push_back({bestAt, best->id, bestFit.gain});
        from = bestAt;
    }
    return heard;
}

// ---------------------------------------------------------------------------
// The actors' sequences, frame by frame as the show runs them: a step's clip
// time grows by the frame time, a step ends in the frame in which its clip
// time passes the clip's length (the rest carries over), and a sound fires in
// the first frame whose clip time lies within 50 ms after the sound time.

struct StepRun {
    int fires = -1;   // frame in which its sound fires, -1 for none
    int ends = 0;     // frame in which the next step begins
    float carry = 0;  // the next step's clip time in that frame
};

StepRun RunStep(float length, float soundTime, int frame, float clipTime)
{
    StepRun run;
    for (;;) {
        if (run.fires < 0 && soundTime >= 0 && soundTime < clipTime && clipTime < soundTime + kSoundWindow)
            run.fires = frame;
        frame += 1;
        clipTime += float(kFrameMs);
        if (length < clipTime) {
            run.ends = frame;
            run.carry = clipTime - length;
            return run;
        }
    }
}

// An actor's clips: their lengths and the sound each may carry.
struct ActorClips {
    float lengths[7] = {};
    float soundTimes[7] = {-1, -1, -1, -1, -1, -1, -1};
    int sounds[7] = {};  // "SOUND" resource, 0 for none
};

// Looks for a sequence of the shape the program builds that fires exactly the
// heard sounds in the heard frames, up to lastFrame. A plan position of -1 is
// drawn from the free clips (at most `counts` of each); a repeating sequence
// is followed by a new one when used up, the others end.
struct SequenceSearch {
    ActorClips actor;
    std::vector<int> plan;
    int counts[7] = {};
    bool repeats = false;
    std::vector<Heard> heard;
    int lastFrame = 0;
    std::vector<int> clips, found;

    bool Run(int frame) { return Search(0, std::vector<int>(counts, counts + 7), frame, 0.0f, 0); }

    bool Search(size_t position, std::vector<int> left, int frame, float clipTime, size_t next)
    {
        if (frame >= lastFrame || (position == plan.size() && !repeats)) {
            if (next == heard.size())
                found = clips;
            return next == heard.size();
        }
        // A new sequence starts from clip time 0: the rest of the frame is dropped.
        if (position == plan.size())
            return Search(0, std::vector<int>(counts, counts + 7), frame, 0.0f, next);
        const bool drawn = plan[position] < 0;
        for (int c = 0; c < 7; ++c) {
            if (drawn ? left[c] == 0 : c != plan[position])
                continue;
            const StepRun step = RunStep(actor.lengths[c], actor.soundTimes[c], frame, clipTime);
            size_t after = next;
            if (step.fires >= 0 && step.fires < lastFrame) {
                if (next >= heard.size() || heard[next].id != actor.sounds[c] ||
                    heard[next].frame != size_t(step.fires) * kFramesPerShowFrame)
                    continue;
                after += 1;
            }
            if (drawn)
                left[c] -= 1;
            clips.push_back(c);
            const bool ok = Search(position + 1, left, step.ends, step.carry, after);
            clips.pop_back();
            if (drawn)
                left[c] += 1;
            if (ok)
                return true;
        }
        return false;
    }
};

// Frame in which the first shot ends with `track` as its track: the camera
// moves by dt × 0.01 every frame, the first frame's dt being 0.
int ShotEnd(CameraTrackSet& set, int track)
{
    set.useLookTargets = true;
    set.StartTrack(track, 0);
    for (int frame = 0; frame < 100000; ++frame) {
        set.finished = false;
        set.AdvanceCamera(float(frame == 0 ? 0 : kFrameMs) * 0.01f);
        if (set.finished)
            return frame;
    }
    return -1;
}

TEST(ShowSound, HeadlessSaverPlaysTheMusicAndTheActorsSoundsAtTheirMoments)
{
    // What the media say about the moments to come: the clips' lengths (a
    // model without its mesh reads just those) and the camera tracks.
    const std::string meshes = kMedia + "/models/Meshes/";
    SequenceSearch horse;
    {
        Model model;
        for (const char* clip : {"horse_loop", "horse_tail", "horse_leg", "horse_head", "horse_tailhl_in",
                                 "horse_tailhl_loop", "horse_tailhl_out"})
            ASSERT_EQ(model.LoadEsa((meshes + clip + ".ESA").c_str()), S_OK) << clip;
        for (int c = 0; c < 7; ++c) {
            model.SelectClip(c);
            horse.actor.lengths[c] = model.ClipLength();
        }
    }
    // Ten steps of clips 0-3 (25, 5, 5, 5 to draw from), then 4, 5 × 5, 6; the
    // snort at the start of clip 1, the whinny 500 ms into clip 2, the hoof
    // 1933.33 ms into clip 3; a new sequence when one is used up.
    horse.actor.soundTimes[1] = 0.0f, horse.actor.sounds[1] = 479;
    horse.actor.soundTimes[2] = 500.0f, horse.actor.sounds[2] = 480;
    horse.actor.soundTimes[3] = 1933.3334f, horse.actor.sounds[3] = 481;
    horse.plan = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 5, 5, 5, 5, 6};
    horse.counts[0] = 25, horse.counts[1] = horse.counts[2] = horse.counts[3] = 5;
    horse.repeats = true;

    SequenceSearch crow;
    {
        Model model;
        for (int i = 1; i <= 6; ++i)
            ASSERT_EQ(model.LoadEsa((meshes + "Crow" + std::to_string(i) + ".esa").c_str()), S_OK) << i;
        for (int c = 0; c < 6; ++c) {
            model.SelectClip(c);
            crow.actor.lengths[c] = model.ClipLength();
        }
    }
    // Clip 0 with the arrival call at 4666.67 ms, ten steps of clips 1-4 (five
    // of each to draw from; the call in clip 1 at 1233.33 ms), clip 5 with
    // the landing call at 5266.67 ms; then the crow is gone.
    crow.actor.soundTimes[0] = 4666.6665f, crow.actor.sounds[0] = 476;
    crow.actor.soundTimes[1] = 1233.3334f, crow.actor.sounds[1] = 477;
    crow.actor.soundTimes[5] = 5266.6665f, crow.actor.sounds[5] = 478;
    crow.plan = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5};
    crow.counts[1] = crow.counts[2] = crow.counts[3] = crow.counts[4] = 5;
    // The arrival call sounds within the crow's first clip.
    ASSERT_GT(crow.actor.lengths[0], crow.actor.soundTimes[0] + kSoundWindow);
    const int callAfter = RunStep(crow.actor.lengths[0], crow.actor.soundTimes[0], 0, 0).fires;

    // The crow starts when the first shot ends: one candidate frame for each
    // track the first shot can fly.
    auto camera = std::make_unique<CameraTrackSet>();
    ASSERT_EQ(camera->ReadTracks((kMedia + "/models/Data/Cam_Tracks.evd").c_str(), nullptr, 0), S_OK);
    std::vector<int> shotEnds;
    for (int t = 0; t < 7 && t < camera->trackCount; ++t)
        if (!camera->tracks[t].excluded && camera->Playable(t))
            shotEnds.push_back(ShotEnd(*camera, t));
    ASSERT_FALSE(shotEnds.empty());
    const int lastShotEnd = *std::max_element(shotEnds.begin(), shotEnds.end());

    const Sound intro = Decode(kMedia + "/sounds/music_intro.ogg");
    const Sound loop = Decode(kMedia + "/sounds/music_loop.ogg");
    ASSERT_GT(intro.frames(), 0u);
    ASSERT_GT(loop.frames(), 0u);

    // Long enough for the loop to follow the introduction and for the crow to
    // call whichever track the first shot flies.
    const int introFrames = int(intro.frames() / kFramesPerShowFrame);
    const int frames = std::max(introFrames, lastShotEnd + callAfter) + 50;
    const fs::path dir = fs::current_path() / ("show_sound_run_" + std::to_string(getpid()));
    fs::remove_all(dir);
    // A run that fails keeps its folder (and the recording, played.raw) for a look.
    struct RemoveAtEnd {
        fs::path dir;
        ~RemoveAtEnd()
        {
            if (::testing::Test::HasFailure())
                std::fprintf(stderr, "kept %s\n", dir.c_str());
            else
                fs::remove_all(dir);
        }
    } removeAtEnd{dir};
    // SHOW_SOUND_RECORDING=<played.raw of a kept run> takes that run apart again.
    SaverRun run;
    if (const char* kept = std::getenv("SHOW_SOUND_RECORDING")) {
        run.status = 0;
        run.played = ReadRecording(kept);
    } else {
        run = RunSaver(dir, frames);
    }
    ASSERT_EQ(run.status, 0);

    // Until the library starts its output, SDL writes silence for the paused
    // device: whole device buffers of 1024 frames. The introduction, started
    // with the output, marks its first frame (before any effect can sound).
    const size_t introRise = FirstAbove(intro.pcm, 0, 0.0f);
    ASSERT_LT(introRise, size_t(kFramesPerShowFrame));
    const size_t rise = FirstAbove(run.played, 0, 0.0f);
    ASSERT_LT(rise, run.played.size() / 2) << "nothing was played";
    ASSERT_GE(rise, introRise);
    const size_t lead = rise - introRise;
    EXPECT_EQ(lead % 1024, 0u) << lead;
    run.played.erase(run.played.begin(), run.played.begin() + std::ptrdiff_t(2 * lead));

    // The library's temporary file is gone.
    EXPECT_TRUE(run.leftover.empty()) << run.leftover.front();

    // The output stops at the end of the run, a little behind the show (it
    // plays nothing ahead of the clock), and silence for the paused device
    // follows. What comes before the last two buffers of sound is heard whole;
    // it must reach to within a second of the show's end.
    const size_t showFrames = size_t(frames) * kFramesPerShowFrame;
    size_t sounding = run.played.size() / 2;
    while (sounding > 0 && run.played[2 * sounding - 1] == 0.0f && run.played[2 * sounding - 2] == 0.0f)
        --sounding;
    const size_t length = std::min(sounding, showFrames) - std::min<size_t>(sounding, 2048);
    ASSERT_GT(length + 25 * kFramesPerShowFrame, showFrames) << "the output fell behind the show";
    run.played.resize(2 * length);

    // The music as it should be: the introduction from the first frame, the
    // loop right after it, at the streams' half level.
    std::vector<float> music(run.played.size(), 0.0f);
    Mix(music, intro, 0, 0.5);
    Mix(music, loop, intro.frames(), 0.5);
    std::vector<float> rest(run.played.size());
    for (size_t i = 0; i < rest.size(); ++i)
        rest[i] = run.played[i] - music[i];

    // The effects: crow calls 476-478 at their own level, horse sounds
    // 479-481 at volume 22; the ambient loop (475) stays silent before the
    // interlude.
    const float threshold = 1e-3f;
    std::vector<Effect> effects;
    const char* names[] = {"ambient_loop", "crow_1", "crow_2", "crow_3", "horse_snort", "horse_whinny", "horse_hoof"};
    for (int i = 0; i < 7; ++i) {
        Effect e{475 + i, Decode(kMedia + "/sounds/" + names[i] + ".ogg"), 0};
        e.lead = FirstAbove(e.sound.pcm, 0, threshold / (i >= 4 ? 0.22f : 1.0f));
        effects.push_back(std::move(e));
    }
    const std::vector<Heard> heard = FindEffects(rest, run.played, effects, threshold);
    SCOPED_TRACE("heard:" + Describe(heard));
    // Nothing but the music and these effects was played.
    EXPECT_LT(Peak(rest, run.played), threshold);

    // What remains without the effects is the music, as it should be.
    std::vector<float> heardMusic(rest.size());
    for (size_t i = 0; i < rest.size(); ++i)
        heardMusic[i] = music[i] + rest[i];
    const Fit introFit = FitAt(heardMusic, intro, 0, kRate * 2, &run.played);
    EXPECT_NEAR(introFit.gain, 0.5, 0.005) << "the introduction does not start the output";
    EXPECT_LT(introFit.leftover, 1e-4);
    const Fit loopFit = FitAt(heardMusic, loop, intro.frames(), kRate, &run.played);
    EXPECT_NEAR(loopFit.gain, 0.5, 0.005) << "the loop does not follow the introduction";
    EXPECT_LT(loopFit.leftover, 1e-4);

    // Every effect starts with a frame of the show, at its level.
    const int lastFrame = int(length / kFramesPerShowFrame) - 3;
    for (const Heard& h : heard) {
        EXPECT_EQ(h.frame % kFramesPerShowFrame, 0u) << h.id << " at output frame " << h.frame;
        EXPECT_NEAR(h.gain, h.id >= 479 ? 0.22 : 1.0, 0.005) << h.id;
        EXPECT_NE(h.id, 475);
        // Up to a little before the end of what was heard.
        if (h.frame < size_t(lastFrame) * kFramesPerShowFrame)
            (h.id >= 479 ? horse.heard : crow.heard).push_back(h);
    }
    horse.lastFrame = crow.lastFrame = lastFrame;

    // The horse's sounds are what its sequences fire from the first frame on.
    // (A run may by chance hear none, when its first ten steps are all of clip
    // 0, about one run in 250; silence is then what the sequence fired.)
    EXPECT_TRUE(horse.Run(0)) << "no horse sequence fires the horse's sounds as heard";

    // The crow's arrival call comes first, after the first shot; its calls
    // are what its flight fires from the end of the first shot on.
    ASSERT_FALSE(crow.heard.empty()) << "no crow call";
    EXPECT_EQ(crow.heard.front().id, 476);
    bool flown = false;
    for (const int end : shotEnds)
        flown = flown || crow.Run(end);
    EXPECT_TRUE(flown) << "no flight from the end of a first shot fires the crow's calls as heard";

    std::string sequences = "horse";
    for (const int c : horse.found)
        sequences += " " + std::to_string(c);
    sequences += ", crow";
    for (const int c : crow.found)
        sequences += " " + std::to_string(c);
    RecordProperty("sequences", sequences);
}

}  // namespace
