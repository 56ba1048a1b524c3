// Sound synthesis: the music (pads, a pentatonic melody, bells, reverb), the
// evening ambience and the crow and horse effects. Loops are rendered on a
// circle: every note that runs past the end continues at the start, and the
// reverb and filters run twice round so their state at the seam is the
// steady one, so the last sample joins the first.
#include "mediac.h"

#include <algorithm>
#include <cmath>

namespace mediac {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = kSampleRate;

// Note 69 maps to 440 Hz and every 12 steps double the frequency, so the default scale's 62 gives
// 440 × 2^(−7/12) ≈ 293.7 Hz.
double midiToHz(double n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); }

// A sampled band-limited waveform, read with linear interpolation.
class Wavetable {
public:
    // harmonics[h] is the amplitude of harmonic h + 1, summed as sines over one cycle. The table
    // holds kSize + 1 entries: the last one repeats the first up to rounding, so at() can always
    // read entry i + 1 without wrapping.
    explicit Wavetable(const std::vector<double>& harmonics)
    {
        table_.resize(kSize + 1);
        for (int i = 0; i <= kSize; ++i) {
            double v = 0;
            for (size_t h = 0; h < harmonics.size(); ++h)
                v += harmonics[h] * std::sin(kTwoPi * (h + 1) * i / kSize);
            table_[size_t(i)] = float(v);
        }
    }
    float at(double phase) const  // phase in cycles
    {
        // Subtracting the floor wraps any phase, negative ones included, into one cycle, which
        // puts p in [0, kSize). For example, phase 2.25 gives p = 1024, i = 1024 and t = 0.
        const double p = (phase - std::floor(phase)) * kSize;
        const int i = int(p);
        const float t = float(p - i);
        return table_[size_t(i)] + (table_[size_t(i) + 1] - table_[size_t(i)]) * t;
    }

private:
    static constexpr int kSize = 4096;
    std::vector<float> table_;
};

// Writes into a buffer that is either a circle (loops) or a line with an end.
struct Track {
    Stereo s;
    bool circular = false;
    explicit Track(size_t frames, bool loop) : circular(loop)
    {
        s.left.assign(frames, 0.0f);
        s.right.assign(frames, 0.0f);
    }
    size_t frames() const { return s.left.size(); }
    // On a circle, the double modulo also wraps negative indices: with n = 100, i = −3 becomes 97
    // and i = 250 becomes 50. On a line, samples outside the buffer are dropped, so notes may
    // start before or run past either end.
    void add(int64_t i, float l, float r)
    {
        const int64_t n = int64_t(frames());
        if (circular)
            i = ((i % n) + n) % n;
        else if (i < 0 || i >= n)
            return;
        s.left[size_t(i)] += l;
        s.right[size_t(i)] += r;
    }
};

