// Round trips through the RAR 2.0 writer: everything it writes must come back
// byte for byte from our own reader and from the format's reference unpacker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "huffman.h"
#include "media/rar_reader.h"
#include "rarpack.h"
#include "scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checked with access(X_OK) before each reference check; if it is not executable, that check is
// skipped with a printed note, and the test still passes on our own reader alone.
const char kUnrar[] = "/usr/bin/unrar-nonfree";
// Built from the compile-time KESTRUNE_SOURCE_DIR, so the corpus is found whatever the working
// directory is.
const std::string kCorpus = std::string(KESTRUNE_SOURCE_DIR) + "/tests/data/rar/";

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector rather than an error, so callers that
    // need the data assert it is non-empty.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Truncates any earlier file; write errors are not checked here and only show up later as a
    // failed comparison or unpack.
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// ---- inputs ----------------------------------------------------------------

Bytes randomBytes(size_t n, uint32_t seed)
{
    // Each byte is the low 8 bits of one mt19937 draw, so the same seed always gives the same
    // bytes and a failing case can be reproduced.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// Words from a small vocabulary with numbers: matches of every length and
// distance, repeats of recent distances, skewed literals.
Bytes textLike(size_t n, uint32_t seed)
{
    static const char* words[] = {"mesh",  "texture",  "horse", "crow",  "sword", "ribbon", "terrain", "grass", "light",
                                  "shaft", "particle", "sky",   "flare", "the",   "and",    "of",      "\r\n"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        // One of the 17 words, followed in one draw of five by a number 0..999 glued to the next
        // word, otherwise by a space.
        s += words[rng() % 17];
        s += (rng() % 5 == 0) ? std::to_string(rng() % 1000) : " ";
    }
    // The loop can overshoot by one word and separator, so the string is cut to exactly n bytes.
    // Because generation is deterministic, a shorter call with the same seed returns a prefix of a
    // longer one.
    return Bytes(s.begin(), s.begin() + long(n));
}

// Interleaved smooth channels, as in sampled sound or an uncompressed picture.
Bytes waveform(size_t n, int channels, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // Sample i belongs to channel i % channels at frame i / channels; with 2 channels, i = 5
        // is channel 1, frame 2.
        const int c = int(i % size_t(channels));
        const double t = double(i / size_t(channels));
        // Two sines whose frequencies depend on the channel, plus noise from -3 to 3, so
        // neighbouring frames of one channel differ by little.
        const double v = 100 * std::sin(t * (0.01 + 0.013 * c)) + 20 * std::sin(t * 0.21 + c) + int(rng() % 7) - 3;
        // The 40 * c offset separates the channels' levels, and & 0xFF wraps any value outside
        // 0..255 into a byte.
        b[i] = uint8_t(int(128 + v + 40 * c) & 0xFF);
    }
    return b;
}

// Random blocks that come back later at distances around the decoder's
// length-adjustment thresholds (0x101, 0x2000, 0x40000) and near 1 MiB.
Bytes farRepeats()
{
    // Starts with more than 0xFFFF0 random bytes, so even the largest distance points back into
    // existing data.
    Bytes b = randomBytes(0x100000 + 4096, 7);
    const size_t dists[] = {0x100, 0x101, 0x1FFF, 0x2000, 0x3FFFF, 0x40000, 0xFFFF0};
    for (size_t d : dists) {
        for (int k = 0; k < 5; ++k) {  // short copies at distance d
            // b grows by one byte on every push, so the source index b.size() - d moves forward
            // with it and the copied bytes form a run repeating the data d bytes back.
            const uint8_t v = b[b.size() - d];
            b.push_back(v);
        }
        for (int k = 0; k < 40; ++k) {
            const uint8_t v = b[b.size() - d];
            b.push_back(v);
        }
        // Thirteen filler bytes (0, 31, 62, ...) end the run before the next distance begins.
        for (int k = 0; k < 13; ++k)
            b.push_back(uint8_t(k * 31));
    }
    return b;
}

// ---- checks ------------------------------------------------------------------

bool haveUnrar() { return access(kUnrar, X_OK) == 0; }

