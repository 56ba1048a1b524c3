// The crow: a skinned bird (body, head, beak, three-jointed wings, tail, legs)
// authored in the sword's frame, perched on the cross-guard in its bind pose,
// and its six clips. The first clip flies in and lands, the four middle ones
// begin and end perched at the same place, the last flies away; every flight
// stays inside the frame's box.
#include "models.h"
#include "mediac.h"

#include <algorithm>

namespace mediac {

namespace {

constexpr float kPi = 3.14159265358979f;

enum CrowBone {
    Body,
    Neck,
    Head,
    Beak,
    WingL1,
    WingL2,
    WingL3,
    WingR1,
    WingR2,
    WingR3,
    Tail,
    LegL,
    FootL,
    LegR,
    FootR,
    BoneCount
};

// Perched on the guard, right of the blade, facing -z (across the guard).
const V3 kPerch{11.0f, 29.9f, 0.0f};
const Quat kFacing = axisAngle({0, 1, 0}, kPi / 2);  // turns the bird's +x (forward) to -z

V3 frame(V3 local) { return kPerch + rotate(kFacing, local); }
// A turn about one of the bird's own axes, expressed in the frame.
Quat turn(V3 localAxis, float radians) { return axisAngle(rotate(kFacing, localAxis), radians); }
Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

Quat nlerp(Quat a, Quat b, float t)
{
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0)
        b = {-b.x, -b.y, -b.z, -b.w};
    Quat q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

std::vector<Bone> crowBones()
{
    std::vector<Bone> b(BoneCount);
    auto set = [&](int i, const char* name, int parent, V3 head, V3 tail) {
        b[size_t(i)] = {name, parent, frame(head), frame(tail)};
    };
    set(Body, "CrowMain", -1, {0, 10, 0}, {10, 11, 0});
    set(Neck, "Neck", Body, {10, 12, 0}, {15, 16, 0});
    set(Head, "Head", Neck, {15, 16, 0}, {21, 17, 0});
    set(Beak, "Beak", Head, {21, 17, 0}, {28, 16, 0});
    set(WingL1, "WingL1", Body, {4, 13, 4}, {5, 13, 16});
    set(WingL2, "WingL2", WingL1, {5, 13, 16}, {3, 13, 30});
    set(WingL3, "WingL3", WingL2, {3, 13, 30}, {-3, 13, 42});
    set(WingR1, "WingR1", Body, {4, 13, -4}, {5, 13, -16});
    set(WingR2, "WingR2", WingR1, {5, 13, -16}, {3, 13, -30});
    set(WingR3, "WingR3", WingR2, {3, 13, -30}, {-3, 13, -42});
    set(Tail, "Tail", Body, {-10, 10, 0}, {-26, 8, 0});
    set(LegL, "LegL", Body, {0, 5, 3}, {1, 1, 3});
    set(FootL, "FootL", LegL, {1, 1, 3}, {5, 0, 3});
    set(LegR, "LegR", Body, {0, 5, -3}, {1, 1, -3});
    set(FootR, "FootR", LegR, {1, 1, -3}, {5, 0, -3});
    return b;
}

// Wings: folded along the back when perched (fold 1), spread when flying;
// flap > 0 beats them down.
void wings(Pose& p, float fold, float flap)
{
    p.local[WingL1] = turn({0, 1, 0}, -1.45f * fold) * turn({1, 0, 0}, flap + 0.15f * fold);
    p.local[WingL2] = turn({0, 1, 0}, -0.25f * fold) * turn({1, 0, 0}, 0.4f * flap);
    p.local[WingL3] = turn({0, 1, 0}, 0.3f * fold) * turn({1, 0, 0}, 0.3f * flap);
    p.local[WingR1] = turn({0, 1, 0}, 1.45f * fold) * turn({1, 0, 0}, -flap - 0.15f * fold);
    p.local[WingR2] = turn({0, 1, 0}, 0.25f * fold) * turn({1, 0, 0}, -0.4f * flap);
    p.local[WingR3] = turn({0, 1, 0}, -0.3f * fold) * turn({1, 0, 0}, -0.3f * flap);
}

void legsTucked(Pose& p, float tuck)
{
    p.local[LegL] = turn({0, 0, 1}, -1.2f * tuck);
    p.local[LegR] = turn({0, 0, 1}, -1.2f * tuck);
    p.local[FootL] = turn({0, 0, 1}, -0.8f * tuck);
    p.local[FootR] = turn({0, 0, 1}, -0.8f * tuck);
}

Pose perched()
{
    Pose p;
    p.local.assign(BoneCount, {});
    wings(p, 1, 0);
    return p;
}

float smoothStep(float a, float b, float t)
{
    const float x = std::clamp((t - a) / (b - a), 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

float bump(float t, float a, float b)
{
    if (t <= a || t >= b)
        return 0;
    const float s = std::sin(kPi * (t - a) / (b - a));
    return s * s;
}

// A flight along a Catmull-Rom path through `points` (root positions in the
// frame) during [t0, t1], easing in and out; heading follows the path and
// returns to the perched heading where the path ends on the perch.
struct Flight {
    std::vector<V3> points;
    float t0, t1;
    bool easeIn, easeOut;

    V3 at(float s) const
    {
        const int n = int(points.size()) - 1;
        const float f = std::clamp(s, 0.0f, 1.0f) * float(n);
        const int i = std::min(int(f), n - 1);
        const float u = f - float(i);
        auto P = [&](int k) { return points[size_t(std::clamp(k, 0, n))]; };
        const V3 p0 = P(i - 1), p1 = P(i), p2 = P(i + 1), p3 = P(i + 2);
        const float u2 = u * u, u3 = u2 * u;
        return (p1 * 2.0f + (p2 - p0) * u + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * u2 +
                (p1 * 3.0f - p0 - p2 * 3.0f + p3) * u3) *
               0.5f;
    }
    float progress(float t) const
    {
        const float x = std::clamp((t - t0) / (t1 - t0), 0.0f, 1.0f);
        if (easeIn && easeOut)
            return x * x * (3 - 2 * x);
        if (easeOut)
            return 1 - (1 - x) * (1 - x);
        if (easeIn)
            return x * x;
        return x;
    }
    void apply(Pose& p, float t, const V3& rest) const
    {
        const float s = progress(t);
        p.rootOffset = at(s) - rest;
        const V3 ahead = at(std::min(s + 0.01f, 1.0f)) - at(std::max(s - 0.01f, 0.0f));
        V3 level{ahead.x, ahead.y * 0.4f, ahead.z};
        if (length(level) < 1e-3f)
            level = rotate(kFacing, {1, 0, 0});
        Quat heading = lookRotation(level) * conjugate(kFacing);
        // Near the perch the bird turns back to face across the guard.
        float settle = 0;
        if (easeOut)
            settle = std::max(settle, smoothStep(0.8f, 1.0f, s));
        if (easeIn)
            settle = std::max(settle, 1 - smoothStep(0.0f, 0.2f, s));
        p.rootTurn = nlerp(heading, Quat{}, settle);
    }
};

}  // namespace

GeneratedModel makeCrow()
{
    GeneratedModel m;
    m.bones = crowBones();
    for (const Bone& b : m.bones)
        m.emd.bones.push_back({b.name, b.parent});
    m.emd.materials = {material("crow_feathers.jpg")};

    MeshBuilder mesh;
    std::map<int, std::vector<int>> skin;
    auto F = [](std::vector<V3> path) {
        for (V3& p : path)
            p = frame(p);
        return path;
    };
    mesh.part = 0;
    mesh.ellipsoid(0, frame({0, 10, 0}), {13, 7, 7.5f}, kFacing, 10, 8, 1, 1);
    skin[0] = {Body, Neck, Tail, WingL1, WingR1};
    mesh.part = 1;
    mesh.tube(0, F({{9, 12, 0}, {13, 15, 0}, {15, 16.5f, 0}}), {4.5f, 3.8f, 3.5f}, {5, 4.2f, 3.8f}, 8, 1, 0.3f, false,
              false);
    mesh.ellipsoid(0, frame({17, 17.5f, 0}), {5.5f, 4.8f, 4.4f}, kFacing, 8, 6, 1, 1);
    skin[1] = {Body, Neck, Head};
    mesh.part = 2;
    mesh.tube(0, F({{21, 17.5f, 0}, {25, 17, 0}, {29, 15.5f, 0}}), {1.9f, 1.2f, 0.2f}, {1.8f, 1.1f, 0.2f}, 6, 1, 0.2f,
              false, true);
    skin[2] = {Head, Beak};
    for (int side = 0; side < 2; ++side) {
        const float s = side ? -1.0f : 1.0f;
        mesh.part = 3 + side;
        mesh.tube(0, F({{4, 13, 4 * s}, {5, 13, 16 * s}, {3, 13, 30 * s}, {-3, 13, 42 * s}}), {7, 7.5f, 6, 2},
                  {0.9f, 0.8f, 0.6f, 0.3f}, 6, 1, 0.6f, false, true, rotate(kFacing, {0, 1, 0}));
        skin[3 + side] =
            side ? std::vector<int>{Body, WingR1, WingR2, WingR3} : std::vector<int>{Body, WingL1, WingL2, WingL3};
        mesh.part = 5 + side;
        mesh.tube(0, F({{0, 6, 3 * s}, {1, 1, 3 * s}, {5, 0.4f, 3 * s}}), {0.7f, 0.6f, 0.4f}, {0.7f, 0.6f, 0.3f}, 4, 1,
                  0.2f, false, true);
        skin[5 + side] = side ? std::vector<int>{LegR, FootR} : std::vector<int>{LegL, FootL};
    }
    mesh.part = 7;
    // A fan of tail feathers, rounded at its end, thick enough to show side on.
    mesh.tube(0, F({{-9, 10.5f, 0}, {-15, 9.8f, 0}, {-21, 9, 0}, {-25, 8.5f, 0}}), {3.5f, 4.5f, 6, 4},
              {2.4f, 1.6f, 1.2f, 0.8f}, 6, 1, 0.5f, false, true, rotate(kFacing, {0, 1, 0}));
    skin[7] = {Body, Tail};
    mesh.computeNormals();
    mesh.skin(m.bones, skin, 2.0f);
    kformats::EmdObject bird = meshObject("Crow", mesh, m.bones);
    // The program culls an object by the box of its stored (perched) vertices,
    // whatever the pose; two corner vertices that no triangle uses widen that
    // box to the whole frame, so the bird is not culled away on its flights.
    for (const V3& corner : {kSwordFrameMin, kSwordFrameMax}) {
        kformats::EmdVertex v;
        v.position = {corner.x, corner.y, corner.z};
        bird.vertices.push_back(v);
    }
    m.emd.objects.push_back(std::move(bird));
    m.emd.objects.push_back(boxObject("Box01", kSwordFrameMin, kSwordFrameMax));

    const V3 rest = m.bones[Body].head;
    auto clip = [&](const char* name, int length, auto pose) {
        m.clips.push_back({name, sampleClip(m.bones, length, 100, pose)});
    };
    auto flap = [](float t, float period) { return 0.75f * std::sin(2 * kPi * t / period); };

    // Crow1: glides in from the far corner, brakes with deep beats, lands at
    // 3800 ms, settles and calls at about 4670 ms.
    const Flight arrival{{{-200, 45, 190}, {-120, 42, 120}, {-40, 40, 60}, {5, 46, 18}, rest}, 0, 3800, false, true};
    clip("Crow1.esa", 6033, [&](float t) {
        Pose p = perched();
        arrival.apply(p, t, rest);
        const float air = 1 - smoothStep(3500, 3900, t);
        const float beat = t < 2400 ? 0.35f * flap(t, 420) : flap(t, 260);
        wings(p, 1 - air, air * beat);
        legsTucked(p, air * (1 - smoothStep(2600, 3400, t)));
        const float call = bump(t, 4450, 5000);
        p.local[Neck] = turn({0, 0, 1}, 0.35f * call);
        p.local[Beak] = turn({0, 0, 1}, 0.35f * bump(t, 4600, 4900));
        return p;
    });
    // Crow2: calls at about 1233 ms, bobbing.
    clip("Crow2.esa", 3033, [&](float t) {
        Pose p = perched();
        const float call = bump(t, 900, 1700);
        p.local[Body] = turn({0, 0, 1}, -0.2f * call);
        p.local[Neck] = turn({0, 0, 1}, 0.45f * call);
        p.local[Beak] = turn({0, 0, 1}, 0.4f * bump(t, 1150, 1500));
        p.local[Tail] = turn({0, 0, 1}, 0.3f * call);
        wings(p, 1 - 0.1f * call, 0);
        return p;
    });
    // Crow3: looks about.
    clip("Crow3.esa", 4033, [&](float t) {
        Pose p = perched();
        const float look = std::sin(2 * kPi * t / 4033) * bump(t, 0, 4033);
        p.local[Neck] = turn({0, 1, 0}, 0.9f * look);
        p.local[Head] = turn({1, 0, 0}, 0.25f * look) * turn({0, 0, 1}, -0.2f * bump(t, 1500, 2600));
        return p;
    });
    // Crow4: takes off, circles the sword and lands again on the same spot.
    std::vector<V3> loop{rest, rest + V3{20, 12, -30}};
    for (int k = 0; k <= 8; ++k) {
        const float a = -kPi / 2 + float(k) * 2 * kPi / 8;
        loop.push_back({110 * std::cos(a), 24 + 6 * std::sin(2 * a), 110 * std::sin(a)});
    }
    loop.push_back(rest + V3{-20, 12, -30});
    loop.push_back(rest);
    const Flight circle{loop, 400, 8200, true, true};
    clip("Crow4.esa", 9033, [&](float t) {
        Pose p = perched();
        circle.apply(p, t, rest);
        const float air = smoothStep(200, 600, t) * (1 - smoothStep(7900, 8300, t));
        wings(p, 1 - air, air * flap(t, 300));
        legsTucked(p, air);
        return p;
    });
    // Crow5: stretches and beats its wings without leaving the guard.
    clip("Crow5.esa", 5033, [&](float t) {
        Pose p = perched();
        const float open = bump(t, 500, 4300);
        wings(p, 1 - open, open * 0.6f * flap(t, 420));
        p.local[Tail] = turn({0, 1, 0}, 0.3f * open * std::sin(2 * kPi * t / 900));
        p.local[Neck] = turn({0, 0, 1}, -0.2f * open);
        return p;
    });
    // Crow6: calls at about 5270 ms, then leaves over the far side.
    const Flight departure{
        {rest, rest + V3{-15, 10, -40}, {60, 40, -100}, {120, 36, -140}, {165, 34, -170}}, 5500, 8033, true, false};
    clip("Crow6.esa", 8033, [&](float t) {
        Pose p = perched();
        departure.apply(p, t, rest);
        const float air = smoothStep(5300, 5700, t);
        wings(p, 1 - air, air * flap(t - 5300, 280));
        legsTucked(p, air);
        const float look = bump(t, 500, 3500);
        p.local[Neck] =
            turn({0, 1, 0}, 0.6f * look * std::sin(2 * kPi * t / 3000)) * turn({0, 0, 1}, 0.4f * bump(t, 5000, 5600));
        p.local[Beak] = turn({0, 0, 1}, 0.35f * bump(t, 5150, 5450));
        return p;
    });
    return m;
}

}  // namespace mediac
