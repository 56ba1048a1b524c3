// Loading EMD meshes: variants, buffers, boxes, translucency, and files the
// loader must refuse.
#include "emd_fixtures.h"
#include "model/model.h"
#include "scratch_dir.h"
#include "shared_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace testsupport;
using kformats::EmdFile;
using kformats::WriteEmd;

namespace {

// Fixture for the EMD loading tests: each test starts with the shared device checked and the
// buffer pools attached to it, so the vertex and index buffers that LoadEmd creates can be locked
// and read back through g_bufferPool.
class EmdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT_NE ends SetUp early when there is no device, so AttachPools and the test body
        // never run against a null device.
        ASSERT_NE(SharedDevice(), nullptr);
        AttachPools(SharedDevice());
    }

    // Serialises the fixture file with WriteEmd and hands the bytes to the in-memory form of
    // LoadEmd, returning its HRESULT so that tests can expect failures as well as S_OK; other
    // tests pass nullptr as the name and still load.
    HRESULT Load(Model& model, const EmdFile& file)
    {
        const std::vector<uint8_t> bytes = WriteEmd(file);
        return model.LoadEmd("unused.emd", Block(bytes), DWORD(bytes.size()));
    }

    // Locks the object's vertex buffer, copies one vertex by value and unlocks before returning,
    // so no lock is left open; index must be below bufferVertexCount.
    static ModelVertex BufferVertex(const MeshObject& o, int index)
    {
        const ModelVertex* v = static_cast<const ModelVertex*>(g_bufferPool.LockVertexBuffer(o.vertexBuffer));
        const ModelVertex copy = v[index];
        g_bufferPool.UnlockVertexBuffer(o.vertexBuffer);
        return copy;
    }

    // Reads triangleCount * 3 indices, three per triangle, and copies them into the vector before
    // the buffer is unlocked.
    static std::vector<WORD> Indices(const FaceGroup& g)
    {
        const WORD* data = static_cast<const WORD*>(g_bufferPool.LockIndexBuffer(g.indexBuffer));
        std::vector<WORD> out(data, data + g.triangleCount * 3);
        g_bufferPool.UnlockIndexBuffer(g.indexBuffer);
        return out;
    }
};

// Vertex 0 is reached with two normals and two coordinate pairs; vertex 2 is
// shared with the same indices by two triangles.
EmdFile VariantFile()
{
    // Four corners of a flat square in the y = 0 plane; only vertex 0 gets a second normal, (0, 0,
    // -1), and a second coordinate pair, (0.5, 0.5), so only vertex 0 can split.
    kformats::EmdObject o;
    o.name = "Plate";
    o.vertices = {PlainVertex(0, 0, 0), PlainVertex(1, 0, 0), PlainVertex(1, 0, 1), PlainVertex(0, 0, 1)};
    o.vertices[0].normals.push_back({{0, 0, -1}, {}});
    o.vertices[0].channels[0].push_back({0.5f, 0.5f});
    kformats::EmdGroup first = PlainGroup(0, {{0, 1, 2}, {0, 2, 3}});
    // The second group reuses the first group's corners with its own triangles, so it can pick the
    // extra normal and pair of vertex 0 while the other corners stay shared.
    kformats::EmdGroup second = PlainGroup(0, {{0, 1, 3}, {0, 2, 3}});
    second.normalTriangles[0] = {1, 0, 0};      // vertex 0 with its second normal
    second.channelTriangles[0][1] = {1, 0, 0};  // vertex 0 with its second pair
    o.groups = {first, second};
    EmdFile file;
    file.materials.push_back(Material("Plate.jpg"));
    file.objects.push_back(o);
    return file;
}

