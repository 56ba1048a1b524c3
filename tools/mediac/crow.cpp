// The crow: one closed skinned body sculpted as a distance field (a heavy
// beak, eyes, the shaggy throat, body, tail coverts, legs with toes curled
// round the sword's guard), and its feathers as two-sided cards of soft-edged
// feathers: wings of secondaries, primaries and coverts that lie folded on
// the back when perched and open with the primaries spread in flight, and a
// wedge of tail feathers. Authored in the bird's own frame (+x forward, +y
// up, the feet at y = 0) and set on the cross-guard in the sword's frame. The
// bind pose is the bird perched with its wings folded.
//
// Six clips: the first flies in and lands, the four middle ones begin and
// end perched at the same place, the last flies away; every flight stays
// inside the frame's box.
#include "crow.h"
#include "models.h"
#include "skinning.h"
#include "surface.h"

#include <algorithm>
#include <array>
#include <string>

namespace mediac {

namespace {

constexpr float kPi = 3.14159265358979f;

enum CrowBone { Body, Neck, Head, Beak, Tail, LegL, FootL, LegR, FootR, WingBones };

// Per wing: upper arm, forearm, hand, then one bone per flight feather.
constexpr int kSecondaries = 6, kPrimaries = 7;
constexpr int kWingParts = 3 + kSecondaries + kPrimaries;
constexpr int kBoneCount = WingBones + 2 * kWingParts;
enum WingPart { UpperArm, Forearm, Hand, FirstSecondary, FirstPrimary = FirstSecondary + kSecondaries };
int wingBone(int side, int part) { return WingBones + side * kWingParts + part; }

// Perched on the guard, right of the blade, facing +z (across the guard),
// towards the camera that comes to it when it lands.
const V3 kPerch{11.0f, 29.9f, 0.0f};
const Quat kFacing = axisAngle({0, 1, 0}, -kPi / 2);  // turns the bird's +x (forward) to +z, its +z to -x

Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
V3 frame(V3 local) { return kPerch + rotate(kFacing, local); }
// A turn in the bird's own axes, expressed in the frame.
Quat toFrame(Quat q) { return kFacing * q * conjugate(kFacing); }
Quat turn(V3 localAxis, float radians) { return toFrame(axisAngle(localAxis, radians)); }
// The same turn seen in the mirror across the bird's midplane (z = 0).
Quat mirrored(Quat q) { return {-q.x, -q.y, q.z, q.w}; }
V3 mirrored(V3 p) { return {p.x, p.y, -p.z}; }

Quat slerp(Quat a, Quat b, float t)
{
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    float wa = 1 - t, wb = t;
    if (c < 0.9995f) {
        const float angle = std::acos(c), s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    Quat q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

Quat fromMatrix(const float m[3][3])  // m[row][column], turning column vectors
{
    const float trace = m[0][0] + m[1][1] + m[2][2];
    Quat q;
    if (trace > 0) {
        const float s = 2 * std::sqrt(trace + 1);
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const float s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const float s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s};
    }
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// The turn that carries direction `from` with the surface normal `fromUp`
// onto `to` with `toUp`.
Quat between(V3 from, V3 fromUp, V3 to, V3 toUp)
{
    auto axes = [](V3 d, V3 up, V3 e[3]) {
        e[0] = normalise(d);
        e[2] = normalise(cross(e[0], up));
        e[1] = cross(e[2], e[0]);
    };
    V3 a[3], b[3];
    axes(from, fromUp, a);
    axes(to, toUp, b);
    float m[3][3];
    const float bc[3][3] = {{b[0].x, b[1].x, b[2].x}, {b[0].y, b[1].y, b[2].y}, {b[0].z, b[1].z, b[2].z}};
    const float ar[3][3] = {{a[0].x, a[0].y, a[0].z}, {a[1].x, a[1].y, a[1].z}, {a[2].x, a[2].y, a[2].z}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = bc[r][0] * ar[0][c] + bc[r][1] * ar[1][c] + bc[r][2] * ar[2][c];
    return fromMatrix(m);
}

// The sword's cross-guard (props.cpp): rings along x joined by straight
// facets, each ring's centre height and its half-sizes across (z) and up.
struct GuardRing {
    float x, y, across, up;
};
GuardRing guardAt(float x)
{
    static const GuardRing rings[] = {{-17, 27.7f, 2.6f, 1.8f},
                                      {-12, 28.2f, 2.2f, 1.6f},
                                      {0, 28.7f, 3.2f, 2.2f},
                                      {12, 28.2f, 2.2f, 1.6f},
                                      {17, 27.7f, 2.6f, 1.8f}};
    size_t i = 0;
    while (i + 2 < std::size(rings) && x > rings[i + 1].x)
        ++i;
    const GuardRing &a = rings[i], &b = rings[i + 1];
    const float t = std::clamp((x - a.x) / (b.x - a.x), 0.0f, 1.0f);
    return {x, a.y + (b.y - a.y) * t, a.across + (b.across - a.across) * t, a.up + (b.up - a.up) * t};
}

// Where the foot on side s (+1 left, -1 right) stands: the top of the guard
// under it, in the bird's frame, and the guard's section there.
GuardRing guardUnderFoot(float s)
{
    GuardRing g = guardAt(kPerch.x - 3 * s);  // the bird's +z is the frame's -x
    g.y -= kPerch.y;
    return g;
}

// A point on the guard's surface at angle `a` round from its top (positive
// forward), lifted by `lift`, in the bird's frame.
V3 onGuard(const GuardRing& g, float z, float a, float lift)
{
    const V3 n = normalise({std::sin(a) / g.across, std::cos(a) / g.up, 0});
    return V3{g.across * std::sin(a), g.y + g.up * std::cos(a), z} + n * lift;
}

// The folded wing's joints (left side; bird frame): the upper arm runs back
// from the shoulder, the forearm forward to the bend of the wing, the hand
// back again.
const V3 kShoulder{5.0f, 15.6f, 4.0f}, kElbow{-1.4f, 14.4f, 4.8f}, kWrist{5.6f, 15.0f, 5.2f}, kTip{-1.6f, 13.4f, 5.2f};
const V3 kFoldedUp = normalise({0.0f, 0.6f, 0.8f});

}  // namespace

// The charts in units of the body: the side view is 60 across (x from -30)
// and 32 down (y from 28); under it the views from above and below, each 60
// across and 10.5 down (z from -5.25); under those the views from the front
// and from behind side by side, each 32 across (y from -4) and 10.5 down.
namespace {
constexpr float kChartHalfWidth = 5.25f;
constexpr float kChartTop[CrowChartCount] = {0, 32, 42.5f, 53, 53};
}  // namespace

V3 crowHeadDipped(V3 level)
{
    return kCrowHeadPivot + rotate(axisAngle({0, 0, 1}, -kCrowHeadDip), level - kCrowHeadPivot);
}

V3 crowHeadLevel(V3 dipped)
{
    return kCrowHeadPivot + rotate(axisAngle({0, 0, 1}, kCrowHeadDip), dipped - kCrowHeadPivot);
}

V3 crowChartAxis(CrowChart chart)
{
    static const V3 axes[CrowChartCount] = {{0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    return axes[chart];
}

std::pair<float, float> crowChartUv(CrowChart chart, V3 p)
{
    float u = 0, v = 0;
    const float across = kChartTop[chart] + p.z + kChartHalfWidth;
    switch (chart) {
    case CrowSide: u = p.x + 30, v = 28 - p.y; break;
    case CrowTop:
    case CrowBottom: u = p.x + 30, v = across; break;
    case CrowFront: u = p.y + 4, v = across; break;
    case CrowBack: u = 36 + p.y, v = across; break;
    default: break;
    }
    return {u * kCrowChartScale, v * kCrowChartScale};
}

bool crowChartRay(float u, float v, CrowChart& chart, V3& origin)
{
    u /= kCrowChartScale;
    v /= kCrowChartScale;
    const float outside = 40;
    if (v < kChartTop[CrowTop]) {
        chart = CrowSide;
        origin = {u - 30, 28 - v, outside};
        return u < 60;
    }
    if (v < kChartTop[CrowFront]) {
        chart = v < kChartTop[CrowBottom] ? CrowTop : CrowBottom;
        origin = {u - 30, chart == CrowTop ? outside : -outside, v - kChartTop[chart] - kChartHalfWidth};
        return u < 60;
    }
    chart = u < 32 ? CrowFront : CrowBack;
    const float z = v - kChartTop[chart] - kChartHalfWidth;
    origin = chart == CrowFront ? V3{outside, u - 4, z} : V3{-outside, u - 36, z};
    return z < kChartHalfWidth;
}

// The body follows the skeleton: each primitive moves with its bone. A
// carrion crow is sleek: a long body held fairly upright on the perch, a
// thick neck under a flat-crowned head, a heavy beak about as long as the
// head, the tail long and square-ended, and the thighs feathered down to
// the bare legs; the toes curl round the guard.
SdfModel crowSculpt()
{
    SdfModel s;
    s.flatBottom = false;
    const Quat tilt = axisAngle({0, 0, 1}, kCrowBodyTilt);

    // Seen head-on the bird is much taller than it is wide: a deep, narrow
    // breast under the shoulders and the head on a thick neck; side on, a
    // long body sloping down to the tail.
    s.ellipsoid({0.5f, 11.0f, 0}, {11.8f, 5.4f, 4.6f}, Body, CrowPlumage, 1, tilt);
    s.ellipsoid({6.4f, 13.8f, 0}, {5.2f, 5.2f, 4.3f}, Body, CrowPlumage, 3);
    s.ellipsoid({-4.5f, 7.2f, 0}, {6.2f, 3.4f, 3.8f}, Body, CrowPlumage, 3, tilt);
    s.ellipsoid({-1.0f, 14.0f, 0}, {8.5f, 3.0f, 4.4f}, Body, CrowPlumage, 3, tilt);
    // Tail coverts: the tail's base, flattened, and the coverts under it.
    s.cone({-8, 8.0f, 0}, {-15.5f, 4.6f, 0}, 3.0f, 1.7f, Tail, CrowPlumage, 2.5f).squash = {1, 0.7f, 1};
    s.cone({-6, 6.2f, 0}, {-13, 3.8f, 0}, 2.4f, 1.1f, Tail, CrowPlumage, 2).squash = {1, 0.7f, 1};

    // Neck, the throat hackles, the head with its flat crown and the
    // forehead running on into the ridge of the beak. The neck is nearly as
    // thick as the head.
    const float h = kCrowHeadLift;
    s.cone({7.5f, 15.5f, 0}, {12.3f, 18.2f + h, 0}, 4.4f, 3.8f, Neck, CrowPlumage, 1.6f).squash = {1, 1, 0.78f};
    s.ellipsoid({11.4f, 16.4f, 0}, {3.6f, 3.8f, 2.7f}, Neck, CrowRuff, 1.2f);
    // The head is sculpted level and held pitched down on the neck.
    const Quat dip = axisAngle({0, 0, 1}, -kCrowHeadDip);
    auto D = crowHeadDipped;
    s.ellipsoid(D({14.2f, 19.9f + h, 0}), {5.2f, 3.8f, 3.6f}, Head, CrowPlumage, 1.2f, dip);
    s.ellipsoid(D({13.2f, 21.3f + h, 0}), {4.8f, 2.3f, 3.0f}, Head, CrowPlumage, 1.0f, dip);
    s.cone(D({15.0f, 21.4f + h, 0}), D({18.4f, 20.5f + h, 0}), 2.5f, 2.1f, Head, CrowPlumage, 1.2f).squash = {1, 1,
                                                                                                              0.75f};

    // The beak: deep at its base, as long as the head, the upper mandible
    // arching down to a hooked tip over the lower on the jaw, held a little
    // down on the head.
    s.cone(D({17.4f, 19.9f + h, 0}), D({26.3f, 17.3f + h, 0}), 2.05f, 0.35f, Head, CrowBeak, 0.8f).squash = {1, 1,
                                                                                                             0.68f};
    s.cone(D({25.3f, 17.7f + h, 0}), D({26.9f, 16.5f + h, 0}), 0.5f, 0.18f, Head, CrowBeak, 0.4f);
    s.cone(D({17.4f, 18.3f + h, 0}), D({25.3f, 16.9f + h, 0}), 1.6f, 0.3f, Beak, CrowBeak, 0.5f).squash = {1, 1, 0.68f};

    for (float side : {-1.0f, 1.0f}) {
        s.ellipsoid(D({kCrowEye.x, kCrowEye.y, 2.85f * side}), {0.85f, 0.85f, 0.6f}, Head, CrowEye, 0.3f, dip);
        // The feathered thighs ("trousers") hanging over the top of the
        // bare leg, the foot's pad and toes round the guard.
        const int leg = side > 0 ? LegL : LegR, foot = side > 0 ? FootL : FootR;
        const GuardRing g = guardUnderFoot(side);
        const float z = 3 * side;
        s.ellipsoid({0.8f, 6.4f, 2.7f * side}, {2.7f, 3.4f, 2.0f}, Body, CrowPlumage, 2);
        s.cone({0.8f, 6.0f, 2.8f * side}, {1.1f, 3.3f, 3.0f * side}, 1.8f, 0.95f, Body, CrowPlumage, 1.0f);
        const V3 pad = onGuard(g, z, 0, 0.45f);
        s.cone({1.0f, 5.0f, z}, pad + V3{-0.2f, 0.4f, 0}, 0.62f, 0.5f, leg, CrowLeg, 0.6f);
        s.ellipsoid(pad, {0.75f, 0.45f, 0.7f}, foot, CrowLeg, 0.4f);
        // Three toes forward, one back; each two joints and a claw.
        struct Toe {
            float spread, reach;
        };
        for (const Toe& toe : {Toe{-0.75f, 1.35f}, Toe{0, 1.6f}, Toe{0.75f, 1.35f}, Toe{0, -1.3f}}) {
            V3 prev = pad;
            const float radii[] = {0.36f, 0.3f, 0.24f, 0.07f};
            for (int k = 1; k <= 3; ++k) {
                const float f = float(k) / 3;
                const float lift = k == 3 ? 0.16f : radii[k] + 0.06f;
                const V3 p = onGuard(g, z + toe.spread * f, toe.reach * f, lift);
                s.cone(prev, p, radii[k - 1], radii[k], foot, CrowLeg, 0.15f);
                prev = p;
            }
        }
    }
    return s;
}

namespace {

std::vector<Bone> crowBones(const std::vector<V3>& featherRoot, const std::vector<V3>& featherTip)
{
    std::vector<Bone> b(kBoneCount);
    auto set = [&](int i, std::string name, int parent, V3 head, V3 tail) {
        b[size_t(i)] = {std::move(name), parent, frame(head), frame(tail)};
    };
    set(Body, "CrowMain", -1, {0, 10, 0}, {10, 11, 0});
    const float h = kCrowHeadLift;
    set(Neck, "Neck", Body, {7.5f, 15.5f, 0}, {12.3f, 18.2f + h, 0});
    set(Head, "Head", Neck, kCrowHeadPivot, crowHeadDipped({17.4f, 19.7f + h, 0}));
    set(Beak, "Beak", Head, crowHeadDipped({17.4f, 18.3f + h, 0}), crowHeadDipped({25.3f, 16.9f + h, 0}));
    set(Tail, "Tail", Body, {-8, 8.0f, 0}, {-27, 1.6f, 0});
    for (int side = 0; side < 2; ++side) {
        const float s = side ? -1.0f : 1.0f;
        const GuardRing g = guardUnderFoot(s);
        const V3 pad = onGuard(g, 3 * s, 0, 0.45f);
        const char* l = side ? "R" : "L";
        set(side ? LegR : LegL, std::string("Leg") + l, Body, {1.0f, 5.5f, 3 * s}, pad);
        set(side ? FootR : FootL, std::string("Foot") + l, side ? LegR : LegL, pad, pad + V3{2, -0.5f, 0});
        auto m = [&](V3 p) { return side ? mirrored(p) : p; };
        set(wingBone(side, UpperArm), std::string("Wing") + l + "1", Body, m(kShoulder), m(kElbow));
        set(wingBone(side, Forearm), std::string("Wing") + l + "2", wingBone(side, UpperArm), m(kElbow), m(kWrist));
        set(wingBone(side, Hand), std::string("Wing") + l + "3", wingBone(side, Forearm), m(kWrist), m(kTip));
        for (int k = 0; k < kSecondaries + kPrimaries; ++k) {
            const bool primary = k >= kSecondaries;
            const std::string name = primary ? std::string("Primary") + l + std::to_string(k - kSecondaries + 1)
                                             : std::string("Secondary") + l + std::to_string(k + 1);
            set(wingBone(side, FirstSecondary + k), name, wingBone(side, primary ? Hand : Forearm),
                m(featherRoot[size_t(k)]), m(featherTip[size_t(k)]));
        }
    }
    return b;
}

// One feather laid from `root` along `dir`: rows across it from quill to
// tip, three points a row (edges and rachis). Folded-wing feathers are
// pushed out to lie `clearance` above the body, so they follow its curve.
struct Feather {
    std::vector<std::vector<V3>> points, normals;
    std::vector<std::vector<std::pair<float, float>>> uv;
};

Feather layFeather(const SdfModel* body, V3 root, V3 dir, V3 up, float len, float width, bool round, float clearance)
{
    Feather f;
    dir = normalise(dir);
    const V3 across = normalise(cross(up, dir));
    up = normalise(cross(dir, across));
    const std::vector<float> rows = round ? std::vector<float>{0, 0.5f, 1} : std::vector<float>{0, 0.35f, 0.7f, 1};
    const float centreU = round ? 0.75f : 0.25f;
    for (float v : rows) {
        const float reach = std::min(1.0f, crowFeatherWidth(v, round) + 0.12f);
        std::vector<V3> row, rowN;
        std::vector<std::pair<float, float>> rowUv;
        for (int col = -1; col <= 1; ++col) {
            V3 p = root + dir * (len * v) + across * (0.5f * width * reach * float(col)) +
                   up * (col == 0 ? 0.05f * width : 0.0f);
            V3 n = up;
            if (body) {
                // Pushed out where it would sink into the body, and drawn in
                // where it stands off it nearby: the folded wing hugs the
                // flank as it curves in below, instead of standing off it as
                // a dark sliver with the sky between, seen head-on. Where the
                // body falls far away (past the tail coverts) it runs straight.
                for (int i = 0; i < 4; ++i) {
                    const float d = body->distance(p);
                    const float pull = d < clearance ? 1 : std::clamp(1 - (d - clearance) / 3, 0.0f, 1.0f);
                    if (std::fabs(d - clearance) < 0.01f || pull <= 0)
                        break;
                    p = p + body->gradient(p) * ((clearance - d) * pull);
                }
                n = normalise(body->gradient(p) + up * 0.5f);
            }
            row.push_back(p);
            rowN.push_back(n);
            rowUv.push_back({centreU + 0.25f * reach * float(col), 0.02f + 0.96f * v});
        }
        f.points.push_back(row);
        f.normals.push_back(rowN);
        f.uv.push_back(rowUv);
    }
    return f;
}

// A two-sided card from a laid feather, mapped into the frame, every point
// following one bone. The back face shares the positions and turns the
// normals round.
void addCard(MeshBuilder& mesh, const Feather& f, int bone, bool mirror)
{
    const size_t rows = f.points.size(), cols = f.points[0].size();
    auto place = [&](V3 p) { return frame(mirror ? mirrored(p) : p); };
    auto turnNormal = [&](V3 n) { return rotate(kFacing, mirror ? mirrored(n) : n); };
    for (int face = 0; face < 2; ++face) {
        const int first = int(mesh.vertices.size());
        for (size_t r = 0; r < rows; ++r)
            for (size_t c = 0; c < cols; ++c) {
                const int i = mesh.add(place(f.points[r][c]), f.uv[r][c].first, f.uv[r][c].second);
                const V3 n = turnNormal(f.normals[r][c]);
                mesh.vertices[size_t(i)].n = face ? n * -1.0f : n;
                mesh.vertices[size_t(i)].weights = {{bone, 1.0f}};
            }
        mesh.cardFace(1, first, rows, cols, face);
    }
}

V3 lerp(V3 a, V3 b, float t) { return a + (b - a) * t; }

// The chart a triangle of the body takes its picture from: the one whose
// axis the surface at its middle turns to most, the side view for the legs
// and toes.
CrowChart crowChartFor(const SdfModel& field, V3 a, V3 b, V3 c)
{
    const V3 middle = (a + b + c) * (1.0f / 3);
    const int nearest = field.nearest(middle);
    if (nearest >= 0 && field.primitives[size_t(nearest)].tag == CrowLeg)
        return CrowSide;
    const V3 n = field.gradient(middle);
    const float x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
    if (z >= x && z >= y)
        return CrowSide;
    if (y >= x)
        return n.y > 0 ? CrowTop : CrowBottom;
    return n.x > 0 ? CrowFront : CrowBack;
}

// The wing's flight feathers, folded (left side, bird frame): secondaries
// from the forearm, primaries from the hand, all lying back along the body,
// the inner ones on top, their tips closing over the tail; `openDir` is each
// feather's direction in the spread wing.
struct WingFeather {
    V3 root, dir;
    float length, width, clearance;
    V3 openDir;
};

std::vector<WingFeather> wingFeathers()
{
    std::vector<WingFeather> w;
    for (int k = 0; k < kSecondaries; ++k) {
        const float t = float(k) / float(kSecondaries - 1);
        w.push_back({lerp(kElbow, kWrist, 0.1f + 0.8f * t),
                     {-1, -0.34f, -0.18f},
                     15.5f - 1.0f * t,
                     3.4f,
                     0.95f + 0.1f * float(kSecondaries - 1 - k),
                     normalise({-1, 0, 0.04f + 0.06f * float(k)})});
    }
    // Long primaries: folded, their tips reach most of the way down the tail.
    const float lengths[kPrimaries] = {18, 20, 21.5f, 22, 21.5f, 20, 17.5f};
    for (int k = 0; k < kPrimaries; ++k) {
        const float t = float(k) / float(kPrimaries - 1);
        const float a = 0.35f + 1.25f * t;  // the spread fan, from back to out along the span
        w.push_back({lerp(kWrist, kTip, 0.08f + 0.84f * t),
                     {-1, -0.4f, -0.22f},
                     lengths[k],
                     2.5f - 0.4f * t,
                     0.3f + 0.08f * float(kPrimaries - 1 - k),
                     normalise({-std::cos(a), -0.03f, std::sin(a)})});
    }
    return w;
}

// Turns of the spread wing (left side, bird frame), relative to each bone's
// parent, indexed by wing part.
std::vector<Quat> openWing(const std::vector<WingFeather>& feathers, const std::vector<V3>& foldedUp)
{
    const V3 up{0, 1, 0};
    std::vector<Quat> world(kWingParts), local(kWingParts);
    world[UpperArm] = between(kElbow - kShoulder, kFoldedUp, {-0.25f, 0.1f, 1}, up);
    world[Forearm] = between(kWrist - kElbow, kFoldedUp, {0.2f, 0, 1}, up);
    world[Hand] = between(kTip - kWrist, kFoldedUp, {-0.15f, -0.05f, 1}, up);
    local[UpperArm] = world[UpperArm];
    local[Forearm] = conjugate(world[UpperArm]) * world[Forearm];
    local[Hand] = conjugate(world[Forearm]) * world[Hand];
    for (int k = 0; k < kSecondaries + kPrimaries; ++k) {
        const int part = FirstSecondary + k;
        world[size_t(part)] = between(feathers[size_t(k)].dir, foldedUp[size_t(k)], feathers[size_t(k)].openDir, up);
        // The primaries' tips turn up, the outer ones most: the spread
        // "fingers" of a crow's wing.
        if (k >= kSecondaries) {
            const float outer = float(k - kSecondaries) / float(kPrimaries - 1);
            const V3 d = feathers[size_t(k)].openDir;
            world[size_t(part)] = axisAngle(normalise(cross(d, up)), 0.12f + 0.3f * outer) * world[size_t(part)];
        }
        const int parent = k >= kSecondaries ? Hand : Forearm;
        local[size_t(part)] = conjugate(world[size_t(parent)]) * world[size_t(part)];
    }
    return local;
}

struct CrowRig {
    std::vector<Quat> open;  // per wing part, left side, bird frame
};

// Wings: folded on the back at spread 0, open at 1; flap > 0 beats them
// down; brake > 0 raises the open wings and tips their leading edges up,
// so that as the bird comes in to land it shows the undersides of its
// wings to what lies ahead instead of their edges. `glide` (0..1) holds
// the open wings up in a shallow V, so that at the height of the bird they
// show their area and not an edge. The body pitches forward in flight by
// `pitch` (see flying()); the wings turn back by as much to stay level.
void wings(Pose& p, const CrowRig& rig, float spread, float flap, float brake = 0, float glide = 0, float pitch = 0)
{
    const float dihedral = (0.12f + 0.2f * glide) * spread;
    for (int side = 0; side < 2; ++side)
        for (int part = 0; part < kWingParts; ++part) {
            Quat q = slerp(Quat{}, rig.open[size_t(part)], spread);
            if (part == UpperArm)
                q = axisAngle({0, 0, 1}, pitch) * axisAngle({1, 0, 0}, flap - dihedral - 0.45f * brake * spread) *
                    axisAngle({0, 0, 1}, 0.8f * brake * spread) * q;
            else if (part == Hand)
                q = q * axisAngle(kWrist - kElbow, 0.3f * flap * spread);
            p.local[size_t(wingBone(side, part))] = toFrame(side ? mirrored(q) : q);
        }
}

// In flight the body pitches forward from its perched lean, so that it
// flies level, and the head comes up to look ahead; returns the pitch for
// wings().
float flying(Pose& p, float air)
{
    const float pitch = kCrowBodyTilt * air;
    p.local[Body] = turn({0, 0, 1}, -pitch);
    p.local[Head] = turn({0, 0, 1}, kCrowHeadDip * air);
    return pitch;
}

void legsTucked(Pose& p, float tuck)
{
    p.local[LegL] = turn({0, 0, 1}, -1.2f * tuck);
    p.local[LegR] = turn({0, 0, 1}, -1.2f * tuck);
    p.local[FootL] = turn({0, 0, 1}, -0.6f * tuck);
    p.local[FootR] = turn({0, 0, 1}, -0.6f * tuck);
}

Pose perched()
{
    Pose p;
    p.local.assign(kBoneCount, {});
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
        // The heading averages the path's direction over 0.6 s, so that the
        // bird banks round the path's corners instead of snapping.
        V3 ahead;
        for (float dt = -300; dt <= 300; dt += 50) {
            const float si = progress(t + dt);
            const V3 d = at(std::min(si + 0.01f, 1.0f)) - at(std::max(si - 0.01f, 0.0f));
            if (length(d) > 1e-4f)
                ahead = ahead + normalise(d);
        }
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
        p.rootTurn = slerp(heading, Quat{}, settle);
    }
};

}  // namespace

GeneratedModel makeCrow()
{
    GeneratedModel m;
    // The feathers are laid on the bare sculpt; the body's mesh and its
    // skinning are made from `field`, which adds the pads under the folded
    // wings (below).
    const SdfModel bare = crowSculpt();
    SdfModel field = bare;

    // The folded wing's feathers, laid on the body, and the skeleton that
    // carries them.
    const std::vector<WingFeather> feathers = wingFeathers();
    std::vector<Feather> laid, coverts;
    std::vector<V3> roots, tips, foldedUp;
    for (const WingFeather& w : feathers) {
        laid.push_back(layFeather(&bare, w.root, w.dir, kFoldedUp, w.length, w.width, false, w.clearance));
        const Feather& f = laid.back();
        roots.push_back(f.points.front()[1]);
        tips.push_back(f.points.back()[1]);
        foldedUp.push_back(bare.gradient(roots.back()));
        // Its covert: a short, broad feather over its quill.
        coverts.push_back(layFeather(&bare, w.root + w.dir * -0.5f, w.dir, kFoldedUp, 0.42f * w.length, 1.35f * w.width,
                                     true, w.clearance + 0.45f));
    }
    // Seen head-on, the folded wing's secondaries stood their clearance off
    // the flank, a dark sliver with the sky between it and the body. A pad
    // of body under each secondary, kept a little under its card, fills
    // that gap; it moves with the body, so it stays on the flank when the
    // wing opens, under the flank's own feathers.
    for (size_t k = 0; k < size_t(kSecondaries); ++k) {
        const Feather& f = laid[k];
        constexpr float padRadius = 0.9f;
        // One piece from its quill to its tip: more, shorter ones made the
        // simplified body keep many more triangles.
        auto inward = [&](V3 p) { return p - bare.gradient(p) * (0.35f + padRadius); };
        const V3 a = inward(f.points.front()[1]), b = inward(f.points.back()[1]);
        for (bool mirror : {false, true})
            field.cone(mirror ? mirrored(a) : a, mirror ? mirrored(b) : b, padRadius, 0.8f * padRadius, Body,
                       CrowPlumage, 0.5f);
    }
    m.bones = crowBones(roots, tips);
    for (const Bone& b : m.bones)
        m.emd.bones.push_back({b.name, b.parent});
    m.emd.materials = {material("crow_plumage.jpg"), material("crow_feather.tga")};
    CrowRig rig;
    rig.open = openWing(feathers, foldedUp);

    // The body: polygonised, simplified, pulled onto the
    // surface and ordered for the vertex cache.
    V3 lo, hi;
    field.bounds(lo, hi);
    lo = lo - V3{1.5f, 1.5f, 1.5f};
    hi = hi + V3{1.5f, 1.5f, 1.5f};
    const DistanceFunction f = [&](V3 p) { return field.distance(p); };
    TriMesh body = polygonise(f, lo, hi, 0.2f);
    // One region: borders between regions would keep every fine vertex along
    // them, and the simplifier already spends its triangles where the
    // surface bends (beak, eyes, toes). In steps: where a collapse would
    // pinch the surface (the narrow neck, the toes) the triangles round it
    // are kept as they were, and after a first step they are far fewer and
    // larger than the polygoniser's.
    for (const size_t budget : {6000u, 3000u, 1800u, 1250u, 1000u})
        simplifyRegions(body, std::vector<int>(body.positions.size(), 0), {budget});
    projectOntoSurface(body, f);
    std::vector<uint32_t> order;
    optimiseOrder(body, order);
    std::vector<SkinWeights> weights = weightsFromField(field, body.positions);
    smoothWeights(weights, body.indices, 2, 0.5f);
    limitWeights(weights, 4, 0.02f);

    MeshBuilder mesh;
    for (size_t i = 0; i < body.positions.size(); ++i) {
        const V3 p = body.positions[i];
        const auto [u, v] = crowChartUv(CrowSide, p);
        const int k = mesh.add(frame(p), u, v);
        mesh.vertices[size_t(k)].n = rotate(kFacing, field.gradient(p));
        mesh.vertices[size_t(k)].weights = weights[i];
    }
    for (size_t t = 0; t < body.indices.size(); t += 3)
        mesh.tri(0, int(body.indices[t]), int(body.indices[t + 1]), int(body.indices[t + 2]));

    // The feathers: primaries under the secondaries, coverts on top; then
    // the small coverts along the arm; then the tail.
    for (int side = 0; side < 2; ++side) {
        for (size_t k = feathers.size(); k-- > 0;)
            addCard(mesh, laid[k], wingBone(side, FirstSecondary + int(k)), side == 1);
        for (size_t k = feathers.size(); k-- > 0;)
            addCard(mesh, coverts[k], wingBone(side, FirstSecondary + int(k)), side == 1);
        const std::pair<V3, V3> arm[] = {{kShoulder, kElbow}, {kElbow, kWrist}, {kWrist, kTip}};
        for (int part = UpperArm; part <= Hand; ++part) {
            const V3 a = arm[part].first, b = arm[part].second;
            for (float t : {0.3f, 0.75f}) {
                // Lying across the bone, towards what is the trailing edge
                // when the wing is open. The forearm lies folded forward, so
                // that way is down and out from the body there: its coverts
                // stood out from the folded wing, a dark sliver beside the
                // bird seen head-on. They lie back along the secondaries
                // instead, and open with them.
                V3 dir = normalise(cross(normalise(b - a), kFoldedUp));
                int bone = wingBone(side, part);
                float clearance = 1.6f;
                if (part == Forearm) {
                    const int k =
                        std::clamp(int(std::lround((t - 0.1f) / 0.8f * float(kSecondaries - 1))), 0, kSecondaries - 1);
                    dir = feathers[size_t(k)].dir;
                    bone = wingBone(side, FirstSecondary + k);
                    clearance = feathers[size_t(k)].clearance + 0.8f;
                }
                addCard(mesh, layFeather(&bare, lerp(a, b, t), dir, kFoldedUp, 3.4f, 3.6f, true, clearance), bone,
                        side == 1);
            }
        }
    }
    // The tail: ten long feathers of nearly one length, so that it ends
    // square, the middle ones on top, folded over each other in a low roof,
    // so that seen side on it has depth and the outer feathers show under
    // the middle ones.
    for (int k = 0; k < 10; ++k) {
        const float z = -2.0f + 4.0f * float(k) / 9, middle = 1 - std::fabs(z) / 2;
        const V3 root{-11.0f, 6.3f + 0.9f * middle, z * 0.85f};
        const V3 dir{-1, -0.36f - 0.05f * (1 - middle), 0.1f * z / 2};
        const V3 up = normalise({0.3f, 1, 0.5f * z / 2});
        addCard(mesh, layFeather(nullptr, root, dir, up, 16.0f + 0.6f * middle, 3.1f, false, 0), Tail, false);
    }
    kformats::EmdObject bird = meshObject("Crow", mesh, m.bones);
    // Each triangle of the body takes its picture from the chart it faces
    // most: a vertex where charts meet carries the (u, v) pair of each, so
    // that the body stays one closed mesh.
    for (kformats::EmdGroup& g : bird.groups) {
        if (g.material != 0)
            continue;
        std::vector<std::array<int32_t, CrowChartCount>> pair(bird.vertices.size());
        for (auto& p : pair)
            p.fill(-1);
        for (size_t t = 0; t < g.positionTriangles.size(); ++t) {
            const auto& tri = g.positionTriangles[t];
            const CrowChart chart = crowChartFor(field, body.positions[size_t(tri[0])], body.positions[size_t(tri[1])],
                                                 body.positions[size_t(tri[2])]);
            if (chart == CrowSide)
                continue;
            for (size_t k = 0; k < 3; ++k) {
                const auto i = size_t(tri[k]);
                int32_t& index = pair[i][chart];
                if (index < 0) {
                    const auto [u, v] = crowChartUv(chart, body.positions[i]);
                    index = int32_t(bird.vertices[i].channels[0].size());
                    bird.vertices[i].channels[0].push_back({u, v});
                }
                g.channelTriangles[0][t][k] = index;
            }
        }
    }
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
    // The flights key the wings every 50 ms, so that a beat of a quarter
    // second is drawn as a beat and not as a few scattered poses.
    auto clip = [&](const char* name, int length, auto pose, int interval = 100) {
        m.clips.push_back({name, sampleClip(m.bones, length, interval, pose)});
    };
    // The beat's phase (in turns) for a period that runs from p0 before `a`
    // to p1 after `b`: the phase is the sum of the frequency over time, so
    // the wings never jump where the beat quickens.
    auto beatPhase = [](float t, float p0, float p1, float a, float b) {
        float phase = 0;
        const float step = 5;
        for (float s = 0; s < t; s += step) {
            const float mid = std::min(s + 0.5f * step, t);
            const float period = p0 + (p1 - p0) * smoothStep(a, b, mid);
            phase += (std::min(s + step, t) - s) / period;
        }
        return phase;
    };
    auto beat = [](float phase) { return 0.75f * std::sin(2 * kPi * phase); };

    // Crow1: glides in from the far corner, wings held in a shallow V with
    // now and then a slow, shallow beat, brakes
    // with deep, quick ones, holds its wings spread and still as it comes
    // down onto the guard, folds them as it lands at 3800 ms, settles and
    // calls at about 4670 ms. The beats die out before the wings fold: a
    // wing half folded and still beating showed as scattered feathers.
    const Flight arrival{
        {{-200, 45, -190}, {-120, 42, -120}, {-40, 40, -60}, {5, 46, -18}, rest}, 0, 3800, false, true};
    clip(
        "Crow1.esa", 6033,
        [&](float t) {
            Pose p = perched();
            arrival.apply(p, t, rest);
            const float air = 1 - smoothStep(3450, 3950, t);
            const float glide = 1 - smoothStep(1700, 2300, t);
            const float depth = (0.35f + 0.65f * smoothStep(2100, 2600, t)) * (1 - smoothStep(2950, 3400, t)) *
                                (1 - 0.6f * glide * (1 - bump(t, 700, 1500)));
            const float brake = smoothStep(2800, 3300, t);
            // As it brakes the body turns up from level towards its perched lean.
            const float pitch = flying(p, air * (1 - 0.7f * brake));
            wings(p, rig, air, depth * beat(beatPhase(t, 420, 260, 2100, 2600)), brake, glide, pitch);
            legsTucked(p, air * (1 - smoothStep(2600, 3400, t)));
            const float call = bump(t, 4450, 5000);
            p.local[Neck] = turn({0, 0, 1}, 0.35f * call);
            p.local[Beak] = turn({0, 0, 1}, -0.3f * bump(t, 4600, 4900));
            return p;
        },
        50);
    // Crow2: calls at about 1233 ms, bobbing.
    clip("Crow2.esa", 3033, [&](float t) {
        Pose p = perched();
        const float call = bump(t, 900, 1700);
        p.local[Body] = turn({0, 0, 1}, -0.12f * call);
        p.local[Neck] = turn({0, 0, 1}, 0.4f * call);
        p.local[Beak] = turn({0, 0, 1}, -0.3f * bump(t, 1150, 1500));
        p.local[Tail] = turn({0, 0, 1}, 0.25f * call);
        wings(p, rig, 0.06f * call, 0);
        return p;
    });
    // Crow3: looks about.
    clip("Crow3.esa", 4033, [&](float t) {
        Pose p = perched();
        const float look = std::sin(2 * kPi * t / 4033) * bump(t, 0, 4033);
        p.local[Neck] = turn({0, 1, 0}, 0.5f * look);
        p.local[Head] =
            turn({0, 1, 0}, 0.4f * look) * turn({1, 0, 0}, 0.25f * look) * turn({0, 0, 1}, -0.2f * bump(t, 1500, 2600));
        return p;
    });
    // Crow4: takes off, circles the sword one and a half times, gliding for
    // a while half way round, and lands
    // again on the same spot, coming in from behind so that it lands facing
    // the way it flies.
    std::vector<V3> loop{rest, rest + V3{-10, 10, 35}, {-45, 32, 80}};
    for (int k = 0; k <= 12; ++k) {
        const float a = -kPi / 2 + float(k) * 2 * kPi / 8;
        loop.push_back({90 * std::cos(a), 24 + 6 * std::sin(2 * a), -90 * std::sin(a)});
    }
    loop.push_back(rest + V3{-20, 12, -30});
    loop.push_back(rest);
    const Flight circle{loop, 400, 8200, true, true};
    clip(
        "Crow4.esa", 9033,
        [&](float t) {
            Pose p = perched();
            circle.apply(p, t, rest);
            // The wings open before they beat, and stop beating before they fold.
            const float air = smoothStep(200, 600, t) * (1 - smoothStep(7900, 8300, t));
            // Half way round it glides on a shallow V for two seconds.
            const float glide = smoothStep(3000, 3500, t) * (1 - smoothStep(5300, 5800, t));
            const float depth = smoothStep(400, 800, t) * (1 - smoothStep(7350, 7800, t)) * (1 - 0.8f * glide);
            const float brake = smoothStep(7300, 7800, t);
            const float pitch = flying(p, air * (1 - 0.7f * brake));
            wings(p, rig, air, depth * beat(t / 300), brake, glide, pitch);
            legsTucked(p, air);
            return p;
        },
        50);
    // Crow5: stretches and beats its wings without leaving the guard.
    clip("Crow5.esa", 5033, [&](float t) {
        Pose p = perched();
        const float open = bump(t, 500, 4300);
        wings(p, rig, open, bump(t, 1000, 3800) * 0.6f * beat(t / 420));
        p.local[Tail] = turn({0, 1, 0}, 0.3f * open * std::sin(2 * kPi * t / 900));
        p.local[Neck] = turn({0, 0, 1}, -0.2f * open);
        return p;
    });
    // Crow6: calls at about 5270 ms, then leaves over the far side, gliding
    // at the last.
    const Flight departure{
        {rest, rest + V3{-15, 10, 40}, {60, 40, 100}, {120, 36, 140}, {165, 34, 170}}, 5500, 8033, true, false};
    clip(
        "Crow6.esa", 8033,
        [&](float t) {
            Pose p = perched();
            departure.apply(p, t, rest);
            const float air = smoothStep(5300, 5700, t);
            // Once clear of the sword it glides away on a shallow V.
            const float glide = smoothStep(6900, 7400, t);
            const float pitch = flying(p, air);
            wings(p, rig, air, smoothStep(5450, 5850, t) * (1 - 0.8f * glide) * beat((t - 5300) / 280), 0, glide,
                  pitch);
            legsTucked(p, air);
            const float look = bump(t, 500, 3500);
            p.local[Neck] = turn({0, 1, 0}, 0.6f * look * std::sin(2 * kPi * t / 3000)) *
                            turn({0, 0, 1}, 0.4f * bump(t, 5000, 5600));
            p.local[Beak] = turn({0, 0, 1}, -0.3f * bump(t, 5150, 5450));
            return p;
        },
        50);
    return m;
}

}  // namespace mediac
