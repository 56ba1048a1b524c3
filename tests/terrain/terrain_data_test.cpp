// Reading the grid, its normals and the height under a point.
#include "kformats/eld.h"
#include "scratch_dir.h"
#include "shared_device.h"
#include "terrain/terrain_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace testsupport;
using kformats::EldFile;

namespace {

// The loaded terrain's layer buffers come from the pool, so every test needs the shared device
// with the pools attached to it.
class TerrainDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(SharedDevice(), nullptr);
        AttachPools(SharedDevice());
    }

    // The file is serialised with WriteEld and handed to LoadEld as a malloc block of those bytes,
    // together with a path.
    static std::unique_ptr<Terrain> Load(const EldFile& file)
    {
        auto terrain = std::make_unique<Terrain>();
        const std::vector<uint8_t> bytes = kformats::WriteEld(file);
        terrain->LoadEld(SharedDevice(), "Data/Land.eld", Block(bytes), DWORD(bytes.size()));
        return terrain;
    }

    // Heights given per vertex by its position.
    template <typename F>
    static EldFile Shaped(float size, int32_t n, F height)
    {
        // A regular grid whose y values are replaced by `height` evaluated at each vertex's x and
        // z.
        EldFile file = kformats::RegularGrid(size, size, n, n, {"Ground.jpg"});
        for (kformats::EldVertex& v : file.vertices)
            v.y = height(v.x, v.z);
        return file;
    }
};

TEST_F(TerrainDataTest, LoadsTheGridAsStored)
{
    EldFile file = kformats::RegularGrid(1200, 1200, 40, 40, {"Ground.jpg"});
    kformats::GridVertex(file, 0, 0).y = -54.4412f;
    auto terrain = Load(file);
    // One listed layer gives two layers: Black.bmp comes first, at index 0, ahead of the file's
    // own Ground.jpg.
    EXPECT_EQ(terrain->layerCount, 2);
    EXPECT_STREQ(terrain->layers[0].name, "Black.bmp");
    EXPECT_STREQ(terrain->layers[1].name, "Ground.jpg");
    EXPECT_EQ(terrain->layers[1].texture.index, -1);
    EXPECT_EQ(terrain->GridWidth(), 40);
    EXPECT_EQ(terrain->GridHeight(), 40);
    // 40 vertices across 1200 units leave 39 gaps, so each cell is 1200 / 39 wide.
    EXPECT_FLOAT_EQ(terrain->cellX, 1200.0f / 39);
    EXPECT_FLOAT_EQ(terrain->cellZ, 1200.0f / 39);
    EXPECT_EQ(terrain->textureRepeat, 3);
    const Vector3 corner = terrain->VertexPosition(0, 0);
    // Vertex (0, 0) sits at x = -600, z = +600: the grid is centred on the origin, with column 0
    // at -x and row 0 at +z.
    EXPECT_FLOAT_EQ(corner.x, -600);
    EXPECT_FLOAT_EQ(corner.y, -54.4412f);
    EXPECT_FLOAT_EQ(corner.z, 600);
    // 1599 is the last of the 40 * 40 vertices.
    EXPECT_EQ(terrain->vertices[1599].shade, 255);
}

// On a tilted plane every vertex, corner, edge or inner, has the plane's own
// upward normal.
TEST_F(TerrainDataTest, SmoothNormalIsTheUpwardUnitNormal)
{
    auto terrain = Load(Shaped(90, 4, [](float x, float z) { return 0.1f * x + 0.2f * z + 5; }));
    // The plane y = 0.1x + 0.2z + 5 has the upward normal (-0.1, 1, -0.2), of length sqrt(1.05) ≈
    // 1.0247.
    const float length = std::sqrt(0.01f + 1 + 0.04f);
    // The pairs cover all four corners, vertices on each edge, and inner vertices.
    for (auto [c, r] : {std::pair{0, 0}, {3, 3}, {0, 3}, {3, 0}, {1, 0}, {0, 2}, {3, 1}, {1, 3}, {1, 1}, {2, 2}}) {
        const Vector3 n = terrain->SmoothNormal(c, r);
        EXPECT_NEAR(n.x, -0.1f / length, 1e-5) << c << "," << r;
        EXPECT_NEAR(n.y, 1 / length, 1e-5) << c << "," << r;
        EXPECT_NEAR(n.z, -0.2f / length, 1e-5) << c << "," << r;
    }
}