TEST_F(EmdTest, SharedCornersBecomeOneVertexAndDifferentNormalsOrPairsSplit)
{
    Model model;
    ASSERT_EQ(Load(model, VariantFile()), S_OK);
    ASSERT_EQ(model.objectCount, 1);
    const MeshObject& o = model.objects[0];

    // Four plain vertices plus two extra variants of vertex 0 (one for its second normal, one for
    // its second pair) give 6 buffer vertices.
    EXPECT_EQ(o.bufferVertexCount, 6);
    // Each vertex's base is the running total of variant counts before it: vertex 0 has 3
    // variants, the others 1 each, so 0, 3, 4, 5.
    EXPECT_EQ(o.vertexBase, (std::vector<int32_t>{0, 3, 4, 5}));
    ASSERT_EQ(o.vertices[0].variants.size(), 3u);
    EXPECT_EQ(o.vertices[0].variants[1].normal, 1);
    EXPECT_EQ(o.vertices[0].variants[2].channel0, 1);
    EXPECT_EQ(o.vertices[0].variants[2].channel1, -1);  // the vertex has one channel
    // Group 0 only uses first variants, so each corner maps to its vertex base: (0, 1, 2) becomes
    // (0, 3, 4) and (0, 2, 3) becomes (0, 4, 5).
    EXPECT_EQ(Indices(o.groups[0]), (std::vector<WORD>{0, 3, 4, 0, 4, 5}));
    // In group 1, vertex 0 of the first triangle is its normal variant (slot 0 + 1) and of the
    // second triangle its pair variant (slot 0 + 2); the other corners still map to their bases.
    EXPECT_EQ(Indices(o.groups[1]), (std::vector<WORD>{1, 3, 5, 2, 4, 5}));

    // Slot 1 carries vertex 0 with its second normal (0, 0, -1).
    const ModelVertex split = BufferVertex(o, 1);
    EXPECT_FLOAT_EQ(split.nz, -1);
    // Slot 2 carries vertex 0 with its second pair (0.5, 0.5) and the first normal.
    const ModelVertex paired = BufferVertex(o, 2);
    EXPECT_FLOAT_EQ(paired.u0, 0.5f);
    EXPECT_FLOAT_EQ(paired.v0, 0.5f);
    EXPECT_EQ(paired.u1, 0);  // no second channel
    // The colour is expected to be opaque white.
    EXPECT_EQ(paired.colour, 0xFFFFFFFFu);
    // The third set is (0, 1, 1) x normal: for (0, 1, 0) that is (-1, 0, 0).
    EXPECT_FLOAT_EQ(paired.t2x, -1);
    EXPECT_FLOAT_EQ(paired.t2y, 0);
    EXPECT_FLOAT_EQ(paired.t2z, 0);
}

// An object with no triangles gets no vertex or index buffer, yet its box still counts towards the
// model box.
TEST_F(EmdTest, ObjectWithoutTrianglesHasNoBuffersButWidensTheModelBox)
{
    EmdFile file;
    file.materials.push_back(Material("Crow.jpg"));
    file.objects = {Square("Crow", 0.5f, 0), BareBox("Box01", -2, 3)};
    Model model;
    ASSERT_EQ(Load(model, file), S_OK);

    const MeshObject& box = model.objects[1];
    EXPECT_EQ(box.bufferVertexCount, 0);
    // -1 marks a buffer that was never created.
    EXPECT_EQ(box.vertexBuffer, -1);
    EXPECT_EQ(box.groups[0].indexBuffer, -1);
    EXPECT_FLOAT_EQ(box.boxMin.x, -2);
    EXPECT_FLOAT_EQ(box.boxMax.y, 3);
    // The model box is expected to span both objects: the bare box sets y minimum -2 and z maximum
    // 3, below and beyond the square.
    EXPECT_FLOAT_EQ(model.boxMin.y, -2);
    EXPECT_FLOAT_EQ(model.boxMax.z, 3);
    EXPECT_FLOAT_EQ(model.objects[0].boxMax.x, 1);
    EXPECT_FLOAT_EQ(model.objects[0].boxMin.y, 0.5f);
}

// Material fields are expected to carry over from the file, except Power, which reads 50 whatever
// the file stores.
TEST_F(EmdTest, MaterialsKeepTheirColoursNamesAndTiling)
{
    EmdFile file;
    kformats::EmdMaterial m = Material("Horse1_01.jpg");
    m.diffuse = {0.5f, 0.25f, 1};
    m.power = 7;
    m.tileU = 0;
    m.secondTexture = "Detail.jpg";
    file.materials.push_back(m);
    Model model;
    ASSERT_EQ(Load(model, file), S_OK);
    ASSERT_EQ(model.materialCount, 1);
    const ModelMaterial& got = model.materials[0];
    EXPECT_STREQ(got.texture.name, "Horse1_01.jpg");
    // The texture path is expected to be the fixed "Texture\\" folder, and the index stays -1
    // until a texture is assigned, as the draw test does by hand.
    EXPECT_STREQ(got.texture.path, "Texture\\");
    EXPECT_EQ(got.texture.index, -1);
    EXPECT_STREQ(got.secondTexture.name, "Detail.jpg");
    EXPECT_EQ(got.tileU, 0);
    // tileV was not changed in the file and is expected to read 1.
    EXPECT_EQ(got.tileV, 1);
    EXPECT_FLOAT_EQ(got.material.Diffuse.g, 0.25f);
    // Only three diffuse components are given; alpha is expected to come out as 1.
    EXPECT_FLOAT_EQ(got.material.Diffuse.a, 1);
    EXPECT_FLOAT_EQ(got.material.Power, 50);  // the stored power is not used
    EXPECT_FLOAT_EQ(got.material.Emissive.r, 0);
}

