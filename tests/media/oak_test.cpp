// The oak as the compiler makes it: boughs that form one closed body with no
// limb floating free of its parent, leaf clusters that lie inside the cards
// showing them with soft edges and opaque middles, and bark that tiles.
#include "oak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace {

using namespace mediac;

const std::string kRecipes = KESTRUNE_MEDIA_RECIPES;

// A copy: the recipe it is read from is usually a temporary.
RecipeLine Item(const std::vector<RecipeLine>& recipe, const std::string& output)
{
    for (const RecipeLine& line : recipe)
        if (!line.words.empty() && line.words[0] == output)
            return line;
    throw Error("no recipe line for " + output);
}

const OakBuild& Oak()
{
    static const OakBuild oak = buildOak();
    return oak;
}

// Distance from p to the limb's axis, and the tube's radius at the nearest point.
std::pair<float, float> NearestOnAxis(const OakLimb& limb, V3 p)
{
    std::pair<float, float> best{1e30f, 0};
    for (size_t i = 0; i + 1 < limb.axis.size(); ++i) {
        const V3 a = limb.axis[i], ab = limb.axis[i + 1] - a;
        const float t = std::clamp(dot(p - a, ab) / std::max(dot(ab, ab), 1e-12f), 0.0f, 1.0f);
        const float d = length(p - (a + ab * t));
        if (d < best.first)
            best = {d, limb.radius[i] + (limb.radius[i + 1] - limb.radius[i]) * t};
    }
    return best;
}

// The bark is closed except where a limb starts: there its open end lies
// inside its parent's tube, so nowhere can the sky be seen through a gap
// at a fork or into an open tube.
TEST(MediaOak, BoughsAreClosedAndEveryLimbStartsInsideItsParent)
{
    const OakBuild& oak = Oak();
    ASSERT_GT(oak.limbs.size(), 10u);
    for (size_t i = 1; i < oak.limbs.size(); ++i) {
        const OakLimb& limb = oak.limbs[i];
        ASSERT_GE(limb.parent, 0) << "limb " << i;
        ASSERT_LT(size_t(limb.parent), oak.limbs.size());
        EXPECT_LT(NearestOnAxis(oak.limbs[size_t(limb.parent)], limb.axis[0]).first, 0.01f)
            << "limb " << i << " does not start on its parent's axis";
    }

    const kformats::EmdObject& o = oak.model.emd.objects.at(0);
    // Vertices at one place are one corner (the bark's seams repeat them).
    std::map<std::tuple<long, long, long>, int> corners;
    std::vector<int> corner(o.vertices.size());
    std::vector<V3> at;
    for (size_t i = 0; i < o.vertices.size(); ++i) {
        const auto& p = o.vertices[i].position;
        const auto key = std::make_tuple(std::lround(p[0] * 1000), std::lround(p[1] * 1000), std::lround(p[2] * 1000));
        const auto [it, added] = corners.emplace(key, int(at.size()));
        if (added)
            at.push_back({p[0], p[1], p[2]});
        corner[i] = it->second;
    }
    std::map<std::pair<int, int>, int> edges;
    size_t barkTriangles = 0;
    for (const kformats::EmdGroup& g : o.groups)
        if (g.material == 0)
            for (const auto& t : g.positionTriangles) {
                ++barkTriangles;
                for (int k = 0; k < 3; ++k) {
                    const int a = corner[size_t(t[size_t(k)])], b = corner[size_t(t[size_t((k + 1) % 3)])];
                    ++edges[{std::min(a, b), std::max(a, b)}];
                }
            }
    ASSERT_GT(barkTriangles, 1000u);
    int open = 0, exposed = 0;
    for (const auto& [edge, uses] : edges) {
        EXPECT_LE(uses, 2) << "an edge shared by " << uses << " triangles";
        if (uses != 1)
            continue;
        ++open;
        for (int c : {edge.first, edge.second}) {
            bool buried = false;
            for (const OakLimb& limb : oak.limbs) {
                const auto [d, r] = NearestOnAxis(limb, at[size_t(c)]);
                buried = buried || d < 0.98f * r;
            }
            if (!buried && exposed++ < 5)
                ADD_FAILURE() << "an open edge shows at " << at[size_t(c)].x << ", " << at[size_t(c)].y << ", "
                              << at[size_t(c)].z;
        }
    }
    EXPECT_GT(open, 0);  // the limbs' starts
    EXPECT_EQ(exposed, 0);
}