// The reference unpacker tests every entry (CRC included) and must say "All OK".
void checkWithUnrar(const Bytes& archive, const std::string& password, const std::string& tag)
{
    // Without the unpacker the check returns silently apart from the note, so this function alone
    // cannot fail a test on such a machine.
    if (!haveUnrar()) {
        std::printf("[ note ] %s not installed: reference check of '%s' skipped\n", kUnrar, tag.c_str());
        return;
    }
    const testsupport::ScratchDir dir("rarpack-test");
    const std::string rar = (dir / "checked.rar").string();
    writeFile(rar, archive);
    const std::string cmd =
        std::string(kUnrar) + " t -idc '-p" + (password.empty() ? "-" : password) + "' " + rar + " 2>&1";
    std::string output;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p))
            output += line;
        pclose(p);
    }
    // If popen fails, output stays empty and this expectation fails, so a broken launch is never
    // taken as success.
    EXPECT_NE(output.find("All OK"), std::string::npos) << tag << ":\n" << output;
}

void checkWithReader(const Bytes& archive, const std::vector<rarpack::Entry>& entries, const std::string& password,
                     const std::string& tag)
{
    MediaArchive a{archive.data(), DWORD(archive.size()), 0};
    for (const auto& e : entries) {
        // Directories carry no data to extract and compare.
        if (e.directory)
            continue;
        BYTE* out = nullptr;
        DWORD size = 0;
        // An empty password is passed as nullptr. ASSERT_TRUE returns from this function, so the
        // first entry that cannot be extracted stops the checks of the rest.
        ASSERT_TRUE(extractEntry(&out, &size, e.name.c_str(), &a, password.empty() ? nullptr : password.c_str()))
            << tag << ": " << e.name;
        // The size is compared first, so std::equal never reads past the end of the returned
        // buffer.
        const bool same = size == e.data.size() && std::equal(e.data.begin(), e.data.end(), out);
        std::free(out);
        EXPECT_TRUE(same) << tag << ": " << e.name << " differs";
    }
}

// Writes the archive once, checks it with both readers under the same tag, and returns it so tests
// can inspect its headers.
Bytes roundTrip(const std::vector<rarpack::Entry>& entries, const rarpack::ArchiveOptions& o, const std::string& tag)
{
    const Bytes archive = rarpack::writeArchive(entries, o);
    checkWithReader(archive, entries, o.password, tag);
    checkWithUnrar(archive, o.password, tag);
    return archive;
}

// Other Entry fields keep their defaults; tests set method or directory afterwards where needed.
rarpack::Entry file(const std::string& name, Bytes data)
{
    rarpack::Entry e;
    e.name = name;
    e.data = std::move(data);
    return e;
}

// Little-endian reads with no bounds check; callers must stay inside the archive. Bytes CF 90 give
// 0x90CF.
uint16_t get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t get32(const Bytes& b, size_t at) { return uint32_t(get16(b, at)) | uint32_t(get16(b, at + 2)) << 16; }

// ---- tests -----------------------------------------------------------------------

struct Case {
    const char* tag;
    Bytes data;
    // The archive method byte, from 0x30 for a stored entry up to 0x35.
    int method;
    rarpack::AudioMode audio;
};

TEST(RarPackRoundTrip, SingleEntriesOfEveryKind)
{
    using rarpack::AudioMode;
    // 3 << 20 is 3 MiB of zeros.
    Bytes zeros(3 << 20, 0);  // above 1 MiB: the window wraps, flushes repeat
    Bytes pattern;
    // i * i wraps modulo 2^32 for large i before the shift, so the pattern changes character along
    // the file without being random.
    for (int i = 0; i < 200000; ++i)
        pattern.push_back(uint8_t((uint32_t(i) * uint32_t(i)) >> 3));
    // The sizes 0 to 3 test the edges of the match search, and 0x30 covers the stored method.
    const Case cases[] = {
        {"random", randomBytes(100000, 1), 0x33, AudioMode::Auto},
        {"random-fast", randomBytes(70000, 2), 0x31, AudioMode::Auto},
        {"text-strong", textLike(300000, 3), 0x35, AudioMode::Auto},
        {"text-medium", textLike(120000, 4), 0x32, AudioMode::Off},
        {"text-level4", textLike(90000, 5), 0x34, AudioMode::Off},
        {"zeros-3MiB", zeros, 0x33, AudioMode::Auto},
        {"pattern", pattern, 0x35, AudioMode::Auto},
        {"one-byte", Bytes{42}, 0x33, AudioMode::Auto},
        {"two-bytes", Bytes{1, 1}, 0x35, AudioMode::Auto},
        {"three-same", Bytes{7, 7, 7}, 0x35, AudioMode::Auto},
        {"empty", Bytes{}, 0x33, AudioMode::Auto},
        {"far-repeats", farRepeats(), 0x35, AudioMode::Off},
        {"stored", textLike(5000, 6), 0x30, AudioMode::Auto},
        {"sound-auto", waveform(60000, 2, 8), 0x33, AudioMode::Auto},
    };
    for (const Case& c : cases) {
        rarpack::ArchiveOptions o;
        o.method = c.method;
        o.audio = c.audio;
        // Each case goes into its own single-entry archive under one name with a backslash path.
        roundTrip({file("Data\\entry.bin", c.data)}, o, c.tag);
    }
}