TEST_F(TerrainDataTest, HeightAtFollowsTheCellPlaneWithItsLift)
{
    // Heights that change slope from cell to cell along x: beyond an edge the
    // edge cell's plane carries on.
    auto curve = [](float x, float) { return 20 + x * x / 100; };
    auto terrain = Load(Shaped(90, 4, curve));  // vertices at x = -45, -15, 15, 45
    // curve(-15) = 22.25 and curve(-45) = 40.25, so cell0Slope = -0.6 and cell2Slope = +0.6. The
    // expected lift is 0.075 times (k + 1).
    const float cell0Slope = (curve(-15, 0) - curve(-45, 0)) / 30;
    const float cell2Slope = (curve(45, 0) - curve(15, 0)) / 30;
    // Worked examples: "inside a cell" is 40.25 - 9 = 31.25, and "left of the grid" is 40.25 + 6 =
    // 46.25, before the lift is added.
    const struct {
        const char* what;
        float x, z;
        int32_t k;
        float expected;
    } cases[] = {
        {"at a vertex", -15, 15, 0, curve(-15, 0) + 0.075f},
        {"at a vertex, higher layer", 15, -15, 2, curve(15, 0) + 3 * 0.075f},
        {"inside a cell", -30, 0, 0, curve(-45, 0) + cell0Slope * 15 + 0.075f},
        {"left of the grid", -55, 0, 0, curve(-45, 0) - cell0Slope * 10 + 0.075f},
        {"right edge", 45, 0, 0, curve(45, 0) + 0.075f},
        {"right of the grid", 55, 0, 0, curve(45, 0) + cell2Slope * 10 + 0.075f},
        {"far corner beyond both edges", 60, -70, 0, curve(45, 0) + cell2Slope * 15 + 0.075f},
        {"before row 0", 0, 80, 0, curve(-15, 0) + 0.075f},  // the middle cell is level between -15 and 15
    };
    for (const auto& c : cases)
        EXPECT_NEAR(terrain->HeightAt(c.x, c.z, c.k), c.expected, 2e-3) << c.what;
}

TEST_F(TerrainDataTest, GroundThroughTheOriginTakesTheCornerHeightAndTheOtherLift)
{
    auto terrain = Load(Shaped(90, 4, [](float, float) { return 0.0f; }));
    // On flat ground at y = 0 the expected lift is 0.085 for k = 0 and twice that for k = 1.
    EXPECT_NEAR(terrain->HeightAt(3, 4, 0), 0.085f, 1e-6);
    EXPECT_NEAR(terrain->HeightAt(3, 4, 1), 0.17f, 1e-6);
    Terrain empty;
    // A Terrain that was never loaded answers 0.
    EXPECT_EQ(empty.HeightAt(0, 0, 0), 0);
}

TEST_F(TerrainDataTest, FilesThatCannotBeUsedLeaveTheTerrainEmpty)
{
    struct Case {
        const char* what;
        void (*spoil)(EldFile&);
    };
    // Each case spoils one field of a valid 4 by 4 grid. With one listed layer plus the black
    // base, the valid layer indices are 0 and 1, so 2 is past the table.
    const Case cases[] = {
        {"layer index past the table", [](EldFile& f) { f.vertices[5].layer = 2; }},
        {"negative layer index", [](EldFile& f) { f.vertices[0].layer = -1; }},
        {"one column", [](EldFile& f) { f.width = 1; }},
        {"negative rows", [](EldFile& f) { f.height = -3; }},
        {"more vertices than stored", [](EldFile& f) { f.height = 5; }},
        {"fifty listed layers", [](EldFile& f) { f.layers.resize(50, "Extra.jpg"); }},
        {"layer name too long", [](EldFile& f) { f.layers[0] = std::string(128, 'n'); }},
        {"huge grid", [](EldFile& f) { f.width = f.height = 1 << 16; }},
    };
    for (const Case& c : cases) {
        EldFile file = kformats::RegularGrid(30, 30, 4, 4, {"Ground.jpg"});
        c.spoil(file);
        auto terrain = Load(file);
        EXPECT_EQ(terrain->GridWidth(), 0) << c.what;
        EXPECT_TRUE(terrain->vertices.empty()) << c.what;
        EXPECT_EQ(terrain->layerCount, 0) << c.what;
    }
    const std::vector<uint8_t> whole = kformats::WriteEld(kformats::RegularGrid(30, 30, 3, 3, {"A.jpg", "B.jpg"}));
    // Every strict prefix of a valid file, from zero bytes to one byte short, must load nothing;
    // ASSERT stops at the first length that loads.
    for (size_t length = 0; length < whole.size(); ++length) {
        Terrain terrain;
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + length);
        // No path is given here, only the cut-down block.
        terrain.LoadEld(SharedDevice(), nullptr, Block(part), DWORD(part.size()));
        ASSERT_EQ(terrain.GridWidth(), 0) << length;
    }
    Terrain missing;
    // Without a block, LoadEld reads the path; a missing file must leave the terrain empty.
    missing.LoadEld(SharedDevice(), "no/such/Land.eld");
    EXPECT_EQ(missing.GridWidth(), 0);
}

TEST_F(TerrainDataTest, PathFormReadsTheFile)
{
    const std::vector<uint8_t> bytes = kformats::WriteEld(kformats::RegularGrid(30, 30, 3, 3, {"Ground.jpg"}));
    const testsupport::ScratchDir dir;
    const std::string path = (dir / "land.eld").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Terrain terrain;
    terrain.LoadEld(SharedDevice(), path.c_str());
    EXPECT_EQ(terrain.GridWidth(), 3);
    // A 3 by 3 grid has 2 by 2 cells of two triangles each, so layer 1's opaque list holds 8.
    EXPECT_EQ(terrain.buffers[1].opaqueCount, 8);
}

}  // namespace
