// Polygonising, simplifying and ordering the sculpted meshes.
#include "surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include <meshoptimizer.h>

namespace mediac {

TriMesh polygonise(const DistanceFunction& f, V3 lo, V3 hi, float cell)
{
    const int nx = int(std::ceil((hi.x - lo.x) / cell)) + 1;
    const int ny = int(std::ceil((hi.y - lo.y) / cell)) + 1;
    const int nz = int(std::ceil((hi.z - lo.z) / cell)) + 1;
    auto id = [&](int x, int y, int z) { return (size_t(z) * size_t(ny) + size_t(y)) * size_t(nx) + size_t(x); };
    auto point = [&](int x, int y, int z) { return V3{lo.x + cell * x, lo.y + cell * y, lo.z + cell * z}; };
    // A coarse pass first: where every corner of a coarse block lies
    // further from the surface than the block is wide, the whole block is on
    // one side and its fine samples need no evaluation.
    const int step = 4;
    const float reach = 1.5f * cell * float(step) * std::sqrt(3.0f);
    const int cx = (nx + step - 1) / step + 1, cy = (ny + step - 1) / step + 1, cz = (nz + step - 1) / step + 1;
    std::vector<float> coarse(size_t(cx) * size_t(cy) * size_t(cz));
    auto cid = [&](int x, int y, int z) { return (size_t(z) * size_t(cy) + size_t(y)) * size_t(cx) + size_t(x); };
    for (int z = 0; z < cz; ++z)
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x)
                coarse[cid(x, y, z)] = f(point(x * step, y * step, z * step));
    std::vector<float> value(size_t(nx) * size_t(ny) * size_t(nz));
    for (int bz = 0; bz + 1 < cz; ++bz)
        for (int by = 0; by + 1 < cy; ++by)
            for (int bx = 0; bx + 1 < cx; ++bx) {
                float nearest = 1e9f, sign = 0;
                for (int c = 0; c < 8; ++c) {
                    const float v = coarse[cid(bx + (c & 1), by + ((c >> 1) & 1), bz + ((c >> 2) & 1))];
                    nearest = std::min(nearest, std::fabs(v));
                    sign += v < 0 ? -1.0f : 1.0f;
                }
                const bool far = nearest > reach && std::fabs(sign) == 8;
                for (int z = bz * step; z < std::min(nz, (bz + 1) * step + 1); ++z)
                    for (int y = by * step; y < std::min(ny, (by + 1) * step + 1); ++y)
                        for (int x = bx * step; x < std::min(nx, (bx + 1) * step + 1); ++x)
                            value[id(x, y, z)] = far ? sign / 8 * nearest : f(point(x, y, z));
            }

