// Our own 2D rasteriser: filled outlines with exact horizontal coverage over
// sixteen sub-scanlines per pixel row, strokes made of outlines, soft glows,
// gradients, blur and resampling.
#include "mediac.h"

#include <algorithm>
#include <cmath>

namespace mediac {

namespace {
constexpr float kPi = 3.14159265358979f;
// Sub-scanlines per pixel row in fillShape; each adds at most 1/16 of coverage to a pixel.
constexpr int kSub = 16;
}  // namespace

Colour rgb(float r, float g, float b, float a) { return Colour{r, g, b, a}; }

// t is not clamped, so values outside 0..1 extrapolate.
Colour lerp(const Colour& a, const Colour& b, float t)
{
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Pixels are stored row by row, w·h of them, each set to fill.
Image::Image(int w, int h, Colour fill) : width(w), height(h), px(size_t(w) * h, fill) {}

// Bilinear lookup with texel centres at half-integer coordinates: (0.5, 0.5) returns texel (0, 0)
// exactly and u = 1.0 mixes texels 0 and 1 equally; coordinates past an edge repeat the border
// texels.
Colour Image::sample(float u, float v) const
{
    u -= 0.5f;
    v -= 0.5f;
    const float fu = std::floor(u), fv = std::floor(v);
    const float tu = u - fu, tv = v - fv;
    auto get = [&](int x, int y) { return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)); };
    const int x = int(fu), y = int(fv);
    return lerp(lerp(get(x, y), get(x + 1, y), tu), lerp(get(x, y + 1), get(x + 1, y + 1), tu), tv);
}

void Image::blend(int x, int y, const Colour& c, float coverage, Blend mode)
{
    // Off-image pixels and zero coverage are ignored; coverage above 1 counts as 1.
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0)
        return;
    coverage = std::min(coverage, 1.0f);
    Colour& d = at(x, y);
    switch (mode) {
    case Blend::Over: {
        // Straight-alpha source-over: result alpha is a + d.a·(1 − a) and colour is the
        // alpha-weighted mix divided by it; e.g. half-alpha white over opaque black gives grey 0.5
        // at alpha 1. Two fully transparent inputs clear the pixel instead of dividing by zero.
        const float a = c.a * coverage;
        const float outA = a + d.a * (1 - a);
        if (outA <= 1e-6f) {
            d = Colour{0, 0, 0, 0};
            return;
        }
        d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
        d.a = outA;
        break;
    }
    case Blend::Add: {
        // Add brightens colour only; destination alpha is left as it was.
        const float a = c.a * coverage;
        d.r += c.r * a;
        d.g += c.g * a;
        d.b += c.b * a;
        break;
    }
    case Blend::Max: {
        const float a = c.a * coverage;
        d.r = std::max(d.r, c.r * a);
        d.g = std::max(d.g, c.g * a);
        d.b = std::max(d.b, c.b * a);
        d.a = std::max(d.a, a);
        break;
    }
    // Replace moves all four channels, alpha included, towards c by the coverage.
    case Blend::Replace: d = lerp(d, c, coverage); break;
    }
}

