// Grass: the meadow map over the terrain grid, tufts sorted into patches and
// written as two crossed quads, the culled draw with its states, and the
// wave shader drawing and fading the tufts.
#include "effects_support.h"
#include "terrain/terrain_data.h"
#include "vegetation/grass.h"
#include "vegetation_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects_test;
using namespace testsupport;
using namespace vegetation_test;
using testsupport::RecordingDevice;

namespace {

// A level ground of W x H vertices, `cell` apart, at height `height`, laid
// out as the terrain file's grid is (x grows with the column, z falls with
// the row, centred on the origin).
void FlatGround(Terrain& terrain, int w, int h, float cell, float height = 0)
{
    terrain.gridWidth = w;
    terrain.gridHeight = h;
    terrain.cellX = terrain.cellZ = cell;
    terrain.sizeX = cell * float(w - 1);
    terrain.sizeZ = cell * float(h - 1);
    terrain.vertices.assign(size_t(w) * size_t(h), TerrainVertex{});
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            TerrainVertex& v = terrain.vertices[size_t(r) * size_t(w) + size_t(c)];
            v.position = {-terrain.sizeX / 2 + float(c) * cell, height, terrain.sizeZ / 2 - float(r) * cell};
        }
}

class GrassTest : public SharedDeviceTest {
protected:
    void SetUp() override
    {
        SharedDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        srand(5);
        FlatGround(terrain, 40, 30, 10);
        grass.terrain = &terrain;
    }
    void TearDown() override
    {
        grass.ReleasePatches();
        SharedDeviceTest::TearDown();
    }

    void WithShader()
    {
        const std::string text = ShaderText("grass.vsh");
        grass.shader = Grass::CreateGrassShader(device, text.data(), UINT(text.size()));
        ASSERT_NE(grass.shader, 0u);
    }

    Terrain terrain;
    Grass grass;
};

TEST_F(GrassTest, MeadowsKeepTheLastRadiusThatReachedEachCellAndSingleTuftRims)
{
    grass.BuildGrassMap();
    ASSERT_EQ(grass.mapWidth, 40);
    ASSERT_EQ(grass.mapHeight, 30);
    struct Case {
        int column, row, blades;
        float scale;
    };
    const Case cases[] = {
        // The centre is reached again at radius 2 (225 degrees: int(-1.41 + 0.5)
        // is 0), and the last write wins: 4 tufts of scale 10/12.
        {27, 16, 4, 10 / 12.0f},  // first centre
        {27, 25, 1, 3 / 12.0f},   // first rim, radius 9
        {9, 14, 4, 10 / 12.0f},   // second centre
        {9, 25, 1, 1 / 12.0f},    // second rim, radius 11
        {2, 14, 1, 1 / 12.0f},    // second meadow held at column 2 ...
        {1, 14, 0, 1.0f},         // ... so columns 0 and 1 stay bare
        {39, 0, 0, 1.0f},         // outside both
    };
    for (const Case& c : cases) {
        const GrassCell* cell = grass.Cell(c.column, c.row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->blades, c.blades) << c.column << "," << c.row;
        EXPECT_FLOAT_EQ(cell->scale, c.scale) << c.column << "," << c.row;
    }
    const Vector3 p = grass.Cell(27, 16)->position;
    EXPECT_EQ(p.x, terrain.VertexPosition(27, 16).x);
    EXPECT_EQ(p.z, terrain.VertexPosition(27, 16).z);
    EXPECT_EQ(grass.Cell(40, 0), nullptr);

    // Grids smaller than the meadows: everything is clamped inside them.
    for (int size : {1, 2, 3}) {
        Terrain tiny;
        FlatGround(tiny, size, size, 10);
        Grass small;
        small.terrain = &tiny;
        small.BuildGrassMap();
        EXPECT_EQ(small.map.size(), size_t(size * size));
    }
}

