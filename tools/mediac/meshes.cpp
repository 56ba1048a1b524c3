// Mesh building blocks: quaternions, skeleton posing, clip sampling, lofted
// tubes and ellipsoids, smooth skin weights and the EMD objects made of them.
#include "models.h"
#include "mediac.h"

#include <algorithm>
#include <tuple>

namespace mediac {

constexpr float kPi = 3.14159265358979f;

// Hamilton product with components stored x, y, z, w; rotating a vector by a * b applies b first
// and then a, which is why solvePose puts a parent's rotation on the left.
Quat operator*(Quat a, Quat b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The axis is normalised first, so any non-zero axis gives a unit quaternion. It uses half the
// angle: 90° about y gives (0, 0.7071, 0, 0.7071).
Quat axisAngle(V3 axis, float radians)
{
    const V3 a = normalise(axis);
    const float s = std::sin(radians * 0.5f);
    return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
}

// Uses v + w t + u × t with t = 2 (u × v) in place of q v q*. The result is correct only for a
// unit quaternion.
V3 rotate(Quat q, V3 v)
{
    const V3 u{q.x, q.y, q.z};
    const V3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

// Pitch about z is applied first, then yaw about +y, so local +x ends up along forward. For
// forward (0,0,-1), yaw = atan2(1, 0) = 90° and pitch = 0, which turns (1,0,0) into (0,0,-1). The
// clamp keeps asin defined when rounding pushes y past ±1.
Quat lookRotation(V3 forward)
{
    const V3 f = normalise(forward);
    const float yaw = std::atan2(-f.z, f.x);
    const float pitch = std::asin(std::clamp(f.y, -1.0f, 1.0f));
    return axisAngle({0, 1, 0}, yaw) * axisAngle({0, 0, 1}, pitch);
}

// Missing entries in pose.local count as default rotations. A bone's own local rotation moves its
// children but not its own head: the child head is the parent's head plus the rest offset between
// heads, turned by the parent's world rotation. A root also gets rootTurn and rootOffset.
void solvePose(const std::vector<Bone>& bones, const Pose& pose, std::vector<V3>& position, std::vector<Quat>& rotation)
{
    position.assign(bones.size(), {});
    rotation.assign(bones.size(), {});
    for (size_t i = 0; i < bones.size(); ++i) {
        const Quat local = i < pose.local.size() ? pose.local[i] : Quat{};
        const int p = bones[i].parent;
        if (p < 0) {
            rotation[i] = pose.rootTurn * local;
            position[i] = bones[i].head + pose.rootOffset;
        } else {
            // Parents come first in every skeleton made here.
            rotation[i] = rotation[size_t(p)] * local;
            // Reads the parent's finished entry, so this needs the parent index below the child's.
            // Otherwise it reads an unfilled default.
            position[i] = position[size_t(p)] + rotate(rotation[size_t(p)], bones[i].head - bones[size_t(p)].head);
        }
    }
}

kformats::EsaFile sampleClip(const std::vector<Bone>& bones, int lengthMs, int intervalMs, const PoseFunction& pose)
{
    kformats::EsaFile clip;
    clip.length = lengthMs;
    clip.keyInterval = intervalMs;
    clip.tracks.resize(bones.size());
    std::vector<int> times;
    // Keys fall at 0, interval, 2·interval, … below the length, plus one at the length itself.
    // Length 1000 with interval 300 gives 0, 300, 600, 900, 1000. Length 900 gives 0, 300, 600,
    // 900 with no duplicate, and length 0 gives a single key.
    for (int t = 0; t < lengthMs; t += intervalMs)
        times.push_back(t);
    times.push_back(lengthMs);
    std::vector<Quat> previous(bones.size());
    for (int t : times) {
        std::vector<V3> pos;
        std::vector<Quat> rot;
        solvePose(bones, pose(float(t)), pos, rot);
        for (size_t b = 0; b < bones.size(); ++b) {
            Quat q = rot[b];
            // Keep neighbouring keys in the same hemisphere so they blend the short way.
            if (q.x * previous[b].x + q.y * previous[b].y + q.z * previous[b].z + q.w * previous[b].w < 0)
                q = {-q.x, -q.y, -q.z, -q.w};
            previous[b] = q;
            clip.tracks[b].positionKeys.push_back({t, {pos[b].x, pos[b].y, pos[b].z}});
            clip.tracks[b].rotationKeys.push_back({t, {q.x, q.y, q.z, q.w}});
        }
    }
    return clip;
}

// The grid is rows × cols vertices from index first, in row-major order. Each cell is split along
// its a–e diagonal. It reads vertex normals, so it needs them set before it runs.
void MeshBuilder::cardFace(int material, int first, size_t rows, size_t cols, int face)
{
    auto at = [&](size_t r, size_t c) { return first + int(r * cols + c); };
    for (size_t r = 0; r + 1 < rows; ++r)
        for (size_t c = 0; c + 1 < cols; ++c) {
            int a = at(r, c), b = at(r, c + 1), d = at(r + 1, c), e = at(r + 1, c + 1);
            const V3 pa = vertices[size_t(a)].p;
            const V3 n = cross(vertices[size_t(d)].p - pa, vertices[size_t(b)].p - pa);
            const V3 front = face ? vertices[size_t(a)].n * -1.0f : vertices[size_t(a)].n;
            // Compares the cell's geometric normal with a's normal (face 0) or its reverse (face
            // 1). On a mismatch, b and d are swapped, which reverses the winding of both
            // triangles.
            if ((dot(n, front) < 0) != (face == 1)) {
                std::swap(b, d);
                tri(material, a, b, e);
                tri(material, a, e, d);
            } else {
                tri(material, a, d, e);
                tri(material, a, e, b);
            }
        }
}

// Stamps the current part on the vertex; computeNormals and skin group vertices by it. Returns the
// new vertex index.
int MeshBuilder::add(V3 p, float u, float v)
{
    MeshVertex vert;
    vert.p = p;
    vert.u = u;
    vert.v = v;
    vert.part = part;
    vertices.push_back(vert);
    return int(vertices.size() - 1);
}

void MeshBuilder::tube(int material, const std::vector<V3>& path, const std::vector<float>& rx,
                       const std::vector<float>& ry, int sides, float uRepeat, float vRepeat, bool capStart,
                       bool capEnd, V3 up)
{
    // Each path point gets a ring of sides + 1 vertices. The first and last vertices of a ring
    // coincide, so u runs from 0 to uRepeat without wrapping back to zero. rx and ry need one
    // entry per path point, and the path needs at least two points.
    const size_t n = path.size();
    std::vector<int> firsts;
    float along = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0)
            along += length(path[i] - path[i - 1]);
        // Uses a one-sided direction at the ends and the central difference inside.
        V3 dir = i + 1 < n ? path[i + 1] - path[i] : path[i] - path[i - 1];
        if (i > 0 && i + 1 < n)
            dir = path[i + 1] - path[i - 1];
        dir = normalise(dir);
        V3 side = cross(dir, up);
        // When the direction is parallel to up, the side axis falls back to x.
        if (length(side) < 1e-4f)
            side = cross(dir, V3{1, 0, 0});
        side = normalise(side);
        const V3 upv = normalise(cross(side, dir));
        firsts.push_back(int(vertices.size()));
        for (int s = 0; s <= sides; ++s) {
            const float a = 2 * kPi * float(s) / float(sides);
            const V3 p = path[i] + side * (std::cos(a) * rx[i]) + upv * (std::sin(a) * ry[i]);
            // v advances vRepeat per 100 units of length along the path.
            add(p, uRepeat * float(s) / float(sides), vRepeat * along / 100.0f);
        }
    }
    for (size_t i = 0; i + 1 < n; ++i)
        for (int s = 0; s < sides; ++s) {
            const int a = firsts[i] + s, b = a + 1, c = firsts[i + 1] + s, d = c + 1;
            tri(material, a, c, b);
            tri(material, b, c, d);
        }
    if (capStart) {
        const int centre = add(path[0], 0.5f * uRepeat, 0);
        for (int s = 0; s < sides; ++s)
            tri(material, centre, firsts[0] + s, firsts[0] + s + 1);
    }
    if (capEnd) {
        // This cap fans its triangles in the opposite order to the start cap, so both caps face
        // outward.
        const int centre = add(path[n - 1], 0.5f * uRepeat, vRepeat * along / 100.0f);
        for (int s = 0; s < sides; ++s)
            tri(material, centre, firsts[n - 1] + s + 1, firsts[n - 1] + s);
    }
}

void MeshBuilder::ellipsoid(int material, V3 centre, V3 radii, Quat turn, int sides, int rings, float uRepeat,
                            float vRepeat)
{
    const int first = int(vertices.size());
    for (int r = 0; r <= rings; ++r) {
        // There are rings + 1 rows from pole to pole along local x, and the first and last rows
        // collapse to single points.
        const float phi = kPi * float(r) / float(rings);  // from +x to -x along the long axis
        for (int s = 0; s <= sides; ++s) {
            const float a = 2 * kPi * float(s) / float(sides);
            const V3 local{radii.x * std::cos(phi), radii.y * std::sin(phi) * std::sin(a),
                           radii.z * std::sin(phi) * std::cos(a)};
            add(centre + rotate(turn, local), uRepeat * float(s) / float(sides), vRepeat * float(r) / float(rings));
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            const int a = first + r * (sides + 1) + s, b = a + 1, c = a + sides + 1, d = c + 1;
            // At the poles, the triangles of a row whose two corners sit on the same pole point
            // would have zero area, so they are skipped: the first one at r = 0 and the second one
            // at the last ring.
            if (r > 0)
                tri(material, a, b, c);
            if (r + 1 < rings)
                tri(material, b, d, c);
        }
}

void MeshBuilder::quad(int material, V3 a, V3 b, V3 c, V3 d, float u0, float v0, float u1, float v1)
{
    // Builds two-sided geometry: each face has its own four vertices, and the back face uses the
    // reverse winding.
    for (int face = 0; face < 2; ++face) {
        const int ia = add(a, u0, v0), ib = add(b, u1, v0), ic = add(c, u1, v1), id = add(d, u0, v1);
        if (face == 0) {
            tri(material, ia, ib, ic);
            tri(material, ia, ic, id);
        } else {
            tri(material, ia, ic, ib);
            tri(material, ia, id, ic);
        }
    }
}

void MeshBuilder::computeNormals()
{
    std::vector<V3> sum(vertices.size());
    for (const auto& [m, tris] : groups)
        for (const auto& t : tris) {
            // The cross product's length is twice the triangle's area, so larger triangles weigh
            // more in each vertex sum.
            const V3 n = cross(vertices[size_t(t[1])].p - vertices[size_t(t[0])].p,
                               vertices[size_t(t[2])].p - vertices[size_t(t[0])].p);
            for (int k : t)
                sum[size_t(k)] = sum[size_t(k)] + n;
        }
    // Vertices at the same place on one part (tube seams, poles) share a normal.
    std::map<std::tuple<int, int, int, int>, V3> shared;
    // Positions are rounded to 0.01 units. For example, 1.234 and 1.2349 both key to 123, so those
    // vertices pool their sums.
    auto key = [](const MeshVertex& v) {
        return std::make_tuple(v.part, int(std::lround(v.p.x * 100)), int(std::lround(v.p.y * 100)),
                               int(std::lround(v.p.z * 100)));
    };
    for (size_t i = 0; i < vertices.size(); ++i)
        shared[key(vertices[i])] = shared[key(vertices[i])] + sum[i];
    for (size_t i = 0; i < vertices.size(); ++i) {
        const V3 s = shared[key(vertices[i])];
        // When the pooled sum cancels to nothing, the normal falls back to +y.
        vertices[i].n = length(s) > 1e-9f ? normalise(s) : V3{0, 1, 0};
    }
}

namespace {

float segmentDistance(V3 p, V3 a, V3 b)
{
    const V3 ab = b - a;
    const float len2 = dot(ab, ab);
    // Projects p onto the segment, clamped to its ends; a zero-length segment measures the
    // distance to a.
    const float t = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return length(p - (a + ab * t));
}

}  // namespace

// Vertices whose part is not in partBones keep their existing weights. Otherwise the three nearest
// bones are kept.
void MeshBuilder::skin(const std::vector<Bone>& bones, const std::map<int, std::vector<int>>& partBones, float falloff)
{
    for (MeshVertex& v : vertices) {
        const auto found = partBones.find(v.part);
        if (found == partBones.end())
            continue;
        std::vector<std::pair<float, int>> near;
        for (int b : found->second) {
            const float d = segmentDistance(v.p, bones[size_t(b)].head, bones[size_t(b)].tail);
            near.push_back({d, b});
        }
        std::sort(near.begin(), near.end());
        if (near.size() > 3)
            near.resize(3);
        float total = 0;
        std::vector<std::pair<int, float>> w;
        for (const auto& [d, b] : near) {
            // Weight is 1/(d + falloff)^4, and falloff keeps a distance of zero finite. Example
            // with falloff 1 and distances 0 and 1: raw weights 1 and 1/16, which give shares
            // 0.941 and 0.059.
            const float x = 1.0f / std::pow(d + falloff, 4.0f);
            w.push_back({b, x});
            total += x;
        }
        v.weights.clear();
        // Bones with under 2% of the total are dropped, and the rest are renormalised to sum to 1.
        for (auto& [b, x] : w)
            if (x / total > 0.02f)
                v.weights.push_back({b, x});
        total = 0;
        for (auto& [b, x] : v.weights)
            total += x;
        for (auto& [b, x] : v.weights)
            x /= total;
    }
}

size_t MeshBuilder::triangleCount() const
{
    size_t n = 0;
    for (const auto& [m, t] : groups)
        n += t.size();
    return n;
}

kformats::EmdMaterial material(const std::string& texture, float r, float g, float b)
{
    kformats::EmdMaterial m;
    m.diffuse = {r, g, b};
    // Ambient is set to 40% of the diffuse colour.
    m.ambient = {r * 0.4f, g * 0.4f, b * 0.4f};
    m.texture = texture;
    return m;
}

kformats::EmdObject boxObject(const std::string& name, V3 lo, V3 hi)
{
    kformats::EmdObject o;
    o.name = name;
    for (int i = 0; i < 8; ++i) {
        kformats::EmdVertex v;
        // Bits 0, 1 and 2 of i pick hi or lo for x, y and z, so the loop yields all eight corners.
        // For example, i = 5 gives (hi.x, lo.y, hi.z).
        v.position = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        o.vertices.push_back(v);
    }
    o.groups.push_back(kformats::EmdGroup{});  // material -1, no triangles
    return o;
}

kformats::EmdObject meshObject(const std::string& name, const MeshBuilder& mesh, const std::vector<Bone>& bones)
{
    kformats::EmdObject o;
    o.name = name;
    for (const MeshVertex& mv : mesh.vertices) {
        kformats::EmdVertex v;
        v.position = {mv.p.x, mv.p.y, mv.p.z};
        kformats::EmdNormal n;
        n.normal = {mv.n.x, mv.n.y, mv.n.z};
        for (const auto& [b, w] : mv.weights) {
            // Each bone weight stores the vertex's offset from that bone's head, and each bone
            // normal repeats the vertex normal.
            const V3 off = mv.p - bones[size_t(b)].head;
            v.weights.push_back({b, w, {off.x, off.y, off.z}});
            n.boneNormals.push_back({b, w, {mv.n.x, mv.n.y, mv.n.z}});
        }
        v.normals.push_back(n);
        v.channels.push_back({{mv.u, mv.v}});
        o.vertices.push_back(std::move(v));
    }
    for (const auto& [m, tris] : mesh.groups) {
        kformats::EmdGroup g;
        g.material = m;
        g.positionTriangles = tris;
        // Every vertex carries exactly one normal and one texture pair, so each corner's normal
        // and channel index is 0 within its own vertex.
        g.normalTriangles.assign(tris.size(), {0, 0, 0});
        g.channelTriangles.push_back(std::vector<std::array<int32_t, 3>>(tris.size(), {0, 0, 0}));
        o.groups.push_back(std::move(g));
    }
    return o;
}

void modelBox(const kformats::EmdFile& emd, V3& lo, V3& hi)
{
    // If no object has vertices, lo and hi are left as they were passed in.
    bool first = true;
    for (const auto& o : emd.objects)
        for (const auto& v : o.vertices) {
            const V3 p{v.position[0], v.position[1], v.position[2]};
            if (first) {
                lo = hi = p;
                first = false;
            }
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
}

}  // namespace mediac
