#include "mesh_order.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <map>

namespace mediac {

namespace {

using Triangle = std::array<int32_t, 3>;
using Corners = std::array<uint32_t, 3>;

// The same three corners in the same turning sense, whatever corner comes
// first: the rotation that is smallest as a sequence.
Corners Canonical(Corners c)
{
    Corners best = c;
    for (int r = 1; r < 3; ++r) {
        const Corners turned{c[size_t(r)], c[size_t(r + 1) % 3], c[size_t(r + 2) % 3]};
        best = std::min(best, turned);
    }
    return best;
}

// The buffer vertices the program makes of the object: one per distinct
// (vertex, normal, first pair, second pair) of a corner, as its loader does.
// Fills per corner of each group the number of its buffer vertex, and the
// position of each buffer vertex. False when a corner names a vertex the
// object does not have or a group whose lists differ in length (the writer
// refuses those).
bool BufferVertices(const kformats::EmdObject& o, std::vector<std::vector<uint32_t>>& corners,
                    std::vector<float>& positions)
{
    std::map<std::array<int32_t, 4>, uint32_t> ids;
    corners.assign(o.groups.size(), {});
    for (size_t gi = 0; gi < o.groups.size(); ++gi) {
        const kformats::EmdGroup& g = o.groups[gi];
        if (g.normalTriangles.size() != g.positionTriangles.size())
            return false;
        for (const auto& channel : g.channelTriangles)
            if (channel.size() != g.positionTriangles.size())
                return false;
        for (size_t t = 0; t < g.positionTriangles.size(); ++t)
            for (size_t k = 0; k < 3; ++k) {
                const int32_t p = g.positionTriangles[t][k];
                if (p < 0 || size_t(p) >= o.vertices.size())
                    return false;
                const kformats::EmdVertex& v = o.vertices[size_t(p)];
                const int32_t n = g.normalTriangles[t][k];
                const int32_t c0 =
                    !v.channels.empty() && !g.channelTriangles.empty() ? g.channelTriangles[0][t][k] : -1;
                const int32_t c1 =
                    v.channels.size() > 1 && g.channelTriangles.size() > 1 ? g.channelTriangles[1][t][k] : -1;
                const auto [it, added] = ids.emplace(std::array<int32_t, 4>{p, n, c0, c1}, uint32_t(ids.size()));
                if (added)
                    positions.insert(positions.end(), v.position.begin(), v.position.end());
                corners[gi].push_back(it->second);
            }
    }
    return true;
}

// The group's triangles as indices into its present list, in the order the
// corners give (triangles matched back by their corners in turning order, so
// that none is lost, doubled or turned over; any the corners do not give
// back keep their place at the end).
std::vector<size_t> MatchTriangles(const std::vector<uint32_t>& listedCorners, const std::vector<uint32_t>& ordered)
{
    std::map<Corners, std::vector<size_t>> listed;
    const size_t count = listedCorners.size() / 3;
    for (size_t t = count; t-- > 0;)
        listed[Canonical({listedCorners[3 * t], listedCorners[3 * t + 1], listedCorners[3 * t + 2]})].push_back(t);
    std::vector<size_t> order;
    order.reserve(count);
    for (size_t t = 0; t + 2 < ordered.size(); t += 3) {
        auto found = listed.find(Canonical({ordered[t], ordered[t + 1], ordered[t + 2]}));
        if (found == listed.end() || found->second.empty())
            continue;
        order.push_back(found->second.back());
        found->second.pop_back();
    }
    std::vector<bool> placed(count, false);
    for (size_t t : order)
        placed[t] = true;
    for (size_t t = 0; t < count; ++t)
        if (!placed[t])
            order.push_back(t);
    return order;
}

// The order of the group's triangles: the listed order, the vertex-cache
// order or that order sorted further against overdraw, as measured from
// around the mesh. A group some generator ordered already may keep its order.
std::vector<size_t> TriangleOrder(const std::vector<uint32_t>& corners, const std::vector<float>& positions)
{
    const size_t vertexCount = positions.size() / 3;
    std::vector<uint32_t> cached(corners.size()), sorted(corners.size());
    meshopt_optimizeVertexCache(cached.data(), corners.data(), corners.size(), vertexCount);
    meshopt_optimizeOverdraw(sorted.data(), cached.data(), cached.size(), positions.data(), vertexCount,
                             3 * sizeof(float), 1.05f);

    // Fewest hidden pixels first, then fewest cache misses; never more of
    // either than the listed order has.
    const std::vector<uint32_t>* best = nullptr;
    float bestOverdraw = 0, bestMisses = 0, listedOverdraw = 0, listedMisses = 0;
    const std::vector<uint32_t>* const candidates[] = {&corners, &cached, &sorted};
    for (const std::vector<uint32_t>* candidate : candidates) {
        const float misses =
            meshopt_analyzeVertexCache(candidate->data(), candidate->size(), vertexCount, 16, 0, 0).acmr;
        const float overdraw = meshopt_analyzeOverdraw(candidate->data(), candidate->size(), positions.data(),
                                                       vertexCount, 3 * sizeof(float))
                                   .overdraw;
        if (!best) {
            listedOverdraw = overdraw;
            listedMisses = misses;
        } else if (misses > listedMisses || overdraw > listedOverdraw) {
            continue;
        } else if (overdraw > bestOverdraw || (overdraw == bestOverdraw && misses >= bestMisses)) {
            continue;
        }
        best = candidate;
        bestOverdraw = overdraw;
        bestMisses = misses;
    }
    return MatchTriangles(corners, *best);
}

template <typename T>
void Permute(std::vector<T>& list, const std::vector<size_t>& order)
{
    std::vector<T> out;
    out.reserve(list.size());
    for (size_t i : order)
        out.push_back(list[i]);
    list = std::move(out);
}

void OrderObject(const kformats::EmdFile& emd, kformats::EmdObject& o)
{
    std::vector<std::vector<uint32_t>> corners;
    std::vector<float> positions;
    if (!BufferVertices(o, corners, positions))
        return;  // left as it is, for the writer to judge

    for (size_t gi = 0; gi < o.groups.size(); ++gi) {
        kformats::EmdGroup& g = o.groups[gi];
        if (g.positionTriangles.size() < 2 || blendedGroup(emd, g))
            continue;
        const std::vector<size_t> order = TriangleOrder(corners[gi], positions);
        Permute(g.positionTriangles, order);
        Permute(g.normalTriangles, order);
        for (auto& channel : g.channelTriangles)
            Permute(channel, order);
    }

    // Vertices in first-use order: the program writes a vertex's buffer
    // entries together, so the buffer is then read front to back.
    std::vector<int32_t> newIndex(o.vertices.size(), -1);
    std::vector<size_t> vertexOrder;
    vertexOrder.reserve(o.vertices.size());
    for (const kformats::EmdGroup& g : o.groups)
        for (const Triangle& t : g.positionTriangles)
            for (int32_t p : t)
                if (newIndex[size_t(p)] < 0) {
                    newIndex[size_t(p)] = int32_t(vertexOrder.size());
                    vertexOrder.push_back(size_t(p));
                }
    for (size_t p = 0; p < o.vertices.size(); ++p)
        if (newIndex[p] < 0) {
            newIndex[p] = int32_t(vertexOrder.size());
            vertexOrder.push_back(p);
        }
    Permute(o.vertices, vertexOrder);
    for (kformats::EmdGroup& g : o.groups)
        for (Triangle& t : g.positionTriangles)
            for (int32_t& p : t)
                p = newIndex[size_t(p)];
}

}  // namespace

bool blendedGroup(const kformats::EmdFile& emd, const kformats::EmdGroup& group)
{
    if (group.material < 0 || size_t(group.material) >= emd.materials.size())
        return false;
    const std::string& name = emd.materials[size_t(group.material)].texture;
    if (name.empty())
        return false;
    const char last = name.back();
    return last == 'a' || last == 'A' || last == 's' || last == 'S';
}

void orderMeshes(kformats::EmdFile& emd)
{
    for (kformats::EmdObject& o : emd.objects)
        OrderObject(emd, o);
}

}  // namespace mediac
