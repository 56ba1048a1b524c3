// Skin weights for sculpted meshes: each vertex follows the bones of the
// primitives it lies nearest to, with a smooth fall-off between them,
// smoothed over the mesh and cut to the four strongest bones.
#pragma once

#include "sdf.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace mediac {

using SkinWeights = std::vector<std::pair<int, float>>;  // (bone, weight), strongest first, summing to 1

// Weights at each point from the primitives of the field: a primitive counts
// fully at the nearest distance and fades out over its blend radius (the
// smaller of its own and the nearest primitive's, times `spread`).
std::vector<SkinWeights> weightsFromField(const SdfModel& field, const std::vector<V3>& points, float spread = 1.5f);

// Averages every vertex's weights with its neighbours' along the triangles'
// edges, `rounds` times, moving `amount` (0..1) of the way each time.
void smoothWeights(std::vector<SkinWeights>& weights, const std::vector<uint32_t>& indices, int rounds, float amount);

// At most `maxBones` per vertex, none below `least`, strongest first, summing to 1.
void limitWeights(std::vector<SkinWeights>& weights, size_t maxBones = 4, float least = 0.01f);

}  // namespace mediac
