// Ogg Vorbis files of the sounds, with a fixed stream serial number so the
// same samples always give the same file.
#include "mediac.h"

#include "kformats/ogg_vorbis.h"

namespace mediac {

std::vector<uint8_t> writeOgg(const Stereo& s, float quality, uint32_t serial)
{
    const float* channels[] = {s.left.data(), s.right.data()};
    std::vector<uint8_t> file = kformats::EncodeOggVorbis(
        channels, s.frames(),
        {.rate = kSampleRate, .quality = quality, .serial = serial, .tags = {{"TITLE", "Kestrune"}}});
    if (file.empty())
        throw Error("the Vorbis encoder refused quality " + std::to_string(quality));
    return file;
}

}  // namespace mediac
