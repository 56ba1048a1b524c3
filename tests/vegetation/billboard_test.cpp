// Billboard trees: the file reader on good and bad input, the buffers written
// once in the first pass, the shader constants, and the shader drawing
// camera-facing sprites with their alpha cut.
#include "effects_support.h"
#include "vegetation/billboard_trees.h"
#include "vegetation_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace effects_test;
using namespace testsupport;
using namespace vegetation_test;
using testsupport::RecordingDevice;

namespace {

// Five 4-byte fields with no padding make 20 bytes, the record stride that BillboardFile writes
// and the reader expects.
struct TreeRecord {
    float x, y, z, size;
    int32_t kind;
};

// Builds an in-memory billboard file: a 4-byte count followed by 20-byte records. The count is
// written separately from the records, so a test can claim more or fewer trees than the bytes
// hold. For example, 3 records give 4 + 60 = 64 bytes.
std::vector<BYTE> BillboardFile(int32_t count, const std::vector<TreeRecord>& records)
{
    std::vector<BYTE> bytes(4 + 20 * records.size());
    std::memcpy(bytes.data(), &count, 4);
    for (size_t i = 0; i < records.size(); ++i)
        std::memcpy(bytes.data() + 4 + 20 * i, &records[i], 20);
    return bytes;
}

class Billboards : public SharedDeviceTest {
protected:
    void SetUp() override
    {
        SharedDeviceTest::SetUp();
        // Seeds the C random generator so that any rand-based values, such as the per-tree sway,
        // come out the same on every run.
        srand(3);
    }

    // Trees with their buffers, sprite quad and shader, as the scene makes them.
    void Ready(BillboardTrees& trees)
    {
        // Ready gives every kind its own vertex buffer, because DrawBillboards writes each kind's
        // trees into that kind's buffer.
        for (TreeKind& kind : trees.kinds)
            g_bufferPool.CreateVertexBuffer(kind.vertexBuffer, kModelVertexFvf, kBillboardVertices);
        BillboardTrees::FillSpriteQuad(trees.spriteQuad);
        const std::string text = ShaderText("BillBoard.vsh");
        trees.shader = BillboardTrees::CreateBillboardShader(device, text.data(), UINT(text.size()));
        ASSERT_NE(trees.shader, 0u);
    }

