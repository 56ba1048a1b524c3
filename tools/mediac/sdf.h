// Shapes sculpted as signed distance fields: round cones and ellipsoids laid
// along a skeleton, joined by smooth unions and carved by smooth
// subtractions. Every primitive belongs to one bone (for the skin weights)
// and carries a tag the painter reads (coat, mane, hoof, eye, ...).
#pragma once

#include "models.h"

#include <vector>

namespace mediac {

struct SdfPrimitive {
    enum Kind { Cone, Ellipsoid } kind = Cone;
    // Cone: a round cone from a (radius ra) to b (radius rb).
    V3 a, b;
    float ra = 1, rb = 1;
    // Ellipsoid: centre, radii along its own axes, turned by `turn`.
    V3 centre, radii{1, 1, 1};
    Quat turn;
    // The shape is squashed along the world axes by these factors (at most 1).
    V3 squash{1, 1, 1};
    float blend = 1;     // radius of the smooth union (or subtraction) with what came before
    bool carve = false;  // subtracts instead of adding
    int bone = 0;
    int tag = 0;
    float distance(V3 p) const;
};

struct SdfModel {
    std::vector<SdfPrimitive> primitives;
    bool flatBottom = true;  // nothing below y = 0: hooves stand flat on the ground

    SdfPrimitive& cone(V3 a, V3 b, float ra, float rb, int bone, int tag, float blend = 1);
    SdfPrimitive& ellipsoid(V3 centre, V3 radii, int bone, int tag, float blend = 1, Quat turn = {});
    SdfPrimitive& carve(V3 centre, V3 radii, int bone, int tag, float blend = 0.5f, Quat turn = {});

    float distance(V3 p) const;
    // Also every primitive's own distance, in order.
    float distance(V3 p, std::vector<float>& each) const;
    V3 gradient(V3 p, float step = 0.05f) const;
    // Marches from (x, y, depth) towards -z, at most `steps` steps of at
    // least `minStep`, until the surface is nearer than `hitDistance` (true,
    // *z set) or z passes -depth (false): the side view's first hit.
    bool traceSide(float x, float y, float depth, float hitDistance, float minStep, int steps, float* z) const;
    // The added primitive nearest to p (its index), or -1 when there is none.
    int nearest(V3 p) const;
    // Bounding box of the added primitives (without the blends).
    void bounds(V3& lo, V3& hi) const;
};

}  // namespace mediac
