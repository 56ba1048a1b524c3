// The oak's pictures: its bark, in furrowed plates that run along the
// boughs, and its leaf clusters, each a mass of lobed leaves whose rim
// leaves make the outline of the cards that show them.
#include "oak.h"

#include <algorithm>
#include <cmath>

namespace mediac {

namespace {

constexpr float kPi = 3.14159265358979f;

float fract(float x) { return x - std::floor(x); }

// Value noise in -1..1 that repeats every `px` units in x and `py` in y, so a
// picture made of it tiles when x and y span whole periods.
float tiledNoise(float x, float y, int px, int py, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * tx * (tx * (tx * 6 - 15) + 10), sy = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    auto at = [&](int i, int j) {
        i = ((i % px) + px) % px;
        j = ((j % py) + py) % py;
        const uint32_t h = hash32(uint32_t(i) * 0x8DA6B343u ^ hash32(uint32_t(j) * 0xD8163841u ^ seed));
        return float(h & 0xFFFFFF) / float(0x800000) - 1.0f;
    };
    const int ix = int(fx), iy = int(fy);
    const float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float tiledFbm(float x, float y, int px, int py, uint32_t seed, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * tiledNoise(x, y, px, py, seed + uint32_t(o) * 101u);
        norm += amp;
        x *= 2, y *= 2, px *= 2, py *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Whether p lies inside the closed polygon (crossings of a ray to the right).
bool insideOutline(const Contour& poly, Point p)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point a = poly[i], b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y))
            in = !in;
    }
    return in;
}

// `poly` shrunk towards `centre` by `f`.
Contour shrunk(const Contour& poly, Point centre, float f)
{
    Contour out;
    for (const Point& p : poly)
        out.push_back({centre.x + (p.x - centre.x) * f, centre.y + (p.y - centre.y) * f});
    return out;
}

