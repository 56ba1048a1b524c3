// The layer lists: corner patterns, alternating diagonals, splatting, and the
// two-pass draw.
#include "kformats/eld.h"
#include "media/texture_manager.h"
#include "recorded_calls.h"
#include "render/buffer_pool.h"
#include "shared_device.h"
#include "terrain/terrain_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace testsupport;
using kformats::EldFile;
using testsupport::RecordingDevice;

namespace {

// A corner as (column, row) with its alpha.
struct Corner {
    // Grid column and row recovered from a vertex position, and alpha taken from the top byte of
    // its colour.
    int c, r;
    int alpha;
    // Equality and the stream operator below let EXPECT_EQ compare whole triangles and print them
    // when they differ.
    bool operator==(const Corner& o) const { return c == o.c && r == o.r && alpha == o.alpha; }
};
using Triangle = std::array<Corner, 3>;

std::ostream& operator<<(std::ostream& os, const Corner& c)
{
    return os << "(" << c.c << "," << c.r << " a" << c.alpha << ")";
}

// Layer buffers come from the pool, so the pools are attached to the shared device before each
// test.
class TerrainMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(SharedDevice(), nullptr);
        AttachPools(SharedDevice());
    }

    static std::unique_ptr<Terrain> Load(const EldFile& file, bool fixedDiagonal = false)
    {
        auto terrain = std::make_unique<Terrain>();
        // Set before LoadEld, because the lists the tests read are already built when Load
        // returns.
        terrain->fixedDiagonal = fixedDiagonal ? 1 : 0;
        const std::vector<uint8_t> bytes = kformats::WriteEld(file);
        terrain->LoadEld(SharedDevice(), nullptr, Block(bytes), DWORD(bytes.size()));
        return terrain;
    }

    // Lock(0, 0) locks the whole buffer; three vertices are copied per triangle. A null buffer or
    // a count of 0 or less gives an empty list.
    static std::vector<LitVertex> Vertices(IDirect3DVertexBuffer8* buffer, int32_t triangles)
    {
        if (!buffer || triangles <= 0)
            return {};
        BYTE* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        const LitVertex* v = reinterpret_cast<const LitVertex*>(data);
        std::vector<LitVertex> out(v, v + triangles * 3);
        buffer->Unlock();
        return out;
    }

    // The list's triangles with their corners mapped back to grid indices.
    static std::vector<Triangle> Triangles(const Terrain& t, IDirect3DVertexBuffer8* buffer, int32_t count)
    {
        const std::vector<LitVertex> v = Vertices(buffer, count);
        std::vector<Triangle> out;
        for (size_t i = 0; i + 2 < v.size(); i += 3) {
            Triangle tri;
            for (int k = 0; k < 3; ++k) {
                const LitVertex& p = v[i + k];
                // This inverts the grid placement: column = (x + sizeX/2) / cellX and row =
                // (sizeZ/2 - z) / cellZ, rounded. On a 20-unit, 3 by 3 grid, x = -10 gives column
                // 0 and z = 10 gives row 0.
                tri[k] = {int(std::lround((p.x + t.sizeX / 2) / t.cellX)),
                          int(std::lround((t.sizeZ / 2 - p.z) / t.cellZ)), int(p.colour >> 24)};
            }
            out.push_back(tri);
        }
        return out;
    }
};

// Full alpha: the layer is wholly present at that corner.
constexpr int kOn = 255;

