// The horse: one closed skinned body sculpted as a distance field along a
// 24-bone skeleton (barrel, chest, withers, shoulders and haunches, a neck
// that thickens into the chest, a head with jaw, cheeks, muzzle, nostrils,
// eyes and ears, knees, hocks, fetlocks and hooves, the tail), polygonised
// and simplified to its triangle budget, with mane and tail hair as
// two-sided cards of soft-edged strands. The hide picture maps its side view
// (horse_hide.cpp paints it from the same sculpt). It faces +x with its
// hooves at y = 0; every clip starts and ends in the idle pose (the
// tail-high clips in the tail-high pose between them) so that the shuffled
// sequence never jumps.
#include "horse.h"
#include "models.h"
#include "skinning.h"
#include "surface.h"

#include <algorithm>
#include <array>
#include <cmath>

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

// The head slopes from the poll down to the muzzle by this angle about z. A
// point of the head lies `along` from the poll towards the muzzle and `back`
// across the head towards the jaw (negative: towards the face).
constexpr float kHeadSlope = -0.85f;
const V3 kPoll{51, 87, 0};
const V3 kHeadDown{std::cos(kHeadSlope), std::sin(kHeadSlope), 0};
const V3 kHeadJaw{std::sin(kHeadSlope), -std::cos(kHeadSlope), 0};

V3 headPoint(float along, float back, float z) { return kPoll + kHeadDown * along + kHeadJaw * back + V3{0, 0, z}; }

}  // namespace

const V3 kHideMin{-48, -1, 0}, kHideMax{80, 105, 0};

// About 2.4 texels a unit in the half-size bake, each view in its own
// rectangle of the strip under the side view.
const HideView kHideViews[kHideViewCount] = {
    {1, -1, 52, 25, 0, 2, -40, 40, -16, 16, 0.002f, 0.373f, 0.802f, 0.952f},   // below: the belly
    {1, 1, 52, 80, 0, 2, -40, 20, -16, 16, 0.380f, 0.659f, 0.802f, 0.952f},    // above: the back
    {0, 1, 10, 60, 2, 1, -17, 17, 26, 66, 0.666f, 0.828f, 0.802f, 0.998f},     // in front: the breast
    {0, -1, -10, -60, 2, 1, -17, 17, 26, 66, 0.836f, 0.998f, 0.802f, 0.998f},  // behind: the buttocks
};

