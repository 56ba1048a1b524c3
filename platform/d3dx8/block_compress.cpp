// Block compression of one 4 × 4 block into the DXT formats, fast enough to
// compress the whole scene's textures at start-up: the colour end points are
// the corners of the block's colour box along the diagonal that follows the
// block's colours (a channel that falls while the widest one rises takes its
// box the other way round), pulled in by a sixteenth unless the block holds
// only two colours, and every texel takes the palette entry nearest its
// projection on the line between them. Alpha end points are the block's lowest and highest alpha, each texel
// taking the nearest of the eight steps.
//
// Colour block: two RGB 5:6:5 end points c0, c1 (little-endian), then 2 bits
// per texel, texel i at bits 2i. With c0 > c1 the palette is c0, c1,
// (2 c0 + c1) / 3, (c0 + 2 c1) / 3; with c0 <= c1 (DXT1 only) it is c0, c1,
// (c0 + c1) / 2 and transparent black. DXT3 alpha: 4 bits per texel; DXT5
// alpha: a0, a1 then 3 bits per texel, with a0 > a1 selecting a0, a1 and six
// steps between them.
#include "image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kd3dx {

namespace {

struct Colour {
    int c[3];  // R, G, B, 0 ... 255
};

int Quantise(int v, int bits)
{
    const int max = (1 << bits) - 1;
    return (v * max + 127) / 255;
}

uint16_t To565(const Colour& v)
{
    return uint16_t(Quantise(v.c[0], 5) << 11 | Quantise(v.c[1], 6) << 5 | Quantise(v.c[2], 5));
}

// The colour a decoder expands a 5:6:5 value to (the high bits replicated).
Colour From565(uint16_t v)
{
    const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    return Colour{{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)}};
}

void Store16(uint8_t* out, uint16_t v)
{
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
}

// Stores a block's end colours as 5:6:5, in the order that selects the
// four-colour palette (or, with `threeColour`, the three colours and
// transparent black), and gives back the colours a decoder expands them to.
void StoreEnds(const Colour& a, const Colour& b, bool threeColour, uint8_t* out, Colour& p0, Colour& p1)
{
    uint16_t c0 = To565(a), c1 = To565(b);
    if (threeColour ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    Store16(out, c0);
    Store16(out + 2, c1);
    p0 = From565(c0);
    p1 = From565(c1);
}

// Writes the colour block with end points near `a` and `b`. Each texel takes
// the palette entry nearest its projection on the line between the end points
// as a decoder expands them.
void EncodeColour(const Colour texel[16], uint32_t opaque, uint32_t transparent, const Colour& a, const Colour& b,
                  uint8_t* out)
{
    const bool threeColour = transparent != 0;
    Colour p0, p1;
    StoreEnds(a, b, threeColour, out, p0, p1);
    const int d[3] = {p0.c[0] - p1.c[0], p0.c[1] - p1.c[1], p0.c[2] - p1.c[2]};
    const int length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Steps along the line from p1 (0) to p0 (`steps`), and the index of each.
    const int steps = threeColour ? 2 : 3;
    static constexpr uint32_t kFour[4] = {1, 3, 2, 0}, kThree[3] = {1, 2, 0};
    const uint32_t* order = threeColour ? kThree : kFour;
    const float scale = length > 0 ? float(steps) / float(length) : 0.0f;
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t index = 0;
        if (transparent >> i & 1) {
            index = 3;
        } else if (opaque >> i & 1) {
            const int along =
                (texel[i].c[0] - p1.c[0]) * d[0] + (texel[i].c[1] - p1.c[1]) * d[1] + (texel[i].c[2] - p1.c[2]) * d[2];
            const int step = std::clamp(int(float(along) * scale + 0.5f), 0, steps);
            index = length > 0 ? order[step] : 0;
        }
        indices |= index << (2 * i);
    }
    for (int k = 0; k < 4; ++k)
        out[4 + k] = uint8_t(indices >> (8 * k));
}

