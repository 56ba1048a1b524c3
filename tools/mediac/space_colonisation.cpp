// Space colonisation: each round, every attraction point picks the nearest
// node within its influence; each node picked grows one step towards the
// mean direction of the points that picked it; points with a node inside
// their kill distance are removed. Nodes are kept in a grid of cells one
// influence radius wide, so a point looks only at the 27 cells around it.
#include "space_colonisation.h"
#include "mediac.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace mediac {

namespace {

struct Grid {
    float cell;
    std::unordered_map<uint64_t, std::vector<int>> cells;

    static uint64_t key(int x, int y, int z)
    {
        return (uint64_t(uint32_t(x + 0x100000)) << 42) ^ (uint64_t(uint32_t(y + 0x100000)) << 21) ^
               uint64_t(uint32_t(z + 0x100000));
    }
    int coord(float v) const { return int(std::floor(v / cell)); }
    void insert(V3 p, int index) { cells[key(coord(p.x), coord(p.y), coord(p.z))].push_back(index); }
};

}  // namespace

std::vector<GrowthNode> colonise(std::vector<GrowthNode> nodes, std::vector<V3> attractors,
                                 const ColonisationParams& params)
{
    Rng rng(params.seed);
    Grid grid{params.influence, {}};
    for (size_t i = 0; i < nodes.size(); ++i)
        grid.insert(nodes[i].p, int(i));
    const float influence2 = params.influence * params.influence, kill2 = params.kill * params.kill;

    for (int round = 0; round < params.maxIterations && !attractors.empty(); ++round) {
        // Per node, the sum of unit directions towards the points that chose it.
        std::unordered_map<int, V3> pull;
        std::vector<V3> kept;
        kept.reserve(attractors.size());
        for (const V3& a : attractors) {
            int nearest = -1;
            float best = influence2;
            const int cx = grid.coord(a.x), cy = grid.coord(a.y), cz = grid.coord(a.z);
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const auto found = grid.cells.find(Grid::key(cx + dx, cy + dy, cz + dz));
                        if (found == grid.cells.end())
                            continue;
                        for (int n : found->second) {
                            const V3 d = a - nodes[size_t(n)].p;
                            const float d2 = dot(d, d);
                            if (d2 < best || (d2 == best && n < nearest)) {
                                best = d2;
                                nearest = n;
                            }
                        }
                    }
            if (nearest >= 0 && best < kill2)
                continue;  // reached
            kept.push_back(a);
            if (nearest >= 0)
                pull[nearest] = pull[nearest] + normalise(a - nodes[size_t(nearest)].p);
        }
        attractors.swap(kept);
        if (pull.empty())
            break;
        // Grow in node order, so the result does not depend on the map's order.
        std::vector<std::pair<int, V3>> growing(pull.begin(), pull.end());
        std::sort(growing.begin(), growing.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        bool grew = false;
        for (const auto& [n, sum] : growing) {
            // Points on opposite sides cancel out: such a node waits until
            // one side has been reached by another branch.
            if (length(sum) < 1e-3f)
                continue;
            V3 dir = normalise(sum) + params.tropism;
            if (params.wander > 0)
                dir =
                    dir + V3{float(rng.range(-1, 1)), float(rng.range(-1, 1)), float(rng.range(-1, 1))} * params.wander;
            const GrowthNode child{nodes[size_t(n)].p + normalise(dir) * params.step, n};
            // The same pull twice would put a second node on top of the first.
            bool twin = false;
            const int cx = grid.coord(child.p.x), cy = grid.coord(child.p.y), cz = grid.coord(child.p.z);
            const auto found = grid.cells.find(Grid::key(cx, cy, cz));
            if (found != grid.cells.end())
                for (int m : found->second)
                    if (length(nodes[size_t(m)].p - child.p) < params.step * 0.3f)
                        twin = true;
            if (twin)
                continue;
            nodes.push_back(child);
            grid.insert(child.p, int(nodes.size() - 1));
            grew = true;
        }
        if (!grew)
            break;
    }
    return nodes;
}

}  // namespace mediac
