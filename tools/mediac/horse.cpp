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

}  // namespace

const V3 kHideMin{-48, -1, 0}, kHideMax{80, 105, 0};

// The sculpt follows the skeleton: each primitive moves with the bone it is
// laid along. Big soft blends join the trunk's masses; the legs, head and
// ears blend tighter so that their bones and tendons show; the tail hangs
// clear of the buttocks so that it can swing without dragging them.
// Proportions of a riding horse: about 70 high at the withers, the body as
// long, the chest half as deep, the head four tenths as long.
SdfModel horseSculpt()
{
    SdfModel s;
    const float head = -0.85f;  // the head's slope about z: poll to muzzle
    const Quat headTurn = axisAngle({0, 0, 1}, head);
    // A point of the head: `along` from the poll towards the muzzle, `back`
    // across the head towards the jaw (negative: towards the face).
    const V3 poll{51, 87, 0}, down{std::cos(head), std::sin(head), 0}, jaw{std::sin(head), -std::cos(head), 0};
    auto at = [&](float along, float back, float z) { return poll + down * along + jaw * back + V3{0, 0, z}; };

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
    s.ellipsoid(at(22.5f, 1, 0), {4.4f, 5, 4.1f}, Head, TagMuzzle, 2, headTurn);
    s.ellipsoid(at(25.3f, 0.4f, 0), {2.4f, 3.4f, 3.4f}, Head, TagMuzzle, 1.5f, headTurn);
    s.ellipsoid(at(23.5f, 4.2f, 0), {2.6f, 1.8f, 2.2f}, Head, TagMuzzle, 1.2f, headTurn);
    for (float z : {-1.0f, 1.0f}) {
        s.ellipsoid(at(24.6f, -1.6f, 2.6f * z), {1.7f, 2.2f, 1.3f}, Head, TagMuzzle, 1, headTurn);
        s.ellipsoid(at(7.2f, -2.2f, 4.3f * z), {2.6f, 1.2f, 1.6f}, Head, TagCoat, 1.5f, headTurn);
        s.ellipsoid(at(8.2f, -0.8f, 4.6f * z), {1.5f, 1.3f, 1.3f}, Head, TagEye, 0.3f);
        s.cone({49.8f, 91, 2.9f * z}, {47.8f, 100.5f, 4.2f * z}, 2, 0.35f, z > 0 ? EarL : EarR, TagEar, 1).squash = {
            0.6f, 1, 1};
    }

    // The tail: the dock, then the hair, full below the buttocks and hanging
    // clear of them, flattened from side to side.
    s.cone({-34.5f, 61, 0}, {-39.5f, 53, 0}, 3.2f, 2.8f, Tail1, TagTail, 2.5f);
    s.cone({-39.7f, 53, 0}, {-42.3f, 44, 0}, 3, 4.3f, Tail2, TagTail, 1).squash = {1, 1, 0.7f};
    s.cone({-42.3f, 44, 0}, {-43.6f, 33, 0}, 4.3f, 4.6f, Tail3, TagTail, 1).squash = {1, 1, 0.7f};
    s.cone({-43.6f, 33, 0}, {-43.6f, 18, 0}, 4.6f, 2.2f, Tail4, TagTail, 1).squash = {1, 1, 0.7f};

    // Nostrils, carved last.
    for (float z : {-1.0f, 1.0f})
        s.carve(at(25.4f, -1.3f, 2.2f * z), {1.4f, 1.9f, 1.0f}, Head, TagNostril, 0.6f, headTurn);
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
    return p;
}