TEST(RarPackRoundTrip, MultimediaBlocksWithOneToFourChannels)
{
    // Forcing the multimedia mode for 1 to 4 channels checks every channel count that the options
    // take here.
    for (int ch = 1; ch <= 4; ++ch) {
        rarpack::ArchiveOptions o;
        o.audio = rarpack::AudioMode::Force;
        o.channels = ch;
        const Bytes wave = waveform(50000 + size_t(ch), ch, uint32_t(ch));
        // Second pass: a table set every 5000 bytes.
        for (uint32_t block : {0u, 5000u}) {
            o.blockBytes = block;
            const std::string tag = "audio-" + std::to_string(ch) + "ch-block" + std::to_string(block);
            // A text entry sits beside the wave, so forced multimedia mode must also round-trip
            // data it suits badly.
            roundTrip({file("Sound\\wave.raw", wave), file("Sound\\text.txt", textLike(3000, 9))}, o, tag);
        }
    }
    // Predictable channels pack far better in multimedia mode than as LZ.
    rarpack::EncoderParams force, off;
    force.audio = rarpack::AudioMode::Force;
    force.channels = 3;
    off.audio = rarpack::AudioMode::Off;
    const Bytes wave = waveform(60000, 3, 11);
    rarpack::Rar20Encoder a(force), b(off);
    // Both encoders see the same three-channel wave; forced mode must come out smaller, and it
    // must have handled every input byte in that mode.
    EXPECT_LT(a.encode(wave.data(), wave.size()).size(), b.encode(wave.data(), wave.size()).size());
    EXPECT_EQ(a.audioBytes(), wave.size());

    // Left to choose, the writer takes the multimedia mode for such data and
    // leaves text to LZ.
    for (int ch = 1; ch <= 4; ++ch) {
        rarpack::Rar20Encoder autoEnc;
        const Bytes w = waveform(80000, ch, uint32_t(20 + ch));
        autoEnc.encode(w.data(), w.size());
        // More than three quarters of the input, for 80000 bytes over 60000, must be coded in
        // multimedia mode.
        EXPECT_GT(autoEnc.audioBytes(), w.size() * 3 / 4) << ch << " channels";
    }
    rarpack::Rar20Encoder textEnc;
    const Bytes text = textLike(80000, 30);
    textEnc.encode(text.data(), text.size());
    EXPECT_EQ(textEnc.audioBytes(), 0u);
}

TEST(RarPackRoundTrip, TableSetsChangeMidFile)
{
    // Text, then sound, then random, then text again: the writer should
    // switch tables (and modes) inside one entry.
    Bytes mixed = textLike(40000, 12);
    // Four segments of 150000 bytes in all: text, two-channel sound, noise, then text again.
    const Bytes wave = waveform(60000, 2, 13), noise = randomBytes(20000, 14), tail = textLike(30000, 15);
    mixed.insert(mixed.end(), wave.begin(), wave.end());
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    rarpack::EncoderParams p;
    p.level = 5;
    rarpack::Rar20Encoder enc(p);
    enc.encode(mixed.data(), mixed.size());
    // Four differently shaped segments should give at least three table sets.
    EXPECT_GE(enc.tableSets(), 3u);
    EXPECT_GT(enc.audioBytes(), 0u);

    // Two block settings times three methods make six round trips of the same data.
    for (uint32_t block : {0u, 4096u}) {
        for (int method : {0x31, 0x33, 0x35}) {
            rarpack::ArchiveOptions o;
            o.method = method;
            o.blockBytes = block;
            roundTrip({file("mixed.bin", mixed)}, o, "mixed-m" + std::to_string(method) + "-b" + std::to_string(block));
        }
    }
}