TEST_F(GrassTest, TuftsFallStrictlyInsideTheirPatchAndBordersBelongToNone)
{
    grass.BuildGrassMap();
    grass.BuildGrass(device);
    ASSERT_EQ(grass.patches.size(), 16u);
    // j (x) outer, k (z) inner.
    EXPECT_FLOAT_EQ(grass.patches[1].minX, -terrain.sizeX / 2);
    EXPECT_FLOAT_EQ(grass.patches[1].minZ, -terrain.sizeZ / 4);
    EXPECT_FLOAT_EQ(grass.patches[4].minX, -terrain.sizeX / 4);

    size_t total = 0;
    for (const GrassPatch& patch : grass.patches) {
        total += patch.blades.size();
        EXPECT_EQ(patch.buffer != nullptr, !patch.blades.empty());
        for (const GrassBlade& b : patch.blades) {
            EXPECT_LT(patch.minX, b.x);
            EXPECT_LT(b.x, patch.maxX);
            EXPECT_LE(patch.minY, b.y);
            EXPECT_GE(patch.maxY, b.y);
            EXPECT_NEAR(b.y, terrain.HeightAt(b.x, b.z, 0), 1e-4);
        }
    }
    int scattered = 0;
    for (const GrassCell& cell : grass.map)
        scattered += cell.blades;
    EXPECT_GT(total, 0u);
    EXPECT_LE(total, size_t(scattered));

    EXPECT_EQ(grass.FindPatch(0, 10), -1);   // on the x border between j = 1 and 2
    EXPECT_EQ(grass.FindPatch(10, 0), -1);   // on a z border
    EXPECT_EQ(grass.FindPatch(10, 10), 10);  // j = 2, k = 2
    EXPECT_EQ(grass.FindPatch(1000, 10), -1);
}

TEST_F(GrassTest, EachTuftIsTwoCrossedQuadsInFourTimesWorldScale)
{
    grass.BuildGrassMap();
    grass.BuildGrass(device);
    const GrassPatch* patch = nullptr;
    for (const GrassPatch& p : grass.patches)
        if (!p.blades.empty())
            patch = &p;
    ASSERT_NE(patch, nullptr);
    BYTE* data = nullptr;
    ASSERT_EQ(patch->buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const GrassVertex* v = reinterpret_cast<const GrassVertex*>(data);
    const GrassBlade& b = patch->blades[0];

    // Quad 1 lies along x, quad 2 along z, both about 4 x the blade.
    const float width = v[1].x - v[0].x;
    const float s = width / 70;
    EXPECT_GE(s, 1.75f - 1e-4);
    EXPECT_LE(s, 2.25f + 1e-4);
    EXPECT_NEAR(v[0].x, 4 * b.x - 35 * s, 1e-2);
    EXPECT_NEAR(v[0].y, 4 * b.y, 1e-3);
    EXPECT_NEAR(v[0].z, 4 * b.z, 1e-3);
    const float h = (v[2].y - 4 * b.y) / (35 * 2.25f * s);
    EXPECT_GE(h, 0.8f - 1e-4);
    EXPECT_LE(h, 1.0f + 1e-4);
    EXPECT_NEAR(v[6].x, 4 * b.x, 1e-2);
    EXPECT_NEAR(std::fabs(v[7].z - v[6].z), 70 * s, 1e-2);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(v[i].scale, b.scale);
    EXPECT_EQ(v[2].u, 0.01f);
    EXPECT_EQ(v[2].v, 0.01f);
    EXPECT_EQ(v[3].v, 1.0f);
    patch->buffer->Unlock();
}

TEST_F(GrassTest, DrawSetsItsStatesDrawsPatchesInViewAndRestores)
{
    grass.BuildGrassMap();
    grass.BuildGrass(device);
    WithShader();
    grass.swayClock = 4;

    size_t withBlades = 0;
    for (const GrassPatch& p : grass.patches)
        withBlades += !p.blades.empty();

    // Looking down on the whole ground: every patch with tufts is drawn.
    Camera(device, {0, 600, -1}, {0, 0, 0});
    ConstantRecorder recorder(device);
    AttachPools(&recorder);
    recorder.calls.clear();
    grass.DrawGrass(&recorder, 0.5f);
    EXPECT_EQ(Named(recorder.calls, {"DrawPrimitive"}).size(), withBlades);
    EXPECT_EQ(recorder.constants[20][0], 0.5f);
    EXPECT_EQ(recorder.constants[1][0], 4);
    EXPECT_EQ(recorder.constants[8][0], -0.16161616f);

    const std::vector<std::string> states = Named(recorder.calls, {"SetRenderState"});
    const std::vector<std::string> expectedStates = {
        Call("SetRenderState", D3DRS_ALPHAREF, 30),
        Call("SetRenderState", D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
        Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
        Call("SetRenderState", D3DRS_LIGHTING, 0),
        Call("SetRenderState", D3DRS_ALPHABLENDENABLE, 1),
        Call("SetRenderState", D3DRS_ALPHATESTENABLE, 1),
        Call("SetRenderState", D3DRS_CULLMODE, D3DCULL_NONE),
        Call("SetRenderState", D3DRS_CULLMODE, D3DCULL_CCW),
        Call("SetRenderState", D3DRS_ALPHATESTENABLE, 0),
        Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_ONE),
    };
    EXPECT_EQ(states, expectedStates);
    const std::string first = Named(recorder.calls, {"DrawPrimitive"}).front();
    EXPECT_EQ(first.rfind("DrawPrimitive(4, 0, ", 0), 0u);

    // Looking up into the sky, more than 35 units above every tuft: nothing.
    Camera(device, {0, 200, 0}, {0, 400, 1});
    recorder.calls.clear();
    grass.DrawGrass(&recorder, 1);
    EXPECT_TRUE(Named(recorder.calls, {"DrawPrimitive"}).empty());
    EXPECT_EQ(Named(recorder.calls, {"SetRenderState"}).back(), Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_ONE));

    // No shader: no grass and no state changes.
    grass.shader = 0;
    recorder.calls.clear();
    grass.DrawGrass(&recorder, 1);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(GrassTest, ShaderDrawsTheTuftsAndStrengthZeroFadesThemAway)
{
    // One cell of six full-scale tufts in the middle of a small ground.
    grass.BuildGrassMap();
    for (GrassCell& cell : grass.map)
        cell.blades = 0;
    GrassCell& centre = grass.map[size_t(20) + size_t(15) * 40];
    centre.blades = 6;
    centre.scale = 1;
    grass.BuildGrass(device);
    WithShader();
    grass.texture.index = SolidTexture(0xFFFFFFFF);
    const Vector3 at = centre.position;

    for (float strength : {1.0f, 0.0f}) {
        SCOPED_TRACE(strength);
        Camera(device, {at.x, at.y + 10, at.z - 60}, {at.x, at.y + 8, at.z});
        device->BeginScene();
        ClearTo(device, 0xFF000000);
        grass.DrawGrass(device, strength);
        device->EndScene();
        const std::vector<uint8_t> frame = ReadFrame(device);
        int lit = 0;
        for (int y = 0; y < int(kFrameHeight); ++y)
            for (int x = 0; x < int(kFrameWidth); ++x) {
                const Pixel p = PixelAt(frame, x, y);
                lit += p.r + p.g + p.b > 60;
            }
        if (strength > 0) {
            EXPECT_GT(lit, 100);
            // The shade keeps green at least as strong as red.
            const Pixel p = PixelAt(frame, 32, 40);
            EXPECT_GE(p.g + 2, p.r);
        } else {
            EXPECT_EQ(lit, 0);
        }
    }
}

}  // namespace