// Biquad filter (the usual bilinear-transform designs).
struct Biquad {
    // b0 = 1 with zero feedback passes input unchanged. z1 and z2 are the running state of the
    // transposed direct form II used by run().
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    static Biquad lowpass(double hz, double q)
    {
        Biquad f;
        f.design(hz, q, 0);
        return f;
    }
    static Biquad bandpass(double hz, double q)
    {
        Biquad f;
        f.design(hz, q, 1);
        return f;
    }
    static Biquad highpass(double hz, double q)
    {
        Biquad f;
        f.design(hz, q, 2);
        return f;
    }
    // Type 0 is low-pass, 1 is band-pass with b0 = alpha (peak gain 1 at the centre) and 2 is
    // high-pass. The frequency is capped at 0.45 of the sample rate to keep w below π. z1 and z2
    // are left alone, so a filter can be redesigned mid-stream, as the wind does, without a click
    // from reset state.
    void design(double hz, double q, int type)
    {
        const double w = kTwoPi * std::min(hz, kRate * 0.45) / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        if (type == 0)
            b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
        else if (type == 1)
            b0 = alpha, b1 = 0, b2 = -alpha;
        else
            b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
        b0 /= a0, b1 /= a0, b2 /= a0;
        a1 = -2 * c / a0;
        a2 = (1 - alpha) / a0;
    }
    double run(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// A small stereo reverb: parallel damped combs into series all-passes, with
// different delays on each side for width.
class Reverb {
public:
    // Comb lengths scale with size and the right side adds 23 samples to every delay. With size
    // 1.25, the first left comb is int(1557 × 1.25) = 1946 samples and the first right comb is
    // int(1580 × 1.25) = 1975. All-pass lengths do not scale with size.
    Reverb(double size, double damping)
    {
        const int combs[4] = {1557, 1617, 1491, 1422};
        const int passes[2] = {556, 441};
        for (int side = 0; side < 2; ++side) {
            for (int k = 0; k < 4; ++k)
                comb_[side][k].init(int((combs[k] + side * 23) * size), damping);
            for (int k = 0; k < 2; ++k)
                pass_[side][k].init(passes[k] + side * 23);
        }
    }
    void run(float inL, float inR, float& outL, float& outR)
    {
        // Both sides hear the same mono sum, so the stereo width comes only from their differing
        // delay lengths.
        const float in = (inL + inR) * 0.5f;
        float o[2];
        for (int side = 0; side < 2; ++side) {
            float acc = 0;
            for (auto& c : comb_[side])
                acc += c.run(in);
            for (auto& p : pass_[side])
                acc = p.run(acc);
            o[side] = acc * 0.25f;
        }
        outL = o[0];
        outR = o[1];
    }

private:
    // A low-pass sits inside the feedback loop: store is a one-pole smoothing of the delayed
    // output, so higher damp darkens the tail faster. init() sets only the length and damp;
    // feedback stays at 0.84.
    struct Comb {
        std::vector<float> buf;
        size_t pos = 0;
        float store = 0, damp = 0.3f, feedback = 0.84f;
        void init(int n, double d)
        {
            buf.assign(size_t(n), 0.0f);
            damp = float(d);
        }
        float run(float x)
        {
            const float y = buf[pos];
            store = y * (1 - damp) + store * damp;
            buf[pos] = x + store * feedback;
            pos = (pos + 1) % buf.size();
            return y;
        }
    };
    // A fixed 0.5 feedback, with the delayed value minus the input as the output; this diffuses
    // the echoes without colouring them much.
    struct AllPass {
        std::vector<float> buf;
        size_t pos = 0;
        void init(int n) { buf.assign(size_t(n), 0.0f); }
        float run(float x)
        {
            const float b = buf[pos];
            buf[pos] = x + b * 0.5f;
            pos = (pos + 1) % buf.size();
            return b - x;
        }
    };
    Comb comb_[2][4];
    AllPass pass_[2][2];
};

// Runs `process` over the track: once for a line, twice round for a circle
// (keeping the second round), so the state at the seam is continuous.
template <typename F>
void processInPlace(Track& t, F process)
{
    const size_t n = t.frames();
    // The dry copy means every round starts from the unprocessed input. Only the state inside
    // `process` carries from round one into round two, so on a circle the reverb tail of the
    // loop's end is already sounding at its start.
    const Stereo dry = t.s;
    const int rounds = t.circular ? 2 : 1;
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < n; ++i) {
            float l = dry.left[i], r = dry.right[i];
            process(l, r);
            if (round == rounds - 1) {
                t.s.left[i] = l;
                t.s.right[i] = r;
            }
        }
}

// The wet signal is added on top of the dry one, which is kept at full level.
void addReverb(Track& t, double wet, double size, double damping)
{
    Reverb rev(size, damping);
    processInPlace(t, [&](float& l, float& r) {
        float wl, wr;
        rev.run(l, r, wl, wr);
        l += float(wet) * wl;
        r += float(wet) * wr;
    });
}

// The attack is a quarter sine from 0 to 1 (t = attack/2 gives ≈ 0.707). The hold is flat. The
// release multiplies an exponential by a linear ramp, so it reaches exactly 0 when the release
// ends instead of leaving a small step.
float envelope(double t, double attack, double hold, double release)
{
    if (t < 0)
        return 0;
    if (t < attack)
        return float(std::sin(0.5 * 3.14159265 * t / attack));
    t -= attack;
    if (t < hold)
        return 1;
    t -= hold;
    if (t < release)
        return float(std::exp(-5.0 * t / release) * (1 - t / release));
    return 0;
}

// Constant-power pan: −1 gives gl = 1, gr = 0; 0 gives ≈ 0.707 on each side; 1 gives gl ≈ 0, gr =
// 1.
void panGains(double pan, float& gl, float& gr)
{
    const double a = (pan + 1) * 0.25 * 3.14159265;
    gl = float(std::cos(a));
    gr = float(std::sin(a));
}

// ---------------------------------------------------------------------------
// Music

struct MusicVoices {
    Wavetable pad{{1.0, 0.45, 0.25, 0.12, 0.07, 0.04}};
    Wavetable flute{{1.0, 0.18, 0.06, 0.02}};
};

// Each note is three copies detuned by −0.11, 0 and +0.13 semitones. It draws one random start
// phase, so the number of notes changes how much of rng the later parts see. The 3 s added to the
// length leave room for the release.
void padChord(Track& t, const MusicVoices& v, double start, double length, const std::vector<double>& notes,
              double level, Rng& rng)
{
    const int64_t s0 = int64_t(start * kRate);
    const int64_t n = int64_t((length + 3.0) * kRate);
    for (size_t k = 0; k < notes.size(); ++k) {
        const double hz = midiToHz(notes[k]);
        const double detune[3] = {-0.11, 0.0, 0.13};
        const double phase0 = rng.uniform();
        float gl, gr;
        // Notes spread evenly from −0.5 to +0.5: four notes sit at −0.5, −0.167, 0.167 and 0.5. A
        // single note divides by max(1, 0) = 1 and sits at −0.5.
        panGains(-0.5 + double(k) / std::max<size_t>(1, notes.size() - 1), gl, gr);
        for (int64_t i = 0; i < n; ++i) {
            const double tt = double(i) / kRate;
            const float e = envelope(tt, 2.2, length - 2.2, 3.0) * float(level);
            // The envelope is 0 at tt = 0 too, so the tt > 2.2 test keeps the start of the attack.
            // Only the silent samples after the release are skipped.
            if (e <= 0 && tt > 2.2)
                continue;
            double sum = 0;
            for (double d : detune)
                sum += v.pad.at(phase0 + tt * hz * std::pow(2.0, d / 12.0));
            // A slow swell, so the pad breathes.
            const float swell = float(0.8 + 0.2 * std::sin(kTwoPi * tt / 7.0 + double(k)));
            const float x = float(sum / 3) * e * swell;
            t.add(s0 + i, x * gl, x * gr);
        }
    }
}

// The 1.2 s added to the length cover the 1 s release. The vibrato is ±0.4% at 5.2 Hz and fades in
// over the first 0.6 s.
void fluteNote(Track& t, const MusicVoices& v, double start, double length, double midi, double level, double pan)
{
    const double hz = midiToHz(midi);
    const int64_t s0 = int64_t(start * kRate);
    const int64_t n = int64_t((length + 1.2) * kRate);
    float gl, gr;
    panGains(pan, gl, gr);
    for (int64_t i = 0; i < n; ++i) {
        const double tt = double(i) / kRate;
        const double vib = 1 + 0.004 * std::sin(kTwoPi * 5.2 * tt) * std::min(1.0, tt / 0.6);
        const float e = envelope(tt, 0.12, std::max(0.0, length - 0.12), 1.0) * float(level);
        const float x = v.flute.at(tt * hz * vib) * e;
        t.add(s0 + i, x * gl, x * gr);
    }
}

// FM bell: the carrier is at hz and the modulator at 3.5 × hz. The index decays from 2.2, so the
// strike is bright and then mellows. The level rises over 3 ms and then decays; after 4.5 s it is
// exp(−5.85) ≈ 0.003 of the peak.
void bell(Track& t, double start, double midi, double level, double pan)
{
    const double hz = midiToHz(midi);
    const int64_t s0 = int64_t(start * kRate);
    const int64_t n = int64_t(4.5 * kRate);
    float gl, gr;
    panGains(pan, gl, gr);
    for (int64_t i = 0; i < n; ++i) {
        const double tt = double(i) / kRate;
        const double index = 2.2 * std::exp(-tt * 2.5);
        const double mod = std::sin(kTwoPi * hz * 3.5 * tt) * index;
        const double amp = std::exp(-tt * 1.3) * std::min(1.0, tt / 0.003);
        const float x = float(std::sin(kTwoPi * hz * tt + mod) * amp * level);
        t.add(s0 + i, x * gl, x * gr);
    }
}

// The parts are rendered in a fixed order (pads, melody, bells, reverb, then the fade for the
// intro), all drawing from one seeded rng. Reordering them changes every random choice after the
// change. Any part other than "loop" is treated as the introduction.
Stereo makeMusic(const RecipeLine& item)
{
    const std::string part = item.str("part", "loop");
    const bool loop = part == "loop";
    const double tempo = item.num("tempo", 66);  // beats a minute
    const int beatsPerBar = item.integer("beats", 4);
    const int bars = item.integer("bars", 24);
    // At the defaults, beat = 60/66 ≈ 0.909 s, a bar ≈ 3.636 s and 24 bars ≈ 87.3 s.
    const double barSeconds = 60.0 / tempo * beatsPerBar;
    const double beat = 60.0 / tempo;
    const double seconds = loop ? bars * barSeconds : bars * barSeconds + 4.0;  // the intro rings out
    std::vector<double> scale = item.list("scale");
    if (scale.empty())
        scale = {62, 65, 67, 69, 72};
    std::vector<double> roots = item.list("roots");
    if (roots.empty())
        roots = {50, 46, 53, 48};
    Rng rng(uint64_t(item.integer("seed", 1)));
    MusicVoices voices;
    Track t(size_t(seconds * kRate), loop);

    for (int bar = 0; bar < bars; ++bar) {
        const double start = bar * barSeconds;
        // The roots cycle by bar: with the four defaults, bar 5 uses roots[1] = 46.
        const double root = roots[size_t(bar) % roots.size()];
        // Pad: root, fifth, and two scale tones above that sit well with it.
        std::vector<double> chord = {root, root + 7, root + 12};
        // This adds scale tones a minor or major third (3 or 4 semitones, modulo 12) above the
        // root; the +120 keeps fmod's argument positive. For root 46 the scale adds 62 (16 → 4),
        // giving the chord {46, 53, 58, 62}.
        for (double s : scale)
            if (std::fmod(s - root + 120, 12.0) == 3 || std::fmod(s - root + 120, 12.0) == 4)
                chord.push_back(s);
        double level = 0.055;
        // The pad level goes 0.125, 0.375, 0.625 and 0.875 of full over bars 0–3, then stays full.
        if (!loop)
            level *= std::min(1.0, (bar + 0.5) / 4.0);  // the introduction swells in
        padChord(t, voices, start, barSeconds, chord, level, rng);
    }

    // Melody: a slow walk over the pentatonic scale, phrases of four bars with rests.
    const int phraseStart = loop ? 0 : 4;
    // The degree runs over two octaves of the scale, 0 to 2 × size − 1, and persists across bars
    // so the walk is continuous.
    int degree = 2;
    for (int bar = phraseStart; bar < bars; ++bar) {
        // In a loop, the bars where bar/4 % 3 == 2 stay silent: with 24 bars these are bars 8–11
        // and 20–23.
        if ((bar / 4) % 3 == 2 && loop)
            continue;  // a breathing space every third phrase
        if (!loop && bar >= bars - 1)
            break;
        double pos = 0;
        while (pos < beatsPerBar) {
            // A note lasts 1 or 2 beats, and 20% of the time half as long again: 1, 1.5, 2 or 3
            // beats. pos may pass the bar's end, so the last note can spill into the next bar.
            const double dur = (rng.uniform() < 0.5 ? 1.0 : 2.0) * (rng.uniform() < 0.2 ? 1.5 : 1.0);
            if (rng.uniform() < 0.78) {
                // The step is −2 to +2 scale degrees; the clamp holds the walk inside the two
                // octaves.
                const int step = int(rng.next() % 5) - 2;
                degree = std::clamp(degree + step, 0, int(scale.size()) * 2 - 1);
                // With five tones, degree 7 gives scale[2] + 12 = 67 + 12 = 79.
                const double midi = scale[size_t(degree) % scale.size()] + 12.0 * (degree / int(scale.size()));
                fluteNote(t, voices, bar * barSeconds + pos * beat, dur * beat * 0.95, midi, 0.085,
                          rng.range(-0.3, 0.3));
            }
            pos += dur;
        }
    }

    // Bells: now and then a high note from the scale, sometimes two together.
    const int bellCount = int(seconds / (barSeconds * 0.7));
    for (int k = 0; k < bellCount; ++k) {
        // Loop bells may fall anywhere because they wrap. Intro bells skip the first two bars and
        // stop 6 s before the end, so their 4.5 s ring is over before the track ends.
        const double when = rng.range(loop ? 0.0 : barSeconds * 2, loop ? seconds : seconds - 6.0);
        const double midi = scale[rng.next() % scale.size()] + 12;
        bell(t, when, midi, 0.05, rng.range(-0.7, 0.7));
        if (rng.uniform() < 0.3)
            bell(t, when + beat * 0.5, midi + 5, 0.035, rng.range(-0.7, 0.7));
    }

    // The reverb comes before the fade, so the fade also takes the reverb tail down.
    addReverb(t, 0.55, 1.25, 0.35);
    if (!loop) {
        // The last seconds of the introduction fade so the loop can follow.
        const size_t n = t.frames();
        // The intro is bars × barSeconds + 4 s long, so for any bars ≥ 0 it is longer than this 3
        // s fade.
        const size_t fade = size_t(3.0 * kRate);
        for (size_t i = n - fade; i < n; ++i) {
            const float g = float(n - i) / float(fade);
            t.s.left[i] *= g;
            t.s.right[i] *= g;
        }
    }
    return t.s;
}

// ---------------------------------------------------------------------------
// Ambience: evening wind and crickets.

Stereo makeAmbient(const RecipeLine& item)
{
    const double seconds = item.num("seconds", 24);
    Rng rng(uint64_t(item.integer("seed", 2)));
    // Ambience is always a circle.
    Track t(size_t(seconds * kRate), true);
    const size_t n = t.frames();
    // Wind: noise through a resonant low-pass whose cut-off and level drift
    // with slow periodic gusts (whole cycles over the loop).
    std::vector<float> noiseL(n), noiseR(n);
    // The noise is drawn once and stored, so both filter rounds see the same input and the second
    // round's seam state matches.
    for (size_t i = 0; i < n; ++i) {
        noiseL[i] = float(rng.range(-1, 1));
        noiseR[i] = float(rng.range(-1, 1));
    }
    const double g1 = rng.range(0, kTwoPi), g2 = rng.range(0, kTwoPi);
    Biquad fl = Biquad::lowpass(500, 0.9), fr = Biquad::lowpass(500, 0.9);
    Biquad hl = Biquad::highpass(80, 0.7), hr = Biquad::highpass(80, 0.7);
    const double wind = item.num("wind", 0.35);
    // The same two-round scheme as processInPlace, done by hand because the filter coefficients
    // depend on the position in the loop.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < n; ++i) {
            const double ph = double(i) / double(n);
            // Gusts make 2 and 5 whole cycles per loop, so i = 0 and i = n meet smoothly. The
            // value stays between 0.1 and 1.0.
            const double gust = 0.55 + 0.25 * std::sin(kTwoPi * 2 * ph + g1) + 0.2 * std::sin(kTwoPi * 5 * ph + g2);
            // Redesigning only every 64 samples keeps the cost down. The filter state is kept, so
            // the cut-off moves smoothly between 375 and 750 Hz, with the right side 7% higher to
            // decorrelate the channels.
            if (i % 64 == 0) {
                const double cutoff = 250 + 500 * gust;
                fl.design(cutoff, 1.4, 0);
                fr.design(cutoff * 1.07, 1.4, 0);
            }
            const float l = float(hl.run(fl.run(noiseL[i])) * gust * wind);
            const float r = float(hr.run(fr.run(noiseR[i])) * gust * wind);
            if (round == 1) {
                t.s.left[i] = l;
                t.s.right[i] = r;
            }
        }
    // Crickets: short chirps of a few pulses, each insect with its own pitch,
    // rhythm and place.
    const int insects = item.integer("crickets", 4);
    for (int c = 0; c < insects; ++c) {
        const double hz = rng.range(3900, 5200);
        const double period = rng.range(0.55, 1.1);
        // Each chirp has 2 to 4 pulses.
        const int pulses = 2 + int(rng.next() % 3);
        const double level = rng.range(0.02, 0.045);
        float gl, gr;
        panGains(rng.range(-0.9, 0.9), gl, gr);
        // Whole periods over the loop, so the rhythm continues across the seam.
        const int chirps = std::max(1, int(std::round(seconds / period)));
        const double step = seconds / chirps;
        // Chirps pushed past the end by the offset or the jitter wrap to the start through the
        // circular add.
        const double offset = rng.range(0, step);
        for (int k = 0; k < chirps; ++k) {
            if (rng.uniform() < 0.15)
                continue;  // a pause now and then
            const double start = offset + k * step + rng.range(-0.03, 0.03);
            for (int p = 0; p < pulses; ++p) {
                // Pulses are 18 ms long and start 28 ms apart.
                const int64_t s0 = int64_t((start + p * 0.028) * kRate);
                const int len = int(0.018 * kRate);
                for (int i = 0; i < len; ++i) {
                    const double tt = double(i) / kRate;
                    // A squared half-sine window, so each pulse starts and stops without a click.
                    const double e = std::sin(3.14159265 * i / len);
                    const float x = float(std::sin(kTwoPi * hz * tt) * e * e * level);
                    t.add(s0 + i, x * gl, x * gr);
                }
            }
        }
    }
    addReverb(t, 0.25, 0.9, 0.5);
    return t.s;
}

