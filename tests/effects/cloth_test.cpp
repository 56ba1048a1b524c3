// The cloth: links made at init, a ribbon at rest staying at rest, pinned
// nodes holding, the step clamp, and the wind reaching only its nodes.
#include "effects/cloth_ribbons.h"
#include "effects_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects_test;
using namespace testsupport;

namespace {

// Every test needs the shared device and attaches the buffer pools to it, because ribbons keep
// their vertices in g_bufferPool. srand(11) makes the wind's random draws repeat from run to run.
class Cloth : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(SharedDevice(), nullptr);
        AttachPools(SharedDevice());
        srand(11);
    }

    // The scene's ribbon: 32 x 16 from (228.3, 88.55, 60.87), column 0 pinned.
    static void SceneRibbon(ClothRibbon& ribbon, D3DCOLOR colour = 0xFF9B9B9B)
    {
        // As the rest lengths and pinned positions below show, rows lie 0.125 apart down y and
        // columns lie 0.8 apart.
        ribbon.init(32, 16, 228.3f, 88.55f, 60.87f, -0.125f, -0.8f, 0.5f, 1.0f, 0, 0, colour);
        // Node index is row * columns + column, so this pins column 0 of every row.
        for (int row = 0; row < ribbon.rows; ++row)
            ribbon.nodes[size_t(row * ribbon.columns)].pinned = 1;
    }
};

TEST_F(Cloth, LinksAreStructuralThenBendingInCircularOrderFromTheFirstPresentDirection)
{
    ClothRibbon ribbon;
    SceneRibbon(ribbon);
    // 32 x 16 = 512 nodes. 31 x 15 cells times six vertices, two triangles each, gives 2790.
    ASSERT_EQ(ribbon.nodeCount, 512);
    EXPECT_EQ(ribbon.VertexCount(), 2790u);

    auto neighbours = [&](int row, int column) {
        std::vector<int> out;
        const ClothNode& node = ribbon.nodes[size_t(row * 32 + column)];
        for (int l = 0; l < node.linkCount; ++l)
            out.push_back(node.links[l].neighbour);
        return out;
    };
    // Column 0, row 5: directions 6, 7, 0, 1, 2 at reach 1, then at reach 2.
    const int r = 5;
    // Directions 3, 4 and 5 would need column -1, so an edge node gets five links at reach 1 and
    // the same five at reach 2, ten in all. Row 5 minus 2 is row 3 and plus 2 is row 7.
    EXPECT_EQ(neighbours(r, 0), (std::vector<int>{4 * 32, 4 * 32 + 1, 5 * 32 + 1, 6 * 32 + 1, 6 * 32, 3 * 32,
                                                  3 * 32 + 2, 5 * 32 + 2, 7 * 32 + 2, 7 * 32}));
    // An inner node: eight of each, from direction 0.
    const std::vector<int> inner = neighbours(8, 10);
    // Eight directions times two reaches. Index 8 starts reach 2, so it is direction 0 two columns
    // over.
    ASSERT_EQ(inner.size(), 16u);
    EXPECT_EQ(inner[0], 8 * 32 + 11);
    EXPECT_EQ(inner[8], 8 * 32 + 12);
    // Rest lengths are the start distances.
    const ClothNode& node = ribbon.nodes[size_t(8 * 32 + 10)];
    // Link 0 runs along a row (0.8), link 2 down a column (0.125), and link 1 is the diagonal
    // between them.
    EXPECT_NEAR(node.links[0].restLength, 0.8f, 1e-5);
    EXPECT_NEAR(node.links[2].restLength, 0.125f, 1e-5);
    EXPECT_NEAR(node.links[1].restLength, std::hypot(0.8f, 0.125f), 1e-5);
}

TEST_F(Cloth, RibbonAtRestStaysAtRestWithoutWindOrPull)
{
    ClothRibbon ribbon;
    SceneRibbon(ribbon);
    // With no pull and no wind object, nothing drives the nodes, so any drift over 200 steps would
    // come from the springs themselves.
    ribbon.acceleration = {0, 0, 0};
    const std::vector<ClothNode> start = ribbon.nodes;
    for (int i = 0; i < 200; ++i)
        ribbon.step(0.0125f);
    for (size_t i = 0; i < start.size(); ++i) {
        EXPECT_NEAR(ribbon.nodes[i].position.y, start[i].position.y, 1e-4) << i;
        EXPECT_NEAR(ribbon.nodes[i].position.z, start[i].position.z, 1e-4) << i;
        EXPECT_NEAR(ribbon.nodes[i].position.x, start[i].position.x, 1e-4) << i;
    }
}

