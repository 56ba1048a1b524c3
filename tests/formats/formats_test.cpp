// Layouts of the billboard and camera-track writers, which no loader of this
// tree reads back yet, and the writers' refusals.
#include "kformats/ebl.h"
#include "kformats/emd.h"
#include "kformats/evd.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int32_t I32At(const std::vector<uint8_t>& b, size_t at)
{
    // Reads four bytes at `at` in host byte order through memcpy, so the offset need not be
    // aligned. at + 4 must not exceed the vector's size.
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

float F32At(const std::vector<uint8_t>& b, size_t at)
{
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(FormatWriters, BillboardRecordsArePackedTwentyBytesApart)
{
    std::vector<kformats::EblTree> trees(159);
    trees[1] = {1.5f, -2, 3, 24.4f, 1};
    const std::vector<uint8_t> bytes = kformats::WriteEbl(trees);
    // A 4-byte count followed by 159 records of 20 bytes gives 4 + 3180 = 3184. Record 1 starts at
    // 24: 1.5 at 24, -2 at 28, 24.4 at 36 and the integer 1 at 40.
    EXPECT_EQ(bytes.size(), 3184u);
    EXPECT_EQ(I32At(bytes, 0), 159);
    EXPECT_FLOAT_EQ(F32At(bytes, 4 + 20), 1.5f);
    EXPECT_FLOAT_EQ(F32At(bytes, 8 + 20), -2);
    EXPECT_FLOAT_EQ(F32At(bytes, 16 + 20), 24.4f);
    EXPECT_EQ(I32At(bytes, 20 + 20), 1);
}

TEST(FormatWriters, TrackPointsCarryTheirTargetOnlyWhenTheFlagIsOne)
{
    kformats::EvdTrack track;
    track.excluded = 1;
    track.fixedEye = 2;  // not 1: reads as clear, kept as written
    track.countHighBits = 0xBEEF;
    kformats::EvdPoint aimed;
    aimed.position = {1, 2, 3};
    aimed.hasTarget = 1;
    aimed.target = {23.51f, 101.77f, 50.78f};
    aimed.speed = 0.75f;
    kformats::EvdPoint odd = aimed;
    odd.hasTarget = 7;  // no target follows
    odd.wait = 4;
    track.points = {aimed, odd};
    const std::vector<uint8_t> bytes = kformats::WriteEvd({track});

    // The size adds up the count (4), the track word (4), three single bytes, the aimed point (33
    // bytes) and the point without a target (21 bytes). The aimed point is a 12-byte position, a
    // flag byte, a 12-byte target, speed and wait. The other point drops the target.
    ASSERT_EQ(bytes.size(), 4u + 4 + 3 + 33 + 21);
    EXPECT_EQ(I32At(bytes, 0), 1);
    // countHighBits is written in the high 16 bits of the word, above the point count 2.
    EXPECT_EQ(uint32_t(I32At(bytes, 4)), 0xBEEF0002u);
    EXPECT_EQ(bytes[8], 0);
    EXPECT_EQ(bytes[9], 1);
    EXPECT_EQ(bytes[10], 2);
    EXPECT_EQ(bytes[11 + 12], 1);
    EXPECT_FLOAT_EQ(F32At(bytes, 11 + 13), 23.51f);
    EXPECT_FLOAT_EQ(F32At(bytes, 11 + 25), 0.75f);
    // The second point starts at 11 + 33 = 44. Its flag 7 is written as given, and its speed
    // follows the flag directly at 44+13 because no target is written.
    EXPECT_EQ(bytes[44 + 12], 7);
    EXPECT_FLOAT_EQ(F32At(bytes, 44 + 13), 0.75f);
    EXPECT_FLOAT_EQ(F32At(bytes, 44 + 17), 4);
}

TEST(FormatWriters, MeshesThatTheFormatCannotHoldAreRefused)
{
    kformats::EmdFile file;
    kformats::EmdObject o;
    kformats::EmdVertex v;
    v.weights.push_back({0, 1, {}});
    v.normals.push_back({{0, 1, 0}, {}});  // no bone normal for the weight
    o.vertices.push_back(v);
    file.objects.push_back(o);
    // A weight without a matching bone normal makes WriteEmd throw invalid_argument rather than
    // write anything.
    EXPECT_THROW(kformats::WriteEmd(file), std::invalid_argument);

    file.objects[0].vertices[0].normals[0].boneNormals.push_back({0, 1, {0, 1, 0}});
    kformats::EmdGroup g;
    g.positionTriangles = {{0, 0, 0}};
    file.objects[0].groups.push_back(g);  // no normal triple for its triangle
    EXPECT_THROW(kformats::WriteEmd(file), std::invalid_argument);
    file.objects[0].groups[0].normalTriangles = {{0, 0, 0}};
    const std::vector<uint8_t> bytes = kformats::WriteEmd(file);
    // Once both gaps are filled the write succeeds. Its output starts with the six bytes compared
    // here.
    EXPECT_EQ(std::memcmp(bytes.data(), "emd\0\x00\x03", 6), 0);
}

}  // namespace
