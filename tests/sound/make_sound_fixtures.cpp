// Writes the sound tests' fixtures: one short mono sine tone per "SOUND"
// resource, Ogg Vorbis at 44.1 kHz, each at its own pitch so that the tests
// can tell them apart by ear.
//   make_sound_fixtures DIR   writes DIR/sound_<id>.ogg
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kformats/ogg_vorbis.h"
#include "sound_tones.h"

namespace {

std::vector<uint8_t> EncodeTone(const Tone& tone)
{
    const int rate = kToneRate;
    std::vector<float> samples(size_t(std::lround(tone.seconds * rate)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = kToneAmplitude * static_cast<float>(std::sin(2.0 * M_PI * tone.hz * double(i) / rate));
    const float* channels[] = {samples.data()};
    return kformats::EncodeOggVorbis(channels, samples.size(),
                                     {.rate = rate, .quality = 0.6f, .serial = uint32_t(tone.id), .chunkFrames = 1024});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sound_fixtures DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    for (const Tone& tone : kTones) {
        const std::vector<uint8_t> bytes = EncodeTone(tone);
        const std::string path = (dir / ("sound_" + std::to_string(tone.id) + ".ogg")).string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
            std::fprintf(stderr, "make_sound_fixtures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