    TriMesh mesh;
    std::unordered_map<uint64_t, uint32_t> edgeVertex;
    const size_t total = value.size();
    auto vertexOn = [&](size_t a, size_t b, V3 pa, V3 pb) {
        if (a > b) {
            std::swap(a, b);
            std::swap(pa, pb);
        }
        const uint64_t key = uint64_t(a) * total + b;
        const auto found = edgeVertex.find(key);
        if (found != edgeVertex.end())
            return found->second;
        const float fa = value[a], fb = value[b];
        // Never at a grid point itself: several edges would put vertices on
        // the same spot there, and edges of no length confuse simplifying.
        const float t = std::clamp(fa / (fa - fb), 0.02f, 0.98f);
        mesh.positions.push_back(pa + (pb - pa) * t);
        const uint32_t index = uint32_t(mesh.positions.size() - 1);
        edgeVertex.emplace(key, index);
        return index;
    };
    // Every cube splits into the same six tetrahedra around its diagonal from
    // corner 0 to corner 7, so neighbouring cubes split their shared faces
    // alike and the surface has no cracks.
    static const int kTets[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};
    for (int z = 0; z + 1 < nz; ++z)
        for (int y = 0; y + 1 < ny; ++y)
            for (int x = 0; x + 1 < nx; ++x) {
                size_t corner[8];
                V3 cp[8];
                bool any = false, all = true;
                for (int c = 0; c < 8; ++c) {
                    const int cx = x + (c & 1), cy = y + ((c >> 1) & 1), cz = z + ((c >> 2) & 1);
                    corner[c] = id(cx, cy, cz);
                    cp[c] = point(cx, cy, cz);
                    const bool in = value[corner[c]] < 0;
                    any = any || in;
                    all = all && in;
                }
                if (!any || all)
                    continue;
                for (const auto& tet : kTets) {
                    int in[4], out[4], ni = 0, no = 0;
                    for (int k : tet)
                        (value[corner[k]] < 0 ? in[ni++] : out[no++]) = k;
                    if (ni == 0 || no == 0)
                        continue;
                    V3 inside{}, outside{};
                    for (int i = 0; i < ni; ++i)
                        inside = inside + cp[in[i]] * (1.0f / float(ni));
                    for (int i = 0; i < no; ++i)
                        outside = outside + cp[out[i]] * (1.0f / float(no));
                    // Wound by the tetrahedron, not by the triangle (which
                    // can be a sliver): the same polygon through the edges'
                    // midpoints faces the same way and is never degenerate.
                    auto emit = [&](int a0, int a1, int b0, int b1, int c0, int c1) {
                        const V3 ma = (cp[a0] + cp[a1]) * 0.5f, mb = (cp[b0] + cp[b1]) * 0.5f,
                                 mc = (cp[c0] + cp[c1]) * 0.5f;
                        uint32_t a = vertexOn(corner[a0], corner[a1], cp[a0], cp[a1]);
                        uint32_t b = vertexOn(corner[b0], corner[b1], cp[b0], cp[b1]);
                        uint32_t c = vertexOn(corner[c0], corner[c1], cp[c0], cp[c1]);
                        if (dot(cross(mb - ma, mc - ma), outside - inside) < 0)
                            std::swap(b, c);
                        mesh.indices.insert(mesh.indices.end(), {a, b, c});
                    };
                    if (ni == 1 || no == 1) {
                        const int apex = ni == 1 ? in[0] : out[0];
                        const int* others = ni == 1 ? out : in;
                        emit(apex, others[0], apex, others[1], apex, others[2]);
                    } else {
                        emit(in[0], out[0], in[0], out[1], in[1], out[1]);
                        emit(in[0], out[0], in[1], out[1], in[1], out[0]);
                    }
                }
            }
    return mesh;
}

void projectOntoSurface(TriMesh& mesh, const DistanceFunction& f, int steps)
{
    const float h = 0.02f;
    for (V3& p : mesh.positions)
        for (int s = 0; s < steps; ++s) {
            const float d = f(p);
            if (std::fabs(d) < 1e-4f)
                break;
            const V3 g{(f(p + V3{h, 0, 0}) - f(p - V3{h, 0, 0})) / (2 * h),
                       (f(p + V3{0, h, 0}) - f(p - V3{0, h, 0})) / (2 * h),
                       (f(p + V3{0, 0, h}) - f(p - V3{0, 0, h})) / (2 * h)};
            const float g2 = dot(g, g);
            if (g2 < 1e-6f)
                break;
            // Never further than a fraction of a cell, so folds cannot form.
            V3 step = g * (d / g2);
            const float len = length(step);
            if (len > 0.25f)
                step = step * (0.25f / len);
            p = p - step;
        }
}

namespace {

// The vertices of edges that join other than two triangles or run the same
// way twice.
std::vector<uint32_t> pinchedVertices(const std::vector<uint32_t>& indices)
{
    std::map<std::pair<uint32_t, uint32_t>, int> directed, undirected;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = indices[t + size_t(k)], b = indices[t + size_t((k + 1) % 3)];
            ++directed[{a, b}];
            ++undirected[{std::min(a, b), std::max(a, b)}];
        }
    std::vector<uint32_t> bad;
    for (const auto& [edge, n] : directed)
        if (n > 1 || undirected[{std::min(edge.first, edge.second), std::max(edge.first, edge.second)}] != 2)
            bad.insert(bad.end(), {edge.first, edge.second});
    return bad;
}