TEST_F(TerrainMeshTest, CellsAlternateTheirDiagonalAndKeepTheCornerOrder)
{
    auto terrain = Load(kformats::RegularGrid(20, 20, 3, 3, {"Ground.jpg"}));
    ASSERT_EQ(terrain->buffers[1].opaqueCount, 8);
    // A and B split the cell along the (c, r)-(c+1, r+1) diagonal, while C and D split it along
    // (c, r+1)-(c+1, r).
    const std::vector<Triangle> expected = {
        // cell (0, 0): 0 + 1 is odd, patterns A and B
        {{{0, 0, kOn}, {1, 0, kOn}, {1, 1, kOn}}},
        {{{0, 1, kOn}, {0, 0, kOn}, {1, 1, kOn}}},
        // cell (1, 0): 0 + 0 is even, patterns C and D
        {{{1, 1, kOn}, {1, 0, kOn}, {2, 0, kOn}}},
        {{{1, 1, kOn}, {2, 0, kOn}, {2, 1, kOn}}},
        // cell (0, 1): 1 + 1 is even, C and D
        {{{0, 2, kOn}, {0, 1, kOn}, {1, 1, kOn}}},
        {{{0, 2, kOn}, {1, 1, kOn}, {1, 2, kOn}}},
        // cell (1, 1): 1 + 0 is odd, A and B
        {{{1, 1, kOn}, {2, 1, kOn}, {2, 2, kOn}}},
        {{{1, 2, kOn}, {1, 1, kOn}, {2, 2, kOn}}},
    };
    EXPECT_EQ(Triangles(*terrain, terrain->buffers[1].opaqueBuffer, 8), expected);
    // With every vertex on layer 1, the black base and the unused layer 2 get no triangles.
    for (int L : {0, 2}) {
        EXPECT_EQ(terrain->buffers[L].opaqueCount, 0);
        EXPECT_EQ(terrain->buffers[L].blendCount, 0);
    }

    // Texture coordinates repeat every three cells: u follows the rows, v the
    // columns. Triangle 2 starts at (1, 1) of cell (1, 0).
    const std::vector<LitVertex> v = Vertices(terrain->buffers[1].opaqueBuffer, 8);
    // The corners fit u = 1 - row/3 and v = column/3: corner (1, 1) gives 2/3 and 1/3, and corner
    // (2, 0) gives 1 and 2/3.
    EXPECT_FLOAT_EQ(v[6].u, 1 - 1.0f / 3);
    EXPECT_FLOAT_EQ(v[6].v, 1.0f / 3);
    EXPECT_FLOAT_EQ(v[8].u, 1);  // (2, 0)
    EXPECT_FLOAT_EQ(v[8].v, 2.0f / 3);
    // An opaque single-layer vertex is white, and on the flat grid its normal points straight up.
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[0].ny, 1);

    // With fixedDiagonal set, cells that otherwise use A and B take C and D instead, as cells (0,
    // 0) and (1, 1) show.
    auto fixed = Load(kformats::RegularGrid(20, 20, 3, 3, {"Ground.jpg"}), true);
    const std::vector<Triangle> all = Triangles(*fixed, fixed->buffers[1].opaqueBuffer, 8);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0], (Triangle{{{0, 1, kOn}, {0, 0, kOn}, {1, 0, kOn}}}));  // C on cell (0, 0)
    EXPECT_EQ(all[7], (Triangle{{{1, 2, kOn}, {2, 1, kOn}, {2, 2, kOn}}}));  // D on cell (1, 1)
}

// One cell on layers 1, 1, 1 and 2 at (c + 1, r + 1), patterns A and B.
TEST_F(TerrainMeshTest, LayersMeetInBlendListsOverTheBlackBase)
{
    EldFile file = kformats::RegularGrid(10, 10, 2, 2, {"Grass.jpg", "Rock.jpg"});
    kformats::GridVertex(file, 1, 1).layer = 2;
    auto terrain = Load(file);
    const LayerBuffers* b = terrain->buffers;
    // No layer covers all four corners, so no layer has opaque triangles. Layer 1's faded
    // triangles appear both in its own blend list and in the black base's opaque list.
    EXPECT_EQ(b[1].opaqueCount, 0);
    EXPECT_EQ(b[0].blendCount, 0);
    EXPECT_EQ(b[2].opaqueCount, 0);

    // Layer 1 is full at its own three corners and 0 at (1, 1), which is on layer 2.
    const std::vector<Triangle> faded = {{{{0, 0, kOn}, {1, 0, kOn}, {1, 1, 0}}},
                                         {{{0, 1, kOn}, {0, 0, kOn}, {1, 1, 0}}}};
    EXPECT_EQ(Triangles(*terrain, b[1].blendBuffer, b[1].blendCount), faded);
    EXPECT_EQ(Triangles(*terrain, b[0].opaqueBuffer, b[0].opaqueCount), faded);
    // Rock has alpha only at (1, 1), its one corner.
    const std::vector<Triangle> rock = {{{{0, 0, 0}, {1, 0, 0}, {1, 1, kOn}}}, {{{0, 1, 0}, {0, 0, 0}, {1, 1, kOn}}}};
    EXPECT_EQ(Triangles(*terrain, b[2].blendBuffer, b[2].blendCount), rock);
}

