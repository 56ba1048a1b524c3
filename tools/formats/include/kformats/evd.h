// EVD camera-track files: chains of cubic Bezier segments whose key points
// carry a speed, a wait and an optional look target.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kformats {

struct EvdPoint {
    std::array<float, 3> position{};
    // Written as it stands; the target follows only when this byte is 1.
    uint8_t hasTarget = 0;
    std::array<float, 3> target{};
    float speed = 0;
    float wait = 0;
};

struct EvdTrack {
    // Flag bytes count as set only when they equal 1; other values are kept
    // so that files with odd bytes can be built.
    uint8_t flagA = 0;
    uint8_t excluded = 0;
    uint8_t fixedEye = 0;
    // The upper half of the point-count field, which readers ignore.
    uint16_t countHighBits = 0;
    std::vector<EvdPoint> points;  // key points at 0, 3, 6, ...; controls between
};

std::vector<uint8_t> WriteEvd(const std::vector<EvdTrack>& tracks);

}  // namespace kformats
