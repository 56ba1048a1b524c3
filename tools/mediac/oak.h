// The oak: its boughs grown by space colonisation and swept into tapered
// tubes, its bark and leaf pictures, and the leaf cards of its crown.
#pragma once

#include "mediac.h"
#include "models.h"

#include <vector>

namespace mediac {

// The leaf picture is an atlas of clusters, two by two. Each cluster fills
// its outline (a lobed polygon in its cell's own 0..1 square, x to the
// right, y down, every corner seen from the middle), which is also the shape
// of the cards that show it: the cards are drawn with depth writes on and
// an alpha reference of 0, so whatever a card covers hides what is drawn
// behind it later, clear or not; the picture is nearly opaque inside the
// outline and just past it.
constexpr int kOakLeafVariants = 4;
Contour oakLeafOutline(int variant);
// The leaves round a cluster's rim, whose blades make its outline: each
// from its stalk at `at` (cell units) along `turn`, `len` long, `width`
// times as broad as a leaf of that length usually is.
struct OakRimLeaf {
    Point at;
    float turn, len, width;
};
std::vector<OakRimLeaf> oakLeafRim(int variant);
// Where cell `variant`'s (0..1) square lies in the atlas's texture coordinates.
Point oakLeafCellOrigin(int variant);
constexpr float kOakLeafCellSize = 0.5f;

Image makeOakLeaves(const RecipeLine& item);
// Bark with furrows along v, tiling in both directions.
Image makeOakBark(const RecipeLine& item);

// One limb of the bough mesh: a tube swept along `axis`, whose section at
// each axis point reaches at least `radius` from it everywhere (flares and
// buttresses only add to that). A limb grows out of its parent: its first
// ring lies inside the parent's tube, so there is no gap at the fork.
struct OakLimb {
    std::vector<V3> axis;
    std::vector<float> radius;
    int parent = -1;  // -1 for the trunk
};

struct OakBuild {
    GeneratedModel model;        // the mesh as written, "Oak" with the bark (material 0) and leaves (1)
    std::vector<OakLimb> limbs;  // in the mesh's model space
};

OakBuild buildOak();

}  // namespace mediac
