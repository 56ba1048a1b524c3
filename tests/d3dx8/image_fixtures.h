// Helpers for the image tests: a test picture, files written by ImageMagick
// from it, and ImageMagick's own decode of any file for comparison.
#pragma once

#include "image.h"
#include "scratch_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A folder of this process's own, removed when the process ends.
inline std::filesystem::path TempDir()
{
    static const testsupport::ScratchDir dir("kd3dx8-test");
    return dir.Path();
}

inline Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture with smooth colour ramps, a few hard edges and varying alpha.
inline kd3dx::Image Pattern(uint32_t w, uint32_t h, bool alpha)
{
    kd3dx::Image img(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t r = (x * 255) / (w - 1);
            const uint32_t g = (y * 255) / (h - 1);
            const uint32_t b = ((x / 4 + y / 4) % 2) ? 200 : 40;
            const uint32_t a = alpha ? ((x + 2 * y) * 37) % 256 : 255;
            img.at(x, y) = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return img;
}

// The picture as a PAM file (RGB_ALPHA), which ImageMagick reads losslessly.
inline void WritePam(const std::filesystem::path& path, const kd3dx::Image& img)
{
    std::string header = "P7\nWIDTH " + std::to_string(img.width) + "\nHEIGHT " + std::to_string(img.height) +
                         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes bytes(header.begin(), header.end());
    for (uint32_t c : img.pixels) {
        bytes.push_back(uint8_t(c >> 16));
        bytes.push_back(uint8_t(c >> 8));
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 24));
    }
    WriteFile(path, bytes);
}

inline bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// ImageMagick's decode of a file, as ARGB texels.
inline bool ReferenceDecode(const std::filesystem::path& file, uint32_t w, uint32_t h, kd3dx::Image* out)
{
    const std::filesystem::path raw = file.string() + ".rgba";
    if (!Shell("convert '" + file.string() + "' -auto-orient -depth 8 rgba:'" + raw.string() + "'"))
        return false;
    const Bytes bytes = ReadFile(raw);
    if (bytes.size() != size_t(w) * h * 4)
        return false;
    *out = kd3dx::Image(w, h);
    for (size_t i = 0; i < out->pixels.size(); ++i)
        out->pixels[i] = uint32_t(bytes[4 * i + 3]) << 24 | uint32_t(bytes[4 * i]) << 16 |
                         uint32_t(bytes[4 * i + 1]) << 8 | bytes[4 * i + 2];
    return true;
}

// Largest difference of any channel between two pictures of equal size.
inline int MaxChannelError(const kd3dx::Image& a, const kd3dx::Image& b)
{
    if (a.width != b.width || a.height != b.height)
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int s = 0; s < 32; s += 8) {
            const int d = std::abs(int((a.pixels[i] >> s) & 0xFF) - int((b.pixels[i] >> s) & 0xFF));
            worst = std::max(worst, d);
        }
    return worst;
}

// Mean absolute difference over the colour channels (alpha too when asked).
inline double MeanError(const kd3dx::Image& a, const kd3dx::Image& b, bool withAlpha)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int s = 0; s < (withAlpha ? 32 : 24); s += 8) {
            sum += std::abs(int((a.pixels[i] >> s) & 0xFF) - int((b.pixels[i] >> s) & 0xFF));
            ++n;
        }
    return n ? sum / double(n) : 0;
}

// Little-endian writers for hand-made files.
inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

}  // namespace fixtures
