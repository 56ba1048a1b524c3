// The horse: a skinned mesh of lofted tubes and an ellipsoid body along a
// 24-bone skeleton, and its seven clips. It faces +x with its hooves at y = 0;
// every clip starts and ends in the idle pose (the tail-high clips in the
// tail-high pose between them) so that the shuffled sequence never jumps.
#include "models.h"
#include "mediac.h"

#include <algorithm>

namespace mediac {

namespace {

constexpr float kPi = 3.14159265358979f;

enum HorseBone {
    Main, Hips, Chest, Neck1, Neck2, Head, EarL, EarR,
    FLUpper, FLLower, FLHoof, FRUpper, FRLower, FRHoof,
    BLUpper, BLLower, BLHoof, BRUpper, BRLower, BRHoof,
    Tail1, Tail2, Tail3, Tail4, BoneCount
};

std::vector<Bone> horseBones()
{
    std::vector<Bone> b(BoneCount);
    auto set = [&](int i, const char* name, int parent, V3 head, V3 tail) { b[size_t(i)] = {name, parent, head, tail}; };
    set(Main, "BoneMain", -1, {0, 52, 0}, {0, 52, 0});
    set(Hips, "Hips", Main, {-26, 54, 0}, {-8, 54, 0});
    set(Chest, "Chest", Main, {26, 54, 0}, {8, 54, 0});
    set(Neck1, "Neck1", Chest, {34, 62, 0}, {44, 74, 0});
    set(Neck2, "Neck2", Neck1, {44, 74, 0}, {52, 84, 0});
    set(Head, "Head", Neck2, {52, 84, 0}, {66, 68, 0});
    set(EarL, "EarL", Head, {51, 88, 3.5f}, {49, 95, 4.5f});
    set(EarR, "EarR", Head, {51, 88, -3.5f}, {49, 95, -4.5f});
    for (int side = 0; side < 2; ++side) {
        const float z = side ? -8.0f : 8.0f;
        const int f = side ? FRUpper : FLUpper, r = side ? BRUpper : BLUpper;
        const char* fn[2][3] = {{"FLUpper", "FLLower", "FLHoof"}, {"FRUpper", "FRLower", "FRHoof"}};
        const char* rn[2][3] = {{"BLUpper", "BLLower", "BLHoof"}, {"BRUpper", "BRLower", "BRHoof"}};
        set(f, fn[side][0], Chest, {28, 44, z}, {28, 26, z});
        set(f + 1, fn[side][1], f, {28, 26, z}, {28, 5, z});
        set(f + 2, fn[side][2], f + 1, {28, 5, z}, {29, 0, z});
        set(r, rn[side][0], Hips, {-30, 46, z}, {-34, 28, z});
        set(r + 1, rn[side][1], r, {-34, 28, z}, {-31, 5, z});
        set(r + 2, rn[side][2], r + 1, {-31, 5, z}, {-30, 0, z});
    }
    set(Tail1, "Tail1", Hips, {-42, 57, 0}, {-46, 48, 0});
    set(Tail2, "Tail2", Tail1, {-46, 48, 0}, {-49, 38, 0});
    set(Tail3, "Tail3", Tail2, {-49, 38, 0}, {-51, 28, 0});
    set(Tail4, "Tail4", Tail3, {-51, 28, 0}, {-52, 18, 0});
    return b;
}

float bump(float t, float a, float b)  // 0 outside [a, b], a smooth hump inside
{
    if (t <= a || t >= b) return 0;
    const float s = std::sin(kPi * (t - a) / (b - a));
    return s * s;
}

float strike(float t, float a, float b)  // rises softly, comes down hard at b
{
    if (t <= a || t >= b) return 0;
    return std::sin(kPi * (t - a) / (b - a));
}

Pose idle(float t, float length)
{
    Pose p;
    p.local.assign(BoneCount, {});
    const float w = 2 * kPi * t / length;
    p.local[Chest] = axisAngle({1, 0, 0}, 0.01f * std::sin(w));
    p.local[Neck1] = axisAngle({0, 0, 1}, 0.03f * std::sin(w));
    p.local[Head] = axisAngle({0, 0, 1}, 0.04f * std::sin(2 * w));
    p.local[EarL] = axisAngle({1, 0, 0}, 0.12f * std::sin(w));
    p.local[EarR] = axisAngle({1, 0, 0}, -0.12f * std::sin(w + 1));
    p.local[Tail1] = axisAngle({0, 1, 0}, 0.08f * std::sin(w));
    p.local[Tail2] = axisAngle({0, 1, 0}, 0.06f * std::sin(w));
    return p;
}

void tailHigh(Pose& p, float amount, float swish)
{
    p.local[Tail1] = axisAngle({0, 1, 0}, swish) * axisAngle({0, 0, 1}, -1.1f * amount);
    p.local[Tail2] = axisAngle({0, 1, 0}, swish * 0.8f) * axisAngle({0, 0, 1}, -0.35f * amount);
    p.local[Tail3] = axisAngle({0, 0, 1}, 0.25f * amount);
    p.local[Tail4] = axisAngle({0, 0, 1}, 0.3f * amount);
}

}  // namespace

GeneratedModel makeHorse()
{
    GeneratedModel m;
    m.bones = horseBones();
    for (const Bone& b : m.bones) m.emd.bones.push_back({b.name, b.parent});
    m.emd.materials = {material("horse_hide.jpg")};

    MeshBuilder mesh;
    std::map<int, std::vector<int>> skin;
    mesh.part = 0;
    mesh.ellipsoid(0, {0, 53, 0}, {44, 15, 13}, {}, 14, 10, 2, 1);
    skin[0] = {Main, Hips, Chest, Neck1};
    mesh.part = 1;
    const std::vector<V3> neck{{30, 58, 0}, {38, 67, 0}, {45, 77, 0}, {51, 85, 0}};
    const std::vector<float> neckRy{11, 9, 7, 6};
    mesh.tube(0, neck, {8, 7, 6, 5.5f}, neckRy, 10, 1, 1, false, false);
    skin[1] = {Chest, Neck1, Neck2, Head};
    mesh.part = 2;
    mesh.tube(0, {{49, 89, 0}, {54, 84, 0}, {60, 75, 0}, {65, 68, 0}, {66.5f, 66, 0}}, {5, 5, 4.2f, 3.6f, 2.5f},
              {6, 5.5f, 4.4f, 3.8f, 2.5f}, 10, 1, 0.6f, true, true);
    skin[2] = {Neck2, Head};
    // The mane runs along the top of the neck, just behind its line.
    mesh.part = 3;
    std::vector<V3> mane;
    for (size_t i = 0; i < neck.size(); ++i) {
        const V3 along = normalise(neck[std::min(i + 1, neck.size() - 1)] - neck[i > 0 ? i - 1 : 0]);
        const V3 back{-along.y, along.x, 0};
        mane.push_back(neck[i] + back * (neckRy[i] - 1.5f));
    }
    mesh.tube(0, mane, {1.3f, 1.5f, 1.4f, 1.0f}, {3.5f, 4.5f, 4.0f, 3.0f}, 6, 1, 0.5f, true, true);
    skin[3] = {Neck1, Neck2, Head};
    // Legs, hooves at the ground.
    for (int leg = 0; leg < 4; ++leg) {
        const bool front = leg < 2;
        const float z = (leg % 2) ? -8.0f : 8.0f;
        mesh.part = 4 + leg;
        if (front)
            mesh.tube(0, {{28, 48, z}, {28, 38, z}, {28, 26, z}, {28, 14, z}, {28, 6, z}, {28.5f, 2, z}, {29, 0, z}},
                      {7, 5, 3.6f, 2.8f, 2.8f, 3.4f, 3.6f}, {8, 5.5f, 3.8f, 2.8f, 2.8f, 3.4f, 3.6f}, 8, 1, 1, true, true);
        else
            mesh.tube(0, {{-30, 50, z}, {-32, 40, z}, {-34, 28, z}, {-32, 16, z}, {-31, 6, z}, {-30.5f, 2, z}, {-30, 0, z}},
                      {8, 6, 3.8f, 2.8f, 2.8f, 3.4f, 3.6f}, {9, 7, 4, 2.8f, 2.8f, 3.4f, 3.6f}, 8, 1, 1, true, true);
        const int upper = front ? (leg == 0 ? FLUpper : FRUpper) : (leg == 2 ? BLUpper : BRUpper);
        skin[4 + leg] = {front ? Chest : Hips, upper, upper + 1, upper + 2};
    }
    // Ears.
    for (int side = 0; side < 2; ++side) {
        const float s = side ? -1.0f : 1.0f;
        mesh.part = 8 + side;
        mesh.tube(0, {{51, 87, 3.5f * s}, {50, 91, 4.2f * s}, {49, 95.5f, 4.6f * s}}, {1.6f, 1.3f, 0.2f}, {0.8f, 0.7f, 0.2f}, 6,
                  1, 0.3f, false, true, {1, 0, 0});
        skin[8 + side] = {Head, side ? EarR : EarL};
    }
    // Tail: the hair widens towards its end.
    mesh.part = 10;
    mesh.tube(0, {{-41, 58, 0}, {-46, 48, 0}, {-49, 38, 0}, {-51, 28, 0}, {-52, 18, 0}}, {2.4f, 3, 4, 4.4f, 2}, {2.4f, 2.6f, 3, 3, 1.5f},
              8, 1, 0.8f, true, true);
    skin[10] = {Tail1, Tail2, Tail3, Tail4};
    mesh.computeNormals();
    mesh.skin(m.bones, skin, 3.0f);
    m.emd.objects.push_back(meshObject("Horse", mesh, m.bones));

    // The clips.
    auto clip = [&](const char* name, int length, int interval, auto pose) {
        m.clips.push_back({name, sampleClip(m.bones, length, interval, pose)});
    };
    clip("horse_loop.ESA", 3333, 100, [](float t) { return idle(t, 3333); });
    clip("horse_tail.ESA", 2333, 100, [](float t) {
        Pose p = idle(t, 2333);
        const float env = bump(t, 0, 2333);
        p.local[Tail1] = axisAngle({0, 1, 0}, 0.7f * env * std::sin(2 * kPi * 2 * t / 2333)) * axisAngle({0, 0, 1}, -0.3f * env);
        p.local[Tail2] = axisAngle({0, 1, 0}, 0.5f * env * std::sin(2 * kPi * 2 * t / 2333 - 0.9f));
        p.local[Tail3] = axisAngle({0, 1, 0}, 0.4f * env * std::sin(2 * kPi * 2 * t / 2333 - 1.8f));
        p.local[Head] = p.local[Head] * axisAngle({0, 1, 0}, -0.15f * bump(t, 0, 1200));
        return p;
    });
    clip("horse_leg.ESA", 2533, 100, [](float t) {
        Pose p = idle(t, 2533);
        // The front right hoof lifts and comes down hard at 500 ms, then once more, lighter.
        const float lift = strike(t, 0, 500) + 0.6f * strike(t, 900, 1350);
        p.local[FRUpper] = axisAngle({0, 0, 1}, 0.5f * lift);
        p.local[FRLower] = axisAngle({0, 0, 1}, -1.1f * lift);
        p.local[FRHoof] = axisAngle({0, 0, 1}, -0.5f * lift);
        p.local[Neck1] = p.local[Neck1] * axisAngle({0, 0, 1}, -0.12f * bump(t, 0, 1600));
        return p;
    });
    clip("horse_head.ESA", 3033, 100, [](float t) {
        Pose p = idle(t, 3033);
        // Down, then a toss that peaks at about 1930 ms with a shake.
        const float down = bump(t, 300, 1500), up = bump(t, 1400, 2700);
        p.local[Neck1] = axisAngle({0, 0, 1}, -0.25f * down + 0.3f * up);
        p.local[Neck2] = axisAngle({0, 0, 1}, -0.15f * down + 0.25f * up);
        p.local[Head] = axisAngle({0, 1, 0}, 0.25f * up * std::sin(2 * kPi * (t - 1400) / 650)) * axisAngle({0, 0, 1}, 0.35f * up);
        p.local[EarL] = axisAngle({1, 0, 0}, -0.3f * up);
        p.local[EarR] = axisAngle({1, 0, 0}, 0.3f * up);
        return p;
    });
    clip("horse_tailhl_in.ESA", 1000, 66, [](float t) {
        Pose p = idle(0, 1000);
        const float f = t / 1000;
        tailHigh(p, f * f * (3 - 2 * f), 0);
        return p;
    });
    clip("horse_tailhl_loop.ESA", 2000, 66, [](float t) {
        Pose p = idle(0, 2000);
        tailHigh(p, 1, 0.18f * std::sin(2 * kPi * t / 2000));
        return p;
    });
    clip("horse_tailhl_out.ESA", 1000, 66, [](float t) {
        Pose p = idle(0, 1000);
        const float f = 1 - t / 1000;
        tailHigh(p, f * f * (3 - 2 * f), 0);
        return p;
    });
    return m;
}

}  // namespace mediac