// ---------------------------------------------------------------------------
// Effects

// A voiced sound: a harmonic source following a pitch contour, shaped by
// formant band-passes, with breath noise.
void voiced(Track& t, double start, double length, const std::function<double(double)>& pitch,
            const std::vector<std::pair<double, double>>& formants, double noise, double level, Rng& rng,
            double attack = 0.02, double release = 0.08)
{
    // One band-pass per formant, given as (centre Hz, Q), run in parallel on the same source and
    // summed.
    std::vector<Biquad> filters;
    for (const auto& f : formants)
        filters.push_back(Biquad::bandpass(f.first, f.second));
    const int64_t s0 = int64_t(start * kRate);
    const int64_t n = int64_t(length * kRate);
    double phase = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double tt = double(i) / kRate;
        // Accumulating the phase lets the pitch contour change from sample to sample without jumps
        // in the waveform.
        phase += pitch(tt) / kRate;
        // A bright, buzzy pulse: a narrow peak each cycle.
        const double p = phase - std::floor(phase);
        // The mean of 2·exp(−9p) over one cycle is about 0.222, so subtracting 0.22 removes most
        // of the DC before the noise is added.
        const double src = std::exp(-p * 9.0) * 2 - 0.22 + noise * rng.range(-1, 1);
        double y = 0;
        for (auto& f : filters)
            y += f.run(src);
        // Linear ramps over the attack and release, clamped at zero; the sound is mono, with both
        // channels the same.
        double e = std::min(1.0, tt / attack) * std::min(1.0, (length - tt) / release);
        e = std::max(0.0, e);
        const float x = float(y * e * level);
        t.add(s0 + i, x, x);
    }
}