// The cards write depth wherever they cover, clear or not (the model pass
// draws them with an alpha reference of 0): each cluster lies wholly inside
// its card's outline, is opaque over most of it, and fades out over a texel
// or two at the leaves' edges instead of ending in a straight cut. Where it
// is clear, the picture carries the colour of the leaves nearby, so that
// filtering does not draw a dark rim around them.
TEST(MediaOak, LeafClustersFillTheirCardsWithSoftEdges)
{
    const RecipeLine item = Item(readRecipe(kRecipes + "/pictures.txt"), "Models/oak_leaves.tga");
    const Image img = makeOakLeaves(item);
    ASSERT_EQ(img.width, img.height);
    const float size = float(img.width);
    for (int variant = 0; variant < kOakLeafVariants; ++variant) {
        SCOPED_TRACE("cluster " + std::to_string(variant));
        const Point origin = oakLeafCellOrigin(variant);
        const Contour outline = oakLeafOutline(variant);
        // Inside the (lobed) outline grown or shrunk about the card's middle by f.
        auto inside = [&](float x, float y, float f) {
            bool in = false;
            for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
                const Point a{0.5f + (outline[i].x - 0.5f) * f, 0.5f + (outline[i].y - 0.5f) * f};
                const Point b{0.5f + (outline[j].x - 0.5f) * f, 0.5f + (outline[j].y - 0.5f) * f};
                if ((a.y > y) != (b.y > y) && x < a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y))
                    in = !in;
            }
            return in;
        };
        const int x0 = int(origin.x * size), y0 = int(origin.y * size), cell = int(kOakLeafCellSize * size);
        int within = 0, opaque = 0, soft = 0, clear = 0;
        int minX = cell, maxX = 0, minY = cell, maxY = 0;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const Colour& c = img.at(x0 + x, y0 + y);
                const float u = (float(x) + 0.5f) / float(cell), v = (float(y) + 0.5f) / float(cell);
                // The cards write depth wherever they are drawn, clear or not:
                // a clear texel inside a card, or just past its edge where
                // filtering reaches, would show the sky through the foliage
                // where a card behind is drawn after it.
                if (inside(u, v, 1.04f))
                    clear += c.a < 0.6f;
                if (!inside(u, v, 1))
                    continue;
                ++within;
                opaque += c.a > 0.9f;
                soft += c.a > 0.1f && c.a < 0.9f;
                if (c.a > 0.9f) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
            }
        EXPECT_EQ(clear, 0) << "the card is clear within its outline or at its edge";
        EXPECT_GT(float(opaque), 0.75f * float(within)) << "much of the card is only half opaque";
        EXPECT_GT(soft, cell) << "the leaves end in hard edges";
        EXPECT_LT(float(opaque), 0.9f * float((maxX - minX + 1) * (maxY - minY + 1))) << "the cluster is a rectangle";
    }
}

// The clusters read as masses of rounded oak leaves, not holly: the outline
// the cards follow turns through no sharp point (within any stretch of five
// texels it turns by less than 100 degrees; a pointed tip turns by 120 or
// more at one corner), and every corner of it can be seen from the middle,
// round which each card is a fan.
TEST(MediaOak, LeafClusterOutlinesAreRoundedFansRoundTheirMiddle)
{
    constexpr float kPi = 3.14159265f;
    for (int variant = 0; variant < kOakLeafVariants; ++variant) {
        SCOPED_TRACE("cluster " + std::to_string(variant));
        const Contour c = oakLeafOutline(variant);
        const size_t n = c.size();
        ASSERT_GE(n, 8u);
        std::vector<float> turn(n), length(n);
        for (size_t i = 0; i < n; ++i) {
            const Point a = c[(i + n - 1) % n], b = c[i], d = c[(i + 1) % n];
            // Clockwise on screen (y down) round the middle: each edge's
            // fan triangle has the same winding.
            EXPECT_GT((b.x - 0.5f) * (d.y - 0.5f) - (b.y - 0.5f) * (d.x - 0.5f), 0) << "corner " << i;
            float t = std::atan2(d.y - b.y, d.x - b.x) - std::atan2(b.y - a.y, b.x - a.x);
            t = t > kPi ? t - 2 * kPi : t < -kPi ? t + 2 * kPi : t;
            turn[i] = t;
            length[i] = std::hypot(d.x - b.x, d.y - b.y);
        }
        const float stretch = 5.0f / 256;  // five texels of the cell
        float sharpest = 0;
        for (size_t i = 0; i < n; ++i) {
            float sum = 0, along = 0;
            for (size_t k = 0; k < n && along <= stretch; ++k) {
                sum += turn[(i + k) % n];
                along += length[(i + k) % n];
                sharpest = std::max(sharpest, sum);
            }
        }
        EXPECT_LT(sharpest * 180 / kPi, 100) << "the outline has a sharp point";
    }
}