void fillShape(Image& img, const Shape& shape, const Colour& c, Blend mode, bool evenOdd)
{
    // Each non-horizontal edge is stored top to bottom; each sub-scanline sums its inside spans
    // into per-pixel coverage, blended once per pixel at the row's end. Contours under three
    // points are skipped.
    struct Edge {
        float x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    float minY = 1e30f, maxY = -1e30f;
    for (const Contour& contour : shape) {
        const size_t n = contour.size();
        if (n < 3)
            continue;
        for (size_t i = 0; i < n; ++i) {
            Point a = contour[i], b = contour[(i + 1) % n];
            if (a.y == b.y)
                continue;
            // dir keeps the original direction (+1 downward, −1 upward) after the swap; it is what
            // the winding count adds up.
            int dir = 1;
            if (a.y > b.y) {
                std::swap(a, b);
                dir = -1;
            }
            edges.push_back({a.x, a.y, b.x, b.y, dir});
            minY = std::min(minY, a.y);
            maxY = std::max(maxY, b.y);
        }
    }
    if (edges.empty())
        return;
    const int rowStart = std::max(0, int(std::floor(minY)));
    const int rowEnd = std::min(img.height - 1, int(std::ceil(maxY)));
    std::vector<float> cover(size_t(img.width) + 2);
    std::vector<std::pair<float, int>> crossings;
    for (int row = rowStart; row <= rowEnd; ++row) {
        std::fill(cover.begin(), cover.end(), 0.0f);
        int lo = img.width, hi = -1;
        for (int s = 0; s < kSub; ++s) {
            const float y = row + (s + 0.5f) / kSub;
            crossings.clear();
            for (const Edge& e : edges) {
                // Half-open in y, so a vertex shared by two edges is crossed once, not twice.
                if (y < e.y0 || y >= e.y1)
                    continue;
                const float t = (y - e.y0) / (e.y1 - e.y0);
                crossings.push_back({e.x0 + (e.x1 - e.x0) * t, e.dir});
            }
            if (crossings.size() < 2)
                continue;
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            // After sorting by x, the span from crossing i to i + 1 is inside when the running
            // winding, or its parity with evenOdd, is non-zero.
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].second;
                const bool inside = evenOdd ? (winding & 1) != 0 : winding != 0;
                if (!inside)
                    continue;
                float x0 = std::max(0.0f, crossings[i].first);
                float x1 = std::min(float(img.width), crossings[i + 1].first);
                if (x1 <= x0)
                    continue;
                const int p0 = int(x0), p1 = std::min(img.width - 1, int(x1));
                lo = std::min(lo, p0);
                hi = std::max(hi, p1);
                // E.g. a span from x = 2.25 to 4.5 adds 0.75/16 to pixel 2, 1/16 to pixel 3 and
                // 0.5/16 to pixel 4.
                if (p0 == p1) {
                    cover[p0] += (x1 - x0) / kSub;
                } else {
                    cover[p0] += (p0 + 1 - x0) / kSub;
                    for (int p = p0 + 1; p < p1; ++p)
                        cover[p] += 1.0f / kSub;
                    cover[p1] += (x1 - p1) / kSub;
                }
            }
        }
        // Only pixels between the leftmost and rightmost touched in this row are visited.
        for (int x = lo; x <= hi; ++x)
            if (cover[x] > 0)
                img.blend(x, row, c, cover[x], mode);
    }
}

Contour ellipse(float cx, float cy, float rx, float ry, float rotation, int segments)
{
    // The automatic count grows with the larger radius, e.g. 10 gives 25, clamped to 12..256; the
    // first point is not repeated at the end.
    if (segments <= 0)
        segments = std::clamp(int(std::max(rx, ry) * 2.5f), 12, 256);
    Contour c;
    const float cr = std::cos(rotation), sr = std::sin(rotation);
    for (int i = 0; i < segments; ++i) {
        const float a = 2 * kPi * i / segments;
        const float x = std::cos(a) * rx, y = std::sin(a) * ry;
        c.push_back({cx + x * cr - y * sr, cy + x * sr + y * cr});
    }
    return c;
}

Contour circle(float cx, float cy, float r, int segments) { return ellipse(cx, cy, r, r, 0, segments); }

Contour polygonRect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Shape stroke(const Contour& line, float width, bool closed)
{
    // Each segment becomes a rectangle of the given width, and a circle at every point rounds
    // joins and ends; closed adds the segment from last point to first. Zero-length segments are
    // skipped, their circles still drawn.
    Shape out;
    const float h = width * 0.5f;
    const size_t n = line.size();
    const size_t segs = closed ? n : (n ? n - 1 : 0);
    for (size_t i = 0; i < segs; ++i) {
        const Point a = line[i], b = line[(i + 1) % n];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-6f)
            continue;
        const float nx = -dy / len * h, ny = dx / len * h;
        // Clockwise and anticlockwise pieces must not cancel under non-zero
        // winding, so every piece is emitted in the same turning sense.
        Contour q = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
        out.push_back(q);
    }
    for (size_t i = 0; i < n; ++i)
        out.push_back(circle(line[i].x, line[i].y, h));
    orientPositive(out);
    return out;
}