TEST_F(Cloth, PinnedNodesNeverMoveAndTheRestHangsAndStaysFinite)
{
    ClothRibbon first, second;
    SceneRibbon(first);
    SceneRibbon(second, 0xFA9B9B9B);
    RibbonWind wind;
    wind.first = &first;
    wind.second = &second;
    // Every seventh frame is 40 long. The step clamp must keep these long frames from blowing the
    // ribbon up.
    for (int i = 0; i < 300; ++i)
        wind.update(i % 7 == 0 ? 40.0f : 1.6f);  // long frames flip the gusts too

    float lowest = 1e9f;
    for (int row = 0; row < 16; ++row) {
        const Vector3& p = first.nodes[size_t(row * 32)].position;
        // Exact equality: a pinned node keeps its init position bit for bit.
        EXPECT_EQ(p.x, 228.3f);
        EXPECT_EQ(p.y, 88.55f - 0.125f * row);
        EXPECT_EQ(p.z, 60.87f);
    }
    for (const ClothNode& node : first.nodes) {
        ASSERT_TRUE(std::isfinite(node.position.x) && std::isfinite(node.position.y) && std::isfinite(node.position.z));
        lowest = std::min(lowest, node.position.y);
    }
    // The bottom pinned node is at 88.55 - 1.875 = 86.675, and some free node must hang below it.
    EXPECT_LT(lowest, 88.55f - 0.125f * 15);  // the free end sags under the pull

    // The buffer follows the nodes: the first cell's first corner is node 0.
    const LitVertex* v = static_cast<const LitVertex*>(g_bufferPool.LockVertexBuffer(first.buffer));
    // The first cell's vertices are node 0, node 1 and node 33, which is row 1, column 1. That
    // corner's texture u is 1/32 scaled by 0.5, and its v is 1/16.
    EXPECT_EQ(v[1].x, first.nodes[1].position.x);
    EXPECT_EQ(v[2].y, first.nodes[33].position.y);
    EXPECT_EQ(v[0].colour, 0xFF9B9B9Bu);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f / 32 * 0.5f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f / 16);
    g_bufferPool.UnlockVertexBuffer(first.buffer);
}

TEST_F(Cloth, StepIsThreeTimesTheFrameStepClampedAt0_0125)
{
    struct Case {
        float dt, h;
    };
    // 0 gives 0. 0.004 times 3 gives 0.012. From about 0.0041667 on, three times the frame passes
    // 0.0125 and is cut to it.
    for (const Case& c :
         {Case{0, 0}, Case{0.004f, 0.012f}, Case{0.0041667f, 0.0125f}, Case{1.6f, 0.0125f}, Case{500, 0.0125f}})
        EXPECT_FLOAT_EQ(RibbonWind::StepFor(c.dt), c.h) << c.dt;
}

TEST_F(Cloth, GustsPhaseTimerFlipsAndCalmPhasesLastLonger)
{
    // The wind starts gusty with 50 left. A 51-long frame exhausts the timer, switching to calm
    // with a new timer of 40 to 100. Using that up switches back to gusty with 35 to 70.
    RibbonWind wind;  // no ribbons: the timer and the draws still run
    EXPECT_EQ(wind.gustTimer, 50);
    EXPECT_EQ(wind.gusty, 1);
    wind.update(51);
    EXPECT_EQ(wind.gusty, 0);
    EXPECT_GE(wind.gustTimer, 40);
    EXPECT_LE(wind.gustTimer, 100);
    wind.update(wind.gustTimer + 0.5f);
    EXPECT_EQ(wind.gusty, 1);
    EXPECT_GE(wind.gustTimer, 35);
    EXPECT_LE(wind.gustTimer, 70);
}

TEST_F(Cloth, WindReachesOnlyNodesTwoTo273AndASmallGridIsSafe)
{
    ClothRibbon ribbon;
    SceneRibbon(ribbon);
    ribbon.acceleration = {0, 0, 0};
    RibbonWind wind;
    wind.first = &ribbon;
    // One frame: the springs are at rest, so only the pushed nodes move.
    wind.update(0.004f);
    int pushed = 0;
    for (size_t i = 0; i < ribbon.nodes.size(); ++i) {
        const Vector3& v = ribbon.nodes[i].velocity;
        const bool moving = v.x != 0 || v.y != 0 || v.z != 0;
        if (i < 2 || i > 273 || ribbon.nodes[i].pinned) {
            EXPECT_FALSE(moving) << i;
        }
        pushed += moving;
    }
    EXPECT_GT(pushed, 9);

    ClothRibbon tiny;
    // A nine-node grid sits wholly below the wind's node range. Both wind slots point at it, and
    // ten one-second frames must leave every position finite.
    tiny.init(3, 3, 0, 0, 0, -1, -1, 1, 1, 0, 0, 0xFFFFFFFF);
    RibbonWind small;
    small.first = &tiny;
    small.second = &tiny;
    for (int i = 0; i < 10; ++i)
        small.update(1);
    for (const ClothNode& node : tiny.nodes)
        EXPECT_TRUE(std::isfinite(node.position.y));
}

}  // namespace