// The cameras that come near the oak see almost every leaf card well off its edge
// (a card seen edge-on shows as a thin line), and the crown in clumps that
// are light on top and dark below under the scene's two lights.
TEST(MediaOak, LeafCardsFaceTheCamerasAndClumpsAreLitFromAbove)
{
    const OakBuild& oak = Oak();
    const kformats::EmdObject& o = oak.model.emd.objects.at(0);
    V3 lo, hi;
    modelBox(oak.model.emd, lo, hi);
    auto world = [&](int32_t i) {
        const auto& p = o.vertices[size_t(i)].position;
        return placePoint(kOakPlacement, lo, hi, {p[0], p[1], p[2]});
    };
    const V3 crown = placePoint(kOakPlacement, lo, hi, (lo + hi) * 0.5f);
    std::vector<V3> cameras;
    for (const kformats::EvdTrack& track : makeCameraTracks(makeLandscape()))
        for (const V3& p : sampleTrack(track, 20))
            if (length(p - crown) < 600)
                cameras.push_back(p);
    ASSERT_GT(cameras.size(), 20u);

    // Direct light of a normal under the scene's lights (their directions
    // and diffuse strengths), as the device computes it per vertex.
    const V3 lights[2] = {normalise({0.664f, -0.342f, 0.664f}), normalise({-0.852f, -0.342f, -0.397f})};
    const float strength[2] = {0.35f, 0.45f};
    auto lit = [&](V3 n) {
        float sum = 0;
        for (int k = 0; k < 2; ++k)
            sum += strength[k] * std::max(0.0f, -dot(n, lights[k]));
        return sum;
    };
    size_t cards = 0;
    std::vector<int> edgeOn(cameras.size(), 0);
    double upper = 0, lower = 0, upperArea = 0, lowerArea = 0;
    for (const kformats::EmdGroup& g : o.groups) {
        if (g.material != 1)
            continue;
        for (const auto& t : g.positionTriangles) {
            const V3 a = world(t[0]), b = world(t[1]), c = world(t[2]);
            const V3 n = normalise(cross(b - a, c - a));
            const V3 middle = (a + b + c) * (1.0f / 3);
            ++cards;
            for (size_t k = 0; k < cameras.size(); ++k)
                edgeOn[k] += std::fabs(dot(n, normalise(cameras[k] - middle))) < 0.2f;
            // The light is interpolated over the triangle from its corners,
            // so its mean over the triangle is theirs. Each card is a fan
            // round its middle, the first corner of every triangle: the
            // triangle lies in the card's upper or lower half.
            float mean = 0;
            for (const int32_t i : t) {
                const auto& vn = o.vertices[size_t(i)].normals.at(0).normal;
                // Normals turn with the model (its turn is about the vertical).
                const V3 m{vn[0], vn[1], vn[2]};
                const V3 w{m.x * kOakPlacement.cosT + m.z * kOakPlacement.sinT, m.y,
                           -m.x * kOakPlacement.sinT + m.z * kOakPlacement.cosT};
                mean += lit(w) / 3;
            }
            const double area = 0.5 * length(cross(b - a, c - a));
            const bool above = middle.y > a.y;
            (above ? upper : lower) += area * mean;
            (above ? upperArea : lowerArea) += area;
        }
    }
    ASSERT_GT(cards, 500u);
    // Within about 12 degrees of edge-on: a fifth of the cards of clusters
    // turned at random; here only the few high above a camera that passes
    // close below the crown.
    const int worst = *std::max_element(edgeOn.begin(), edgeOn.end());
    EXPECT_LT(float(worst), 0.06f * float(cards)) << "many cards are seen nearly edge-on";
    // The light averaged over the cards' area, their upper halves against
    // their lower ones.
    ASSERT_GT(upperArea, 0);
    ASSERT_GT(lowerArea, 0);
    const double ratio = (upper / upperArea) / (lower / lowerArea);
    EXPECT_GT(ratio, 1.3) << "the leaves' tops are not lighter than their undersides";
}

