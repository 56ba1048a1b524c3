// Archive records made from the program's own "MediaData" resources.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rar_test_support.h"

using namespace rartest;

namespace {

TEST(MediaArchive, RecordFromResourceServesRequests)
{
    // The record covers the whole resource, so its size equals the archive file's length and its
    // offset starts at 0.
    MediaArchive main = loadMediaArchive(kMainArchiveId);
    ASSERT_NE(main.data, nullptr);
    EXPECT_EQ(main.size, readFile(dataPath("test_v2.rar")).size());
    EXPECT_EQ(main.offset, 0u);

    const Bytes expected = readFile(dataPath("etalon.bin.plaintext"));
    for (const char* name : {"p3.bin", "PMM.BIN"}) {
        BYTE* block = nullptr;
        DWORD size = 0;
        // Each request decodes into a newly allocated block that the caller owns and releases with
        // free, and both entries must give the same plain bytes.
        ASSERT_TRUE(extractEntry(&block, &size, name, &main, nullptr)) << name;
        EXPECT_TRUE(Bytes(block, block + size) == expected) << name;
        std::free(block);
    }

    MediaArchive small = loadMediaArchive(kSmallArchiveId);
    BYTE* block = nullptr;
    DWORD size = 0;
    // This request uses a backslash path and a password, and the decoded entry is 16 bytes long.
    ASSERT_TRUE(extractEntry(&block, &size, "TestDir\\Test.txt", &small, "123456789"));
    EXPECT_EQ(size, 16u);
    std::free(block);
}

TEST(MediaArchive, MissingResourceGivesAnEmptyRecord)
{
    const MediaArchive missing = loadMediaArchive(999);
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(missing.offset, 0u);

    MediaArchive copy = missing;
    // Stale values (a non-null pointer and size 3) show that a failed request must overwrite both
    // with null and 0.
    BYTE* block = reinterpret_cast<BYTE*>(&copy);
    DWORD size = 3;
    EXPECT_FALSE(extractEntry(&block, &size, "Texture/Rays.BMP", &copy, nullptr));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);

    // A resource that is there but holds no archive loads, and every request
    // on it fails.
    MediaArchive notArchive = loadMediaArchive(454);
    ASSERT_NE(notArchive.data, nullptr);
    EXPECT_FALSE(extractEntry(&block, &size, "p0.bin", &notArchive, nullptr));
    EXPECT_EQ(block, nullptr);
}

}  // namespace