// Many small entries of mixed content with every level, mode and block
// size, in one plain and one solid archive.
TEST(RarPackRoundTrip, RandomMixtures)
{
    // A fixed seed gives the same 48 entries on every run, so a failure can be repeated.
    std::mt19937 rng(77);
    std::vector<rarpack::Entry> entries;
    for (int k = 0; k < 48; ++k) {
        Bytes data;
        // About one entry in three targets under 64 bytes, zero included, so tiny entries are
        // mixed with larger ones.
        const size_t target = rng() % 3 == 0 ? rng() % 64 : rng() % 40000;
        while (data.size() < target) {
            const size_t n = 1 + rng() % 3000;
            Bytes part;
            switch (rng() % 5) {
            case 0: part = randomBytes(n, rng()); break;
            case 1: part = textLike(n, rng()); break;
            case 2: part = waveform(n, 1 + int(rng() % 4), rng()); break;
            case 3: part.assign(n, uint8_t(rng())); break;
            default:  // a copy of something earlier
                // The first part of an entry has nothing to copy, so it stays empty and the loop
                // simply draws again.
                if (!data.empty()) {
                    const size_t from = rng() % data.size();
                    // The copy starts at a random earlier offset and is clipped at the current
                    // end, so it may be shorter than n.
                    part.assign(data.begin() + long(from), data.begin() + long(std::min(data.size(), from + n)));
                }
            }
            data.insert(data.end(), part.begin(), part.end());
        }
        // Cuts off whatever the last part added beyond the target size.
        data.resize(target);
        rarpack::Entry e = file("Mix\\" + std::to_string(k) + ".bin", data);
        // Each entry picks a method from 0x31 to 0x35, overriding the archive's method.
        e.method = 0x31 + int(rng() % 5);
        entries.push_back(std::move(e));
    }
    // Plain and solid, each with two block settings, make four archives of the same entries.
    for (bool solid : {false, true}) {
        for (uint32_t block : {0u, 1000u}) {
            rarpack::ArchiveOptions o;
            o.solid = solid;
            o.blockBytes = block;
            roundTrip(entries, o, std::string(solid ? "mix-solid" : "mix") + "-b" + std::to_string(block));
        }
    }
}

std::vector<rarpack::Entry> solidSet()
{
    std::vector<rarpack::Entry> entries;
    rarpack::Entry dir;
    dir.name = "Meshes";
    dir.directory = true;
    entries.push_back(dir);
    // An empty file right after the directory, so the solid stream is carried across an entry with
    // no data.
    entries.push_back(file("Meshes\\empty.emd", {}));
    const Bytes text = textLike(50000, 21);
    entries.push_back(file("Meshes\\a.txt", text));
    Bytes edited = text;  // continues: almost all of it is a match into the previous entry
    // One bit flipped at offset 1000 of the previous entry's text.
    edited[1000] ^= 1;
    entries.push_back(file("Meshes\\b.txt", edited));
    entries.push_back(file("Meshes\\wave.raw", waveform(40000, 2, 22)));
    // Seed 21 again, so c.txt is the first 20000 bytes of a.txt and can be matched into it.
    entries.push_back(file("Meshes\\c.txt", textLike(20000, 21)));
    rarpack::Entry stored = file("Meshes\\stored.bin", randomBytes(3000, 23));
    stored.method = 0x30;
    entries.push_back(stored);
    entries.push_back(file("Meshes\\zero.bin", {}));
    entries.push_back(file("Meshes\\d.bin", randomBytes(2000, 24)));
    return entries;
}