Stereo makeCrow(const RecipeLine& item)
{
    const int calls = item.integer("calls", 2);
    Rng rng(uint64_t(item.integer("seed", 3)));
    const double base = item.num("pitch", 420);
    const double callLen = 0.32, gap = 0.2;
    // Each call has a 0.52 s slot; 2 calls give a 1.64 s track. A call is at most 0.32 × 1.15 ≈
    // 0.37 s, so calls never overlap.
    Track t(size_t((calls * (callLen + gap) + 0.6) * kRate), false);
    for (int k = 0; k < calls; ++k) {
        const double f0 = base * rng.range(0.92, 1.08);
        const double len = callLen * rng.range(0.85, 1.15);
        // The pitch falls from 1.08 × f0 to 0.83 × f0 over the call, with a 3% wobble at 31 Hz.
        voiced(
            t, 0.05 + k * (callLen + gap), len,
            [&](double tt) { return f0 * (1.08 - 0.25 * tt / len) * (1 + 0.03 * std::sin(kTwoPi * 31 * tt)); },
            {{1150, 4}, {2100, 5}, {3300, 6}}, 0.45, 0.55, rng, 0.015, 0.09);
    }
    addReverb(t, 0.18, 0.7, 0.4);
    return t.s;
}

Stereo makeWhinny(const RecipeLine& item)
{
    Rng rng(uint64_t(item.integer("seed", 4)));
    const double len = item.num("seconds", 1.5);
    // The 0.8 s after the sound leave room for the reverb tail.
    Track t(size_t((len + 0.8) * kRate), false);
    voiced(
        t, 0.05, len,
        [&](double tt) {
            const double x = tt / len;
            // The contour rises from 520 Hz to 904 Hz over the first 12%, then falls from 900 Hz
            // to 420 Hz at the end. On top of it, a 7% vibrato speeds up from 9 to 12 Hz.
            const double contour = x < 0.12 ? 520 + 3200 * x : 900 - 480 * (x - 0.12) / 0.88;
            return contour * (1 + 0.07 * std::sin(kTwoPi * (9 + 3 * x) * tt));
        },
        {{850, 3}, {1550, 4}, {2600, 5}}, 0.3, 0.6, rng, 0.05, 0.35);
    addReverb(t, 0.22, 0.8, 0.4);
    return t.s;
}

