// The archive reader against genuine archives and against hand-made hostile
// ones. Every successful request's bytes are checked against an expected CRC
// (and against the plain file where we have it); every failure must leave a
// null block and size 0.
#include <gtest/gtest.h>

#include <cstring>

#include "rar_test_support.h"

using namespace rartest;

namespace {

struct CorpusCase {
    const char* archive;
    const char* name;
    const char* password;
    uint32_t size;
    uint32_t crc;
    const char* plainFile;  // expected bytes, or null
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.archive << " : " << c.name; }

class CorpusExtraction : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusExtraction, ExtractsWithItsCrc)
{
    const CorpusCase& c = GetParam();
    const Bytes archive = readFile(dataPath(c.archive));
    ASSERT_FALSE(archive.empty());
    Extracted e;
    extract(e, archive, c.name, c.password);
    ASSERT_TRUE(e.ok);
    ASSERT_NE(e.buffer, nullptr);
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(crc32(e.buffer, e.size), c.crc);
    if (c.plainFile != nullptr) {
        EXPECT_TRUE(e.bytes() == readFile(dataPath(c.plainFile)));
    }
}

const uint32_t kEtalonCrc = 0x10751ABA;

INSTANTIATE_TEST_SUITE_P(
    Rar, CorpusExtraction,
    testing::Values(
        // Methods 0x30 (stored) to 0x35 of the same file, and multimedia mode.
        CorpusCase{"test_v2.rar", "p0.bin", nullptr, 16384, kEtalonCrc, "etalon.bin.plaintext"},
        CorpusCase{"test_v2.rar", "p1.bin", nullptr, 16384, kEtalonCrc, "etalon.bin.plaintext"},
        CorpusCase{"test_v2.rar", "p2.bin", nullptr, 16384, kEtalonCrc, "etalon.bin.plaintext"},
        CorpusCase{"test_v2.rar", "p3.bin", nullptr, 16384, kEtalonCrc, "etalon.bin.plaintext"},
        CorpusCase{"test_v2.rar", "p4.bin", nullptr, 16384, kEtalonCrc, "etalon.bin.plaintext"},
        CorpusCase{"test_v2.rar", "p5.bin", nullptr, 16384, kEtalonCrc, "etalon.bin.plaintext"},
        CorpusCase{"test_v2.rar", "pMM.bin", nullptr, 16384, kEtalonCrc, "etalon.bin.plaintext"},
        // Solid archive: the second entry is 50 packed bytes on top of the first.
        CorpusCase{"test_v2solid5.rar", "p5.bin", nullptr, 16384, kEtalonCrc, "etalon.bin.plaintext"},
        CorpusCase{"test_v2solid5.rar", "p5_solid.bin", nullptr, 16384, kEtalonCrc, "etalon.bin.plaintext"},
        // Three LZ table sets over 1 MiB dictionary; a stored file after it.
        CorpusCase{"BoatModernEnglish-regular-unpack20.rar", "BoatModernEnglish.wav", nullptr, 56464, 0x82D2ED89,
                   "BoatModernEnglish.wav.plaintext"},
        CorpusCase{"BoatModernEnglish-regular-unpack20.rar", "LICENSE.txt", nullptr, 107, 0x8EAF20C4, nullptr},
        // Directories, compressed files in folders, the name part of a
        // Unicode-name entry.
        CorpusCase{"Rar2.rar", "exe", nullptr, 0, 0, nullptr}, CorpusCase{"Rar2.rar", "JPG", nullptr, 0, 0, nullptr},
        CorpusCase{"Rar2.rar", "exe/test.exe", nullptr, 45056, 0xCFB109C8, nullptr},
        CorpusCase{"Rar2.rar", "jpg\\test.jpg", nullptr, 40372, 0x088814E3, nullptr},
        CorpusCase{"Rar2.rar", "????.txt", nullptr, 15498, 0x9BD160FA, nullptr},
        // RAR 2.0 encryption, stored (padded to 96 bytes) and compressed.
        CorpusCase{"rar20-password-stored.rar", "SECRET.TXT", "password", 87, 0x967E05A2, nullptr},
        CorpusCase{"rar20-password-compressed.rar", "secret.txt", "password", 87, 0x967E05A2, nullptr},
        // File comments inside the file headers, plain and encrypted.
        CorpusCase{"rar202-comment-nopsw.rar", "FILE1.TXT", nullptr, 7, 0x7A197DBA, nullptr},
        CorpusCase{"rar202-comment-nopsw.rar", "FILE2.TXT", nullptr, 7, 0x785FC3E3, nullptr},
        CorpusCase{"rar202-comment-psw.rar", "FILE1.TXT", "password", 7, 0x7A197DBA, nullptr},
        CorpusCase{"rar202-comment-psw.rar", "FILE2.TXT", "password", 7, 0x785FC3E3, nullptr},
        // Extended times after the name; directories.
        CorpusCase{"test_read_format_rar_windows.rar", "testdir/test.txt", nullptr, 16, 0x97D612F1, nullptr},
        CorpusCase{"test_read_format_rar_windows.rar", "test.txt", nullptr, 16, 0x97D612F1, nullptr},
        CorpusCase{"test_read_format_rar_windows.rar", "testshortcut.lnk", nullptr, 441, 0x5B5CD737, nullptr},
        CorpusCase{"test_read_format_rar_windows.rar", "testemptydir", nullptr, 0, 0, nullptr},
        // A compressed file in front of a sub-block.
        CorpusCase{"rar2-unix-owner.rar", "file.txt", nullptr, 4, 0x7E3265A8, nullptr}));