void tailHigh(Pose& p, float amount, float swish)
{
    p.local[Tail1] = axisAngle({0, 1, 0}, swish) * axisAngle({0, 0, 1}, -1.1f * amount);
    p.local[Tail2] = axisAngle({0, 1, 0}, swish * 0.8f) * axisAngle({0, 0, 1}, -0.35f * amount);
    p.local[Tail3] = axisAngle({0, 0, 1}, 0.25f * amount);
    p.local[Tail4] = axisAngle({0, 0, 1}, 0.3f * amount);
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

void hideUv(V3 p, float& u, float& v)
{
    u = (p.x - kHideMin.x) / (kHideMax.x - kHideMin.x);
    v = (kHideMax.y - p.y) / (kHideMax.y - kHideMin.y);
}

// A two-sided card: rows of points, (u, v) per point, the normal of its
// front face per point; the back face shares the positions and turns the
// normals round. Skinned like the body around it.
void addCard(MeshBuilder& mesh, const SdfModel& field, const std::vector<std::vector<V3>>& points,
             const std::vector<std::vector<std::pair<float, float>>>& uv, const std::vector<std::vector<V3>>& normal)
{
    const size_t rows = points.size(), cols = points[0].size();
    std::vector<V3> flat;
    for (const auto& row : points)
        flat.insert(flat.end(), row.begin(), row.end());
    std::vector<SkinWeights> weights = weightsFromField(field, flat);
    limitWeights(weights, 4, 0.02f);
    for (int face = 0; face < 2; ++face) {
        const int first = int(mesh.vertices.size());
        for (size_t r = 0; r < rows; ++r)
            for (size_t c = 0; c < cols; ++c) {
                const int i = mesh.add(points[r][c], uv[r][c].first, uv[r][c].second);
                mesh.vertices[size_t(i)].n = face ? normal[r][c] * -1.0f : normal[r][c];
                mesh.vertices[size_t(i)].weights = weights[r * cols + c];
            }
        mesh.cardFace(1, first, rows, cols, face);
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

// The mane falls from the crest over the left side of the neck, the side
// the show's first shot sees: layers of hair cards, each a little further
// out, longer and falling further down the neck than the one under it. The
// inner layers come first in the index list so that the outer ones blend
// over them.
void addMane(MeshBuilder& mesh, const SdfModel& field)
{
    const std::vector<V3> crest{{19, 68.5f, 0}, {37, 78.5f, 0}, {48.5f, 88, 0}};
    const float angles[] = {0, 0.6f, 1.2f, 1.7f};
    const int columns = 16, layers = 3;
    for (int layer = 0; layer < layers; ++layer) {
        const float lf = float(layer);
        std::vector<std::vector<V3>> points(5), normals(5);
        std::vector<std::vector<std::pair<float, float>>> uv(5);
        for (int j = 0; j < columns; ++j) {
            const float t = 2.0f * float(j) / float(columns - 1);
            const int seg = std::min(int(t), 1);
            const float f = t - float(seg);
            const V3 c = crest[size_t(seg)] + (crest[size_t(seg) + 1] - crest[size_t(seg)]) * f;
            const V3 along = normalise(crest[size_t(seg) + 1] - crest[size_t(seg)]);
            const V3 up{-along.y, along.x, 0}, side{0, 0, 1};
            // Longest halfway along the neck, shorter at the poll and the
            // withers, a little uneven from lock to lock.
            const float u01 = float(j) / float(columns - 1);
            const float length = (0.7f + 0.35f * std::sin(kPi * std::min(1.0f, 0.15f + 1.05f * u01))) *
                                 (1 + 0.15f * lf) * (1 + 0.12f * std::sin(7.3f * u01 + 2.1f * lf));
            for (size_t k = 0; k < 4; ++k) {
                const float a = angles[k] * (k == 3 ? 0.6f + 0.4f * length : 1.0f) + 0.08f * lf * float(k);
                const V3 dir = up * std::cos(a) + side * std::sin(a);
                const float lift = (k == 0 ? 0.3f : 0.6f + 0.3f * float(k)) + 0.45f * lf;
                const V3 p = c + dir * (surfaceAlong(field, c, dir) + lift);
                points[k].push_back(p);
                normals[k].push_back(field.gradient(p));
            }
            // The tips hang on down the neck, lying close to it.
            const V3 last = points[3].back();
            const V3 fall = normalise(up * -0.45f + V3{0, -0.55f, 0});
            const V3 tip = last + fall * (5.5f * length) + side * (0.35f + 0.35f * lf) + along * (-0.8f * lf);
            points[4].push_back(tip);
            normals[4].push_back(normals[3].back());
            const float u0 = 0.02f + 0.07f * lf;
            for (size_t k = 0; k < 5; ++k)
                uv[k].push_back({u0 + 0.38f * u01, 0.02f + 0.96f * float(k) / 4.0f});
        }
        addCard(mesh, field, points, uv, normals);
    }
}

// The forelock: a short lock from the poll between the ears down the forehead.
void addForelock(MeshBuilder& mesh, const SdfModel& field)
{
    const V3 from{51.5f, 86.5f, 0}, to{57, 81, 0};
    const V3 along = normalise(to - from), up{-along.y, along.x, 0};
    const int rows = 4;
    std::vector<std::vector<V3>> points(rows), normals(rows);
    std::vector<std::vector<std::pair<float, float>>> uv(rows);
    for (int i = 0; i < rows; ++i) {
        const V3 c = from + (to - from) * (float(i) / float(rows - 1));
        for (int col = -1; col <= 1; ++col) {
            const V3 dir = normalise(up + V3{0, 0, 0.35f * float(col) * (1 - 0.5f * float(i) / float(rows - 1))});
            const V3 p = c + dir * (surfaceAlong(field, c, dir) + 0.35f);
            points[size_t(i)].push_back(p);
            normals[size_t(i)].push_back(field.gradient(p));
            uv[size_t(i)].push_back({0.25f + 0.2f * float(col), 0.02f + 0.9f * float(i) / float(rows - 1)});
        }
    }
    addCard(mesh, field, points, uv, normals);
}

// The tail hair: cards along the tail, wider than its core and reaching
// below it, thinning towards their edges: one across the tail's width (seen
// from behind), then two across its depth, the second nearer the side the
// show sees, so that each blends over the ones before it.
void addTailHair(MeshBuilder& mesh, const SdfModel& field)
{
    const std::vector<V3> axis{{-35.8f, 59.5f, 0}, {-39.8f, 53, 0}, {-42.3f, 44, 0},
                               {-43.6f, 33, 0},    {-43.6f, 18, 0}, {-43.2f, 10.5f, 0}};
    const std::vector<float> width{2, 4.6f, 6.4f, 7, 6, 3};
    const int rows = 13;
    const float offsets[3] = {0, -1.2f, 1.4f};
    for (int sheet = 0; sheet < 3; ++sheet) {
        std::vector<std::vector<V3>> points(rows), normals(rows);
        std::vector<std::vector<std::pair<float, float>>> uv(rows);
        for (int i = 0; i < rows; ++i) {
            const float t = float(axis.size() - 1) * float(i) / float(rows - 1);
            const size_t seg = std::min(size_t(t), axis.size() - 2);
            const float f = t - float(seg);
            const V3 c = axis[seg] + (axis[seg + 1] - axis[seg]) * f;
            const float w = width[seg] + (width[seg + 1] - width[seg]) * f;
            const V3 along = normalise(axis[seg + 1] - axis[seg]);
            const V3 across = sheet == 0 ? V3{0, 0, 1} : normalise(cross(along, V3{0, 0, 1}));
            const V3 n = normalise(cross(across, along));
            const float half = sheet == 0 ? 0.7f * w : w;
            const V3 shift = sheet == 0 ? V3{} : V3{0, 0, offsets[sheet] * std::min(1.0f, 3 * float(i) / float(rows))};
            for (int col = -2; col <= 2; ++col) {
                points[size_t(i)].push_back(c + shift + across * (half * 0.5f * float(col)));
                normals[size_t(i)].push_back(n);
                uv[size_t(i)].push_back({0.5f + 0.22f * float(std::abs(col)) + 0.02f * float(sheet),
                                         0.02f + 0.96f * float(i) / float(rows - 1)});
            }
        }
        addCard(mesh, field, points, uv, normals);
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
    simplifyRegions(body, region, {1800, 1100, 1150, 330});
    projectOntoSurface(body, f);
    std::vector<uint32_t> order;
    optimiseOrder(body, order);

    std::vector<SkinWeights> weights = weightsFromField(field, body.positions);
    smoothWeights(weights, body.indices, 2, 0.5f);
    limitWeights(weights, 4, 0.02f);

    MeshBuilder mesh;
    for (size_t i = 0; i < body.positions.size(); ++i) {
        float u, v;
        hideUv(body.positions[i], u, v);
        const int k = mesh.add(body.positions[i], u, v);
        mesh.vertices[size_t(k)].n = field.gradient(body.positions[i]);
        mesh.vertices[size_t(k)].weights = weights[i];
    }
    for (size_t t = 0; t < body.indices.size(); t += 3)
        mesh.tri(0, int(body.indices[t]), int(body.indices[t + 1]), int(body.indices[t + 2]));
    addMane(mesh, field);
    addForelock(mesh, field);
    addTailHair(mesh, field);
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