// The two end colours of a block: each channel's extremes, taken high-to-low
// in the direction the channel varies with the block's widest channel, and
// pulled in by a sixteenth of their span when the block holds more than two
// colours.
template <typename Covariance>
void PickEnds(const Covariance covariance[3], const int low[3], const int high[3], bool pull, Colour& a, Colour& b)
{
    for (int k = 0; k < 3; ++k) {
        const bool falls = covariance[k] < 0;
        const int hi = falls ? low[k] : high[k], lo = falls ? high[k] : low[k];
        const int inset = pull ? (hi - lo) / 16 : 0;
        a.c[k] = hi - inset;
        b.c[k] = lo + inset;
    }
}

// The colour half of a block whose 16 texels all count (the inside of a
// picture without transparent texels, nearly every block): the same end
// points and indices as the general case below, worked out on the channels
// side by side so that the compiler can keep them in vector registers. The
// covariance fits 32 bits here: at most 16 terms of (16 · 255)².
void CompressOpaqueColour(const uint32_t argb[16], uint8_t* out)
{
    int r[16], g[16], b[16];
    for (int i = 0; i < 16; ++i) {
        r[i] = int((argb[i] >> 16) & 0xFF);
        g[i] = int((argb[i] >> 8) & 0xFF);
        b[i] = int(argb[i] & 0xFF);
    }
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0}, sum[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        low[0] = std::min(low[0], r[i]);
        low[1] = std::min(low[1], g[i]);
        low[2] = std::min(low[2], b[i]);
        high[0] = std::max(high[0], r[i]);
        high[1] = std::max(high[1], g[i]);
        high[2] = std::max(high[2], b[i]);
        sum[0] += r[i];
        sum[1] += g[i];
        sum[2] += b[i];
    }
    int widest = 0;
    for (int k = 1; k < 3; ++k)
        if (high[k] - low[k] > high[widest] - low[widest])
            widest = k;
    const int* along = widest == 0 ? r : widest == 1 ? g : b;
    int covariance[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        const int w = along[i] * 16 - sum[widest];
        covariance[0] += w * (r[i] * 16 - sum[0]);
        covariance[1] += w * (g[i] * 16 - sum[1]);
        covariance[2] += w * (b[i] * 16 - sum[2]);
    }
    const uint32_t first = argb[0] & 0xFFFFFFu;
    uint32_t second = first;
    bool pull = false;
    for (int i = 1; i < 16; ++i) {
        const uint32_t rgb = argb[i] & 0xFFFFFFu;
        if (rgb == first || rgb == second)
            continue;
        if (second != first) {
            pull = true;
            break;
        }
        second = rgb;
    }
    Colour a, c;
    PickEnds(covariance, low, high, pull, a, c);

    Colour p0, p1;
    StoreEnds(a, c, false, out, p0, p1);
    const int d[3] = {p0.c[0] - p1.c[0], p0.c[1] - p1.c[1], p0.c[2] - p1.c[2]};
    const int length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    uint32_t indices = 0;
    if (length > 0) {
        const float scale = 3.0f / float(length);
        int step[16];
        for (int i = 0; i < 16; ++i) {
            const int projected = (r[i] - p1.c[0]) * d[0] + (g[i] - p1.c[1]) * d[1] + (b[i] - p1.c[2]) * d[2];
            step[i] = std::clamp(int(float(projected) * scale + 0.5f), 0, 3);
        }
        // Steps 0 … 3 from p1 to p0 are the palette's entries 1, 3, 2, 0.
        for (int i = 0; i < 16; ++i)
            indices |= ((0x2Du >> (2 * step[i])) & 3u) << (2 * i);
    }
    for (int k = 0; k < 4; ++k)
        out[4 + k] = uint8_t(indices >> (8 * k));
}

