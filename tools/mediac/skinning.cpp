// Skin weights from the sculpting primitives.
#include "skinning.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace mediac {

namespace {

// Keeps one entry per bone: a bone already present has x added to it, otherwise it is appended.
void addWeight(SkinWeights& w, int bone, float x)
{
    for (auto& [b, v] : w)
        if (b == bone) {
            v += x;
            return;
        }
    w.push_back({bone, x});
}

}  // namespace

// The distance call fills `each` with every primitive's own distance. Each added primitive then
// gets a weight of smoothstep(t), where t is 1 at the nearest distance. For example, with spread
// 1.5 and blends 1 and 0.5, reach is 0.75; a primitive 0.375 farther away gives t = 0.5 and a
// weight of 0.5.
std::vector<SkinWeights> weightsFromField(const SdfModel& field, const std::vector<V3>& points, float spread)
{
    std::vector<SkinWeights> result(points.size());
    std::vector<float> each;
    for (size_t i = 0; i < points.size(); ++i) {
        field.distance(points[i], each);
        int nearest = -1;
        for (size_t k = 0; k < each.size(); ++k)
            if (!field.primitives[k].carve && (nearest < 0 || each[k] < each[size_t(nearest)]))
                nearest = int(k);
        // A point with no added primitive at all gets empty weights.
        if (nearest < 0)
            continue;
        const float dMin = each[size_t(nearest)];
        const float nearBlend = field.primitives[size_t(nearest)].blend;
        for (size_t k = 0; k < each.size(); ++k) {
            const SdfPrimitive& p = field.primitives[k];
            if (p.carve)
                continue;
            // The 0.05 floor keeps reach positive when blends are zero.
            const float reach = spread * std::max(0.05f, std::min(p.blend, nearBlend));
            const float t = 1.0f - (each[k] - dMin) / reach;
            if (t > 0)
                addWeight(result[i], p.bone, t * t * (3 - 2 * t));
        }
    }
    // With least at 0 this only cuts each vertex to eight bones and normalises the weights to sum
    // to 1.
    limitWeights(result, 8, 0.0f);
    return result;
}

void smoothWeights(std::vector<SkinWeights>& weights, const std::vector<uint32_t>& indices, int rounds, float amount)
{
    // Every index must be below weights.size(). Each triangle adds both directions of its three
    // edges, and an edge shared by two triangles is removed as a duplicate below.
    std::vector<std::vector<uint32_t>> neighbours(weights.size());
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = indices[t + size_t(k)], b = indices[t + size_t((k + 1) % 3)];
            neighbours[a].push_back(b);
            neighbours[b].push_back(a);
        }
    for (auto& n : neighbours) {
        std::sort(n.begin(), n.end());
        n.erase(std::unique(n.begin(), n.end()), n.end());
    }
    for (int round = 0; round < rounds; ++round) {
        // Each round reads only the previous round's weights, so the result does not depend on
        // vertex order.
        std::vector<SkinWeights> next(weights.size());
        for (size_t v = 0; v < weights.size(); ++v) {
            if (neighbours[v].empty()) {
                next[v] = weights[v];
                continue;
            }
            for (const auto& [b, w] : weights[v])
                addWeight(next[v], b, (1 - amount) * w);
            // A vertex keeps 1 - amount of its own weights and takes amount split evenly among its
            // neighbours.
            const float share = amount / float(neighbours[v].size());
            for (uint32_t n : neighbours[v])
                for (const auto& [b, w] : weights[n])
                    addWeight(next[v], b, share * w);
        }
        weights = std::move(next);
    }
    limitWeights(weights, 8, 0.0f);
}

void limitWeights(std::vector<SkinWeights>& weights, size_t maxBones, float least)
{
    for (SkinWeights& w : weights) {
        // Strongest first; equal weights by bone, so the order never depends on history.
        std::sort(w.begin(), w.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        // Cutting follows the sort, so the strongest bones are the ones kept.
        if (w.size() > maxBones)
            w.resize(maxBones);
        float total = 0;
        for (const auto& [b, x] : w)
            total += x;
        // A vertex whose weights sum to nothing is left with no bones.
        if (total <= 0) {
            w.clear();
            continue;
        }
        SkinWeights kept;
        // least is measured against the total before the cut, then the kept weights are
        // renormalised to sum to 1.
        for (const auto& [b, x] : w)
            if (x / total >= least)
                kept.push_back({b, x});
        total = 0;
        for (const auto& [b, x] : kept)
            total += x;
        for (auto& [b, x] : kept)
            x /= total;
        w = std::move(kept);
    }
}

}  // namespace mediac
