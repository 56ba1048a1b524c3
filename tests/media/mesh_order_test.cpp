// The order the compiler gives every mesh's triangles and vertices: the same
// triangles with the same winding and corner data, blended groups in their
// old order, vertices in first-use order, and a vertex cache that does no
// worse than before.
#include "mesh_order.h"
#include "models.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

using namespace mediac;
using kformats::EmdFile;
using kformats::EmdGroup;
using kformats::EmdObject;

// What a corner shows: its vertex's position, weights, normal and texture
// pairs, independent of how the vertices are numbered.
using Corner = std::vector<float>;

Corner Describe(const EmdObject& o, const EmdGroup& g, size_t t, size_t k)
{
    const kformats::EmdVertex& v = o.vertices[size_t(g.positionTriangles[t][k])];
    Corner c(v.position.begin(), v.position.end());
    for (const auto& w : v.weights)
        c.insert(c.end(), {float(w.bone), w.weight, w.offset[0], w.offset[1], w.offset[2]});
    const auto& n = v.normals[size_t(g.normalTriangles[t][k])].normal;
    c.insert(c.end(), n.begin(), n.end());
    for (size_t ch = 0; ch < g.channelTriangles.size() && ch < v.channels.size(); ++ch) {
        const auto& uv = v.channels[ch][size_t(g.channelTriangles[ch][t][k])];
        c.insert(c.end(), uv.begin(), uv.end());
    }
    return c;
}

// A triangle as its corners in turning order, starting from the smallest, so
// that a rotated triangle compares equal and a turned-over one does not.
using Described = std::array<Corner, 3>;

Described DescribeTriangle(const EmdObject& o, const EmdGroup& g, size_t t)
{
    Described d{Describe(o, g, t, 0), Describe(o, g, t, 1), Describe(o, g, t, 2)};
    const size_t first = size_t(std::min_element(d.begin(), d.end()) - d.begin());
    std::rotate(d.begin(), d.begin() + std::ptrdiff_t(first), d.end());
    return d;
}

std::vector<Described> Triangles(const EmdObject& o, const EmdGroup& g, bool sorted)
{
    std::vector<Described> list;
    for (size_t t = 0; t < g.positionTriangles.size(); ++t)
        list.push_back(DescribeTriangle(o, g, t));
    if (sorted)
        std::sort(list.begin(), list.end());
    return list;
}

// Average cache miss ratio of the program's buffer vertices for the group.
float CacheMisses(const EmdObject& o, const EmdGroup& g)
{
    std::map<Corner, unsigned> ids;
    std::vector<unsigned> indices;
    for (size_t t = 0; t < g.positionTriangles.size(); ++t)
        for (size_t k = 0; k < 3; ++k)
            indices.push_back(ids.emplace(Describe(o, g, t, k), unsigned(ids.size())).first->second);
    return meshopt_analyzeVertexCache(indices.data(), indices.size(), ids.size(), 16, 0, 0).acmr;
}

struct ModelCase {
    const char* name;
    GeneratedModel (*make)();
};

class MeshOrderOfModels : public testing::TestWithParam<ModelCase> {};