struct FailureCase {
    const char* archive;
    const char* name;
    const char* password;
    const char* why;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.archive << " : " << c.why; }

class CorpusFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CorpusFailure, FailsWithNullBlock)
{
    const FailureCase& c = GetParam();
    const Bytes archive = readFile(dataPath(c.archive));
    ASSERT_FALSE(archive.empty());
    // Stale values in the caller's variables must be replaced by null and 0.
    BYTE stale[1];
    BYTE* buffer = stale;
    DWORD size = 1234;
    MediaArchive record = {archive.data(), DWORD(archive.size()), 0};
    EXPECT_FALSE(extractEntry(&buffer, &size, c.name, &record, c.password));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    if (buffer != stale)
        std::free(buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Rar, CorpusFailure,
    testing::Values(FailureCase{"BoatModernEnglish-regular-unpack15-win.rar", "BoatModernEnglish.wav", nullptr,
                                "unpack version 15 decodes to bytes that fail the CRC"},
                    FailureCase{"BoatModernEnglish-regular-unpack15-win.rar", "LICENSE.txt", nullptr,
                                "unpack version 15, second entry"},
                    FailureCase{"rar15-password-compressed.rar", "SECRET.TXT", "password",
                                "the RAR 1.5 cipher is not applied"},
                    FailureCase{"rar20-password-stored.rar", "SECRET.TXT", nullptr, "encrypted, no password"},
                    FailureCase{"rar20-password-stored.rar", "SECRET.TXT", "", "encrypted, empty password"},
                    FailureCase{"rar20-password-compressed.rar", "SECRET.TXT", "wrong", "wrong password"},
                    FailureCase{"rar2-unix-owner.rar", "missing.txt", nullptr, "the sub-block ends the search"},
                    FailureCase{"test_v2.rar", "p6.bin", nullptr, "not in the archive"},
                    FailureCase{"test_v2.rar", "p0.bin/", nullptr, "a trailing separator is part of the name"},
                    FailureCase{"etalon.bin.plaintext", "p0.bin", nullptr, "not an archive"}));

// Cutting an archive anywhere before the end of the wanted entry's data must
// give a clean failure; from there on the entry is whole.
TEST(RarReader, TruncationAtEveryLength)
{
    struct Case {
        const char* archive;
        const char* name;
        const char* password;
    };
    const Case cases[] = {
        {"rar202-comment-psw.rar", "FILE2.TXT", "password"},            // last entry, compressed and encrypted
        {"test_read_format_rar_windows.rar", "testemptydir", nullptr},  // stored, extended times
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const Bytes full = readFile(dataPath(c.archive));
        ASSERT_FALSE(full.empty());
        size_t firstWhole = 0;
        for (size_t length = 0; length <= full.size(); ++length) {
            // A fresh copy of exactly `length` bytes, so any read past it is
            // seen by the address sanitizer.
            const Bytes cut(full.begin(), full.begin() + length);
            Extracted e;
            extract(e, cut, c.name, c.password);
            if (e.ok) {
                if (firstWhole == 0)
                    firstWhole = length;
                ASSERT_NE(e.buffer, nullptr);
            } else {
                ASSERT_EQ(firstWhole, 0u) << "failed again at length " << length;
                ASSERT_EQ(e.buffer, nullptr);
                ASSERT_EQ(e.size, 0u);
            }
        }
        EXPECT_GT(firstWhole, 0u);
        // The only bytes that may be missing are those after the entry's data.
        EXPECT_GE(firstWhole + 7, full.size());
    }
}

TEST(RarReader, NameMatchingIgnoresSeparatorKindAndCase)
{
    struct Case {
        const char* requested;
        const char* stored;
        bool match;
    };
    const Case cases[] = {
        {"Meshes/Horse.emd", "Meshes\\horse.EMD", true},
        {"meshes\\horse.emd", "Meshes\\horse.EMD", true},
        {"Meshes_horse.emd", "Meshes\\horse.EMD", true},  // separators become '_'
        {"Meshes//horse_loop.ESA", "Meshes\\horse_loop.ESA", false},
        {"Meshes/horse_loop.ESA", "Meshes\\horse_loop.ESA", true},
        {"Texture/sl010.jpg", "Texture\\SL010.jpg", true},
        {"Texture/Rays.BMP", "Texture\\Rays.bmp", true},
        {"Texture/Rays.bm", "Texture\\Rays.bmp", false},
        {"caf\xc3\xa9", "CAF\xc3\x89", false},  // only ASCII letters fold
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesMatch(c.requested, c.stored), c.match) << c.requested << " vs " << c.stored;
}

// Requests on small hand-made archives: the header rules and the edge cases of
// the request contract.
TEST(RarReader, StoredEntriesAndRequestContract)
{
    EntrySpec empty;
    empty.name = "Digits\\empty.bin";
    EntrySpec rays;
    rays.name = "Texture\\Rays.bmp";
    rays.data = text("BM rays");
    EntrySpec slide;
    slide.name = "Texture\\SL010.jpg";
    slide.data = text("slide ten");
    const Bytes archive = makeArchive({empty, rays, slide});

    {
        // A zero-length entry still gives a block the caller can free.
        Extracted e;
        extract(e, archive, "digits/EMPTY.BIN");
        EXPECT_TRUE(e.ok);
        EXPECT_NE(e.buffer, nullptr);
        EXPECT_EQ(e.size, 0u);
    }

    // One record serves consecutive requests, also after a failure, and the
    // same request twice gives equal bytes.
    MediaArchive record = {archive.data(), DWORD(archive.size()), 0};
    BYTE* first = nullptr;
    BYTE* second = nullptr;
    DWORD firstSize = 0, secondSize = 0;
    EXPECT_FALSE(extractEntry(&first, &firstSize, "Texture//Rays.bmp", &record, nullptr));
    EXPECT_TRUE(extractEntry(&first, &firstSize, "Texture/Rays.BMP", &record, "pw"));
    EXPECT_TRUE(extractEntry(&second, &secondSize, "texture\\rays.bmp", &record, nullptr));
    ASSERT_EQ(firstSize, 7u);
    ASSERT_EQ(secondSize, 7u);
    EXPECT_EQ(std::memcmp(first, "BM rays", 7), 0);
    EXPECT_EQ(std::memcmp(first, second, 7), 0);
    EXPECT_NE(first, second);
    std::free(first);
    std::free(second);

    char name[32];
    std::snprintf(name, sizeof(name), "Texture/sl0%i.jpg", 10);
    Extracted e;
    extract(e, archive, name);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.bytes(), text("slide ten"));

