// The horse: a skinned mesh (a lofted body and neck, a tapered head, legs
// with knees, hocks and hooves, mane, ears and tail) on a 24-bone skeleton,
// coloured from one hide picture (bay coat, black points), and its seven
// clips. It faces +x with its hooves at y = 0;
// every clip starts and ends in the idle pose (the tail-high clips in the
// tail-high pose between them) so that the shuffled sequence never jumps.
#include "models.h"
#include "mediac.h"

#include <algorithm>

namespace mediac {

namespace {

constexpr float kPi = 3.14159265358979f;

constexpr float kFrontLegZ = 7.0f, kHindLegZ = 7.5f;

enum HorseBone {
    Main,
    Hips,
    Chest,
    Neck1,
    Neck2,
    Head,
    EarL,
    EarR,
    FLUpper,
    FLLower,
    FLHoof,
    FRUpper,
    FRLower,
    FRHoof,
    BLUpper,
    BLLower,
    BLHoof,
    BRUpper,
    BRLower,
    BRHoof,
    Tail1,
    Tail2,
    Tail3,
    Tail4,
    BoneCount
};

// The skeleton follows the mesh below: elbows and stifles inside the body,
// knees and hocks where the legs bend, fetlocks above the hooves, the head
// hinged at the poll.
std::vector<Bone> horseBones()
{
    std::vector<Bone> b(BoneCount);
    auto set = [&](int i, const char* name, int parent, V3 head, V3 tail) {
        b[size_t(i)] = {name, parent, head, tail};
    };
    set(Main, "BoneMain", -1, {0, 52, 0}, {0, 52, 0});
    set(Hips, "Hips", Main, {-22, 55, 0}, {-6, 55, 0});
    set(Chest, "Chest", Main, {18, 55, 0}, {6, 55, 0});
    set(Neck1, "Neck1", Chest, {27, 60, 0}, {39, 72, 0});
    set(Neck2, "Neck2", Neck1, {39, 72, 0}, {51, 86, 0});
    set(Head, "Head", Neck2, {51, 87, 0}, {73, 62, 0});
    set(EarL, "EarL", Head, {49.5f, 92.5f, 3.0f}, {47.5f, 100, 4.0f});
    set(EarR, "EarR", Head, {49.5f, 92.5f, -3.0f}, {47.5f, 100, -4.0f});
    for (int side = 0; side < 2; ++side) {
        const float zf = side ? -kFrontLegZ : kFrontLegZ, zh = side ? -kHindLegZ : kHindLegZ;
        const int f = side ? FRUpper : FLUpper, r = side ? BRUpper : BLUpper;
        const char* fn[2][3] = {{"FLUpper", "FLLower", "FLHoof"}, {"FRUpper", "FRLower", "FRHoof"}};
        const char* rn[2][3] = {{"BLUpper", "BLLower", "BLHoof"}, {"BRUpper", "BRLower", "BRHoof"}};
        set(f, fn[side][0], Chest, {25, 44, zf}, {26, 23, zf});             // elbow to knee
        set(f + 1, fn[side][1], f, {26, 23, zf}, {26.5f, 6.5f, zf});        // knee to fetlock
        set(f + 2, fn[side][2], f + 1, {26.5f, 6.5f, zf}, {28.5f, 0, zf});  // pastern and hoof
        set(r, rn[side][0], Hips, {-22, 44, zh}, {-31, 24, zh});            // stifle to hock
        set(r + 1, rn[side][1], r, {-31, 24, zh}, {-30.5f, 6.5f, zh});      // hock to fetlock
        set(r + 2, rn[side][2], r + 1, {-30.5f, 6.5f, zh}, {-28.5f, 0, zh});
    }
    set(Tail1, "Tail1", Hips, {-35, 61, 0}, {-39, 54, 0});
    set(Tail2, "Tail2", Tail1, {-39, 54, 0}, {-41.5f, 44, 0});
    set(Tail3, "Tail3", Tail2, {-41.5f, 44, 0}, {-42.5f, 34, 0});
    set(Tail4, "Tail4", Tail3, {-42.5f, 34, 0}, {-42.5f, 22, 0});
    return b;
}

// One ring of the body loft: its centre in the horse's side plane, the lean
// of its plane back from the vertical (degrees), its half width and how far
// it reaches above and below the centre within its plane.
struct Ring {
    float x, y, lean, width, top, bottom;
};

// The body and neck as one loft of rings from the buttocks to the poll, so
// that the back, the withers and the crest run in one line; the rings lean
// back gradually up the neck instead of following the path, so they never
// cross at the bend. Rings squarer than ellipses give the barrel its flanks.
void bodyLoft(MeshBuilder& mesh, int material, const std::vector<Ring>& rings, int sides, int neckFrom)
{
    std::vector<int> firsts;
    for (size_t i = 0; i < rings.size(); ++i) {
        const Ring& r = rings[i];
        mesh.part = int(i) < neckFrom ? 0 : 1;
        const float lean = r.lean * kPi / 180;
        const V3 centre{r.x, r.y, 0}, up{-std::sin(lean), std::cos(lean), 0}, side{0, 0, 1};
        firsts.push_back(int(mesh.vertices.size()));
        for (int s = 0; s <= sides; ++s) {
            const float a = 2 * kPi * float(s) / float(sides);
            const float c = std::cos(a), sn = std::sin(a);
            const float cx = std::copysign(std::pow(std::fabs(c), 0.85f), c);
            const float sy = std::copysign(std::pow(std::fabs(sn), 0.85f), sn);
            const V3 p = centre + side * (cx * r.width) + up * (sy * (sn > 0 ? r.top : r.bottom));
            mesh.add(p, float(s) / float(sides), float(i) / float(rings.size() - 1));
        }
    }
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int s = 0; s < sides; ++s) {
            const int a = firsts[i] + s, b = a + 1, c = firsts[i + 1] + s, d = c + 1;
            mesh.tri(material, a, c, b);
            mesh.tri(material, b, c, d);
        }
    // Rounded ends: the buttocks behind the first ring, the poll inside the head.
    mesh.part = 0;
    const int back = mesh.add({rings.front().x - 2.5f, rings.front().y, 0}, 0.5f, 0);
    for (int s = 0; s < sides; ++s)
        mesh.tri(material, back, firsts.front() + s, firsts.front() + s + 1);
    mesh.part = 1;
    const int front = mesh.add({rings.back().x + 1, rings.back().y + 1, 0}, 0.5f, 1);
    for (int s = 0; s < sides; ++s)
        mesh.tri(material, front, firsts.back() + s + 1, firsts.back() + s);
}

// Where each part of the horse finds its colour on the hide picture: the
// coat fills the top of it, then a band that darkens from coat to black
// (the stockings and the muzzle), the black hair, and the horn of the hooves.
constexpr float kCoatTop = 0.03f, kCoatBottom = 0.56f;
constexpr float kDarkeningTop = 0.60f, kDarkeningBottom = 0.72f;
constexpr float kHairTop = 0.77f, kHairBottom = 0.86f;
constexpr float kHoof = 0.94f;

// The v coordinates of the vertices from `first` on, spread over [v0, v1].
void spreadV(MeshBuilder& mesh, size_t first, float v0, float v1)
{
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = first; i < mesh.vertices.size(); ++i) {
        lo = std::min(lo, mesh.vertices[i].v);
        hi = std::max(hi, mesh.vertices[i].v);
    }
    for (size_t i = first; i < mesh.vertices.size(); ++i)
        mesh.vertices[i].v = v0 + (v1 - v0) * (hi > lo ? (mesh.vertices[i].v - lo) / (hi - lo) : 0.0f);
}