TEST(RarPackRoundTrip, SolidArchives)
{
    const auto entries = solidSet();
    rarpack::ArchiveOptions o;
    o.solid = true;
    o.method = 0x35;
    const Bytes archive = roundTrip(entries, o, "solid");
    // Offset 10 is the main header's flags, after the 7-byte marker, the 2-byte CRC and the type
    // byte; 0x0008 is the expected solid flag.
    EXPECT_EQ(get16(archive, 7 + 3) & 0x0008, 0x0008);
    // Later entries lean on the earlier ones.
    const auto& report = rarpack::lastReport();
    ASSERT_EQ(report.size(), entries.size());
    // Index 3 is b.txt; since it equals a.txt except for one bit, its packed size must stay under
    // 200 bytes. lastReport describes the write made inside roundTrip.
    EXPECT_LT(report[3].packed, 200u);

    o.blockBytes = 3000;  // table changes inside and between entries
    o.method = 0x33;
    roundTrip(entries, o, "solid-blocks");
    // The same solid options with method 0x33 and 3000-byte blocks, now encrypted as well.
    o.password = "secret pass";
    roundTrip(entries, o, "solid-encrypted");
}

TEST(RarPackRoundTrip, EncryptedEntries)
{
    // Passwords of 8, 1, and more than 16 characters.
    for (const std::string password : {"password", "x", "a much longer password with sixteen+ characters"}) {
        rarpack::ArchiveOptions o;
        o.password = password;
        std::vector<rarpack::Entry> entries = {file("Texture\\a.tga", textLike(12345, 31)),
                                               file("Texture\\b.bin", randomBytes(16, 32)),
                                               file("Texture\\c.bin", Bytes{9}), file("Texture\\e.bin", {})};
        // The 16-byte random entry is stored rather than compressed.
        entries[1].method = 0x30;
        const Bytes archive = roundTrip(entries, o, "encrypted-" + password);
        // Flag 0x0004 on every file, packed sizes filled up to 16 bytes.
        size_t pos = 20;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(get16(archive, pos + 3) & 0x0004, 0x0004);
            // Every packed size must be a multiple of 16, so the one-byte entry packs to at least
            // 16 and the empty one to 0.
            EXPECT_EQ(get32(archive, pos + 7) % 16, 0u);
            pos += get16(archive, pos + 5) + get32(archive, pos + 7);
        }
    }
}

TEST(RarPackCipher, EncryptsAsTheGenuineProgram)
{
    // A stored entry of a RAR 2.0 archive made by the real program: the
    // program's reader gives its plain bytes, and our cipher must turn every
    // whole 16-byte block of them into the archive's packed bytes.
    const Bytes a = readFile(kCorpus + "rar20-password-stored.rar");
    // Guards against the corpus file being replaced, since the offsets below depend on its layout.
    ASSERT_EQ(a.size(), 158u);
    // h is the first file header; its data starts after the header size read at h + 5.
    const size_t h = 20, packedAt = h + get16(a, h + 5);
    MediaArchive archive{a.data(), DWORD(a.size()), 0};
    BYTE* plain = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(extractEntry(&plain, &size, "SECRET.TXT", &archive, "password"));
    Bytes blocks(plain, plain + size);
    std::free(plain);
    // The unpacked size stored at h + 11 must match what the reader returned.
    ASSERT_EQ(size, get32(a, h + 11));
    // Only whole 16-byte blocks are compared; a 37-byte entry would compare its first 32 bytes.
    blocks.resize(size / 16 * 16);
    ASSERT_FALSE(blocks.empty());
    rarpack::Rar20Cipher cipher("password");
    // The blocks are encrypted in place, in order, with one cipher object made from the same
    // password.
    for (size_t i = 0; i < blocks.size(); i += 16)
        cipher.encryptBlock(blocks.data() + i);
    EXPECT_EQ(blocks, Bytes(a.begin() + long(packedAt), a.begin() + long(packedAt + blocks.size())));
}