Stereo makeSnort(const RecipeLine& item)
{
    Rng rng(uint64_t(item.integer("seed", 5)));
    Track t(size_t(1.3 * kRate), false);
    // Each pair is (start, length) in seconds; the second burst ends at 0.87 s, inside the 1.3 s
    // track. The filters are made fresh for each burst, so no state carries over from the first.
    const double bursts[2][2] = {{0.05, 0.28}, {0.42, 0.45}};
    for (const auto& b : bursts) {
        Biquad lp = Biquad::lowpass(900, 0.8), bp = Biquad::bandpass(300, 1.5);
        const int64_t s0 = int64_t(b[0] * kRate), n = int64_t(b[1] * kRate);
        for (int64_t i = 0; i < n; ++i) {
            const double tt = double(i) / kRate;
            const double flutter = 0.6 + 0.4 * std::sin(kTwoPi * 28 * tt);
            // A 20 ms attack, then a decay to exp(−3.5) ≈ 0.03 by the burst's end. The flutter
            // ranges from 0.2 to 1.0 at 28 Hz.
            const double e = std::min(1.0, tt / 0.02) * std::exp(-3.5 * tt / b[1]);
            const double src = rng.range(-1, 1);
            const float x = float((lp.run(src) * 0.7 + bp.run(src) * 1.2) * flutter * e * 0.9);
            t.add(s0 + i, x, x);
        }
    }
    addReverb(t, 0.15, 0.7, 0.5);
    return t.s;
}