float bump(float t, float a, float b)  // 0 outside [a, b], a smooth hump inside
{
    if (t <= a || t >= b)
        return 0;
    const float s = std::sin(kPi * (t - a) / (b - a));
    return s * s;
}

float strike(float t, float a, float b)  // rises softly, comes down hard at b
{
    if (t <= a || t >= b)
        return 0;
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
    for (const Bone& b : m.bones)
        m.emd.bones.push_back({b.name, b.parent});
    m.emd.materials = {material("horse_hide.jpg")};

    MeshBuilder mesh;
    std::map<int, std::vector<int>> skin;
    // Body and neck: a barrel deepest at the girth, the chest thrust forward
    // and down, the neck rising forward at about 45 degrees to the poll.
    const std::vector<Ring> body{
        {-35.5f, 55.5f, 0, 4.5f, 5, 5},     {-33, 56, 0, 9, 10, 11},           {-28, 56, 0, 12.5f, 11.5f, 13.5f},
        {-20, 55.5f, 0, 13.5f, 12, 15.5f},  {-10, 54.5f, 0, 14.5f, 11.5f, 17}, {2, 54.5f, 0, 15, 11.5f, 18.5f},
        {12, 55, 6, 14.5f, 12.5f, 19},      {20, 56, 16, 13, 13, 17},          {27, 60, 30, 10.5f, 11.5f, 14},
        {33.5f, 66.5f, 40, 8.5f, 9.5f, 11}, {40, 74, 42, 7, 8.5f, 9.5f},       {46, 81, 40, 6, 7.5f, 8},
        {51, 87, 34, 5.2f, 5.8f, 6.5f}};
    const size_t bodyFirst = mesh.vertices.size();
    bodyLoft(mesh, 0, body, 14, 8);
    spreadV(mesh, bodyFirst, kCoatTop, kCoatBottom);
    skin[0] = {Main, Hips, Chest};
    skin[1] = {Chest, Neck1, Neck2, Head};

    // Head: broad at the jowls, tapering to a blunt muzzle that darkens.
    mesh.part = 2;
    const size_t headFirst = mesh.vertices.size();
    const V3 across{0.77f, 0.64f, 0};  // from the jaw towards the forehead
    mesh.tube(0,
              {{51, 88.5f, 0},
               V3{55, 84, 0} - across * 1.5f,
               V3{60, 78, 0} - across * 1.2f,
               {65, 72, 0},
               {70, 66, 0},
               {73, 62.5f, 0},
               {74.5f, 60.5f, 0}},
              {4.6f, 5.6f, 5.0f, 4.2f, 3.9f, 3.4f, 2.2f}, {5.6f, 8.5f, 6.5f, 4.6f, 4.4f, 3.7f, 2.4f}, 10, 1, 1, true,
              true);
    spreadV(mesh, headFirst, kCoatTop, kDarkeningTop + 0.5f * (kDarkeningBottom - kDarkeningTop));
    skin[2] = {Neck2, Head};

    // The mane: a fin of hair along the crest from the poll to the withers.
    mesh.part = 3;
    const size_t maneFirst = mesh.vertices.size();
    std::vector<V3> mane;
    std::vector<float> maneHeight, maneWidth;
    for (size_t i = body.size() - 1; i >= 6; --i) {
        const Ring& r = body[i];
        const float lean = r.lean * kPi / 180, rise = float(body.size() - 1 - i) / float(body.size() - 7);
        const float h = 3.2f - 1.2f * rise * rise;
        const V3 up{-std::sin(lean), std::cos(lean), 0};
        mane.push_back(V3{r.x, r.y, 0} + up * (r.top + h - 1.4f));
        maneHeight.push_back(i == body.size() - 1 || i == 6 ? 0.6f : h);
        maneWidth.push_back(i == body.size() - 1 || i == 6 ? 0.5f : 1.3f);
    }
    mesh.tube(0, mane, maneHeight, maneWidth, 4, 1, 1, true, true, {0, 0, 1});
    spreadV(mesh, maneFirst, kHairTop, kHairBottom);
    skin[3] = {Neck1, Neck2, Head};

    // Legs: forearm and knee, thin cannon, fetlock, sloping pastern and a
    // hoof that flares to the ground; the hind legs reach back to the hock.
    for (int leg = 0; leg < 4; ++leg) {
        const bool front = leg < 2;
        const float z = front ? ((leg % 2) ? -kFrontLegZ : kFrontLegZ) : ((leg % 2) ? -kHindLegZ : kHindLegZ);
        mesh.part = 4 + leg;
        const size_t first = mesh.vertices.size();
        if (front)
            mesh.tube(0,
                      {{24.5f, 50, z},
                       {25, 38, z},
                       {25.5f, 29, z},
                       {26, 23, z},
                       {26.5f, 6.5f, z},
                       {27.8f, 3, z},
                       {28.3f, 1.8f, z},
                       {28.6f, 0, z}},
                      {7.5f, 6.5f, 4.6f, 4.0f, 3.7f, 2.8f, 3.5f, 4.1f},
                      {3.6f, 4.2f, 3.6f, 3.3f, 3.1f, 2.5f, 3.3f, 3.8f}, 6, 1, 1, true, true, {0, 0, 1});
        else
            mesh.tube(0,
                      {{-23.5f, 55, z},
                       {-21, 42, z},
                       {-26.5f, 32, z},
                       {-31, 24, z},
                       {-30.5f, 6.5f, z},
                       {-29.4f, 3, z},
                       {-28.9f, 1.8f, z},
                       {-28.5f, 0, z}},
                      {11, 9.5f, 5.5f, 4.3f, 3.7f, 2.8f, 3.5f, 4.1f}, {4.0f, 5.0f, 3.9f, 3.2f, 3.1f, 2.5f, 3.3f, 3.8f},
                      6, 1, 1, true, true, {0, 0, 1});
        // Coat above the knee and hock, darkening to black socks, horn hooves.
        for (size_t i = first; i < mesh.vertices.size(); ++i) {
            MeshVertex& v = mesh.vertices[i];
            const float y = v.p.y;
            if (y > 2.2f) {
                const float dark = std::clamp((16 - y) / 9, 0.0f, 1.0f);
                v.v = y > 16 ? kCoatTop + (kCoatBottom - kCoatTop) * (1 - (y - 16) / 40)
                             : kDarkeningTop + (kHairTop - kDarkeningTop) * dark;
            } else {
                v.v = kHoof;
            }
        }
        const int upper = front ? (leg == 0 ? FLUpper : FRUpper) : (leg == 2 ? BLUpper : BRUpper);
        skin[4 + leg] = {front ? Chest : Hips, upper, upper + 1, upper + 2};
    }

    // Ears: pointed, pricked up and a little forward, dark at the tips.
    for (int side = 0; side < 2; ++side) {
        const float s = side ? -1.0f : 1.0f;
        mesh.part = 8 + side;
        const size_t first = mesh.vertices.size();
        mesh.tube(0, {{49.5f, 91.5f, 3.0f * s}, {49, 95, 3.6f * s}, {48.4f, 98, 4.0f * s}, {47.8f, 100.5f, 4.3f * s}},
                  {2.0f, 1.9f, 1.2f, 0.15f}, {1.1f, 1.0f, 0.7f, 0.15f}, 5, 1, 1, false, true, {0, 0, 1});
        spreadV(mesh, first, 0.4f, kHairTop);
        skin[8 + side] = {Head, side ? EarR : EarL};
    }

    // Tail: a short dock, then hair that falls and spreads before it ends.
    mesh.part = 10;
    const size_t tailFirst = mesh.vertices.size();
    mesh.tube(0,
              {{-34.5f, 61, 0},
               {-38.5f, 56, 0},
               {-40.8f, 48, 0},
               {-41.8f, 39, 0},
               {-42.3f, 30, 0},
               {-42.4f, 22, 0},
               {-42, 16, 0}},
              {2.6f, 3.2f, 4.2f, 5.0f, 5.2f, 3.8f, 0.8f}, {2.6f, 3.0f, 3.2f, 3.6f, 3.4f, 2.6f, 0.6f}, 6, 1, 1, true,
              true, {0, 0, 1});
    spreadV(mesh, tailFirst, kHairTop, kHairBottom);
    skin[10] = {Hips, Tail1, Tail2, Tail3, Tail4};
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
        p.local[Tail1] =
            axisAngle({0, 1, 0}, 0.7f * env * std::sin(2 * kPi * 2 * t / 2333)) * axisAngle({0, 0, 1}, -0.3f * env);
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
        p.local[Head] =
            axisAngle({0, 1, 0}, 0.25f * up * std::sin(2 * kPi * (t - 1400) / 650)) * axisAngle({0, 0, 1}, 0.35f * up);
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