// `poly` moved in by `d` everywhere: each corner along the bisector of its
// two edges' inward normals, far enough that both edges move in by d.
Contour inset(const Contour& poly, float d)
{
    float area = 0;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        area += poly[j].x * poly[i].y - poly[i].x * poly[j].y;
    const float side = area > 0 ? 1.0f : -1.0f;
    auto inward = [&](Point a, Point b) {
        const float dx = b.x - a.x, dy = b.y - a.y, l = std::max(std::hypot(dx, dy), 1e-6f);
        return Point{-dy / l * side, dx / l * side};
    };
    Contour out;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const Point a = inward(poly[(i + n - 1) % n], poly[i]), b = inward(poly[i], poly[(i + 1) % n]);
        const float k = d / std::max(1 + a.x * b.x + a.y * b.y, 0.2f);
        out.push_back({poly[i].x + (a.x + b.x) * k, poly[i].y + (a.y + b.y) * k});
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bark: u runs around a bough, v along it. Deep furrows run along v,
// wandering a little; between them the bark stands in plates, broken across
// by cracks at staggered heights; fine fibres and a few greyer, lichen-green
// patches on top.

Image makeOakBark(const RecipeLine& item)
{
    const int size = item.integer("size", 256);
    const uint32_t seed = uint32_t(item.integer("seed", 48));
    const RecipeLine::Rgb base = item.colour("colour", {0.35f, 0.28f, 0.23f});
    constexpr int kFurrows = 8, kCracks = 5;
    Image img(size, size);
    auto hashed = [&](int a, int b, uint32_t salt) {
        return float(hash32(uint32_t(a) * 0x9E3779B1u ^ hash32(uint32_t(b) * 0x85EBCA77u ^ seed ^ salt)) & 0xFFFF) /
               65536.0f;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
            // The furrows wander, and their spacing varies.
            const float warp =
                0.7f * tiledFbm(u * 4, v * 2, 4, 2, seed, 3) + 0.25f * tiledNoise(u * 8, v * 6, 8, 6, seed + 1);
            const float f = u * kFurrows + warp;
            const int column = ((int(std::floor(f)) % kFurrows) + kFurrows) % kFurrows;
            float edge = std::min(fract(f), 1 - fract(f));  // 0 in a furrow, 0.5 on a plate's crown
            // Now and then a plate splits along a shallower furrow of its own.
            const float split = smoothstep(0.1f, 0.5f, tiledNoise(u * 8, v * 5, 8, 5, seed + 9));
            edge = std::min(edge, 0.5f - 0.5f * split + std::fabs(fract(f) - 0.5f));
            // Cracks across the plates at staggered, slanting heights; some plates run on unbroken.
            const float g = v * kCracks + hashed(column, 0, 1) + 0.12f * tiledNoise(u * 16, v * 4, 16, 4, seed + 13);
            const int row = ((int(std::floor(g)) % kCracks) + kCracks) % kCracks;
            const float crack = hashed(column, row, 2) < 0.65f ? std::min(fract(g), 1 - fract(g)) : 0.5f;
            const float width = 0.09f + 0.07f * tiledNoise(u * 16, v * 8, 16, 8, seed + 7);
            const float plate = smoothstep(0.02f, width + 0.12f, edge) * (0.5f + 0.5f * smoothstep(0.0f, 0.06f, crack));
            // The plates' faces are rounded, lighter on their crowns, and each its own shade.
            const float crown = 0.8f + 0.2f * smoothstep(0.12f, 0.45f, edge);
            const float tone = 0.85f + 0.3f * hashed(column, row, 3);
            const float fibre = 0.07f * tiledNoise(u * 96, v * 12, 96, 12, seed + 3) +
                                0.05f * tiledNoise(u * 48, v * 48, 48, 48, seed + 5);
            float shade = 0.22f + 0.78f * plate * crown * tone + fibre;
            const float lichen = smoothstep(0.2f, 0.6f, tiledFbm(u * 3, v * 3, 3, 3, seed + 11, 3)) * plate;
            const float grey = (base.r + base.g + base.b) / 3;
            const Colour c{base.r + (grey * 1.05f - base.r) * 0.3f * lichen,
                           base.g + (grey * 1.12f - base.g) * 0.35f * lichen,
                           base.b + (grey * 0.9f - base.b) * 0.3f * lichen, 1};
            shade = std::max(shade, 0.1f);
            img.at(x, y) = Colour{clamp01(c.r * shade), clamp01(c.g * shade), clamp01(c.b * shade), 1};
        }
    return img;
}

// ---------------------------------------------------------------------------
// Leaf clusters.

Point oakLeafCellOrigin(int variant)
{
    return {kOakLeafCellSize * float(variant % 2), kOakLeafCellSize * float(variant / 2)};
}

namespace {

// How near (in a cluster's cell) the card's outline follows the leaves of its rim.
constexpr float kOakOutlineTolerance = 0.012f;

// One oak leaf along +x from its stalk at the origin, one unit long: widest
// beyond its middle, with rounded lobes down both sides between narrow
// sinuses and a rounded lobe at its tip.
const Contour& oakLeaf()
{
    static const Contour leaf = [] {
        Contour c;
        const int steps = 40;
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k <= steps; ++k) {
                const float t = side ? 1 - float(k) / steps : float(k) / steps;
                const float envelope = t < 0.62f ? std::pow(t / 0.62f, 0.7f)
                                                 : std::sqrt(std::max(0.0f, 1 - std::pow((t - 0.62f) / 0.38f, 2.0f)));
                const float lobes = 0.62f + 0.38f * std::pow(std::fabs(std::sin(kPi * (t * 3.6f + 0.2f))), 0.6f);
                const float w = 0.34f * envelope * (t > 0.85f ? 1.0f : lobes);
                c.push_back({t, side ? -w : w});
            }
        return c;
    }();
    return leaf;
}

Contour placedLeaf(const OakRimLeaf& l, float grow = 0)
{
    Contour c;
    const float ct = std::cos(l.turn), st = std::sin(l.turn);
    for (const Point& q : oakLeaf()) {
        // `grow` widens the blade by that much on every side.
        const float x = q.x * (l.len + 2 * grow) - grow, y = q.y * l.len * l.width + (q.y > 0 ? grow : -grow);
        c.push_back({l.at.x + ct * x - st * y, l.at.y + st * x + ct * y});
    }
    return c;
}

// How far from `o` along `d` the polygon reaches: its furthest crossing, or 0.
float reach(const Contour& poly, Point o, Point d)
{
    float best = 0;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point a{poly[j].x - o.x, poly[j].y - o.y}, e{poly[i].x - poly[j].x, poly[i].y - poly[j].y};
        const float den = d.x * e.y - d.y * e.x;
        if (std::fabs(den) < 1e-9f)
            continue;
        const float t = (a.x * e.y - a.y * e.x) / den, s = (a.x * d.y - a.y * d.x) / den;
        if (s >= 0 && s <= 1)
            best = std::max(best, t);
    }
    return best;
}