// A group is expected to be translucent only when its material texture ends in .tga or .dds,
// whatever the case of the letters; .jpg, .bmp, an empty name and a group with no material are
// not.
TEST_F(EmdTest, AlphaTexturesMakeTheirGroupsTranslucent)
{
    const struct {
        const char* texture;
        bool translucent;
    } cases[] = {{"Horse.jpg", false}, {"SpotLight.tga", true}, {"Env.DDS", true},
                 {"Ribbon.TGA", true}, {"Rays.bmp", false},     {"", false}};
    EmdFile file;
    kformats::EmdObject o = Square("All", 0, 0);
    // The square's own groups are cleared so that group i uses material i and lines up with
    // cases[i].
    o.groups.clear();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        file.materials.push_back(Material(cases[i].texture));
        o.groups.push_back(PlainGroup(i, {{0, 1, 2}}));
    }
    // The extra group with material -1 has no material and checks that no texture means no
    // translucency.
    o.groups.push_back(PlainGroup(-1, {{0, 2, 3}}));
    file.objects.push_back(o);
    Model model;
    ASSERT_EQ(Load(model, file), S_OK);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(model.objects[0].groups[i].translucent, cases[i].translucent) << cases[i].texture;
    EXPECT_FALSE(model.objects[0].groups.back().translucent);
}

// Each case starts from a valid one-square file, spoils one thing, and expects E_FAIL with no
// objects and objectCount 0, so a refused file must leave nothing partly loaded.
TEST_F(EmdTest, FilesThatCannotBeUsedFailAndLeaveTheModelEmpty)
{
    struct Case {
        const char* what;
        void (*spoil)(EmdFile&);
    };
    const Case cases[] = {
        {"version 0x0200", [](EmdFile& f) { f.version = 0x0200; }},
        {"weight of a missing bone",
         [](EmdFile& f) {
             // The file has no bones at all, so bone 5 does not exist.
             f.objects[0].vertices[0].weights.push_back({5, 1, {}});
             f.objects[0].vertices[0].normals[0].boneNormals.push_back({0, 1, {}});
         }},
        {"bone normal of a missing bone",
         [](EmdFile& f) {
             // One bone exists, so the weight on bone 0 is valid but the bone normal on bone 1 is
             // not.
             f.bones.push_back({"BoneMain", -1});
             f.objects[0].vertices[0].weights.push_back({0, 1, {}});
             f.objects[0].vertices[0].normals[0].boneNormals.push_back({1, 1, {}});
         }},
        {"corner past the vertex list", [](EmdFile& f) { f.objects[0].groups[0].positionTriangles[0][1] = 4; }},
        {"negative corner", [](EmdFile& f) { f.objects[0].groups[0].positionTriangles[0][1] = -1; }},
        {"normal the vertex lacks", [](EmdFile& f) { f.objects[0].groups[0].normalTriangles[1][2] = 1; }},
        {"pair the vertex lacks", [](EmdFile& f) { f.objects[0].groups[0].channelTriangles[0][0][0] = 3; }},
        {"material past the list", [](EmdFile& f) { f.objects[0].groups[0].material = 1; }},
        {"material below -1", [](EmdFile& f) { f.objects[0].groups[0].material = -2; }},
        {"texture name too long", [](EmdFile& f) { f.materials[0].texture = std::string(128, 'x'); }},
        {"bone name too long",
         [](EmdFile& f) {
             // Names of 128 and 64 characters are expected to be refused rather than cut short.
             f.bones.push_back({std::string(64, 'b'), -1});
         }},
    };
    // A fresh file and a fresh Model per case keep one spoiled field from affecting the next case.
    for (const Case& c : cases) {
        EmdFile file;
        file.materials.push_back(Material("Square.jpg"));
        file.objects.push_back(Square("Square", 0, 0));
        c.spoil(file);
        Model model;
        EXPECT_EQ(Load(model, file), E_FAIL) << c.what;
        EXPECT_TRUE(model.objects.empty()) << c.what;
        EXPECT_EQ(model.objectCount, 0) << c.what;
    }
}