TEST_P(MeshOrderOfModels, KeepsEveryTriangleAndVertexAndDoesNoWorseForTheCache)
{
    const EmdFile before = GetParam().make().emd;
    EmdFile after = before;
    orderMeshes(after);

    ASSERT_EQ(after.objects.size(), before.objects.size());
    for (size_t oi = 0; oi < before.objects.size(); ++oi) {
        const EmdObject &a = before.objects[oi], &b = after.objects[oi];
        SCOPED_TRACE(a.name);
        ASSERT_EQ(b.vertices.size(), a.vertices.size());
        auto positions = [](const EmdObject& o) {
            std::vector<std::array<float, 3>> p;
            for (const auto& v : o.vertices)
                p.push_back(v.position);
            std::sort(p.begin(), p.end());
            return p;
        };
        EXPECT_EQ(positions(b), positions(a));

        ASSERT_EQ(b.groups.size(), a.groups.size());
        for (size_t gi = 0; gi < a.groups.size(); ++gi) {
            const EmdGroup &ga = a.groups[gi], &gb = b.groups[gi];
            EXPECT_EQ(gb.material, ga.material);
            const bool blended = blendedGroup(before, ga);
            // Blended groups keep their order; the others may change it.
            EXPECT_EQ(Triangles(b, gb, !blended), Triangles(a, ga, !blended)) << "group " << gi;
            if (!blended && ga.positionTriangles.size() > 100) {
                EXPECT_LE(CacheMisses(b, gb), CacheMisses(a, ga)) << "group " << gi;
            }
        }

        // Vertices are numbered in the order the triangles first use them.
        int32_t next = 0;
        for (const EmdGroup& g : b.groups)
            for (const auto& t : g.positionTriangles)
                for (int32_t p : t) {
                    EXPECT_LE(p, next);
                    next = std::max(next, p + 1);
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, MeshOrderOfModels,
                         testing::Values(ModelCase{"horse", makeHorse}, ModelCase{"crow", makeCrow},
                                         ModelCase{"sword", makeSword}, ModelCase{"ribbon", makeRibbonMesh},
                                         ModelCase{"spotlight", makeSpotLight}, ModelCase{"oak", makeOak}),
                         [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// A strip of four triangles over six vertices, listed so that the cache does
// badly, with a vertex no triangle uses at the front; per corner its own
// normal and pair indices, so a corner moved to another triangle shows.
EmdFile Strip(const std::string& texture)
{
    EmdFile f;
    f.materials.push_back({});
    f.materials[0].texture = texture;
    EmdObject o;
    o.name = "Strip";
    for (int i = 0; i < 7; ++i) {
        kformats::EmdVertex v;
        v.position = {float(i / 2), float(i % 2), float(i)};
        for (int n = 0; n < 3; ++n)
            v.normals.push_back({{0, 0, float(n + 1)}, {}});
        v.channels.push_back({{0, 0}, {1, 1}, {2, 2}});
        o.vertices.push_back(v);
    }
    EmdGroup g;
    g.material = 0;
    g.positionTriangles = {{5, 4, 6}, {1, 2, 3}, {3, 4, 5}, {2, 3, 4}};
    g.normalTriangles = {{0, 1, 2}, {2, 1, 0}, {1, 1, 2}, {0, 2, 1}};
    g.channelTriangles = {{{2, 1, 0}, {0, 0, 1}, {1, 2, 2}, {2, 0, 1}}};
    o.groups.push_back(g);
    f.objects.push_back(o);
    return f;
}

TEST(MeshOrder, RenumbersVerticesByFirstUseAndPutsUnusedOnesLast)
{
    for (const char* texture : {"skin.jpg", "leaves.tga"}) {
        SCOPED_TRACE(texture);
        const EmdFile before = Strip(texture);
        EmdFile after = before;
        orderMeshes(after);
        const EmdObject &a = before.objects[0], &b = after.objects[0];
        const bool blended = std::string(texture).back() == 'a';
        EXPECT_EQ(blendedGroup(before, a.groups[0]), blended);
        EXPECT_EQ(Triangles(b, b.groups[0], !blended), Triangles(a, a.groups[0], !blended));
        // The unused vertex 0 (position (0, 0, 0)) goes last.
        EXPECT_EQ(b.vertices.back().position, a.vertices[0].position);
        if (blended) {
            // The first triangle still comes first: its vertices are 0, 1, 2 now.
            EXPECT_EQ(b.groups[0].positionTriangles[0], (std::array<int32_t, 3>{0, 1, 2}));
            EXPECT_EQ(b.vertices[0].position, a.vertices[5].position);
        }
    }
}

TEST(MeshOrder, LeavesAnObjectWithAnOutOfRangeCornerAsItIs)
{
    EmdFile f = Strip("skin.jpg");
    f.objects[0].groups[0].positionTriangles[2][1] = 7;
    const EmdFile before = f;
    orderMeshes(f);
    EXPECT_EQ(f.objects[0].groups[0].positionTriangles, before.objects[0].groups[0].positionTriangles);
    EXPECT_EQ(f.objects[0].vertices[0].position, before.objects[0].vertices[0].position);
}

}  // namespace
