// Scaling pictures and building mip chains. The filters work on straight
// (not premultiplied) ARGB, one channel at a time, in floating point.
#include "image.h"

#include <algorithm>
#include <cmath>

namespace kd3dx {

namespace {

// One output sample's taps along one axis: source indices and weights.
struct Taps {
    // One more entry than there are outputs, so output o's taps are index and weight [start[o],
    // start[o + 1]).
    std::vector<uint32_t> start;  // per output index: first tap in index/weight
    std::vector<uint32_t> index;
    std::vector<float> weight;
};

// Clamps a tap to the nearest edge texel, 0 to n − 1.
uint32_t MirrorOrClamp(int64_t i, uint32_t n) { return uint32_t(std::clamp<int64_t>(i, 0, int64_t(n) - 1)); }

// Area average when shrinking, linear interpolation when enlarging.
Taps BuildTaps(uint32_t srcN, uint32_t dstN, bool point)
{
    Taps t;
    t.start.reserve(dstN + 1);
    const double scale = double(srcN) / dstN;
    for (uint32_t o = 0; o < dstN; ++o) {
        t.start.push_back(uint32_t(t.index.size()));
        // Point takes the texel under the output centre; shrinking 4 → 2, output 0 takes index
        // (0.5 × 2) = 1.
        if (point) {
            t.index.push_back(MirrorOrClamp(int64_t((o + 0.5) * scale), srcN));
            t.weight.push_back(1.0f);
        } else if (scale >= 1.0) {
            // Output o covers source span [a, b), and each overlapped texel weighs its overlap
            // divided by the span, so weights sum to 1. Shrinking 4 → 3, output 0 gets taps 0 and
            // 1 with weights 0.75 and 0.25.
            const double a = o * scale, b = (o + 1) * scale;
            for (int64_t i = int64_t(std::floor(a)); i < int64_t(std::ceil(b)); ++i) {
                const double w = std::min<double>(b, i + 1) - std::max<double>(a, i);
                if (w <= 1e-9)
                    continue;
                t.index.push_back(MirrorOrClamp(i, srcN));
                t.weight.push_back(float(w / scale));
            }
        } else {
            // Enlarging blends the two texels around the output centre mapped back to the source.
            // At an edge both taps clamp to the same texel: for 2 → 4, output 0 has c = −0.25, and
            // taps −1 and 0 both become 0.
            const double c = (o + 0.5) * scale - 0.5;
            const double f = std::floor(c);
            const float frac = float(c - f);
            t.index.push_back(MirrorOrClamp(int64_t(f), srcN));
            t.weight.push_back(1.0f - frac);
            t.index.push_back(MirrorOrClamp(int64_t(f) + 1, srcN));
            t.weight.push_back(frac);
        }
    }
    t.start.push_back(uint32_t(t.index.size()));
    return t;
}

// Rounds and clamps to 0–255: 254.6 gives 255 and −0.3 gives 0.
uint32_t ToByte(float v) { return uint32_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

}  // namespace

Image Resample(const Image& src, uint32_t width, uint32_t height, uint32_t filterFlags)
{
    // An empty source or target gives an image of the requested size with no sampling; an equal
    // size gives a copy.
    if (width == 0 || height == 0 || src.width == 0 || src.height == 0)
        return Image(width, height);
    if (width == src.width && height == src.height)
        return src;
    const uint32_t kind = filterFlags & filter::Mask;
    // Without a filter, only the overlapping top-left rectangle is copied, unscaled.
    if (kind == filter::None) {
        Image out(width, height, 0);
        for (uint32_t y = 0; y < std::min(height, src.height); ++y)
            for (uint32_t x = 0; x < std::min(width, src.width); ++x)
                out.at(x, y) = src.at(x, y);
        return out;
    }
    const bool point = kind == filter::Point;
    const Taps tx = BuildTaps(src.width, width, point);
    const Taps ty = BuildTaps(src.height, height, point);

    // Horizontal pass into floats (4 channels), then vertical.
    std::vector<float> mid(size_t(width) * src.height * 4);
    // mid holds width × src.height texels of four unrounded floats in A, R, G, B order, so the
    // vertical pass keeps full precision.
    for (uint32_t y = 0; y < src.height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (uint32_t k = tx.start[x]; k < tx.start[x + 1]; ++k) {
                const uint32_t c = src.at(tx.index[k], y);
                const float w = tx.weight[k];
                acc[0] += w * float(c >> 24);
                acc[1] += w * float((c >> 16) & 0xFF);
                acc[2] += w * float((c >> 8) & 0xFF);
                acc[3] += w * float(c & 0xFF);
            }
            std::copy(acc, acc + 4, &mid[(size_t(y) * width + x) * 4]);
        }
    }
    Image out(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (uint32_t k = ty.start[y]; k < ty.start[y + 1]; ++k) {
                const float* m = &mid[(size_t(ty.index[k]) * width + x) * 4];
                const float w = ty.weight[k];
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += w * m[ch];
            }
            // Channels are rounded only here, then repacked in the same A, R, G, B order.
            out.at(x, y) = ToByte(acc[0]) << 24 | ToByte(acc[1]) << 16 | ToByte(acc[2]) << 8 | ToByte(acc[3]);
        }
    }
    return out;
}