TEST(RarPackArchive, HeadersDeterminismAndErrors)
{
    std::vector<rarpack::Entry> entries;
    rarpack::Entry dir;
    dir.name = "Texture\\Terra";
    dir.directory = true;
    entries.push_back(dir);
    entries.push_back(file("Texture\\Terra\\Layer0.jpg", textLike(20000, 41)));
    rarpack::ArchiveOptions o;
    // A fixed DOS time makes the two writes byte-identical; the time is also checked in each
    // header below.
    o.dosTime = 0x5A8E6B21;
    const Bytes a = rarpack::writeArchive(entries, o), b = rarpack::writeArchive(entries, o);
    EXPECT_EQ(a, b);

    const Bytes marker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    EXPECT_TRUE(std::equal(marker.begin(), marker.end(), a.begin()));
    // The main header CRC of a plain archive is always 0x90CF.
    EXPECT_EQ(get16(a, 7), 0x90CF);  // the main header CRC of a plain archive
    size_t pos = 20;
    for (const auto& e : entries) {
        const uint16_t size = get16(a, pos + 5);
        EXPECT_EQ(a[pos + 2], 0x74);
        // The header CRC is the low 16 bits of CRC-32 over the header from its type byte to its
        // end, size - 2 bytes.
        EXPECT_EQ(get16(a, pos), rarpack::crc32(a.data() + pos + 2, size - 2u) & 0xFFFF);
        EXPECT_EQ(get16(a, pos + 3), e.directory ? 0x80E0 : 0x8080);
        EXPECT_EQ(a[pos + 15], 2);  // Win32
        // The DOS time at +20, unpack version at +24, method at +25, name length at +26,
        // attributes at +28 and the name at +32.
        EXPECT_EQ(get32(a, pos + 20), 0x5A8E6B21u);
        EXPECT_EQ(a[pos + 24], 20);
        EXPECT_EQ(a[pos + 25], e.directory ? 0x30 : 0x33);
        EXPECT_EQ(get32(a, pos + 28), e.directory ? 0x10u : 0x20u);
        EXPECT_EQ(std::string(a.begin() + long(pos) + 32, a.begin() + long(pos) + 32 + get16(a, pos + 26)), e.name);
        EXPECT_EQ(get32(a, pos + 16), e.directory ? 0u : rarpack::crc32(e.data.data(), e.data.size()));
        // Skips the header and the packed data to reach the next header.
        pos += size + get32(a, pos + 7);
    }
    // The walk must end exactly at the archive's end, with no extra block.
    EXPECT_EQ(pos, a.size());

    // An unknown method byte and an empty entry name must both throw rarpack::Error.
    o.method = 0x36;
    EXPECT_THROW(rarpack::writeArchive(entries, o), rarpack::Error);
    o.method = 0x33;
    entries[1].name.clear();
    EXPECT_THROW(rarpack::writeArchive(entries, o), rarpack::Error);
}

TEST(RarPackHuffman, LengthsStayWithinFifteenBitsAndFormAPrefixCode)
{
    uint32_t freq[40];
    uint64_t a = 1, b = 1;
    // Fibonacci weights give a tree far deeper than 15, so the length limit must be enforced.
    for (auto& f : freq) {  // Fibonacci weights would need codes 39 bits long
        f = uint32_t(std::min<uint64_t>(a, 0xFFFFFFFFu));
        const uint64_t c = a + b;
        a = b;
        b = c;
    }
    uint8_t len[40];
    rarpack::buildCodeLengths(freq, 40, 15, len);
    double kraft = 0;
    for (uint8_t l : len) {
        EXPECT_GE(l, 1);
        EXPECT_LE(l, 15);
        kraft += std::ldexp(1.0, -l);
    }
    // A Kraft sum of at most 1 means the lengths can form a prefix code.
    EXPECT_LE(kraft, 1.0);
    uint32_t one[5] = {0, 0, 9, 0, 0};
    // A single used symbol must still get a one-bit code, not length 0.
    rarpack::buildCodeLengths(one, 5, 15, len);
    EXPECT_EQ(len[2], 1);
}

// If popen fails, status is left untouched; the caller's -1 then fails its check.
std::string run(const std::string& cmd, int& status)
{
    std::string output;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return output;
    char line[512];
    while (fgets(line, sizeof line, p))
        output += line;
    // pclose gives the shell's wait status; any nonzero value counts as failure.
    status = pclose(p);
    return output;
}