Stereo makeHoof(const RecipeLine& item)
{
    Rng rng(uint64_t(item.integer("seed", 6)));
    Track t(size_t(1.0 * kRate), false);
    const double hits[2] = {0.03, 0.36};
    for (double h : hits) {
        const int64_t s0 = int64_t(h * kRate), n = int64_t(0.3 * kRate);
        Biquad hp = Biquad::highpass(1800, 0.7);
        Biquad dirt = Biquad::bandpass(700, 0.8);
        double phase = 0;
        for (int64_t i = 0; i < n; ++i) {
            const double tt = double(i) / kRate;
            // The thump's pitch glides from 150 Hz down towards 55 Hz. The click decays by 1/e in
            // about 5.6 ms, and the scatter in about 63 ms.
            phase += (95 * std::exp(-tt * 12) + 55) / kRate;
            const double thump = std::sin(kTwoPi * phase) * std::exp(-tt * 22);
            const double click = hp.run(rng.range(-1, 1)) * std::exp(-tt * 180);
            const double scatter = dirt.run(rng.range(-1, 1)) * std::exp(-tt * 16) * 0.6;
            const float x = float((thump * 0.9 + click * 0.8 + scatter) * 0.7);
            t.add(s0 + i, x, x);
        }
    }
    addReverb(t, 0.12, 0.6, 0.5);
    return t.s;
}