namespace {

// The box filter's exact halving (each side even, or 1 and kept): every texel
// the rounded mean of its 2 × 2 (or 2 × 1) sources, as Resample gives it, in
// integers.
Image HalveBox(const Image& src)
{
    // A side of 1 stays 1. dx and dy say whether an axis pairs texels, giving 4, 2 or 1 sources
    // and a shift of 2, 1 or 0.
    const uint32_t w = std::max(1u, src.width / 2), h = std::max(1u, src.height / 2);
    const uint32_t dx = src.width > 1 ? 1 : 0, dy = src.height > 1 ? 1 : 0;
    const uint32_t count = (1 + dx) * (1 + dy), shift = dx + dy;
    Image out(w, h);
    if (dx && dy) {
        // Two channels at a time, each sum within 16 bits.
        for (uint32_t y = 0; y < h; ++y) {
            const uint32_t* row0 = &src.pixels[size_t(2 * y) * src.width];
            const uint32_t* row1 = row0 + src.width;
            uint32_t* dst = &out.pixels[size_t(y) * w];
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t a = row0[2 * x], b = row0[2 * x + 1], c = row1[2 * x], d = row1[2 * x + 1];
                // Two channels sit in 16-bit lanes; four 8-bit values sum to at most 1020, so
                // lanes never carry into each other. Adding 2 before >> 2 rounds (1 + 2 + 2 + 2 =
                // 7 gives 2), and the mask drops bits shifted down from the lane above.
                const uint32_t even = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu);
                const uint32_t odd = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) +
                                     ((d >> 8) & 0x00FF00FFu);
                dst[x] =
                    (((even + 0x00020002u) >> 2) & 0x00FF00FFu) | ((((odd + 0x00020002u) >> 2) & 0x00FF00FFu) << 8);
            }
        }
        return out;
    }
    // Here one side is 1, so b, c or d repeat a's texel or row and are left out of the sum. A 4 ×
    // 1 image averages pairs as (a + b + 1) >> 1.
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* row0 = &src.pixels[size_t(y * (1 + dy)) * src.width];
        const uint32_t* row1 = row0 + size_t(dy) * src.width;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t sx = x * (1 + dx);
            const uint32_t a = row0[sx], b = row0[sx + dx], c = row1[sx], d = row1[sx + dx];
            uint32_t texel = 0;
            for (int bit = 0; bit < 32; bit += 8) {
                uint32_t sum = (a >> bit) & 0xFF;
                if (dx)
                    sum += (b >> bit) & 0xFF;
                if (dy)
                    sum += (c >> bit) & 0xFF;
                if (dx && dy)
                    sum += (d >> bit) & 0xFF;
                texel |= ((sum + count / 2) >> shift) << bit;
            }
            out.at(x, y) = texel;
        }
    }
    return out;
}

}  // namespace

Image NextMipLevel(const Image& src, uint32_t filterFlags)
{
    const uint32_t w = std::max(1u, src.width / 2), h = std::max(1u, src.height / 2);
    // Every filter but Point becomes Box, so None never reaches Resample's copy path.
    uint32_t kind = filterFlags & filter::Mask;
    if (kind != filter::Point)
        kind = filter::Box;
    const bool halves = (src.width == 1 || src.width % 2 == 0) && (src.height == 1 || src.height % 2 == 0);
    // Exact halves take the integer path. Odd sides such as 5 × 4 go through Resample, and a 1 × 1
    // source gets a copy from its equal-size case.
    if (kind == filter::Box && halves && (src.width > 1 || src.height > 1))
        return HalveBox(src);
    return Resample(src, w, h, kind);
}

// Counts levels down to 1 × 1, halving each side with a floor of 1: 256 × 64 gives 9.
uint32_t FullMipCount(uint32_t width, uint32_t height)
{
    uint32_t n = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++n;
    }
    return n;
}

}  // namespace kd3dx