// Every prefix of a valid file, from zero bytes to one byte short, must fail, and only the whole
// file loads.
TEST_F(EmdTest, EveryTruncationOfAFileFails)
{
    EmdFile file;
    file.materials.push_back(Material("Square.jpg"));
    file.bones.push_back({"BoneMain", -1});
    kformats::EmdObject o = Square("Square", 0, 0);
    // A bone, a weight and a bone normal are added so the bone and weight sections are present and
    // get cut too.
    o.vertices[1].weights.push_back({0, 1, {1, 0, 0}});
    o.vertices[1].normals[0].boneNormals.push_back({0, 1, {0, 1, 0}});
    file.objects.push_back(o);
    const std::vector<uint8_t> whole = WriteEmd(file);
    for (size_t length = 0; length < whole.size(); ++length) {
        Model model;
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + length);
        // ASSERT stops at the first prefix that loads, printing its length.
        ASSERT_EQ(model.LoadEmd(nullptr, Block(part), DWORD(part.size())), E_FAIL) << length;
    }
    Model model;
    EXPECT_EQ(model.LoadEmd(nullptr, Block(whole), DWORD(whole.size())), S_OK);
}

// 16-bit indices reach 65536 buffer vertices and no more.
TEST_F(EmdTest, ObjectsBeyondSixteenBitIndicesAreRefused)
{
    // Every vertex has a single normal and no extra pairs, so buffer vertices equal file vertices:
    // 65536 needs indices 0 to 65535, which fit in a WORD, while 65537 needs index 65536.
    for (int32_t vertices : {65536, 65537}) {
        kformats::EmdObject o;
        o.name = "Big";
        for (int32_t i = 0; i < vertices; ++i) {
            kformats::EmdVertex v;
            v.position = {float(i), 0, 0};
            v.normals.push_back({{0, 1, 0}, {}});
            o.vertices.push_back(v);
        }
        kformats::EmdGroup g;
        for (int32_t i = 0; i < vertices; i += 3)
            g.positionTriangles.push_back({i, (i + 1) % vertices, (i + 2) % vertices});
        // Each corner uses normal 0, the only one each vertex has.
        g.normalTriangles.assign(g.positionTriangles.size(), {0, 0, 0});
        o.groups.push_back(g);
        EmdFile file;
        file.objects.push_back(o);
        Model model;
        EXPECT_EQ(Load(model, file), vertices == 65536 ? S_OK : E_FAIL) << vertices;
    }
}

// The square's own group has triangles and gets an index buffer; the added empty group gets none.
TEST_F(EmdTest, GroupWithoutTrianglesGetsNoIndexBuffer)
{
    EmdFile file;
    file.materials.push_back(Material("Square.jpg"));
    kformats::EmdObject o = Square("Square", 0, 0);
    o.groups.push_back(PlainGroup(0, {}));
    file.objects.push_back(o);
    Model model;
    ASSERT_EQ(Load(model, file), S_OK);
    EXPECT_NE(model.objects[0].groups[0].indexBuffer, -1);
    EXPECT_EQ(model.objects[0].groups[1].indexBuffer, -1);
}

TEST_F(EmdTest, PathFormReadsTheFileOrReportsItCannot)
{
    Model missing;
    ::testing::internal::CaptureStderr();
    // A missing file fails and prints exactly this message to stderr.
    EXPECT_EQ(missing.LoadEmd("no/such/file.emd"), E_FAIL);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Couldn't open the model file.\n");

    EmdFile file;
    file.objects.push_back(Square("Square", 0, -1));
    const std::vector<uint8_t> bytes = WriteEmd(file);
    const testsupport::ScratchDir dir;
    const std::string path = (dir / "square.emd").string();
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // the file before LoadEmd reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Model model;
    EXPECT_EQ(model.LoadEmd(path.c_str()), S_OK);
    // The square's four corners become four buffer vertices.
    EXPECT_EQ(model.objects.at(0).bufferVertexCount, 4);
}

}  // namespace