// A layer on both non-reference corners of both triangles puts four
// triangles of one cell into its blend list; the lists hold them all.
TEST_F(TerrainMeshTest, BlendListsHoldMoreThanTwoTrianglesPerCell)
{
    EldFile file = kformats::RegularGrid(10, 10, 2, 2, {"Grass.jpg", "Rock.jpg"});
    for (kformats::EldVertex& v : file.vertices)
        v.layer = 2;
    kformats::GridVertex(file, 0, 0).layer = 1;
    auto terrain = Load(file);
    const LayerBuffers* b = terrain->buffers;
    // Count: two triangles times the two non-reference corners on layer 2 give the 4 rock blend
    // triangles; layer 1's single corner gives 2, mirrored into the base.
    EXPECT_EQ(b[1].blendCount, 2);
    EXPECT_EQ(b[0].opaqueCount, 2);
    ASSERT_EQ(b[2].blendCount, 4);
    const std::vector<Triangle> rock = Triangles(*terrain, b[2].blendBuffer, 4);
    // Each rock triangle is full at exactly one corner: rock[0] at (1, 0) and rock[1] at (1, 1).
    EXPECT_EQ(rock[0], (Triangle{{{0, 0, 0}, {1, 0, kOn}, {1, 1, 0}}}));
    EXPECT_EQ(rock[1], (Triangle{{{0, 0, 0}, {1, 0, 0}, {1, 1, kOn}}}));
    EXPECT_EQ(rock[3], (Triangle{{{0, 1, 0}, {0, 0, 0}, {1, 1, kOn}}}));
}

TEST_F(TerrainMeshTest, OneLayerGroundIsOneDrawInTheTwoPassSequence)
{
    auto terrain = Load(kformats::RegularGrid(1200, 1200, 40, 40, {"Ground.jpg"}));
    // 39 * 39 cells times 2 triangles gives 3042.
    EXPECT_EQ(terrain->buffers[1].opaqueCount, 3042);
    RecordingDevice recorder(SharedDevice());
    // The pools point at the recorder only while Draw runs, and go back to the shared device
    // before the recorder goes out of scope.
    AttachPools(&recorder);
    // Cleared so that only Draw's own calls remain to compare.
    recorder.calls.clear();
    terrain->Draw(&recorder);
    AttachPools(SharedDevice());
    // An opaque pass with blending off, then the blend pass with SRCALPHA/ONE, which draws nothing
    // here because every blend list is empty. 36 is the vertex stride Draw passes.
    const std::vector<std::string> expected = {
        Call("SetRenderState", D3DRS_ALPHABLENDENABLE, TRUE),
        Call("SetRenderState", D3DRS_ZENABLE, TRUE),
        Call("SetRenderState", D3DRS_ZWRITEENABLE, TRUE),
        Call("SetVertexShader", kLitVertexFvf),
        Call("SetRenderState", D3DRS_ALPHABLENDENABLE, FALSE),
        Call("SetStreamSource", 0, terrain->buffers[1].opaqueBuffer, 36),
        Call("SetTexture", 0, static_cast<IDirect3DBaseTexture8*>(nullptr)),  // the layer's texture is missing
        Call("DrawPrimitive", D3DPT_TRIANGLELIST, 0, 3042),
        Call("SetRenderState", D3DRS_ALPHABLENDENABLE, TRUE),
        Call("SetRenderState", D3DRS_ZWRITEENABLE, TRUE),
        Call("SetRenderState", D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
        Call("SetRenderState", D3DRS_DESTBLEND, D3DBLEND_ONE),
        Call("SetRenderState", D3DRS_ALPHABLENDENABLE, FALSE)};
    EXPECT_EQ(recorder.calls, expected);
}

TEST_F(TerrainMeshTest, FileWithoutLayersFillsTheWholeGridUntextured)
{
    // With no listed layers, only the black base exists, and it takes the whole 2 by 2 cell grid
    // as 8 opaque triangles.
    auto terrain = Load(kformats::RegularGrid(20, 20, 3, 3, {}));
    EXPECT_EQ(terrain->layerCount, 1);
    EXPECT_EQ(terrain->buffers[0].opaqueCount, 8);
    EXPECT_EQ(terrain->buffers[0].blendCount, 0);
    RecordingDevice recorder(SharedDevice());
    recorder.calls.clear();
    terrain->Draw(&recorder);
    // Only membership is checked here, not the order of the calls.
    EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(),
                        Call("SetTexture", 0, static_cast<IDirect3DBaseTexture8*>(nullptr))),
              recorder.calls.end());
    EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(), Call("DrawPrimitive", D3DPT_TRIANGLELIST, 0, 8)),
              recorder.calls.end());
}