namespace {

TEST_F(GrassTest, WavesMoveTheTipsAndLeaveTheRootsWhereTheyStand)
{
    grass.BuildGrassMap();
    for (GrassCell& cell : grass.map)
        cell.blades = 0;
    GrassCell& centre = grass.map[size_t(20) + size_t(15) * 40];
    centre.blades = 3;
    centre.scale = 1;
    grass.BuildGrass(device);
    WithShader();
    grass.texture.index = SolidTexture(0xFFFFFFFF);
    const Vector3 at = centre.position;

    auto frameAt = [&](float clock) {
        grass.swayClock = clock;
        Camera(device, {at.x, at.y + 4, at.z - 60}, {at.x, at.y + 4, at.z});
        device->BeginScene();
        ClearTo(device, 0xFF000000);
        grass.DrawGrass(device, 1);
        device->EndScene();
        return ReadFrame(device);
    };
    const std::vector<uint8_t> a = frameAt(0), b = frameAt(3.7f);

    auto lit = [](const std::vector<uint8_t>& f, int x, int y) {
        const Pixel p = PixelAt(f, x, y);
        return p.r + p.g + p.b > 30;
    };
    int lowest = -1, highest = -1;
    for (int y = 0; y < int(kFrameHeight); ++y)
        for (int x = 0; x < int(kFrameWidth); ++x)
            if (lit(a, x, y)) {
                lowest = y;
                if (highest < 0)
                    highest = y;
            }
    ASSERT_GT(lowest, highest + 4);
    int rootChanges = 0, tipChanges = 0;
    for (int x = 0; x < int(kFrameWidth); ++x) {
        for (int y = lowest - 2; y <= lowest; ++y)
            rootChanges += lit(a, x, y) != lit(b, x, y);
        for (int y = highest; y < highest + 3; ++y)
            tipChanges += lit(a, x, y) != lit(b, x, y);
    }
    EXPECT_LE(rootChanges, 1) << tipChanges;
    EXPECT_GT(tipChanges, 0) << rootChanges;
}

}  // namespace
