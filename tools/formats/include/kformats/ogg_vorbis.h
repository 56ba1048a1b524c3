// Ogg Vorbis files through libvorbisenc, built whole in memory. The stream's
// serial number is given, so the same samples always give the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kformats {

struct VorbisSettings {
    int rate = 44100;
    float quality = 0.6f;                                        // variable bit rate quality, -0.1 to 1
    uint32_t serial = 1;                                         // the Ogg stream's serial number
    std::vector<std::pair<std::string, std::string>> tags = {};  // comment fields, e.g. {"TITLE", "Kestrune"}
    // Frames handed to the analysis at a time. It changes the blocks the
    // encoder picks, and so the bytes of the file (not how it sounds).
    size_t chunkFrames = 4096;
};

// Encodes `frames` samples of each channel (one array per channel) as an Ogg
// Vorbis file. Empty when the encoder refuses the channel count, rate or
// quality.
std::vector<uint8_t> EncodeOggVorbis(std::span<const float* const> channels, size_t frames,
                                     const VorbisSettings& settings);

}  // namespace kformats
