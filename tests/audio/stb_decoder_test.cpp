// The Windows build's Vorbis decoder (stb_vorbis behind the library's own
// decoder interface), built here on Linux and held against libvorbisfile, the
// Linux build's decoder: the show's own sounds must come out the same from
// both, within what two Vorbis decoders differ by.
#include "vorbis_decoder.h"

#include "kformats/ogg_vorbis.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using kaudio::VorbisDecoder;

namespace {

std::vector<unsigned char> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Decoded {
    long rate = 0;
    int channels = 0;
    std::vector<float> stereo;  // interleaved L, R
    size_t frames() const { return stereo.size() / 2; }
};

Decoded decodeWith(VorbisDecoder& decoder)
{
    Decoded out;
    out.rate = long(decoder.rate());
    out.channels = decoder.channels();
    while (decoder.read(out.stereo, 4096) > 0) {
    }
    return out;
}

// libvorbisfile, the reference: the same choice of sides as the library's.
Decoded decodeWithLibvorbis(const std::filesystem::path& path)
{
    Decoded out;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return out;
    const vorbis_info* info = ov_info(&file, -1);
    out.rate = info->rate;
    out.channels = info->channels;
    const int right = out.channels == 1 ? 0 : (out.channels == 2 || out.channels == 4) ? 1 : 2;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n == OV_HOLE)
            continue;
        if (n <= 0)
            break;
        for (long i = 0; i < n; ++i) {
            out.stereo.push_back(pcm[0][i]);
            out.stereo.push_back(pcm[right][i]);
        }
    }
    ov_clear(&file);
    return out;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

// A mono tone of our own encoder: the show's sounds are all stereo.
std::vector<unsigned char> monoTone()
{
    std::vector<float> pcm(22050);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
    const float* planes[] = {pcm.data()};
    const std::vector<uint8_t> ogg = kformats::EncodeOggVorbis(planes, pcm.size(), {});
    return std::vector<unsigned char>(ogg.begin(), ogg.end());
}

const std::filesystem::path kSounds = std::filesystem::path(KESTRUNE_BINARY_DIR) / "media" / "sounds";

}  // namespace

// Both decoders are floating-point implementations of the same inverse
// transform: they differ by rounding (a few 1e-7 on these files), below what
// 16 bits can hold, and agree on every file's length.
TEST(StbVorbisDecoder, DecodesTheShowsSoundsAsLibvorbisDoes)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kSounds))
        if (entry.path().extension() == ".ogg")
            files.push_back(entry.path());
    const std::filesystem::path mono = "stb_decoder_mono.ogg";
    {
        const std::vector<unsigned char> ogg = monoTone();
        std::ofstream(mono, std::ios::binary)
            .write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
    }
    files.push_back(mono);
    ASSERT_GE(files.size(), 10u) << "the show's sounds are not in " << kSounds;

    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<unsigned char> bytes = readFile(path);
        VorbisDecoder::Result result;
        const auto decoder = VorbisDecoder::openMemory(bytes.data(), bytes.size(), &result);
        ASSERT_TRUE(decoder);
        const Decoded stb = decodeWith(*decoder);
        const Decoded reference = decodeWithLibvorbis(path);
        ASSERT_GT(reference.frames(), 0u);
        EXPECT_EQ(stb.rate, reference.rate);
        EXPECT_EQ(stb.channels, reference.channels);
        EXPECT_EQ(stb.frames(), reference.frames());
        EXPECT_EQ(decoder->totalFrames(), int64_t(reference.frames()));
        EXPECT_LT(largestDifference(stb.stereo, reference.stereo), 1e-5f);
    }
    std::filesystem::remove(mono);
}

// A byte range of a file reads like the same bytes in memory; a rewind plays
// the data again from its first frame; what is not Vorbis is told apart from
// what cannot be opened.
TEST(StbVorbisDecoder, ReadsAByteRangeRewindsAndRefusesWhatIsNotVorbis)
{
    const std::vector<unsigned char> ogg = readFile(kSounds / "horse_hoof.ogg");
    ASSERT_FALSE(ogg.empty());
    const std::string path = "stb_decoder_range.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(100, 'x');
        out.write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
        out << std::string(50, 'y');
    }
    VorbisDecoder::Result result;
    const auto fromMemory = VorbisDecoder::openMemory(ogg.data(), ogg.size(), &result);
    ASSERT_TRUE(fromMemory);
    const Decoded expected = decodeWith(*fromMemory);
    ASSERT_TRUE(fromMemory->rewind());
    EXPECT_EQ(decodeWith(*fromMemory).stereo, expected.stereo);

    const auto fromFile = VorbisDecoder::openFile(path.c_str(), 100, ogg.size(), &result);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(decodeWith(*fromFile).stereo, expected.stereo);

    const std::vector<unsigned char> garbage(4000, 0x5a);
    using Open = std::function<std::unique_ptr<VorbisDecoder>(VorbisDecoder::Result*)>;
    const struct {
        const char* what;
        Open open;
        VorbisDecoder::Result expected;
    } cases[] = {
        {"bytes that are not Vorbis",
         [&](auto* r) { return VorbisDecoder::openMemory(garbage.data(), garbage.size(), r); },
         VorbisDecoder::Result::NotVorbis},
        {"no bytes", [&](auto* r) { return VorbisDecoder::openMemory(ogg.data(), 0, r); },
         VorbisDecoder::Result::NotVorbis},
        {"a range that ends in the headers", [&](auto* r) { return VorbisDecoder::openFile(path.c_str(), 100, 30, r); },
         VorbisDecoder::Result::NotVorbis},
        {"a range beyond the file's end", [&](auto* r) { return VorbisDecoder::openFile(path.c_str(), 100000, 0, r); },
         VorbisDecoder::Result::OpenFailed},
        {"a file that is not there", [&](auto* r) { return VorbisDecoder::openFile("no-such-file.ogg", 0, 0, r); },
         VorbisDecoder::Result::OpenFailed},
    };
    for (const auto& c : cases) {
        result = VorbisDecoder::Result::Ok;
        EXPECT_EQ(c.open(&result), nullptr) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
    }
    std::remove(path.c_str());
}