    // An empty record (a missing resource) fails every request.
    MediaArchive missing = {nullptr, 0, 0};
    BYTE* block = reinterpret_cast<BYTE*>(&missing);
    DWORD size = 5;
    EXPECT_FALSE(extractEntry(&block, &size, "Texture/Rays.BMP", &missing, nullptr));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(RarReader, LongNames)
{
    EntrySpec longest;
    longest.name = std::string(250, 'a') + "\\end.txt";  // 259 bytes
    longest.data = text("long");
    EntrySpec tooLong;
    tooLong.name = std::string(300, 'b');
    tooLong.data = text("cut");
    const Bytes archive = makeArchive({longest, tooLong});

    Extracted whole;
    extract(whole, archive, (std::string(250, 'A') + "/END.TXT").c_str());
    EXPECT_TRUE(whole.ok);
    Extracted lastByteDiffers;
    extract(lastByteDiffers, archive, (std::string(250, 'a') + "/end.txx").c_str());
    EXPECT_FALSE(lastByteDiffers.ok);
    // A request longer than a name can be is refused outright.
    Extracted overLong;
    extract(overLong, archive, std::string(300, 'b').c_str());
    EXPECT_FALSE(overLong.ok);
    EXPECT_EQ(overLong.buffer, nullptr);
}

// Headers that break the size rules, and entries the reader must refuse.
TEST(RarReader, HostileHeadersFailCleanly)
{
    const Bytes payload = text("payload!");
    struct Case {
        const char* why;
        EntrySpec fields;
        bool expectOk;
    };
    auto entry = [&](auto change) {
        EntrySpec e;
        e.name = "a.bin";
        e.data = payload;
        change(e);
        return e;
    };
    const Case cases[] = {
        {"plain entry", entry([](EntrySpec&) {}), true},
        {"header size 6", entry([](EntrySpec& e) { e.headerSize = 6; }), false},
        {"header smaller than its name", entry([](EntrySpec& e) { e.headerSize = 34; }), false},
        {"unpack version 29", entry([](EntrySpec& e) { e.unpackVersion = 29; }), false},
        {"unpack version 12", entry([](EntrySpec& e) { e.unpackVersion = 12; }), false},
        {"unpack version 13", entry([](EntrySpec& e) { e.unpackVersion = 13; }), true},
        {"wrong CRC", entry([](EntrySpec& e) { e.crc = 0x12345678; }), false},
        {"packed size beyond the archive, the entry's own bytes whole",
         entry([](EntrySpec& e) { e.packedSize = 0xFFFFFFF0; }), true},
        {"stored size larger than its data", entry([](EntrySpec& e) { e.unpackedSize = 100; }), false},
        {"unpacked size near 4 GiB", entry([](EntrySpec& e) { e.unpackedSize = 0xFFFFFFFF; }), false},
        {"compressed size no stream can reach", entry([](EntrySpec& e) {
             e.method = 0x33;
             e.unpackedSize = 0x7FFFFFFF;
         }),
         false},
        {"compressed, packed size far beyond the archive, forged unpacked size", entry([](EntrySpec& e) {
             e.method = 0x33;
             e.packedSize = 0xFFFFFF00;
             e.unpackedSize = 16000000;
         }),
         false},
        {"encrypted flag without a password is read as is", entry([](EntrySpec& e) { e.flags |= 0x0004; }), true},
        {"extra header bytes before the data", entry([](EntrySpec& e) { e.extraHeaderBytes = 9; }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Bytes archive = makeArchive({c.fields});
        Extracted e;
        extract(e, archive, "a.bin");
        EXPECT_EQ(e.ok, c.expectOk);
        if (c.expectOk)
            EXPECT_EQ(e.bytes(), payload);
        else
            EXPECT_EQ(e.buffer, nullptr);
    }
}

TEST(RarReader, BlockChainRules)
{
    EntrySpec first;
    first.name = "first.bin";
    first.data = text("one");
    EntrySpec target;
    target.name = "target.bin";
    target.data = text("two");

    // A packed size that wraps the next position around ends the walk.
    EntrySpec wrapping = first;
    wrapping.packedSize = 0xFFFFFFFF;
    // Blocks of other types are skipped by their size.
    EntrySpec other;
    other.type = 0x7A;
    other.name = "comment";
    other.data = text("skip me");
    EntrySpec sub = first;
    sub.type = 0x77;

    struct Case {
        const char* why;
        std::vector<EntrySpec> entries;
        bool expectOk;
    };
    const Case cases[] = {
        {"plain chain", {first, target}, true},
        {"other block types are skipped", {other, first, target}, true},
        {"wrapping packed size", {wrapping, target}, false},
        {"sub-block before the entry", {first, sub, target}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Bytes archive = makeArchive(c.entries);
        Extracted e;
        extract(e, archive, "target.bin");
        EXPECT_EQ(e.ok, c.expectOk);
    }
}

TEST(RarReader, Signatures)
{
    EntrySpec e;
    e.name = "a.txt";
    e.data = text("abc");
    struct Case {
        const char* signature;
        bool expectOk;
    };
    const Case cases[] = {
        {"Rar!\x1a\x07", true},
        {"Korvel!", true},
        {"RE~^\0\0", false},  // the old RAR 1.4 format is not read
        {"Rar!\x1a\x08", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        const Bytes archive = makeArchive({e}, 0, c.signature);
        Extracted out;
        extract(out, archive, "a.txt");
        EXPECT_EQ(out.ok, c.expectOk);
    }
}

// In a solid archive every entry before the wanted one is decoded; a stored
// one among them is passed over without disturbing the stream.
TEST(RarReader, SolidArchiveSkipsStoredEntriesBeforeTheWanted)
{
    const Bytes corpus = readFile(dataPath("test_v2solid5.rar"));
    ASSERT_GT(corpus.size(), 20u);
    // Splice a stored entry in front of the two compressed ones.
    EntrySpec stored;
    stored.name = "readme.txt";
    stored.data = text("stored text");
    Bytes archive = makeArchive({stored}, 0x0008);
    archive.insert(archive.end(), corpus.begin() + 20, corpus.end());

    Extracted e;
    extract(e, archive, "p5_solid.bin");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.bytes(), readFile(dataPath("etalon.bin.plaintext")));
    Extracted readme;
    extract(readme, archive, "README.TXT");
    EXPECT_TRUE(readme.ok);
    EXPECT_EQ(readme.bytes(), text("stored text"));
}

}  // namespace