namespace {

float& axisOf(V3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
float axisOf(const V3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

}  // namespace

bool hideViewAt(const SdfModel& field, const HideView& view, float a, float b, V3* p)
{
    V3 q{};
    axisOf(q, view.axisU) = a;
    axisOf(q, view.axisV) = b;
    float& h = axisOf(q, view.axis);
    h = view.from;
    float d = field.distance(q);
    if (d >= 0)
        return false;
    while (d < 0 && (h - view.limit) * view.outward < 0) {
        h += view.outward * std::max(0.03f, -d);
        d = field.distance(q);
    }
    if (d < 0)
        return false;
    // Back up to the crossing.
    float inside = h - view.outward * 0.5f, out = h;
    for (int i = 0; i < 20; ++i) {
        h = 0.5f * (inside + out);
        (field.distance(q) < 0 ? inside : out) = h;
    }
    h = 0.5f * (inside + out);
    *p = q;
    return true;
}

// The sculpt follows the skeleton: each primitive moves with the bone it is
// laid along. Big soft blends join the trunk's masses; the legs, head and
// ears blend tighter so that their bones and tendons show; the tail hangs
// clear of the buttocks so that it can swing without dragging them.
// Proportions of a riding horse: about 70 high at the withers, the body as
// long, the chest half as deep, the head four tenths as long.
SdfModel horseSculpt()
{
    SdfModel s;
    const Quat headTurn = axisAngle({0, 0, 1}, kHeadSlope);
    const auto at = headPoint;

    // Trunk: rib cage deep between the forelegs, belly and flank, croup, the
    // haunches, the buttocks.
    s.ellipsoid({7, 52, 0}, {21, 17, 14.5f}, Chest, TagCoat, 1);
    s.ellipsoid({-8, 52.5f, 0}, {20, 15, 15}, Main, TagCoat, 8);
    s.ellipsoid({-24, 57, 0}, {14, 11.5f, 12.5f}, Hips, TagCoat, 7);
    for (float z : {-6.8f, 6.8f}) {
        s.ellipsoid({-27, 51, z}, {11.5f, 14, 8}, Hips, TagCoat, 5);
        s.ellipsoid({-35.5f, 55, z * 0.6f}, {4, 6.5f, 4.5f}, Hips, TagCoat, 4);
    }
    // Withers, shoulders, the breast, the chest floor, the points of the elbows.
    s.cone({5, 63.5f, 0}, {19, 66.5f, 0}, 6.5f, 5, Chest, TagCoat, 5);
    for (float z : {-1.0f, 1.0f}) {
        s.cone({15, 64, 7 * z}, {30, 50, 8.5f * z}, 7, 6, Chest, TagCoat, 4);
        s.cone({30, 49, 8 * z}, {23, 42.5f, 8 * z}, 5.2f, 4.4f, Chest, TagCoat, 3);
    }
    s.ellipsoid({28, 46, 0}, {8.5f, 10.5f, 11.5f}, Chest, TagCoat, 5);
    s.ellipsoid({18, 40, 0}, {11, 5.5f, 9}, Chest, TagCoat, 5);

    // Legs: forearm, knee, cannon with its tendon, fetlock with the ergot,
    // pastern, hoof; the hind legs with stifle, gaskin and the point of the hock.
    for (int side = 0; side < 2; ++side) {
        const float zf = side ? -kFrontLegZ : kFrontLegZ, zh = side ? -kHindLegZ : kHindLegZ;
        const int f = side ? FRUpper : FLUpper, r = side ? BRUpper : BLUpper;
        s.ellipsoid({22.5f, 42, zf}, {3.6f, 3.6f, 3.3f}, f, TagCoat, 2);
        s.cone({24.8f, 42, zf}, {26, 25, zf}, 5.6f, 3.2f, f, TagCoat, 2.5f);
        s.ellipsoid({25.4f, 36, zf}, {5, 7.5f, 4.2f}, f, TagCoat, 2);
        s.ellipsoid({26, 23, zf}, {3.5f, 3.8f, 3.2f}, f + 1, TagLeg, 1.5f);
        s.ellipsoid({24, 23.3f, zf}, {1.8f, 2.2f, 2}, f + 1, TagLeg, 1);
        s.cone({26, 21, zf}, {26.4f, 7.5f, zf}, 2.5f, 2.3f, f + 1, TagLeg, 1.2f);
        s.cone({24.2f, 20, zf}, {24.6f, 8, zf}, 1.6f, 1.75f, f + 1, TagLeg, 1);
        s.ellipsoid({25.8f, 6.2f, zf}, {3.4f, 3.1f, 2.8f}, f + 1, TagLeg, 1.2f);
        s.ellipsoid({23.8f, 5.4f, zf}, {1.5f, 1.4f, 1.6f}, f + 1, TagLeg, 1);
        s.cone({26.8f, 5.5f, zf}, {27.9f, 2.8f, zf}, 2.2f, 2.4f, f + 2, TagLeg, 1);
        s.cone({27.9f, 2.6f, zf}, {28.6f, 0.6f, zf}, 2.8f, 3.6f, f + 2, TagHoof, 0.8f);

        s.ellipsoid({-23, 45, zh}, {8, 9, 5.5f}, r, TagCoat, 5);
        s.cone({-24, 44, zh}, {-30.5f, 26, zh}, 6.5f, 3.3f, r, TagCoat, 3);
        s.ellipsoid({-27.5f, 35, zh}, {5, 6.5f, 4}, r, TagCoat, 2.5f);
        s.ellipsoid({-31, 24, zh}, {3.6f, 3.9f, 2.9f}, r + 1, TagLeg, 1.5f);
        s.ellipsoid({-34.2f, 25.8f, zh}, {2.1f, 2.5f, 2}, r + 1, TagLeg, 1.5f);
        s.cone({-31, 22, zh}, {-30.6f, 7.5f, zh}, 2.5f, 2.3f, r + 1, TagLeg, 1.2f);
        s.cone({-32.8f, 21, zh}, {-32.4f, 8, zh}, 1.6f, 1.75f, r + 1, TagLeg, 1);
        s.ellipsoid({-30.9f, 6.2f, zh}, {3.4f, 3.1f, 2.8f}, r + 1, TagLeg, 1.2f);
        s.ellipsoid({-32.9f, 5.4f, zh}, {1.5f, 1.4f, 1.6f}, r + 1, TagLeg, 1);
        s.cone({-30.3f, 5.5f, zh}, {-29.2f, 2.8f, zh}, 2.2f, 2.4f, r + 2, TagLeg, 1);
        s.cone({-29.2f, 2.6f, zh}, {-28.5f, 0.6f, zh}, 2.8f, 3.6f, r + 2, TagHoof, 0.8f);
    }

    // Neck: deep where it leaves the chest and shoulders, narrowing to the
    // throat; the crest on top.
    s.ellipsoid({26, 59, 0}, {11, 13, 10}, Neck1, TagCoat, 6);
    s.cone({28, 61, 0}, {40, 74, 0}, 12, 8, Neck1, TagCoat, 5).squash = {1, 1, 0.74f};
    s.cone({40, 74, 0}, {50, 85, 0}, 8, 6, Neck2, TagCoat, 4).squash = {1, 1, 0.74f};
    s.cone({19, 68.5f, 0}, {37, 78.5f, 0}, 3.4f, 3.2f, Neck1, TagMane, 3);
    s.cone({37, 78.5f, 0}, {48.5f, 88, 0}, 3.2f, 2.4f, Neck2, TagMane, 3);

    // Head, about 27 from poll to lips: the poll, the broad forehead, the
    // big round cheeks over the jaw, the lower jaw narrowing to the chin,
    // the muzzle with lips and flared nostrils; brows over the eyes; the ears.
    s.ellipsoid({52.5f, 86, 0}, {5.5f, 5.5f, 4.8f}, Head, TagCoat, 3);
    s.ellipsoid(at(9, 4.5f, 0), {7, 6.5f, 5.4f}, Head, TagCoat, 3, headTurn);
    s.cone(at(4, 0, 0), at(21, -0.6f, 0), 4.8f, 3.2f, Head, TagCoat, 3).squash = {1, 1, 0.9f};
    s.cone(at(10, 6.5f, 0), at(22, 3.2f, 0), 2.8f, 1.8f, Head, TagCoat, 2.5f).squash = {1, 1, 0.9f};
    // The muzzle: narrower than the cheeks seen from the front, its front
    // nearly flat; the upper lip over a rounder lower lip, the chin behind it.
    s.ellipsoid(at(22.3f, 1, 0), {4.2f, 4.8f, 3.1f}, Head, TagMuzzle, 2, headTurn);
    s.ellipsoid(at(25.2f, 0.5f, 0), {1.7f, 3.6f, 2.8f}, Head, TagMuzzle, 1.2f, headTurn);
    s.ellipsoid(at(24.6f, 3.7f, 0), {1.9f, 1.3f, 2.3f}, Head, TagMuzzle, 0.8f, headTurn);
    s.ellipsoid(at(22, 4.6f, 0), {2.4f, 1.6f, 2.1f}, Head, TagMuzzle, 1.2f, headTurn);
    for (float z : {-1.0f, 1.0f}) {
        // The nostrils' flared rims, on the sides of the muzzle.
        s.ellipsoid(at(24.2f, -1.3f, 2.3f * z), {1.9f, 2.3f, 1.2f}, Head, TagMuzzle, 0.8f, headTurn);
        s.ellipsoid(at(7.2f, -2.2f, 4.3f * z), {2.6f, 1.2f, 1.6f}, Head, TagCoat, 1.5f, headTurn);
        s.ellipsoid(at(8.2f, -0.8f, 4.6f * z), {1.5f, 1.3f, 1.3f}, Head, TagEye, 0.3f);
        s.cone({49.8f, 91, 2.9f * z}, {47.8f, 100.5f, 4.2f * z}, 2, 0.35f, z > 0 ? EarL : EarR, TagEar, 1).squash = {
            0.6f, 1, 1};
    }

    // The dock of the tail, arching from the croup; its hair is cards.
    s.cone({-34.5f, 61, 0}, {-39.3f, 53.5f, 0}, 3.2f, 2.7f, Tail1, TagTail, 1.5f);
    s.cone({-39.3f, 53.5f, 0}, {-41.4f, 46, 0}, 2.7f, 1.6f, Tail2, TagTail, 1);

    // Nostrils, carved last.
    for (float z : {-1.0f, 1.0f})
        s.carve(at(25, -1.1f, 3.1f * z), {1.3f, 1.7f, 0.9f}, Head, TagNostril, 0.6f, headTurn);
    return s;
}

namespace {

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
    p.local[Tail3] = axisAngle({0, 1, 0}, 0.04f * std::sin(w) - 0.03f * std::sin(2 * w));
    return p;
}

void tailHigh(Pose& p, float amount, float swish)
{
    // The dock arches up and out from the croup and over; the hair falls
    // from it in a plume, down and away behind the buttocks.
    p.local[Tail1] = axisAngle({0, 1, 0}, swish) * axisAngle({0, 0, 1}, -1.75f * amount);
    p.local[Tail2] = axisAngle({0, 1, 0}, swish * 0.8f) * axisAngle({0, 0, 1}, 0.5f * amount);
    p.local[Tail3] = axisAngle({0, 1, 0}, swish * 0.5f) * axisAngle({0, 0, 1}, 1.15f * amount);
    p.local[Tail4] = axisAngle({0, 0, 1}, 0.1f * amount);
}

// Which share of the triangle budget a primitive's surface gets: the head
// and the lower legs are where the eye looks closely.
int budgetRegion(int bone)
{
    if (bone == Head || bone == EarL || bone == EarR)
        return 1;
    if (bone == FLLower || bone == FLHoof || bone == FRLower || bone == FRHoof || bone == BLLower || bone == BLHoof ||
        bone == BRLower || bone == BRHoof)
        return 2;
    if (bone >= Tail1)
        return 3;
    return 0;
}

// Where a point of the body lies in the hide picture: in the side view
// (view -1) or in one of the trunk's other views.
void hideUv(V3 p, int view, float& u, float& v)
{
    if (view < 0) {
        u = (p.x - kHideMin.x) / (kHideMax.x - kHideMin.x);
        v = kHideSideV * (kHideMax.y - p.y) / (kHideMax.y - kHideMin.y);
        return;
    }
    const HideView& h = kHideViews[view];
    u = h.u0 + (h.u1 - h.u0) * (axisOf(p, h.axisU) - h.lowU) / (h.highU - h.lowU);
    v = h.v0 + (h.v1 - h.v0) * (axisOf(p, h.axisV) - h.lowV) / (h.highV - h.lowV);
}

// Which view of the hide a triangle of the body takes: the one that looks
// most squarely at it, the side view unless another sees it better. Each
// corner must lie where that view sees the body, so that no triangle takes
// the colours of a surface in front of or behind it; where two views meet,
// the picture holds the same colours in both, painted from the same point.
int hideViewOf(const SdfModel& field, const TriMesh& body, size_t t)
{
    const V3 c[3] = {body.positions[body.indices[t]], body.positions[body.indices[t + 1]],
                     body.positions[body.indices[t + 2]]};
    const V3 n = normalise(cross(c[1] - c[0], c[2] - c[0]));
    int best = -1;
    float bestScore = std::fabs(n.z);
    for (int k = 0; k < kHideViewCount; ++k) {
        const HideView& h = kHideViews[k];
        const float score = axisOf(n, h.axis) * h.outward;
        if (score <= bestScore)
            continue;
        bool seen = true;
        for (const V3& p : c) {
            const float a = axisOf(p, h.axisU), b = axisOf(p, h.axisV);
            V3 q;
            if (a < h.lowU || a > h.highU || b < h.lowV || b > h.highV || !hideViewAt(field, h, a, b, &q) ||
                std::fabs(axisOf(q, h.axis) - axisOf(p, h.axis)) > 0.3f) {
                seen = false;
                break;
            }
        }
        if (seen) {
            best = k;
            bestScore = score;
        }
    }
    return best;
}

// One lock of hair: a two-sided strip along `centre` (root first), `half`
// wide on either side along `across`, mapped onto one lock of the band of
// the hair picture from its root to its tip by the distance along the lock,
// so that the strands keep their length however the rows are spaced; each
// row follows its own weights.
void addLock(MeshBuilder& mesh, const std::vector<V3>& centre, const std::vector<V3>& across,
             const std::vector<float>& half, const std::vector<V3>& normal, std::vector<SkinWeights> weights, int lock,
             HairBand band)
{
    limitWeights(weights, 4, 0.02f);
    const size_t rows = centre.size();
    std::vector<float> along(rows, 0);
    for (size_t r = 1; r < rows; ++r)
        along[r] = along[r - 1] + length(centre[r] - centre[r - 1]);
    const float column = float(lock % kHairLocks), top = float(band) / kHairBands;
    const float u0 = (column + 0.02f) / float(kHairLocks), u1 = (column + 0.98f) / float(kHairLocks);
    for (int face = 0; face < 2; ++face) {
        const int first = int(mesh.vertices.size());
        for (size_t r = 0; r < rows; ++r)
            for (int c = 0; c < 2; ++c) {
                const V3 p = centre[r] + across[r] * (c ? half[r] : -half[r]);
                const float v = top + (0.01f + 0.98f * along[r] / std::max(along[rows - 1], 1e-3f)) / kHairBands;
                const int i = mesh.add(p, c ? u1 : u0, v);
                mesh.vertices[size_t(i)].n = face ? normal[r] * -1.0f : normal[r];
                mesh.vertices[size_t(i)].weights = weights[r];
            }
        mesh.cardFace(1, first, rows, 2, face);
    }
}

// How far from `from` along `dir` the body's surface lies.
float surfaceAlong(const SdfModel& field, V3 from, V3 dir)
{
    float r = 0;
    while (r < 30 && field.distance(from + dir * r) < 0)
        r += 0.1f;
    return r;
}

// Moves p out of the body until it lies `gap` outside the surface.
V3 outside(const SdfModel& field, V3 p, float gap)
{
    for (int i = 0; i < 8; ++i) {
        const float d = field.distance(p);
        if (d >= gap - 0.02f)
            break;
        p = p + normalise(field.gradient(p)) * (gap - d);
    }
    return p;
}

// Lifts the rows of a lock from `from` on until both edges of each, and of
// the card halfway to the next, lie `gap` outside the body, so that no
// strand of a card lying on a rounded surface dips under the hide and shows
// through it as a speck.
void clearEdges(const SdfModel& field, std::vector<V3>& centre, const std::vector<V3>& across,
                const std::vector<float>& half, float gap, size_t from)
{
    for (int pass = 0; pass < 8; ++pass) {
        bool clear = true;
        for (size_t r = from; r < centre.size(); ++r)
            for (int halfway = 0; halfway < 2; ++halfway) {
                if (halfway && r + 1 >= centre.size())
                    continue;
                const size_t next = halfway ? r + 1 : r;
                const V3 c = (centre[r] + centre[next]) * 0.5f, a = normalise(across[r] + across[next]);
                const float w = 0.5f * (half[r] + half[next]);
                for (float side : {-1.0f, 0.0f, 1.0f}) {
                    const V3 e = c + a * (side * w);
                    const float d = field.distance(e);
                    if (d >= gap - 0.02f)
                        continue;
                    const V3 lift = normalise(field.gradient(e)) * (gap - d);
                    centre[r] = centre[r] + lift;
                    if (next != r)
                        centre[next] = centre[next] + lift;
                    clear = false;
                    break;
                }
            }
        if (clear)
            return;
    }
}

// The part of `v` square to `t`, of unit length.
V3 square(V3 v, V3 t) { return normalise(v - t * dot(v, t)); }

// The mane falls from the crest over the left side of the neck, the side
// the show's first shot sees: three layers of locks, each a little further
// out, longer and falling further down the neck than the one under it. A
// lock stands up off the crest, turns over it and hangs down the neck,
// narrowing to its tip; locks differ in lift, length and width, so that the
// lower edge is ragged. The inner layers come first in the index list so
// that the outer ones blend over them.
void addMane(MeshBuilder& mesh, const SdfModel& field)
{
    const std::vector<V3> crest{{19, 68.5f, 0}, {37, 78.5f, 0}, {48.5f, 88, 0}};
    const float crestLength = length(crest[1] - crest[0]) + length(crest[2] - crest[1]);
    const V3 side{0, 0, 1};
    Rng rng(71);
    const int perLayer[3] = {15, 14, 13};
    int lock = 0;
    for (int layer = 0; layer < 3; ++layer) {
        const float lf = float(layer);
        for (int j = 0; j < perLayer[layer]; ++j, ++lock) {
            const float u01 =
                std::clamp((float(j) + 0.5f + float(rng.range(-0.3, 0.3))) / float(perLayer[layer]), 0.0f, 1.0f);
            const float t = 2 * u01;
            const int seg = std::min(int(t), 1);
            const V3 c = crest[size_t(seg)] + (crest[size_t(seg) + 1] - crest[size_t(seg)]) * (t - float(seg));
            const V3 along = normalise(crest[size_t(seg) + 1] - crest[size_t(seg)]);
            const V3 up{-along.y, along.x, 0};
            // Longest halfway along the neck, shorter at the poll and the withers.
            const float len = (0.65f + 0.4f * std::sin(kPi * std::min(1.0f, 0.12f + 1.05f * u01))) * (1 + 0.12f * lf) *
                              float(rng.range(0.7, 1.3));
            const float lift = (0.25f + 0.3f * lf + 0.7f * (0.5f + 0.5f * std::sin(11 * u01 + 1.7f * lf))) *
                               float(rng.range(0.6, 1.0));
            const float gap = 0.9f + 0.5f * lf;  // clear of the neck, also in the depth buffer
            const float half = 0.75f * crestLength / float(perLayer[layer]) * float(rng.range(0.85, 1.15));
            std::vector<V3> centre;
            // Up off the crest and over it.
            const float turn = float(rng.range(-0.15, 0.15));
            const float angles[] = {0, 0.55f + turn, 1.1f + turn, 1.55f + turn};
            for (int k = 0; k < 4; ++k) {
                const V3 dir = up * std::cos(angles[k]) + side * std::sin(angles[k]);
                const float out = k == 0 ? -0.3f : lift * (1.1f - 0.25f * float(k)) + gap;
                centre.push_back(c + dir * (surfaceAlong(field, c, dir) + out));
            }
            // Down the neck, lying on it.
            const V3 fall = normalise(V3{0, -1, 0} + along * -0.3f + side * 0.1f);
            // Rows close enough together that the card between them, a chord
            // of the rounded neck, stays clear of it too.
            const float step = (16 + 2 * lf) * len / 5;
            for (int k = 0; k < 5; ++k)
                centre.push_back(outside(field, centre.back() + fall * step, gap));

            const size_t rows = centre.size();
            std::vector<V3> across(rows), normal(rows);
            std::vector<float> widths(rows);
            for (size_t r = 0; r < rows; ++r) {
                const V3 tangent = normalise(centre[std::min(r + 1, rows - 1)] - centre[r > 0 ? r - 1 : 0]);
                across[r] = square(along, tangent);
                const float f = float(r) / float(rows - 1);
                widths[r] = half * (r < 4 ? 0.8f + 0.05f * float(r) : 0.95f - 0.65f * (f - 0.5f) / 0.5f);
            }
            clearEdges(field, centre, across, widths, gap, 1);
            for (size_t r = 0; r < rows; ++r)
                normal[r] = field.gradient(centre[r]);
            addLock(mesh, centre, across, widths, normal, weightsFromField(field, centre), lock, HairMane);
        }
    }
}

// The forelock: five locks from the poll between the ears down the
// forehead, the middle one between the eyes, the others parting to either
// side over the brows; each card lies flat on the forehead's curve, so that
// from the front it reads as hair and from the side the outer locks show on
// the side of the forehead instead of one lock standing edge-on above it.
void addForelock(MeshBuilder& mesh, const SdfModel& field)
{
    const float lengths[5] = {10, 12, 13.5f, 12, 10}, halves[5] = {1.3f, 1.5f, 1.7f, 1.5f, 1.3f};
    const float parts[5] = {-0.75f, -0.4f, 0, 0.4f, 0.75f};
    const int order[5] = {2, 1, 3, 0, 4};  // inner first: the outer ones blend over it
    for (int l : order) {
        std::vector<V3> centre, across, normal;
        std::vector<float> widths;
        const int rows = 8;
        for (int r = 0; r < rows; ++r) {
            const float f = float(r) / float(rows - 1);
            const V3 inside = headPoint(0.5f + f * lengths[l], 2.5f, 0.5f * parts[l]);
            const float turn = parts[l] * (0.25f + 0.75f * f);
            const V3 dir = normalise(kHeadJaw * -std::cos(turn) + V3{0, 0, std::sin(turn)});
            const float lift = r == 0 ? -0.2f : 0.25f + 0.25f * (1 - f) * (1 - f);
            centre.push_back(inside + dir * (surfaceAlong(field, inside, dir) + lift));
            normal.push_back(normalise(field.gradient(centre.back())));
            widths.push_back(halves[l] * (1 - 0.55f * f));
        }
        for (int r = 0; r < rows; ++r) {
            const V3 tangent = centre[size_t(std::min(r + 1, rows - 1))] - centre[size_t(std::max(r - 1, 0))];
            across.push_back(normalise(cross(normal[size_t(r)], tangent)));
        }
        clearEdges(field, centre, across, widths, 0.2f, 1);
        addLock(mesh, centre, across, widths, normal, weightsFromField(field, centre), 3 + l, HairMane);
    }
}

// The tail's bones in the bind pose, from the root of the dock to the end of
// the hair.
const V3 kTailAxis[] = {{-35, 61, 0}, {-39, 54, 0}, {-41.5f, 44, 0}, {-42.5f, 34, 0}, {-42.5f, 22, 0}, {-42.3f, 10, 0}};
const int kTailBones[] = {Tail1, Tail2, Tail3, Tail4, Tail4};
constexpr int kTailSegments = 5;

// The point of the tail's axis `s` along it, its direction there, and the
// weights of the bones that carry it (blended across each joint).
V3 tailAxis(float s, V3* direction, SkinWeights* weights)
{
    float start = 0;
    int seg = 0;
    for (; seg < kTailSegments - 1; ++seg) {
        const float l = length(kTailAxis[seg + 1] - kTailAxis[seg]);
        if (s < start + l)
            break;
        start += l;
    }
    const V3 a = kTailAxis[seg], b = kTailAxis[seg + 1];
    const float l = length(b - a), f = std::clamp((s - start) / l, 0.0f, 1.0f);
    *direction = normalise(b - a);
    SkinWeights w;
    const float blend = 1.5f;
    const float before = seg > 0 ? std::max(0.0f, 0.5f - (s - start) / (2 * blend)) : 0;
    const float after = seg + 1 < kTailSegments ? std::max(0.0f, 0.5f - (start + l - s) / (2 * blend)) : 0;
    w.push_back({kTailBones[seg], 1 - before - after});
    if (before > 0)
        w.push_back({kTailBones[seg - 1], before});
    if (after > 0)
        w.push_back({kTailBones[seg + 1], after});
    if (s < 2)  // the root of the dock also follows the croup
        w.push_back({Hips, 0.5f * (1 - s / 2)});
    float sum = 0;
    for (auto& [bone, weight] : w)
        sum += weight;
    for (auto& [bone, weight] : w)
        weight /= sum;
    std::sort(w.begin(), w.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    *weights = w;
    return a + (b - a) * f;
}

// The tail hair: locks that grow from the top and sides of the dock along
// its length and fall along the tail's bones, fanning out to the tail's
// fullest below the dock and drawing in towards a wispy end, each ending at
// its own length. A lock follows the bones of a point nearer the root than
// it lies, the more so the nearer the top of the raised dock it grows, so that when the dock
// rises the locks spread into a plume instead of following the bones as one
// bundle. The locks on the far side come first, so that the near ones blend
// over them.
void addTailHair(MeshBuilder& mesh)
{
    float total = 0;
    for (int i = 0; i < kTailSegments; ++i)
        total += length(kTailAxis[i + 1] - kTailAxis[i]);
    const float dock = 15;  // the dock's length, then only hair
    Rng rng(83);
    const int locks = 16;
    std::vector<float> around(locks);
    for (int i = 0; i < locks; ++i)
        around[size_t(i)] = -1.9f + 3.8f * (float(i) + float(rng.range(0.2, 0.8))) / float(locks);
    std::sort(around.begin(), around.end(), [](float a, float b) { return std::sin(a) < std::sin(b); });
    for (int i = 0; i < locks; ++i) {
        const float theta = around[size_t(i)];
        const float s0 = float(rng.range(0.3, dock * 0.8));
        const float s1 = total - float(rng.range(0, 8));
        const float full = float(rng.range(6.0, 8.0)), twist = float(rng.range(-0.5, 0.5));
        const float wide = float(rng.range(1.0, 1.35));
        const float stiff = std::clamp(0.2f + 0.4f * std::cos(theta) + float(rng.range(-0.1, 0.1)), 0.0f, 0.6f);
        const int rows = std::max(4, int((s1 - s0) / 4.6f) + 1);
        std::vector<V3> centre, across, normal;
        std::vector<float> widths;
        std::vector<SkinWeights> weights;
        for (int r = 0; r < rows; ++r) {
            const float s = s0 + (s1 - s0) * float(r) / float(rows - 1);
            V3 dir, unused;
            SkinWeights w;
            const V3 c = tailAxis(s, &dir, &w);
            tailAxis(s0 + (s - s0) * (1 - stiff), &unused, &w);
            const V3 back = normalise(V3{dir.y, -dir.x, 0}), side{0, 0, 1};
            const V3 radial = back * std::cos(theta) + side * std::sin(theta);
            const V3 tangent = back * -std::sin(theta) + side * std::cos(theta);
            // On the dock, then out to the fullest a little below it, full
            // most of the way down and in again towards the end.
            const float onDock = 3.2f - 1.2f * std::min(s, dock) / dock + 0.3f;
            const float below = std::max(0.0f, s - dock);
            const float end = std::min(1.0f, (below - 8) / (total - dock - 8));
            const float out = below < 8 ? onDock + (full - onDock) * below / 8 : full + (2.0f - full) * end * end;
            centre.push_back(c + radial * out);
            across.push_back(normalise(tangent * std::cos(twist) + radial * std::sin(twist)));
            normal.push_back(radial);
            const float f = (s - s0) / (s1 - s0);
            // Widest where the hair fans out below the dock, full most of
            // the way down, thinning to a wisp at the end.
            widths.push_back(wide * (f < 0.25f   ? 2.6f + 6 * f
                                     : f < 0.72f ? 4.1f
                                                 : 4.1f - 3.0f * std::pow((f - 0.72f) / 0.28f, 1.3f)));
            weights.push_back(w);
        }
        addLock(mesh, centre, across, widths, normal, weights, i, HairTail);
    }
}

}  // namespace

GeneratedModel makeHorse()
{
    GeneratedModel m;
    m.bones = horseBones();
    for (const Bone& b : m.bones)
        m.emd.bones.push_back({b.name, b.parent});
    m.emd.materials = {material("horse_hide.jpg"), material("horse_hair.tga")};

    // The body: polygonised, pulled onto the surface, simplified region by
    // region and ordered for the vertex cache.
    const SdfModel field = horseSculpt();
    V3 lo, hi;
    field.bounds(lo, hi);
    lo = {lo.x - 1.5f, std::max(lo.y, 0.0f) - 1.0f, lo.z - 1.5f};
    hi = hi + V3{1.5f, 1.5f, 1.5f};
    const DistanceFunction f = [&](V3 p) { return field.distance(p); };
    TriMesh body = polygonise(f, lo, hi, 0.55f);
    std::vector<int> region(body.positions.size());
    for (size_t i = 0; i < body.positions.size(); ++i)
        region[i] = budgetRegion(field.primitives[size_t(field.nearest(body.positions[i]))].bone);
    simplifyRegions(body, region, {1450, 1050, 950, 160});
    projectOntoSurface(body, f);
    std::vector<uint32_t> order;
    optimiseOrder(body, order);

    std::vector<SkinWeights> weights = weightsFromField(field, body.positions);
    smoothWeights(weights, body.indices, 2, 0.5f);
    limitWeights(weights, 4, 0.02f);

    MeshBuilder mesh;
    for (size_t i = 0; i < body.positions.size(); ++i) {
        float u, v;
        hideUv(body.positions[i], -1, u, v);
        const int k = mesh.add(body.positions[i], u, v);
        mesh.vertices[size_t(k)].n = field.gradient(body.positions[i]);
        mesh.vertices[size_t(k)].weights = weights[i];
    }
    for (size_t t = 0; t < body.indices.size(); t += 3)
        mesh.tri(0, int(body.indices[t]), int(body.indices[t + 1]), int(body.indices[t + 2]));
    addMane(mesh, field);
    addForelock(mesh, field);
    addTailHair(mesh);
    m.emd.objects.push_back(meshObject("Horse", mesh, m.bones));

    // The triangles that another view of the hide sees better than the side
    // view take their own (u, v) pairs of that view: a vertex where they meet
    // the others carries several, so that the body stays one closed mesh.
    kformats::EmdObject& object = m.emd.objects.back();
    for (kformats::EmdGroup& g : object.groups) {
        if (g.material != 0)
            continue;
        std::vector<std::array<int32_t, kHideViewCount>> pair(object.vertices.size());
        for (auto& p : pair)
            p.fill(-1);
        for (size_t t = 0; t < g.positionTriangles.size(); ++t) {
            const int view = hideViewOf(field, body, 3 * t);
            if (view < 0)
                continue;
            for (size_t k = 0; k < 3; ++k) {
                const auto i = size_t(g.positionTriangles[t][k]);
                int32_t& index = pair[i][size_t(view)];
                if (index < 0) {
                    float u, v;
                    hideUv(body.positions[i], view, u, v);
                    index = int32_t(object.vertices[i].channels[0].size());
                    object.vertices[i].channels[0].push_back({u, v});
                }
                g.channelTriangles[0][t][k] = index;
            }
        }
    }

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
        p.local[Tail4] = axisAngle({0, 1, 0}, 0.3f * env * std::sin(2 * kPi * 2 * t / 2333 - 2.7f));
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
        // On top of the idle ears, which are not at rest where the clip starts and ends.
        p.local[EarL] = p.local[EarL] * axisAngle({1, 0, 0}, -0.3f * up);
        p.local[EarR] = p.local[EarR] * axisAngle({1, 0, 0}, 0.3f * up);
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
