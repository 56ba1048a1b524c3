// Branching by space colonisation: a cloud of attraction points fills the
// volume the crown should take, and the branches grow towards the points
// nearest them, a step at a time, until every point has been reached (or no
// branch can reach one). The branches come out where there is room for
// them, and thin out towards the crown's edge as real trees do.
#pragma once

#include "models.h"

#include <cstdint>
#include <vector>

namespace mediac {

struct GrowthNode {
    V3 p;
    int parent = -1;  // parents always come before their children
};

struct ColonisationParams {
    float influence = 100;  // a point pulls on the nearest node within this distance
    float kill = 20;        // a point is reached once a node comes this near
    float step = 10;        // length of each new segment
    int maxIterations = 200;
    V3 tropism{0, 0, 0};  // a constant pull added to every growth direction (light, gravity)
    float wander = 0;     // random change of each growth direction, as a fraction of it
    uint32_t seed = 1;
};

// Grows the tree from `start` (at least one node; usually a trunk) towards
// `attractors`. Returns `start` followed by the new nodes.
std::vector<GrowthNode> colonise(std::vector<GrowthNode> start, std::vector<V3> attractors,
                                 const ColonisationParams& params);

}  // namespace mediac