// Every bough tapers to a point among leaves: no bare stub sticks out of
// the crown, and no bough ends in a cut as thick as the bough.
TEST(MediaOak, EveryBoughTapersToAnEndAmongLeaves)
{
    const OakBuild& oak = Oak();
    const kformats::EmdObject& o = oak.model.emd.objects.at(0);
    std::vector<std::array<V3, 3>> leaves;
    for (const kformats::EmdGroup& g : o.groups)
        if (g.material == 1)
            for (const auto& t : g.positionTriangles) {
                std::array<V3, 3> tri;
                for (size_t k = 0; k < 3; ++k) {
                    const auto& p = o.vertices[size_t(t[k])].position;
                    tri[k] = {p[0], p[1], p[2]};
                }
                leaves.push_back(tri);
            }
    ASSERT_FALSE(leaves.empty());
    // Distance from p to a triangle: to its plane where p lies over it,
    // otherwise to the nearest edge.
    auto distance = [](V3 p, const std::array<V3, 3>& t) {
        const V3 n = normalise(cross(t[1] - t[0], t[2] - t[0]));
        bool over = true;
        for (size_t k = 0; k < 3; ++k)
            over = over && dot(cross(t[(k + 1) % 3] - t[k], p - t[k]), n) >= 0;
        if (over)
            return std::fabs(dot(p - t[0], n));
        float best = 1e30f;
        for (size_t k = 0; k < 3; ++k) {
            const V3 a = t[k], ab = t[(k + 1) % 3] - a;
            const float f = std::clamp(dot(p - a, ab) / std::max(dot(ab, ab), 1e-12f), 0.0f, 1.0f);
            best = std::min(best, length(p - (a + ab * f)));
        }
        return best;
    };
    int bare = 0;
    for (size_t i = 1; i < oak.limbs.size(); ++i) {
        const V3 tip = oak.limbs[i].axis.back();
        float nearest = 1e30f;
        for (const auto& t : leaves)
            nearest = std::min(nearest, distance(tip, t));
        const std::vector<float>& r = oak.limbs[i].radius;
        // No bough thinner than 3 is kept; each narrows at its end to well under that.
        EXPECT_LT(r.back(), 1.5f) << "bough " << i << " ends in a cut " << r.back() << " thick";
        if (nearest > 15) {
            ++bare;
            ADD_FAILURE() << "bough " << i << " ends bare at (" << tip.x << ", " << tip.y << ", " << tip.z
                          << "), the nearest leaves " << nearest << " away";
        }
    }
    EXPECT_EQ(bare, 0);
}

// Bark wraps around every bough a whole number of times and repeats along
// it: its left edge runs on into its right, its top into its bottom, as
// smoothly as its neighbouring columns and rows run into each other.
TEST(MediaOak, BarkTilesWithoutSeams)
{
    const RecipeLine item = Item(readRecipe(kRecipes + "/pictures.txt"), "Models/oak_bark.jpg");
    const Image img = makeOakBark(item);
    auto step = [&](int x0, int y0, int x1, int y1) {
        const Colour &a = img.at(x0, y0), &b = img.at(x1, y1);
        return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
    };
    const int w = img.width, h = img.height;
    // The seams, and the mean of every other pair of neighbouring columns (rows).
    double acrossSeam = 0, acrossInside = 0, alongSeam = 0, alongInside = 0;
    for (int y = 0; y < h; ++y) {
        acrossSeam += step(w - 1, y, 0, y);
        for (int x = 0; x + 1 < w; ++x)
            acrossInside += step(x, y, x + 1, y) / (w - 1);
    }
    for (int x = 0; x < w; ++x) {
        alongSeam += step(x, h - 1, x, 0);
        for (int y = 0; y + 1 < h; ++y)
            alongInside += step(x, y, x, y + 1) / (h - 1);
    }
    EXPECT_LT(acrossSeam, 2 * acrossInside);
    EXPECT_LT(alongSeam, 2 * alongInside);
    // And it has furrows: the picture is not a flat colour.
    EXPECT_GT(acrossInside / h, 0.02);
}

}  // namespace