TEST(RarPackCommand, WritesWhatTheLibraryWritesAndRejectsBadInput)
{
    // Made relative to the working directory with mkdir -p, so reruns reuse it.
    const std::string dir = "rarpack_cmd";
    std::system(("mkdir -p " + dir).c_str());
    const Bytes text = textLike(30000, 51), wave = waveform(20000, 2, 52);
    writeFile(dir + "/a.txt", text);
    writeFile(dir + "/b.raw", wave);
    int status = -1;
    // -m5, -s and --time must match method 0x35, solid and the dosTime below; --dir Data comes
    // first, as the directory entry does.
    const std::string out =
        run(std::string(RARPACK_COMMAND) + " -m5 -s --time 2004-07-15 10:20:30 " + dir +
                "/out.rar --dir Data 'Data\\a.txt=" + dir + "/a.txt' 'Data\\b.raw=" + dir + "/b.raw'",
            status);
    ASSERT_EQ(status, 0) << out;
    std::vector<rarpack::Entry> entries(1);
    entries[0].name = "Data";
    entries[0].directory = true;
    entries.push_back(file("Data\\a.txt", text));
    entries.push_back(file("Data\\b.raw", wave));
    rarpack::ArchiveOptions o;
    o.method = 0x35;
    o.solid = true;
    // DOS time: year 2004 is 24 after 1980, month 7, day 15, 10:20, and seconds 30 stored as 15
    // two-second units.
    o.dosTime = (24u << 25) | (7u << 21) | (15u << 16) | (10u << 11) | (20u << 5) | 15u;
    // The command's archive must match the library's byte for byte.
    EXPECT_EQ(readFile(dir + "/out.rar"), rarpack::writeArchive(entries, o));

    const struct {
        const char* args;
        const char* message;
    } bad[] = {
        {"", "usage"},
        {"x.rar", "no entries"},
        {"-m9 x.rar a=b", "unknown option"},
        {"x.rar A=/nonexistent/file", "cannot read"},
        {"x.rar A=.", "cannot read"},  // a directory
        {"x.rar justaname", "not NAME=FILE"},
        {"--audio loud x.rar A=a", "unknown --audio mode"},
        {"--time 1970-01-01 00:00:00 x.rar A=a", "bad --time"},
        {"--password", "needs a value"},
    };
    // Each bad call must exit nonzero and print the given message text.
    for (const auto& b : bad) {
        const std::string msg = run(std::string(RARPACK_COMMAND) + " " + b.args, status);
        EXPECT_NE(status, 0) << b.args;
        EXPECT_NE(msg.find(b.message), std::string::npos) << b.args << ": " << msg;
    }
}

// Sizes beside the real RAR 2.0 compressor's figures for the same files;
// printed, with a loose bound that only a broken coder would miss.
TEST(RarPackRatio, CorpusFigures)
{
    struct Figure {
        const char* file;
        rarpack::AudioMode audio;
        size_t reference;
    };
    // The reference sizes are the real RAR 2.0 compressor's results for the same files.
    const Figure figures[] = {
        {"etalon.bin.plaintext", rarpack::AudioMode::Off, 8185},
        {"BoatModernEnglish.wav.plaintext", rarpack::AudioMode::Off, 42551},
        {"BoatModernEnglish.wav.plaintext", rarpack::AudioMode::Auto, 27902},
    };
    for (const Figure& f : figures) {
        const Bytes data = readFile(kCorpus + f.file);
        ASSERT_FALSE(data.empty()) << f.file;
        rarpack::ArchiveOptions o;
        o.method = 0x35;
        o.audio = f.audio;
        roundTrip({file(f.file, data)}, o, f.file);
        // Reads the report of the write just made by roundTrip.
        const size_t packed = rarpack::lastReport().at(0).packed;
        // Prints the gap as a percentage; 8500 bytes against 8185 shows +3.85 %.
        std::printf("[ ratio ] %-32s audio %-4s %6zu bytes (reference %zu, %+.2f %%)\n", f.file,
                    f.audio == rarpack::AudioMode::Off ? "off" : "auto", packed, f.reference,
                    100.0 * (double(packed) - double(f.reference)) / double(f.reference));
        ::testing::Test::RecordProperty(std::string(f.file) + (f.audio == rarpack::AudioMode::Off ? "_off" : "_auto"),
                                        std::to_string(packed));
        // The bound is a quarter over the reference; for 8185 bytes that is 10231 in integer
        // arithmetic.
        EXPECT_LT(packed, f.reference * 5 / 4);
    }
}

}  // namespace
