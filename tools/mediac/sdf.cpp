// Signed distances of the sculpting primitives and their smooth blends.
#include "sdf.h"

#include <algorithm>
#include <cmath>

namespace mediac {

namespace {

// Exact distance to a round cone (two spheres joined by their tangent cone).
float roundCone(V3 p, V3 a, V3 b, float r1, float r2)
{
    // The axis's squared length; a near-zero axis has both spheres in one place, so the shape is
    // the larger of the two spheres.
    const V3 ba = b - a;
    const float l2 = dot(ba, ba);
    if (l2 < 1e-8f)
        return length(p - a) - std::max(r1, r2);
    const float rr = r1 - r2;
    const float a2 = l2 - rr * rr;
    // a2 is l2 minus the squared difference of radii; when it is not positive, the radii differ by
    // at least the distance between the centres, so the larger sphere contains the smaller. For
    // example, a=(0,0,0), b=(1,0,0), r1=2, r2=0.5 gives a2 = 1 - 2.25 < 0, and the sphere of
    // radius 2 at a is returned.
    if (a2 <= 0)  // one sphere holds the other
        return r1 > r2 ? length(p - a) - r1 : length(p - b) - r2;
    const float il2 = 1.0f / l2;
    const V3 pa = p - a;
    const float y = dot(pa, ba);
    const float z = y - l2;
    // q is pa with its axial part removed, scaled by l2. x2, y2 and z2 are squared lengths
    // carrying a factor of l2 squared, which is why each square root below is multiplied by il2.
    const V3 q = pa * l2 - ba * y;
    const float x2 = dot(q, q);
    const float y2 = y * y * l2;
    const float z2 = z * z * l2;
    // The signs are taken by hand so that a zero difference of radii gives k = 0. Comparing the
    // sign-weighted cap terms against k picks the region: the cap at b, the cap at a, or the
    // cone's side.
    const float k = (rr > 0 ? 1.0f : rr < 0 ? -1.0f : 0.0f) * rr * rr * x2;
    if ((z > 0 ? 1.0f : z < 0 ? -1.0f : 0.0f) * a2 * z2 > k)
        return std::sqrt(x2 + z2) * il2 - r2;
    if ((y > 0 ? 1.0f : y < 0 ? -1.0f : 0.0f) * a2 * y2 < k)
        return std::sqrt(x2 + y2) * il2 - r1;
    // The side of the cone is where neither cap test held.
    return (std::sqrt(x2 * a2 * il2) + y * rr) * il2 - r1;
}

// A close bound of the distance to an ellipsoid (exact on its surface).
float ellipsoidDistance(V3 p, V3 r)
{
    // k0 is the length of p in units of the radii and k1 the length of p over the squared radii.
    // For a unit sphere and p=(2,0,0), k0=2 and k1=2, giving 2*1/2 = 1, the exact distance.
    const V3 pr{p.x / r.x, p.y / r.y, p.z / r.z};
    const V3 prr{p.x / (r.x * r.x), p.y / (r.y * r.y), p.z / (r.z * r.z)};
    const float k0 = length(pr), k1 = length(prr);
    // k1 is near zero only at the centre, where the depth is taken as the smallest radius.
    if (k1 < 1e-8f)
        return -std::min({r.x, r.y, r.z});
    return k0 * (k0 - 1.0f) / k1;
}

float smoothMin(float a, float b, float k)
{
    if (k <= 0)
        return std::min(a, b);
    // h is 1 where a equals b and falls to 0 once they differ by k or more, so outside that band
    // the result is the plain minimum. With a=b=0 and k=1 the result is -0.25.
    const float h = std::max(k - std::fabs(a - b), 0.0f) / k;
    return std::min(a, b) - h * h * k * 0.25f;
}

// Inverts a unit rotation; rotating by it brings a world point into the ellipsoid's own axes.
Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

}  // namespace

// The point is stretched by 1/squash about the pivot, and the distance is then scaled by the
// smallest factor. Since every factor is at most 1, this keeps the result from exceeding the true
// distance to the squashed shape.
float SdfPrimitive::distance(V3 p) const
{
    // Squashed about the middle of the primitive, so its own points stay put.
    const V3 pivot = kind == Cone ? (a + b) * 0.5f : centre;
    const V3 d = p - pivot;
    const V3 s = pivot + V3{d.x / squash.x, d.y / squash.y, d.z / squash.z};
    const float scale = std::min({squash.x, squash.y, squash.z});
    if (kind == Cone)
        return scale * roundCone(s, a, b, ra, rb);
    return scale * ellipsoidDistance(rotate(conjugate(turn), s - centre), radii);
}

// Appends the primitive and returns a reference to it; that reference is invalidated once a later
// push_back reallocates the vector.
SdfPrimitive& SdfModel::cone(V3 a, V3 b, float ra, float rb, int bone, int tag, float blend)
{
    SdfPrimitive p;
    p.kind = SdfPrimitive::Cone;
    p.a = a;
    p.b = b;
    p.ra = ra;
    p.rb = rb;
    p.bone = bone;
    p.tag = tag;
    p.blend = blend;
    primitives.push_back(p);
    return primitives.back();
}

SdfPrimitive& SdfModel::ellipsoid(V3 centre, V3 radii, int bone, int tag, float blend, Quat turn)
{
    SdfPrimitive p;
    p.kind = SdfPrimitive::Ellipsoid;
    p.centre = centre;
    p.radii = radii;
    p.turn = turn;
    p.bone = bone;
    p.tag = tag;
    p.blend = blend;
    primitives.push_back(p);
    return primitives.back();
}

SdfPrimitive& SdfModel::carve(V3 centre, V3 radii, int bone, int tag, float blend, Quat turn)
{
    // A carve is an ellipsoid with the flag set, so it shares every field with ellipsoid.
    SdfPrimitive& p = ellipsoid(centre, radii, bone, tag, blend, turn);
    p.carve = true;
    return p;
}

// Primitives combine strictly in order, each blended with its own blend radius into what came
// before. Reordering them changes the shape.
float SdfModel::distance(V3 p, std::vector<float>& each) const
{
    each.resize(primitives.size());
    // A carve coming first leaves this huge value unchanged, since -smoothMin(-1e9, di) stays 1e9;
    // only an added primitive at index 0 replaces it outright.
    float d = 1e9f;
    for (size_t i = 0; i < primitives.size(); ++i) {
        const SdfPrimitive& prim = primitives[i];
        const float di = prim.distance(p);
        each[i] = di;
        // -smoothMin(-d, di) is a smooth maximum of d and -di, which subtracts the primitive's
        // inside.
        if (prim.carve)
            d = -smoothMin(-d, di, prim.blend);
        else
            d = i == 0 ? di : smoothMin(d, di, prim.blend);
    }
    // This intersects the shape with the half-space y >= 0.
    if (flatBottom)
        d = std::max(d, -p.y);
    return d;
}

float SdfModel::distance(V3 p) const
{
    // As above, but a primitive whose bounding sphere lies beyond the blend
    // radius of the distance so far cannot change it and is not evaluated.
    float d = 1e9f;
    for (size_t i = 0; i < primitives.size(); ++i) {
        const SdfPrimitive& prim = primitives[i];
        V3 centre;
        float radius;
        if (prim.kind == SdfPrimitive::Cone) {
            centre = (prim.a + prim.b) * 0.5f;
            radius = 0.5f * length(prim.b - prim.a) + std::max(prim.ra, prim.rb);
        } else {
            centre = prim.centre;
            radius = std::max({prim.radii.x, prim.radii.y, prim.radii.z});
        }
        // This is a lower bound of the primitive's distance, taken from a sphere around it. With
        // the blend as k, smoothMin returns d itself once di is at least d plus the blend.
        const float lowest = length(p - centre) - radius;
        if (prim.carve) {
            // A carve alters d only where -di lies within blend of d, that is, where di < -d +
            // blend.
            if (lowest >= -d + prim.blend)
                continue;
            d = -smoothMin(-d, prim.distance(p), prim.blend);
        } else {
            // The first primitive is always evaluated, because d is still the placeholder value.
            if (i > 0 && lowest >= d + prim.blend)
                continue;
            const float di = prim.distance(p);
            d = i == 0 ? di : smoothMin(d, di, prim.blend);
        }
    }
    if (flatBottom)
        d = std::max(d, -p.y);
    return d;
}

// Central differences step each way along every axis, so one gradient costs six calls to the
// culled distance.
V3 SdfModel::gradient(V3 p, float step) const
{
    const float dx = distance(p + V3{step, 0, 0}) - distance(p - V3{step, 0, 0});
    const float dy = distance(p + V3{0, step, 0}) - distance(p - V3{0, step, 0});
    const float dz = distance(p + V3{0, 0, step}) - distance(p - V3{0, 0, step});
    return normalise(V3{dx, dy, dz});
}

bool SdfModel::traceSide(float x, float y, float depth, float hitDistance, float minStep, int steps, float* z) const
{
    float at = depth;
    for (int step = 0; step < steps && at > -depth; ++step) {
        const float d = distance({x, y, at});
        if (d < hitDistance) {
            *z = at;
            return true;
        }
        // Sphere tracing: the ray advances by the distance, which cannot overshoot the surface,
        // but by at least minStep so it keeps moving where the distance is tiny or negative.
        at -= std::max(d, minStep);
    }
    return false;
}

int SdfModel::nearest(V3 p) const
{
    int best = -1;
    float bestD = 1e9f;
    for (size_t i = 0; i < primitives.size(); ++i) {
        if (primitives[i].carve)
            continue;
        const float d = primitives[i].distance(p);
        // The strict comparison keeps the lower index on ties. Carves are never chosen.
        if (d < bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return best;
}

void SdfModel::bounds(V3& lo, V3& hi) const
{
    // With no added primitives the box stays inverted, with lo above hi.
    lo = {1e9f, 1e9f, 1e9f};
    hi = {-1e9f, -1e9f, -1e9f};
    // Squashing only shrinks a primitive, so the unsquashed extents bound it.
    auto grow = [&](V3 c, float r) {
        lo = {std::min(lo.x, c.x - r), std::min(lo.y, c.y - r), std::min(lo.z, c.z - r)};
        hi = {std::max(hi.x, c.x + r), std::max(hi.y, c.y + r), std::max(hi.z, c.z + r)};
    };
    for (const SdfPrimitive& p : primitives) {
        if (p.carve)
            continue;
        // A round cone lies within the hull of its two end spheres, so the boxes of both spheres
        // bound it.
        if (p.kind == SdfPrimitive::Cone) {
            grow(p.a, p.ra);
            grow(p.b, p.rb);
        } else {
            // The largest radius as a sphere bounds the ellipsoid whatever its turn.
            grow(p.centre, std::max({p.radii.x, p.radii.y, p.radii.z}));
        }
    }
}

}  // namespace mediac