std::vector<uint32_t> simplifyOnce(const TriMesh& mesh, const std::vector<int>& region,
                                   const std::vector<size_t>& budget)
{
    std::vector<std::vector<uint32_t>> parts(budget.size() + 1);
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const int r = region[mesh.indices[t]] < 0 ? int(budget.size())
                                                  : std::clamp(region[mesh.indices[t]], 0, int(budget.size()) - 1);
        parts[size_t(r)].insert(parts[size_t(r)].end(), mesh.indices.begin() + long(t),
                                mesh.indices.begin() + long(t) + 3);
    }
    std::vector<uint32_t> result = parts.back();  // the protected triangles, as they are
    for (size_t r = 0; r < budget.size(); ++r) {
        const std::vector<uint32_t>& part = parts[r];
        if (part.empty())
            continue;
        std::vector<uint32_t> out(part.size());
        size_t count = part.size();
        // Raise the allowed error until the region fits its budget.
        for (float error = 0.002f; error < 1.0f; error *= 1.6f) {
            count = meshopt_simplify(out.data(), part.data(), part.size(), &mesh.positions[0].x, mesh.positions.size(),
                                     sizeof(V3), budget[r] * 3, error, meshopt_SimplifyLockBorder);
            if (count <= budget[r] * 3)
                break;
        }
        result.insert(result.end(), out.begin(), out.begin() + long(count));
    }
    return result;
}

}  // namespace

void simplifyRegions(TriMesh& mesh, const std::vector<int>& region, const std::vector<size_t>& budget)
{
    // Collapsing edges now and then pinches two sheets of surface onto one
    // edge. Where it does, the original triangles around it are kept as they
    // were (with their borders locked) and the rest is simplified again.
    std::vector<int> regionOf = region;
    std::vector<uint32_t> result;
    for (int attempt = 0; attempt < 12; ++attempt) {
        result = simplifyOnce(mesh, regionOf, budget);
        const std::vector<uint32_t> bad = pinchedVertices(result);
        if (bad.empty())
            break;
        for (uint32_t b : bad)
            for (size_t v = 0; v < mesh.positions.size(); ++v)
                if (length(mesh.positions[v] - mesh.positions[b]) < 1.0f)
                    regionOf[v] = -1;
    }
    // A collapse can fold a sliver of surface flat onto itself: the same
    // triangle twice, facing both ways. Such pairs cover nothing; drop them.
    std::map<std::array<uint32_t, 3>, std::vector<size_t>> seen;
    for (size_t t = 0; t < result.size(); t += 3) {
        std::array<uint32_t, 3> key{result[t], result[t + 1], result[t + 2]};
        std::sort(key.begin(), key.end());
        seen[key].push_back(t);
    }
    std::vector<bool> drop(result.size() / 3, false);
    for (const auto& [key, list] : seen)
        if (list.size() % 2 == 0)
            for (size_t t : list)
                drop[t / 3] = true;
    mesh.indices.clear();
    for (size_t t = 0; t < result.size(); t += 3)
        if (!drop[t / 3])
            mesh.indices.insert(mesh.indices.end(), result.begin() + long(t), result.begin() + long(t) + 3);
    // Drop the vertices no triangle uses any more.
    std::vector<uint32_t> remap(mesh.positions.size());
    const size_t unique =
        meshopt_optimizeVertexFetchRemap(remap.data(), mesh.indices.data(), mesh.indices.size(), mesh.positions.size());
    std::vector<V3> positions(unique);
    for (size_t i = 0; i < mesh.positions.size(); ++i)
        if (remap[i] != ~0u)
            positions[remap[i]] = mesh.positions[i];
    for (uint32_t& i : mesh.indices)
        i = remap[i];
    mesh.positions = std::move(positions);
}

void optimiseOrder(TriMesh& mesh, std::vector<uint32_t>& remap)
{
    std::vector<uint32_t> ordered(mesh.indices.size());
    meshopt_optimizeVertexCache(ordered.data(), mesh.indices.data(), mesh.indices.size(), mesh.positions.size());
    std::vector<uint32_t> newIndex(mesh.positions.size());
    const size_t unique =
        meshopt_optimizeVertexFetchRemap(newIndex.data(), ordered.data(), ordered.size(), mesh.positions.size());
    remap.assign(unique, 0);
    std::vector<V3> positions(unique);
    for (size_t i = 0; i < mesh.positions.size(); ++i)
        if (newIndex[i] != ~0u) {
            positions[newIndex[i]] = mesh.positions[i];
            remap[newIndex[i]] = uint32_t(i);
        }
    for (uint32_t& i : ordered)
        i = newIndex[i];
    mesh.indices = std::move(ordered);
    mesh.positions = std::move(positions);
}

size_t openEdgeCount(const std::vector<uint32_t>& indices)
{
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = indices[t + size_t(k)], b = indices[t + size_t((k + 1) % 3)];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    size_t open = 0;
    for (const auto& [edge, n] : uses)
        open += n != 2;
    return open;
}

}  // namespace mediac