// Drops the points of a closed polygon that lie within `tolerance` of the
// line through their kept neighbours (Douglas-Peucker on each half).
void simplifyRun(const Contour& c, size_t a, size_t b, float tolerance, std::vector<bool>& keep)
{
    if (b <= a + 1)
        return;
    const Point p = c[a], q = c[b % c.size()];
    const float dx = q.x - p.x, dy = q.y - p.y, l = std::max(std::hypot(dx, dy), 1e-9f);
    float worst = 0;
    size_t at = a;
    for (size_t i = a + 1; i < b; ++i) {
        const float d = std::fabs((c[i].x - p.x) * dy - (c[i].y - p.y) * dx) / l;
        if (d > worst)
            worst = d, at = i;
    }
    if (worst <= tolerance)
        return;
    keep[at] = true;
    simplifyRun(c, a, at, tolerance, keep);
    simplifyRun(c, at, b, tolerance, keep);
}

struct ClusterPlan {
    Contour outline;
    std::vector<OakRimLeaf> rim;
};

ClusterPlan planCluster(int variant)
{
    // A cluster is a mass of leaves round a dark middle: a ring of leaves
    // pointing out from it, in groups of uneven size with gaps of uneven
    // depth between them, a few of them standing out past the others. The
    // outline follows the rim leaves' rounded lobes and their tips; between
    // two leaves it dips to where the mass behind them ends, in narrow,
    // leaf-shaped gaps. It is a radius round the middle, so every corner can
    // be seen from there and the cards are fans round it.
    const float rx[kOakLeafVariants] = {0.48f, 0.48f, 0.46f, 0.48f};
    const float ry[kOakLeafVariants] = {0.46f, 0.42f, 0.48f, 0.45f};
    const int groups[kOakLeafVariants] = {6, 5, 7, 5};
    Rng rng(uint64_t(910 + variant));
    const Point centre{0.5f, 0.5f};
    ClusterPlan plan;
    // The groups: their share of the way round, how far out their leaves
    // reach, and how many leaves each holds.
    struct Group {
        float share, crown;
        int leaves;
    };
    std::vector<Group> g;
    float total = 0;
    for (int k = 0; k < groups[variant]; ++k) {
        g.push_back({float(rng.range(0.6, 1.5)), float(rng.range(0.74, 0.9)), 1 + int(rng.next() % 3)});
        total += g.back().share;
    }
    const float phase = float(rng.range(0, 2 * kPi));
    std::vector<float> mass;  // the dark mass's reach between the groups
    float start = 0;
    for (const Group& gr : g) {
        for (int i = 0; i < gr.leaves; ++i) {
            const float a =
                phase + 2 * kPi *
                            (start + gr.share * (float(i) + 0.5f + float(rng.range(-0.2, 0.2))) / float(gr.leaves)) /
                            total;
            // Now and then one leaf stands out past its group.
            const bool out = rng.uniform() < 0.18;
            const float tip = std::min(out ? 0.98f : gr.crown * float(rng.range(0.9, 1.02)), 0.98f);
            const float len = float(rng.range(0.26, 0.44)) * (out ? 1.2f : 1.0f);
            const float turn = a + float(rng.range(-0.5, 0.5));
            // Its stalk sits back from where its tip reaches, on the mass.
            const Point dir{std::cos(turn), std::sin(turn)};
            const Point tipAt{std::cos(a) * rx[variant] * tip, std::sin(a) * ry[variant] * tip};
            const float l = len * 0.5f * (rx[variant] + ry[variant]);
            plan.rim.push_back({{centre.x + tipAt.x - dir.x * l, centre.y + tipAt.y - dir.y * l},
                                turn,
                                l,
                                float(rng.range(0.8, 1.15))});
        }
        start += gr.share;
    }
    // The mass the rim leaves stand on: lumpy, lowest between the groups.
    const int n = 720;
    Contour dense;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * float(i) / float(n);
        const Point d{std::cos(a), std::sin(a)};
        float turnAt = std::fmod(a - phase + 4 * kPi, 2 * kPi) / (2 * kPi) * total, edge = 0;
        float s = 0;
        for (const Group& gr : g) {
            if (turnAt < s + gr.share) {
                const float x = (turnAt - s) / gr.share;
                edge = std::min(x, 1 - x);
                break;
            }
            s += gr.share;
        }
        const float body = 0.5f + 0.17f * smoothstep(0.0f, 0.35f, edge);
        float r = std::hypot(d.x * rx[variant] * body, d.y * ry[variant] * body);
        for (const OakRimLeaf& l : plan.rim)
            r = std::max(r, reach(placedLeaf(l, 0.003f), centre, d));
        dense.push_back({centre.x + d.x * r, centre.y + d.y * r});
    }
    // The cards follow the leaves' outline to within a few texels: the
    // blades and the gaps between them, not each lobe of every leaf.
    constexpr float kTolerance = kOakOutlineTolerance;
    std::vector<bool> keep(dense.size(), false);
    // Split at the two points furthest apart so neither half is degenerate.
    keep[0] = true;
    keep[size_t(n / 2)] = true;
    simplifyRun(dense, 0, size_t(n / 2), kTolerance, keep);
    simplifyRun(dense, size_t(n / 2), size_t(n), kTolerance, keep);
    for (size_t i = 0; i < dense.size(); ++i)
        if (keep[i])
            plan.outline.push_back(dense[i]);
    return plan;
}

}  // namespace