// The colour half of a block. `transparent` marks texels (DXT1 only) that
// must decode as transparent black; `used` marks the texels inside the image.
void CompressColour(const uint32_t argb[16], uint32_t used, uint32_t transparent, uint8_t* out)
{
    if (used == 0xFFFFu && transparent == 0) {
        CompressOpaqueColour(argb, out);
        return;
    }
    Colour texel[16];
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    long sum[3] = {0, 0, 0};
    int count = 0;
    const uint32_t opaque = used & ~transparent;
    for (int i = 0; i < 16; ++i) {
        texel[i] = Colour{{int((argb[i] >> 16) & 0xFF), int((argb[i] >> 8) & 0xFF), int(argb[i] & 0xFF)}};
        if (!(opaque >> i & 1))
            continue;
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], texel[i].c[k]);
            high[k] = std::max(high[k], texel[i].c[k]);
            sum[k] += texel[i].c[k];
        }
        ++count;
    }
    if (count == 0) {
        // Nothing opaque: equal end points, transparent texels at index 3.
        uint32_t indices = 0;
        Store16(out, 0);
        Store16(out + 2, 0);
        for (int i = 0; i < 16; ++i)
            if (transparent >> i & 1)
                indices |= 3u << (2 * i);
        for (int k = 0; k < 4; ++k)
            out[4 + k] = uint8_t(indices >> (8 * k));
        return;
    }

    // The widest channel rises along the diagonal; a channel whose covariance
    // with it is negative falls.
    int widest = 0;
    for (int k = 1; k < 3; ++k)
        if (high[k] - low[k] > high[widest] - low[widest])
            widest = k;
    long covariance[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        if (!(opaque >> i & 1))
            continue;
        const long w = long(texel[i].c[widest]) * count - sum[widest];
        for (int k = 0; k < 3; ++k)
            covariance[k] += w * (long(texel[i].c[k]) * count - sum[k]);
    }
    // A block of one or two colours takes the box's corners themselves (which
    // are those colours); others take them pulled in by a sixteenth of the
    // box, closer on average since the extremes of spread colours are few.
    uint32_t first = 0, second = 0;
    int distinct = 0;
    for (int i = 0; i < 16 && distinct <= 2; ++i) {
        if (!(opaque >> i & 1))
            continue;
        const uint32_t rgb = argb[i] & 0xFFFFFFu;
        if (distinct == 0)
            first = rgb, distinct = 1;
        else if (rgb == first)
            continue;
        else if (distinct == 1)
            second = rgb, distinct = 2;
        else if (rgb != second)
            distinct = 3;
    }
    const bool pull = distinct > 2;
    Colour a, b;  // a: where the widest channel is high
    PickEnds(covariance, low, high, pull, a, b);
    EncodeColour(texel, opaque, transparent, a, b, out);
}

void CompressExplicitAlpha(const uint32_t argb[16], uint8_t* out)
{
    std::memset(out, 0, 8);
    for (int i = 0; i < 16; ++i) {
        const uint32_t a = argb[i] >> 24;
        const uint32_t q = (a * 15 + 127) / 255;
        out[i / 2] |= uint8_t(q << (4 * (i % 2)));
    }
}

void CompressInterpolatedAlpha(const uint32_t argb[16], uint32_t used, uint8_t* out)
{
    int low = 255, high = 0;
    for (int i = 0; i < 16; ++i)
        if (used >> i & 1) {
            const int a = int(argb[i] >> 24);
            low = std::min(low, a);
            high = std::max(high, a);
        }
    if (low > high)
        low = high = 0;
    out[0] = uint8_t(high);
    out[1] = uint8_t(low);
    uint64_t bits = 0;
    if (high > low) {
        int steps[8];
        steps[0] = high;
        steps[1] = low;
        for (int s = 2; s < 8; ++s)
            steps[s] = ((8 - s) * high + (s - 1) * low + 3) / 7;
        for (int i = 0; i < 16; ++i) {
            const int a = int(argb[i] >> 24);
            int best = 0, bestError = std::abs(a - steps[0]);
            for (int s = 1; s < 8; ++s) {
                const int e = std::abs(a - steps[s]);
                if (e < bestError)
                    best = s, bestError = e;
            }
            bits |= uint64_t(best) << (3 * i);
        }
    }
    for (int k = 0; k < 6; ++k)
        out[2 + k] = uint8_t(bits >> (8 * k));
}

}  // namespace

void CompressBlock(const uint32_t argb[16], uint32_t used, uint32_t format, uint8_t* out)
{
    if (format == fmt::DXT1) {
        uint32_t transparent = 0;
        for (int i = 0; i < 16; ++i)
            if ((used >> i & 1) && (argb[i] >> 24) < 128)
                transparent |= 1u << i;
        CompressColour(argb, used, transparent, out);
        return;
    }
    if (format == fmt::DXT2 || format == fmt::DXT3)
        CompressExplicitAlpha(argb, out);
    else
        CompressInterpolatedAlpha(argb, used, out);
    CompressColour(argb, used, 0, out + 8);
}

}  // namespace kd3dx