// Red on the left two columns, green on the right two: the middle cell fades
// from one into the other over the black base.
TEST_F(TerrainMeshTest, TwoLayersMeetWithASoftTransition)
{
    IDirect3DDevice8* device = SharedDevice();
    // 4 by 2 vertices across 30 units make three 10-unit cells in one row. Columns 2 and 3 are on
    // layer 2, so the middle cell spans both layers.
    EldFile file = kformats::RegularGrid(30, 10, 4, 2, {"Red.jpg", "Green.jpg"});
    for (int r = 0; r < 2; ++r)
        for (int c = 2; c < 4; ++c)
            kformats::GridVertex(file, c, r).layer = 2;
    auto terrain = Load(file);
    // The layers' texture indices are pointed at solid textures: black for the base, red for layer
    // 1, green for layer 2.
    terrain->layers[0].texture.index = SolidTexture(0xFF000000);
    terrain->layers[1].texture.index = SolidTexture(0xFFFF0000);
    terrain->layers[2].texture.index = SolidTexture(0xFF00FF00);

    // From 40 units above the origin looking straight down, the whole 30-unit strip is in view.
    LookAt(device, {0, 40, 0}, {0, 0, 0});  // looking down, +x to the right
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // A blue clear colour, so any uncovered or see-through pixel shows up in the blue channel.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1, 0);
    device->BeginScene();
    terrain->Draw(device);
    device->EndScene();
    const std::vector<uint8_t> frame = ReadFrame(device);

    // x = -15..15 spans about pixels 11..53; the middle cell about 25..39.
    const Pixel red = PixelAt(frame, 16, 32), green = PixelAt(frame, 48, 32);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 40);
    EXPECT_GT(green.g, 200);
    EXPECT_LT(green.r, 40);
    int lastRed = 256, lastGreen = -1;
    // Across the middle cell, red must not rise and green must not fall, within 2 levels of
    // rounding.
    for (int x = 27; x <= 37; x += 2) {
        const Pixel p = PixelAt(frame, x, 32);
        EXPECT_LE(p.r, lastRed + 2) << x;
        EXPECT_GE(p.g, lastGreen - 2) << x;
        EXPECT_LT(p.b, 40) << x;  // nothing of the clear colour shows through
        lastRed = p.r;
        lastGreen = p.g;
    }
    // The centre pixel must be a real mix, neither colour near its full value.
    const Pixel middle = PixelAt(frame, 32, 32);
    EXPECT_GT(middle.r, 50);
    EXPECT_LT(middle.r, 210);
    EXPECT_GT(middle.g, 50);
    EXPECT_LT(middle.g, 210);
}

}  // namespace