Contour oakLeafOutline(int variant) { return planCluster(variant).outline; }

std::vector<OakRimLeaf> oakLeafRim(int variant) { return planCluster(variant).rim; }

Image makeOakLeaves(const RecipeLine& item)
{
    const int size = item.integer("size", 512);
    const uint32_t seed = uint32_t(item.integer("seed", 49));
    const RecipeLine::Rgb base = item.colour("colour", {0.27f, 0.38f, 0.16f});
    const int perCluster = item.integer("count", 220);
    Rng rng(seed);
    const int ss = 2;
    const float S = float(size * ss), cell = S * kOakLeafCellSize;
    Image big(size * ss, size * ss, Colour{0, 0, 0, 0});

    const Contour& leaf = oakLeaf();
    auto colourOf = [&](float lit, float hue) {
        return Colour{clamp01(base.r * lit * (1 + hue)), clamp01(base.g * lit), clamp01(base.b * lit * (1 - hue)), 1};
    };

    for (int variant = 0; variant < kOakLeafVariants; ++variant) {
        const Point o = oakLeafCellOrigin(variant);
        Contour outline;
        for (const Point& p : oakLeafOutline(variant))
            outline.push_back({(o.x + p.x * kOakLeafCellSize) * S, (o.y + p.y * kOakLeafCellSize) * S});
        const Point centre{(o.x + 0.5f * kOakLeafCellSize) * S, (o.y + 0.5f * kOakLeafCellSize) * S};
        // Leaves stay a few texels inside the outline, so that filtering
        // never reaches past it.
        const Contour limit = inset(outline, 3.0f * ss);
        // The cluster's shadowed depths, seen between the leaves: dark leaf
        // mass filling its inner part, and thinner towards the rim, yet
        // nowhere clear. The cards write depth wherever they are drawn, even
        // where the picture is clear, and where two cards cross or overlap
        // out of order a clear gap would show the sky through the foliage.
        // The thin mass reaches a little past the outline everywhere, into
        // the sharp leaf tips too.
        // Between the rim leaves it shows as narrow, dark, leaf-shaped gaps
        // into the depth of the crown.
        Colour thin = colourOf(0.36f, 0);
        thin.a = 0.8f;
        fillShape(big, {shrunk(outline, centre, 1.04f)}, thin);
        fillShape(big, {shrunk(outline, centre, 0.72f)}, colourOf(0.34f, 0));
        // Twigs from the stalk below the middle.
        const Point stalk{centre.x, centre.y + cell * 0.18f};
        for (int t = 0; t < 6; ++t) {
            const float a = -kPi / 2 + float(t - 2.5f) * 0.5f + float(rng.range(-0.2, 0.2));
            const float r = cell * float(rng.range(0.22, 0.32));
            fillShape(big,
                      stroke({stalk,
                              {stalk.x + std::cos(a) * r * 0.5f, stalk.y + std::sin(a) * r * 0.5f + cell * 0.02f},
                              {stalk.x + std::cos(a) * r, stalk.y + std::sin(a) * r}},
                             cell * 0.012f),
                      rgb(0.18f, 0.14f, 0.10f));
        }
        // The leaves, the shaded ones first and the lit ones over them. A
        // leaf that would reach past the outline is made smaller, or left out.
        struct Leaf {
            float x, y, len, width, turn, lit, hue;
        };
        std::vector<Leaf> leaves;
        for (int i = 0; i < perCluster * 3 && int(leaves.size()) < perCluster; ++i) {
            const float a = float(rng.range(0, 2 * kPi));
            const float r = float(std::pow(rng.uniform(), 0.55)) * 0.5f * cell;
            const Point at{centre.x + std::cos(a) * r, centre.y + std::sin(a) * r};
            if (!insideOutline(limit, at))
                continue;
            // Leaves point away from the stalk, those at the rim the most.
            const float away = std::atan2(at.y - stalk.y, at.x - stalk.x);
            float len = cell * float(rng.range(0.11, 0.16));
            const float turn = away + float(rng.range(-0.8, 0.8));
            bool fits = false;
            for (int shrink = 0; shrink < 4 && !fits; ++shrink, len *= 0.8f) {
                fits = true;
                for (const Point& p : leaf) {
                    const float c = std::cos(turn) * len, s = std::sin(turn) * len;
                    if (!insideOutline(limit, {at.x + c * p.x - s * p.y, at.y + s * p.x + c * p.y})) {
                        fits = false;
                        break;
                    }
                }
            }
            if (!fits)
                continue;
            len /= 0.8f;
            // Lit from above, darker below and towards the middle of the
            // cluster, where the outer leaves shade the inner ones.
            const float rim = r / (0.5f * cell);
            const float lit = 0.45f + 0.35f * clamp01(0.5f - (at.y - centre.y) / cell * 1.6f) + 0.25f * rim +
                              float(rng.range(-0.15, 0.15));
            leaves.push_back({at.x, at.y, len, 1, turn, lit, float(rng.range(-0.1, 0.1))});
        }
        std::stable_sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) { return a.lit < b.lit; });
        // Over them the leaves of the rim, whose blades make the outline,
        // each a shade of its own.
        std::vector<Leaf> rim;
        std::vector<Contour> rimBlades;
        for (const OakRimLeaf& r : oakLeafRim(variant)) {
            const Point at{(o.x + r.at.x * kOakLeafCellSize) * S, (o.y + r.at.y * kOakLeafCellSize) * S};
            const float lit =
                0.62f + 0.3f * clamp01(0.5f - (at.y - centre.y) / cell * 1.6f) + float(rng.range(-0.16, 0.16));
            rim.push_back(
                {at.x, at.y, r.len * kOakLeafCellSize * S, r.width, r.turn, lit, float(rng.range(-0.12, 0.12))});
            // The card's outline follows the rim leaves only to within a few
            // texels: the blade, a little wider, lies under each leaf, so
            // that the sliver between the leaf and the card's edge is leaf
            // and not the dark mass, which showed as a dark rim round the
            // cluster against the sky.
            Contour blade;
            for (const Point& q : placedLeaf(r, kOakOutlineTolerance + 0.005f))
                blade.push_back({(o.x + q.x * kOakLeafCellSize) * S, (o.y + q.y * kOakLeafCellSize) * S});
            rimBlades.push_back(blade);
        }
        for (size_t k = 0; k < rim.size(); ++k) {
            const Colour c = colourOf(0.9f * rim[k].lit, rim[k].hue);
            fillShape(big, {rimBlades[k]}, c);
        }
        std::stable_sort(rim.begin(), rim.end(), [](const Leaf& a, const Leaf& b) { return a.lit < b.lit; });
        leaves.insert(leaves.end(), rim.begin(), rim.end());
        for (const Leaf& l : leaves) {
            const float ct = std::cos(l.turn) * l.len, st = std::sin(l.turn) * l.len;
            const Colour colour = colourOf(l.lit, l.hue);
            fillShape(big, transform({leaf}, ct, -st * l.width, st, ct * l.width, l.x, l.y), colour);
            // The midrib, a little lighter than the blade.
            fillShape(big, stroke({{l.x, l.y}, {l.x + ct * 0.9f, l.y + st * 0.9f}}, S * 0.0025f),
                      Colour{clamp01(colour.r * 1.25f), clamp01(colour.g * 1.2f), clamp01(colour.b * 1.1f), 1});
        }
    }
    Image img = downsample(big, ss);

    // Where the picture is clear, its colour is that of the nearest leaves,
    // so that filtering and mip-mapping blend leaf into leaf at the edges and
    // never bring in a dark or light fringe.
    Image spread = img;
    for (Colour& c : spread.px)
        c = Colour{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
    gaussianBlur(spread, 4.0f);
    const Colour fallback{base.r * 0.5f, base.g * 0.5f, base.b * 0.5f, 0};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Colour& px = img.at(x, y);
            const float n = noise2(float(x) * 0.25f, float(y) * 0.25f, seed + 5);
            const Colour& s = spread.at(x, y);
            Colour c = px;
            if (px.a < 1) {
                const Colour around = s.a > 1e-3f ? Colour{s.r / s.a, s.g / s.a, s.b / s.a, 0} : fallback;
                c = lerp(around, px, px.a);
            }
            // Around the leaves the picture is nearly opaque too: the card's
            // own outline cuts the cluster out, and filtering across that
            // edge then brings in no clear rim, which would write depth and
            // show the sky where a card behind is drawn after this one.
            const float a = s.a > 0.01f ? std::max(px.a, 0.8f) : px.a;
            px = Colour{clamp01(c.r * (0.92f + 0.1f * n)), clamp01(c.g * (0.92f + 0.1f * n)),
                        clamp01(c.b * (0.92f + 0.1f * n)), a};
        }
    return img;
}

}  // namespace mediac
