// Closed triangle meshes from distance fields: polygonised on a grid by
// marching tetrahedra (watertight by construction), pulled onto the surface,
// simplified to a triangle budget region by region, and ordered for the
// vertex cache.
#pragma once

#include "models.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace mediac {

struct TriMesh {
    std::vector<V3> positions;
    std::vector<uint32_t> indices;  // three per triangle, counter-clockwise seen from outside
    size_t triangleCount() const { return indices.size() / 3; }
};

using DistanceFunction = std::function<float(V3)>;

// The surface f = 0 inside [lo, hi] (f < 0 inside the solid), on a grid of
// cubes of side `cell`. The solid must not touch the box.
TriMesh polygonise(const DistanceFunction& f, V3 lo, V3 hi, float cell);

// Moves every vertex onto f = 0 along the field's gradient.
void projectOntoSurface(TriMesh& mesh, const DistanceFunction& f, int steps = 3);

// Simplifies each region (a region number per vertex; a triangle belongs to
// the region of its first corner) to its own share of triangles, keeping the
// borders between regions where they are so that the mesh stays closed.
// budget[r] is region r's target triangle count. Drops unused vertices.
void simplifyRegions(TriMesh& mesh, const std::vector<int>& region, const std::vector<size_t>& budget);

// Reorders the triangles for the vertex cache and the vertices in first-use
// order; `remap` receives, per new vertex, its old index.
void optimiseOrder(TriMesh& mesh, std::vector<uint32_t>& remap);

// Edges used by other than exactly two triangles (0 for a closed, manifold mesh).
size_t openEdgeCount(const std::vector<uint32_t>& indices);

}  // namespace mediac
