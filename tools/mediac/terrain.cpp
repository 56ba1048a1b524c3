// The world layout shared by the data files: the fixed placements of the
// models, the meadows, and the ground built around them.
#include "models.h"
#include "mediac.h"

#include <algorithm>

namespace mediac {

const V3 kSwordFrameMin{-220.0f, -82.4f, -220.0f};
const V3 kSwordFrameMax{220.0f, 82.4f, 220.0f};

const Placement kHorsePlacement{92.0f, 0.00785366f, 0.99997f, {-422.248f, 79.8004f, 7.354f}};
const Placement kSwordPlacement{164.8f, -0.98643f, 0.164187f, {222.475f, 60.8652f, 62.9201f}};
const Placement kSpotPlacement{521.9f, 1.0f, 0.0f, {222.475f, -43.8652f, 62.9201f}};
const Placement kOakPlacement{521.9f, -0.568565f, -0.822646f, {-533.706f, 214.096f, 135.629f}};

V3 placePoint(const Placement& place, V3 boxMin, V3 boxMax, V3 p)
{
    const V3 c = boxMin + (boxMax - boxMin) * 0.5f;
    const float s = place.fit / (boxMax.y - boxMin.y);
    const V3 q = (p - c) * s;
    return V3{q.x * place.cosT + q.z * place.sinT, q.y, -q.x * place.sinT + q.z * place.cosT} + place.position;
}

namespace {

constexpr float kCell = 1200.0f / 39.0f;

float cellX(int c) { return -600.0f + float(c) * kCell; }
float cellZ(int r) { return 600.0f - float(r) * kCell; }

float smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Ground the models stand on: a flat plateau at the target height that
// blends into the hills around it.
struct Anchor {
    float x, z, y, flat, reach;
};

std::vector<Anchor> anchors()
{
    std::vector<Anchor> list;
    // The horse's hooves are the bottom of its box, under the box's centre.
    list.push_back({kHorsePlacement.position.x, kHorsePlacement.position.z,
                    kHorsePlacement.position.y - kHorsePlacement.fit * 0.5f + 0.3f, 70, 150});
    // The sword's blade goes into the ground well below the cross-guard.
    list.push_back({kSwordPlacement.position.x, kSwordPlacement.position.z, 0.0f, 45, 170});
    // The oak's trunk base: the bottom of its box, wherever the trunk lies in it.
    const GeneratedModel oak = makeOak();
    V3 lo, hi;
    modelBox(oak.emd, lo, hi);
    const V3 base = placePoint(kOakPlacement, lo, hi, {0, lo.y, 0});
    list.push_back({base.x, base.z, base.y + 1.0f, 60, 100});
    return list;
}

}  // namespace

std::vector<Meadow> meadows() { return {{cellX(27), cellZ(16), 9 * kCell}, {cellX(9), cellZ(14), 11 * kCell}}; }

float Landscape::groundAt(float x, float z) const
{
    const float cx = size / float(width - 1), cz = size / float(height - 1);
    const int c = std::clamp(int((size / 2 + x) / cx), 0, width - 2);
    const int r = std::clamp(int((size / 2 - z) / cz), 0, height - 2);
    const float fx = (x - (-size / 2 + float(c) * cx)) / cx;  // 0..1 towards +x
    const float fz = ((size / 2 - float(r) * cz) - z) / cz;   // 0..1 towards the next row
    const float h00 = vertexHeight(c, r), h10 = vertexHeight(c + 1, r), h01 = vertexHeight(c, r + 1),
                h11 = vertexHeight(c + 1, r + 1);
    // Split along the diagonal from (c, r) to (c + 1, r + 1).
    if (fz > fx)
        return h00 + (h11 - h01) * fx + (h01 - h00) * fz;
    return h00 + (h10 - h00) * fx + (h11 - h10) * fz;
}

Landscape makeLandscape()
{
    Landscape land;
    land.heights.resize(size_t(land.width) * land.height);
    const std::vector<Meadow> fields = meadows();
    const std::vector<Anchor> fixed = anchors();
    for (int r = 0; r < land.height; ++r)
        for (int c = 0; c < land.width; ++c) {
            const float x = cellX(c), z = cellZ(r);
            // Rolling hills, calmer on the meadows, rising towards the rim.
            float calm = 1.0f;
            for (const Meadow& m : fields)
                calm = std::min(calm,
                                0.35f + 0.65f * smooth(m.radius * 0.5f, m.radius * 1.1f, std::hypot(x - m.x, z - m.z)));
            const float rim = smooth(380.0f, 620.0f, std::max(std::fabs(x), std::fabs(z)));
            float h = 4.0f + 22.0f * calm * fbm2(x / 420.0f + 3.1f, z / 420.0f + 7.7f, 1201, 4) + 34.0f * rim;
            h -= 30.0f * smooth(350.0f, 0.0f, std::hypot(x + 520.0f, z - 330.0f));  // the hollow below the oak
            for (const Anchor& a : fixed) {
                const float w = 1.0f - smooth(a.flat, a.reach, std::hypot(x - a.x, z - a.z));
                h = h * (1 - w) + a.y * w;
            }
            land.heights[size_t(r) * land.width + c] = std::clamp(h, -60.0f, 45.0f);
        }
    return land;
}

std::vector<Obstacle> obstacles()
{
    std::vector<Obstacle> list;
    list.push_back({kHorsePlacement.position.x, kHorsePlacement.position.z, 70, 20, 140});
    list.push_back({kSwordPlacement.position.x, kSwordPlacement.position.z, 40, -30, 160});
    const GeneratedModel oak = makeOak();
    V3 lo, hi;
    modelBox(oak.emd, lo, hi);
    const V3 base = placePoint(kOakPlacement, lo, hi, {0, lo.y, 0});
    const V3 top = placePoint(kOakPlacement, lo, hi, hi);
    const float radius = std::max(std::max(-lo.x, hi.x), std::max(-lo.z, hi.z)) * kOakPlacement.fit / (hi.y - lo.y);
    list.push_back({base.x, base.z, radius + 20, base.y - 10, top.y + 10});
    return list;
}

}  // namespace mediac
