// ESA animation clips: per bone of the skeleton, a track of position keys and
// a track of rotation keys, absolute in model space.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kformats {

struct EsaPositionKey {
    int32_t time = 0;
    std::array<float, 3> position{};
};

struct EsaRotationKey {
    int32_t time = 0;
    std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
};

struct EsaTrack {
    std::vector<EsaPositionKey> positionKeys;
    std::vector<EsaRotationKey> rotationKeys;
};

struct EsaFile {
    uint16_t version = 0x0300;
    int32_t length = 0;
    int32_t keyInterval = 0;
    std::vector<EsaTrack> tracks;  // one per bone, in bone order
};

std::vector<uint8_t> WriteEsa(const EsaFile& file);

}  // namespace kformats