    // Copies the vertex out before unlocking, so the caller never holds a lock. The index i must
    // lie within the kind's buffer.
    static BillboardVertex VertexOf(const TreeKind& kind, int i)
    {
        const BillboardVertex* v =
            static_cast<const BillboardVertex*>(g_bufferPool.LockVertexBuffer(kind.vertexBuffer));
        const BillboardVertex copy = v[i];
        g_bufferPool.UnlockVertexBuffer(kind.vertexBuffer);
        return copy;
    }
};

TEST_F(Billboards, ReaderKeepsEveryKindAndNeverReadsPastTheBuffer)
{
    const std::vector<TreeRecord> three = {{1, 2, 3, 24.4f, 0}, {4, 5, 6, 63.3f, 1}, {7, 8, 9, 30, 2}};
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int count;
    };
    std::vector<BYTE> cut = BillboardFile(3, three);
    // 63 bytes: the count and two whole records take 44 bytes, which leaves 19 bytes for the third
    // record, so the reader should keep only the first two.
    cut.resize(cut.size() - 1);  // the last record is one byte short
    const Case cases[] = {
        {"whole", BillboardFile(3, three), 3},   {"count beyond the records", BillboardFile(9, three), 3},
        {"short last record", cut, 2},           {"negative count", BillboardFile(-4, three), 0},
        {"no room for the count", {1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BillboardTrees trees;
        // Data bytes are passed, so the path does not matter here. The next test passes no bytes
        // to make the reader fall back to the path.
        trees.ReadBillboards(device, "Data/Billboard.ebl", c.bytes.data(), DWORD(c.bytes.size()));
        EXPECT_EQ(trees.treeCount, c.count);
    }

    BillboardTrees trees;
    const std::vector<BYTE> bytes = BillboardFile(3, three);
    trees.ReadBillboards(device, "Data/Billboard.ebl", bytes.data(), DWORD(bytes.size()));
    ASSERT_EQ(trees.treeCount, 3);
    EXPECT_EQ(trees.trees[1].centre.y, 5);
    EXPECT_EQ(trees.trees[1].size, 63.3f);
    EXPECT_EQ(trees.trees[2].kind, 2);

    // At most 3000 trees are kept.
    std::vector<TreeRecord> many(3100, TreeRecord{0, 0, 0, 10, 0});
    const std::vector<BYTE> big = BillboardFile(3100, many);
    // A null path is allowed whenever bytes are supplied.
    trees.ReadBillboards(device, nullptr, big.data(), DWORD(big.size()));
    EXPECT_EQ(trees.treeCount, kMaxBillboards);
}

TEST_F(Billboards, ReaderFallsBackToTheFileOnDiskAndAMissingFileReadsNothing)
{
    const std::vector<BYTE> bytes = BillboardFile(2, {{1, 2, 3, 10, 0}, {4, 5, 6, 11, 1}});
    const std::string path = std::string(KESTRUNE_BINARY_DIR) + "/billboard_test.ebl";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    BillboardTrees trees;
    // No bytes and a zero length make the reader open the file written above.
    trees.ReadBillboards(device, path.c_str(), nullptr, 0);
    EXPECT_EQ(trees.treeCount, 2);
    // The file is removed only after the read, so the disk copy is what was parsed.
    std::remove(path.c_str());

    BillboardTrees none;
    none.ReadBillboards(device, (path + ".missing").c_str(), nullptr, 0);
    EXPECT_EQ(none.treeCount, 0);
}

TEST_F(Billboards, FirstPassWritesSixVerticesPerTreeWithItsSwayAndOnlyKindsZeroAndOne)
{
    BillboardTrees trees;
    const std::vector<BYTE> bytes =
        BillboardFile(4, {{10, 0, 0, 5, 0}, {20, 0, 0, 5.01f, 0}, {30, 0, 0, 40, 2}, {40, 1, 2, 7, 1}});
    trees.ReadBillboards(device, nullptr, bytes.data(), DWORD(bytes.size()));
    Ready(trees);
    trees.DrawBillboards(device);
    // Kinds are 0, 0, 2, 1. Kind 0 has two trees, so 12 vertices make 4 triangles. Kind 1 has one
    // tree and 2 triangles. The kind-2 tree is written nowhere.
    EXPECT_EQ(trees.kinds[0].triangleCount, 4);
    EXPECT_EQ(trees.kinds[1].triangleCount, 2);

    // Vertex 0 belongs to the first kind-0 tree (size 5) and vertex 6 to the second (size 5.01).
    // The first gets a random sway in [0.75, 1], while the second gets exactly 0.15.
    const BillboardVertex small = VertexOf(trees.kinds[0], 0), large = VertexOf(trees.kinds[0], 6);
    EXPECT_GE(small.sway, 0.75f);
    EXPECT_LE(small.sway, 1.0f);
    EXPECT_EQ(large.sway, 0.15f);
    // Vertex 5 is the first tree's last vertex, so all six vertices of a tree share one sway
    // value.
    EXPECT_EQ(VertexOf(trees.kinds[0], 5).sway, small.sway);  // drawn once per tree
    // Vertex 3 of kind 1 is the fourth vertex of the only kind-1 tree, (40, 1, 2) with size 7.
    const BillboardVertex other = VertexOf(trees.kinds[1], 3);
    EXPECT_EQ(other.centre.x, 40);
    EXPECT_EQ(other.centre.z, 2);
    EXPECT_EQ(other.corner.x, 1);
    EXPECT_EQ(other.corner.y, 0.5f);
    EXPECT_EQ(other.colour, kBillboardColour);
    EXPECT_EQ(other.u, 1 - 0.02734375f);
    EXPECT_EQ(other.size, 7);

    // Later passes only draw: what the trees hold now is not written again.
    trees.trees[3].centre.x = 99;
    trees.DrawBillboards(device);
    EXPECT_EQ(VertexOf(trees.kinds[1], 3).centre.x, 40);
}

TEST_F(Billboards, ConstantsAndDrawsFollowTheCurrentView)
{
    BillboardTrees trees;
    const std::vector<BYTE> bytes = BillboardFile(1, {{0, 0, 0, 10, 0}});
    trees.ReadBillboards(device, nullptr, bytes.data(), DWORD(bytes.size()));
    Ready(trees);
    // Clock 2 should appear as c1.x = 1.65 x 2 = 3.3.
    trees.swayClock = 2;
    Camera(device, {5, 6, 7}, {0, 0, 0});

    ConstantRecorder recorder(device);
    AttachPools(&recorder);
    // Drops the calls recorded while the pools were attached, so only the draw's own calls are
    // compared.
    recorder.calls.clear();
    trees.DrawBillboards(&recorder);

    EXPECT_FLOAT_EQ(recorder.constants[1][0], 3.3f);
    EXPECT_EQ(recorder.constants[0], (std::array<float, 4>{0, 0.5f, 1, 2}));
    EXPECT_EQ(recorder.constants[20], (std::array<float, 4>{1, -0.5f, 0.041f, -0.001388f}));
    D3DMATRIX view, projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    // c26-c29: the view rows as stored, translation cleared.
    EXPECT_EQ(recorder.constants[26][2], view._13);
    EXPECT_EQ(recorder.constants[28][0], view._31);
    // With the translation cleared, c29 keeps only the view's _44.
    EXPECT_EQ(recorder.constants[29], (std::array<float, 4>{0, 0, 0, view._44}));
    // c4-c7: (view x projection) transposed, so c4 is its first column.
    const float column0row3 =
        view._41 * projection._11 + view._42 * projection._21 + view._43 * projection._31 + view._44 * projection._41;
    // Element 3 of c4 is row 3, column 0 of view x projection: view row 4 dotted with the first
    // column of projection.
    EXPECT_NEAR(recorder.constants[4][3], column0row3, 1e-3);

    // A single tree gives one DrawPrimitive of 2 triangles. Its texture is unset, so stage 0 is
    // bound to null.
    const std::vector<std::string> expected = {
        Call("SetVertexShader", kModelVertexFvf),        Call("SetStreamSource", 0, "ptr", 56),
        Call("SetVertexShader", trees.shader),           std::string("SetTexture(0, null)"),
        Call("DrawPrimitive", D3DPT_TRIANGLELIST, 0, 2),
    };
    // Named keeps only calls with these four names, in the order they were made.
    EXPECT_EQ(Named(recorder.calls, {"SetVertexShader", "SetStreamSource", "SetTexture", "DrawPrimitive"}), expected);
}

TEST_F(Billboards, MissingShaderSkipsTheTreesAndBadTextGivesNoShader)
{
    const char garbage[] = "vs.1.0\nfrobnicate r0, v0\n";
    // Text that does not assemble gives shader 0, and so does a null text.
    EXPECT_EQ(BillboardTrees::CreateBillboardShader(device, garbage, sizeof garbage - 1), 0u);
    EXPECT_EQ(BillboardTrees::CreateBillboardShader(device, nullptr, 0), 0u);

    BillboardTrees trees;
    const std::vector<BYTE> bytes = BillboardFile(1, {{0, 0, 0, 10, 0}});
    // Ready is not called, so the shader stays 0 and no buffers exist. The draw must then make no
    // device call at all.
    trees.ReadBillboards(device, nullptr, bytes.data(), DWORD(bytes.size()));
    RecordingDevice recorder(device);
    AttachPools(&recorder);
    recorder.calls.clear();
    trees.DrawBillboards(&recorder);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(Billboards, ShaderDrawsTheSpriteFacingTheCameraWithItsAlphaCut)
{
    struct Case {
        Vector3 eye;
        D3DCOLOR texel;
        bool drawn;
    };
    // Vertex alpha 70 times texel alpha must reach 0x30: 0xB0 does, 0xA0 does not.
    const Case cases[] = {
        {{0, 0, -6}, 0xFFFF0000, true},
        {{6, 0, 0}, 0xFFFF0000, true},  // from the side the sprite still faces the camera
        {{0, 0, -6}, 0xB0FF0000, true},
        {{0, 0, -6}, 0xA0FF0000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.eye.x << " " << std::hex << c.texel);
        BillboardTrees trees;
        // A tree of size 1 at the origin is viewed from distance 6 in each case.
        const std::vector<BYTE> bytes = BillboardFile(1, {{0, 0, 0, 1, 0}});
        trees.ReadBillboards(device, nullptr, bytes.data(), DWORD(bytes.size()));
        Ready(trees);
        trees.kinds[0].texture.index = SolidTexture(c.texel);
        Camera(device, c.eye, {0, 0, 0});
        // The alpha test with ref 0x30 and GREATEREQUAL is what the alpha cut is checked against.
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAREF, 0x30);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        device->BeginScene();
        ClearTo(device, 0xFF000000);
        trees.DrawBillboards(device);
        device->EndScene();
        // The device is shared between tests, so the z and alpha tests are switched back off
        // before the next case or test.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);

        const std::vector<uint8_t> frame = ReadFrame(device);
        const Pixel centre = PixelAt(frame, 32, 32);
        EXPECT_EQ(centre.r > 200, c.drawn);
        // The texels carry no green, so green stays near zero whether or not the sprite is drawn.
        EXPECT_LT(centre.g, 10);
        // A cut sprite leaves nothing on screen, so there is no extent to check.
        if (!c.drawn)
            continue;
        // The sprite runs from 1.5 below the centre to 0.5 above it: at
        // distance 6 with a 60 degree view that is about 16 pixels down and
        // 5 up. 1.0 above the centre is clear sky, 1.2 below is still tree.
        EXPECT_LT(PixelAt(frame, 32, 32 - 10).r, 10);
        EXPECT_GT(PixelAt(frame, 32, 32 + 12).r, 200);
        EXPECT_GT(PixelAt(frame, 32 - 8, 32).r, 200);  // 2 wide: about 10 pixels each way
        // 14 pixels left of the centre is past the sprite's half-width of about 10, so that pixel
        // must be background.
        EXPECT_LT(PixelAt(frame, 32 - 14, 32).r, 10);
    }
}

}  // namespace
