// The frames a run of the program captured (KESTRUNE_CAPTURE_DIR), read
// back for pixel checks.
#pragma once
#include <filesystem>
#include <vector>

namespace testsupport {

struct Image {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* At(unsigned x, unsigned y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Reads a PNG file as 8-bit RGBA; false when it cannot be read.
bool ReadPng(const std::filesystem::path& path, Image& out);

// The PNG files of a capture folder, in the order they were written.
std::vector<std::filesystem::path> CapturedFrames(const std::filesystem::path& folder);

}  // namespace testsupport