// Scales both channels so the largest absolute sample equals peak: with a maximum of 1.6 and a
// peak of 0.8, g = 0.5. A silent buffer is left unchanged, which also avoids dividing by zero.
void normalise(Stereo& s, double peak)
{
    float m = 0;
    for (size_t i = 0; i < s.frames(); ++i)
        m = std::max({m, std::abs(s.left[i]), std::abs(s.right[i])});
    if (m <= 0)
        return;
    const float g = float(peak / m);
    for (size_t i = 0; i < s.frames(); ++i) {
        s.left[i] *= g;
        s.right[i] *= g;
    }
}

}  // namespace

Stereo makeSound(const RecipeLine& item, const std::string& recipeDir)
{
    (void)recipeDir;
    // words[1] chooses the kind. Every kind ends in the same normalisation, to the peak key (0.8
    // by default).
    if (item.words.size() < 2)
        throw Error(item.where() + ": a sound needs an output name and a kind");
    const std::string kind = item.words[1];
    Stereo s;
    if (kind == "music")
        s = makeMusic(item);
    else if (kind == "ambient")
        s = makeAmbient(item);
    else if (kind == "crow")
        s = makeCrow(item);
    else if (kind == "whinny")
        s = makeWhinny(item);
    else if (kind == "snort")
        s = makeSnort(item);
    else if (kind == "hoof")
        s = makeHoof(item);
    else
        throw Error(item.where() + ": unknown sound kind '" + kind + "'");
    normalise(s, item.num("peak", 0.8));
    return s;
}

}  // namespace mediac