void orientPositive(Shape& shape)
{
    // Shoelace sum of twice the signed area; contours with a negative sum are reversed so every
    // contour winds the same way.
    for (Contour& c : shape) {
        float area = 0;
        for (size_t i = 0; i < c.size(); ++i) {
            const Point& p = c[i];
            const Point& q = c[(i + 1) % c.size()];
            area += p.x * q.y - q.x * p.y;
        }
        if (area < 0)
            std::reverse(c.begin(), c.end());
    }
}

// Appends steps points along the quadratic Bézier from the contour's last point, not repeating
// that point; on an empty contour the curve starts at ctrl.
void quadTo(Contour& c, Point ctrl, Point end, int steps)
{
    const Point s = c.empty() ? ctrl : c.back();
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / steps, u = 1 - t;
        c.push_back(
            {u * u * s.x + 2 * u * t * ctrl.x + t * t * end.x, u * u * s.y + 2 * u * t * ctrl.y + t * t * end.y});
    }
}

Shape transform(const Shape& s, float a, float b, float c, float d, float tx, float ty)
{
    Shape out = s;
    for (Contour& con : out)
        for (Point& p : con)
            p = {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty};
    return out;
}

// Separable: a horizontal pass into tmp, then a vertical pass back; the kernel reaches 3σ and sums
// to 1, e.g. σ = 1.5 gives r = 5 and 11 taps. wrap takes samples past an edge from the opposite
// edge, otherwise the edge pixel repeats.
void gaussianBlur(Image& img, float sigma, bool wrap)
{
    if (sigma <= 0)
        return;
    const int r = int(std::ceil(sigma * 3));
    std::vector<float> k(size_t(2 * r + 1));
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[size_t(i + r)] = std::exp(-0.5f * i * i / (sigma * sigma));
    for (float& v : k)
        v /= sum;
    auto index = [&](int i, int n) { return wrap ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); };
    Image tmp = img;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            Colour acc{0, 0, 0, 0};
            for (int i = -r; i <= r; ++i) {
                const Colour& s = img.at(index(x + i, img.width), y);
                const float w = k[size_t(i + r)];
                acc.r += s.r * w, acc.g += s.g * w, acc.b += s.b * w, acc.a += s.a * w;
            }
            tmp.at(x, y) = acc;
        }
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            Colour acc{0, 0, 0, 0};
            for (int i = -r; i <= r; ++i) {
                const Colour& s = tmp.at(x, index(y + i, img.height));
                const float w = k[size_t(i + r)];
                acc.r += s.r * w, acc.g += s.g * w, acc.b += s.b * w, acc.a += s.a * w;
            }
            img.at(x, y) = acc;
        }
}

Image downsample(const Image& img, int factor)
{
    // Sizes round down, so rows or columns that do not fill a whole block are dropped, e.g. 101
    // wide by 2 gives 50.
    Image out(img.width / factor, img.height / factor);
    const float inv = 1.0f / float(factor * factor);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            Colour acc{0, 0, 0, 0};
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i) {
                    const Colour& s = img.at(x * factor + i, y * factor + j);
                    // Weight colour by alpha so transparent texels do not darken edges.
                    acc.r += s.r * s.a, acc.g += s.g * s.a, acc.b += s.b * s.a, acc.a += s.a;
                }
            // Output alpha is the block's mean alpha; colour is the alpha-weighted mean.
            if (acc.a > 0)
                out.at(x, y) = Colour{acc.r / acc.a, acc.g / acc.a, acc.b / acc.a, acc.a * inv};
            else
                out.at(x, y) = Colour{0, 0, 0, 0};
        }
    return out;
}

// Samples the bilinear lookup at each output pixel centre with no prefilter, so large reductions
// skip source pixels.
Image resize(const Image& img, int w, int h)
{
    Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.at(x, y) = img.sample((x + 0.5f) * img.width / w, (y + 0.5f) * img.height / h);
    return out;
}

}  // namespace mediac
