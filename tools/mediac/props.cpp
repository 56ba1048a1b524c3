// The still models: the sword, the ribbon tied to it, the spot-light cone
// above it, and the oak.
#include "models.h"
#include "mediac.h"

#include <algorithm>

namespace mediac {

namespace {

constexpr float kPi = 3.14159265358979f;

// The sword's frame: the sword stands on the vertical axis through the frame
// box's centre; the ground there lies at this height.
constexpr float kFrameGround = -60.87f;
constexpr float kGuardY = 27.7f;

}  // namespace

GeneratedModel makeSword()
{
    GeneratedModel m;
    m.emd.materials = {material("sword_blade.jpg"), material("sword_guard.jpg"), material("sword_grip.jpg"),
                       material("sword_pommel.jpg")};
    MeshBuilder mesh;
    // Blade: a lens-shaped section, its point in the ground.
    const float tip = kFrameGround - 20.0f;
    mesh.part = 0;
    mesh.tube(0, {{0, tip, 0}, {0, tip + 4, 0}, {0, tip + 16, 0}, {0, kGuardY - 30, 0}, {0, kGuardY - 1.5f, 0}},
              {0.3f, 2.2f, 4.6f, 5.0f, 5.4f}, {0.1f, 0.5f, 1.1f, 1.2f, 1.3f}, 8, 1, 0.6f, false, true, {0, 0, 1});
    // Cross-guard along x, the grip and the pommel above it.
    mesh.part = 1;
    mesh.tube(
        1,
        {{-17, kGuardY, 0}, {-12, kGuardY + 0.5f, 0}, {0, kGuardY + 1, 0}, {12, kGuardY + 0.5f, 0}, {17, kGuardY, 0}},
        {2.6f, 2.2f, 3.2f, 2.2f, 2.6f}, {1.8f, 1.6f, 2.2f, 1.6f, 1.8f}, 8, 1, 2, true, true);
    mesh.part = 2;
    mesh.tube(2, {{0, kGuardY + 2.5f, 0}, {0, kGuardY + 14, 0}, {0, kGuardY + 27, 0}}, {2.4f, 2.2f, 2.4f},
              {2.4f, 2.2f, 2.4f}, 8, 2, 3, false, false, {0, 0, 1});
    mesh.part = 3;
    mesh.ellipsoid(3, {0, kGuardY + 31, 0}, {4.5f, 3.6f, 3.6f}, axisAngle({0, 0, 1}, kPi / 2), 10, 6, 1, 1);
    mesh.computeNormals();
    m.emd.objects.push_back(meshObject("Sword", mesh, {}));
    m.emd.objects.push_back(boxObject("Box01", kSwordFrameMin, kSwordFrameMax));
    return m;
}

GeneratedModel makeRibbonMesh()
{
    GeneratedModel m;
    m.emd.materials = {material("ribbon_mesh.tga")};
    MeshBuilder mesh;
    const float x = -5.4f;
    // A band around the guard, then two tails hanging from it with a gentle twist.
    mesh.tube(0, {{x - 1.2f, kGuardY, 0}, {x + 1.2f, kGuardY, 0}}, {4.2f, 4.2f}, {3.4f, 3.4f}, 12, 1, 0.5f, false,
              false);
    for (int side = 0; side < 2; ++side) {
        std::vector<V3> path;
        std::vector<float> w, t;
        const float s = side ? 1.0f : -1.0f;
        for (int i = 0; i <= 8; ++i) {
            const float f = float(i) / 8;
            path.push_back({x + s * 1.5f * f + 0.8f * std::sin(f * 5), kGuardY - 2 - 44 * f, s * (3.2f + 6 * f)});
            w.push_back(2.4f - 0.6f * f);
            t.push_back(0.25f);
        }
        mesh.tube(0, path, w, t, 4, 1, 2.0f, false, false, {0, 0, 1});
    }
    mesh.computeNormals();
    m.emd.objects.push_back(meshObject("Ribbon", mesh, {}));
    m.emd.objects.push_back(boxObject("Box01", kSwordFrameMin, kSwordFrameMax));
    return m;
}

GeneratedModel makeSpotLight()
{
    GeneratedModel m;
    m.emd.materials = {material("SpotLight.tga")};
    MeshBuilder mesh;
    const float height = 521.9f;
    std::vector<V3> path;
    std::vector<float> r;
    for (int i = 0; i <= 6; ++i) {
        const float f = float(i) / 6;
        path.push_back({0, height * (1 - f), 0});
        r.push_back(5 + 70 * f);
    }
    mesh.tube(0, path, r, r, 16, 1, 100.0f / height, false, false);
    mesh.computeNormals();
    m.emd.objects.push_back(meshObject("Cone", mesh, {}));
    return m;
}

namespace {

// A trunk of rings about a vertical axis whose radius swells into root
// buttresses at the foot: `lobes` is how far the buttresses stand out at
// each ring (0 for a round ring).
void trunkLoft(MeshBuilder& mesh, int material, const std::vector<V3>& centres, const std::vector<float>& radii,
               const std::vector<float>& lobes, float phase, int sides)
{
    std::vector<int> firsts;
    float along = 0;
    for (size_t i = 0; i < centres.size(); ++i) {
        if (i > 0)
            along += length(centres[i] - centres[i - 1]);
        firsts.push_back(int(mesh.vertices.size()));
        for (int s = 0; s <= sides; ++s) {
            const float a = 2 * kPi * float(s) / float(sides);
            const float ridge = 0.5f + 0.5f * std::cos(5 * a + phase);
            const float r =
                radii[i] * (1 + lobes[i] * ridge * ridge * ridge) * (1 + 0.04f * std::sin(3 * a + float(i)));
            // The side is x, the up is z: the same turning as a tube along +y.
            mesh.add(centres[i] + V3{std::cos(a) * r, 0, std::sin(a) * r}, 2 * float(s) / float(sides), along / 160);
        }
    }
    for (size_t i = 0; i + 1 < centres.size(); ++i)
        for (int s = 0; s < sides; ++s) {
            const int a = firsts[i] + s, b = a + 1, c = firsts[i + 1] + s, d = c + 1;
            mesh.tri(material, a, c, b);
            mesh.tri(material, b, c, d);
        }
}

}  // namespace

GeneratedModel makeOak()
{
    GeneratedModel m;
    m.emd.materials = {material("oak_bark.jpg"), material("oak_leaves.tga")};
    MeshBuilder mesh;
    Rng rng(9001);
    // A short, thick trunk on root buttresses; its foot is the lowest point
    // of the tree.
    mesh.part = 0;
    trunkLoft(mesh, 0,
              {{0, 0, 0}, {0, 6, 0}, {0, 16, 0}, {1, 34, 0}, {2, 66, 1}, {0, 104, 2}, {-2, 140, 1}, {-1, 168, 0}},
              {26, 24, 22.5f, 21, 20, 19.5f, 18.5f, 16}, {0.4f, 0.34f, 0.17f, 0.05f, 0, 0, 0, 0}, 0.7f, 14);
    // The main boughs leave the trunk low and spread wide, rising as they
    // go; each forks into smaller branches that carry the leaf clusters.
    std::vector<V3> tips;
    const int boughs = 6;
    const float firstTurn = float(rng.range(0, 2 * kPi));
    for (int b = 0; b < boughs; ++b) {
        const float a = firstTurn + float(b) * 2 * kPi / boughs + float(rng.range(-0.25, 0.25));
        const V3 out{std::cos(a), 0, std::sin(a)};
        const V3 side{-out.z, 0, out.x};
        const float y0 = 128 + float(b % 3) * 16;
        const float reach = float(rng.range(125, 155));
        const V3 start{0, y0, 0};
        // Each bough leaves the trunk nearly level, then turns upwards,
        // wandering a little from side to side.
        const float wander = float(rng.range(-1, 1)), phase = float(rng.range(0, 2 * kPi));
        auto along = [&](float t) {
            return start + out * (reach * t) + V3{0, reach * 0.95f * std::pow(t, 1.6f) + 8 * t, 0} +
                   side * (9 * wander * std::sin(kPi * t * 1.5f + phase) * t);
        };
        std::vector<V3> path;
        std::vector<float> radius;
        for (int k = 0; k <= 5; ++k) {
            const float t = float(k) / 5;
            path.push_back(along(t));
            radius.push_back(12.5f - 10 * std::pow(t, 0.8f));
        }
        mesh.tube(0, path, radius, radius, 7, 1, 1.2f, false, true);
        tips.push_back(path.back());
        for (int f = 0; f < 2; ++f) {
            const float s = f ? -1.0f : 1.0f;
            const V3 from = along(float(rng.range(0.45, 0.7)));
            const V3 dir = normalise(out * 0.8f + side * (0.8f * s) + V3{0, float(rng.range(0.3, 0.9)), 0});
            const float len = float(rng.range(70, 95));
            const V3 bend{0, float(rng.range(4, 12)), 0};
            const V3 to = from + dir * len + bend;
            mesh.tube(0, {from, from + dir * (len * 0.35f), from + dir * (len * 0.7f) + bend * 0.6f, to},
                      {5, 3.8f, 2.5f, 1.0f}, {5, 3.8f, 2.5f, 1.0f}, 5, 1, 0.6f, false, true);
            tips.push_back(to);
        }
    }
    // A leader that carries on up through the middle of the crown.
    mesh.tube(0, {{-1, 160, 0}, {4, 240, -3}, {0, 320, 2}}, {14, 9, 2.5f}, {14, 9, 2.5f}, 7, 1, 1.2f, false, true);
    tips.push_back({0, 320, 2});

    // The crown: leaf clusters at the branch tips and over a broad, lumpy
    // dome. The cards write depth where they are clear too, so a card drawn
    // later behind one drawn earlier loses that part: the clusters are stored
    // from the middle of the crown outwards, and from the top down, so that
    // the leaves nearest a camera beside or below the crown come last.
    const V3 crown{0, 322, 0};
    const V3 crownRadii{188, 108, 188};
    std::vector<V3> clusters = tips;
    for (int i = 0; i < 170; ++i) {
        const float a = float(rng.range(0, 2 * kPi));
        const float e = float(std::asin(rng.range(-0.75, 1.0)));
        const float lump = 0.78f + 0.22f * (0.5f + 0.5f * std::sin(3 * a + 2 * e)) * float(rng.range(0.7, 1.0));
        const float depth = i % 4 == 0 ? float(rng.range(0.45, 0.75)) : 1.0f;  // a few inside, for body
        clusters.push_back(crown + V3{std::cos(a) * std::cos(e) * crownRadii.x, std::sin(e) * crownRadii.y,
                                      std::sin(a) * std::cos(e) * crownRadii.z} *
                                       (lump * depth));
    }
    auto inCrown = [&](V3 p) {
        const V3 d = p - crown;
        return std::sqrt(d.x * d.x / (crownRadii.x * crownRadii.x) + d.y * d.y / (crownRadii.y * crownRadii.y) +
                         d.z * d.z / (crownRadii.z * crownRadii.z));
    };
    auto drawOrder = [&](V3 p) { return inCrown(p) - 0.35f * (p.y - crown.y) / crownRadii.y; };
    std::stable_sort(clusters.begin(), clusters.end(), [&](V3 a, V3 b) { return drawOrder(a) < drawOrder(b); });
    mesh.part = 1;
    for (const V3& c : clusters) {
        const float s = float(rng.range(40, 52));
        // Three cards square to each other, turned at random, so that one of
        // them faces any camera more or less.
        const V3 a = normalise({float(rng.range(-1, 1)), float(rng.range(-1, 1)), float(rng.range(-1, 1))});
        V3 b = cross(a, V3{float(rng.range(-1, 1)), float(rng.range(-1, 1)), float(rng.range(-1, 1))});
        b = length(b) < 1e-3f ? normalise(cross(a, V3{0, 1, 0.3f})) : normalise(b);
        const V3 axes[3] = {a, b, cross(a, b)};
        for (int k = 0; k < 3; ++k) {
            const V3 u = axes[(k + 1) % 3] * s, v = axes[(k + 2) % 3] * s;
            mesh.quad(1, c - u + v, c + u + v, c + u - v, c - u - v);
        }
    }
    mesh.computeNormals();
    // Leaves are lit as a round crown, not as flat cards.
    for (MeshVertex& v : mesh.vertices)
        if (v.part == 1) {
            const V3 d = v.p - crown;
            v.n = normalise(normalise({d.x / crownRadii.x, d.y / crownRadii.y, d.z / crownRadii.z}) + v.n * 0.25f);
        }
    m.emd.objects.push_back(meshObject("Oak", mesh, {}));
    return m;
}

}  // namespace mediac
