// The library's calls without listening: start-up failures, bad input,
// handles, settings, sample defaults, and the calls it does not provide.
#include "audio_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

using namespace audiotest;

namespace {

// Reads the error code the library holds from its most recent call; each check below calls it
// straight after the call it is about, before another library call can set a new one.
DWORD lastError() { return BASS_ErrorGetCode(); }

// Initialises on SDL's dummy driver (the tests' default) and frees at the end.
struct AudioOnDummyDriver : ::testing::Test {
    // A failed ASSERT here stops SetUp, and gtest then skips the test body, so no test runs
    // against an output that failed to open.
    void SetUp() override
    {
        // The driver name is set before BASS_Init so the output opened there uses it; AudioInit
        // below leaves other names in the environment while it runs.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Device 1 at 44100 Hz with the 3D flag, the same arguments DiskSession uses; on failure
        // the error code is streamed into the message.
        ASSERT_TRUE(BASS_Init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr)) << lastError();
    }
    // Freeing after each test lets the next SetUp initialise again; a second BASS_Init while
    // initialised fails with BASS_ERROR_ALREADY, as the next test shows.
    void TearDown() override { BASS_Free(); }
};

}  // namespace

TEST(AudioInit, FailsCleanlyWithoutAUsableDevice)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(BASS_Init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr));
    // A failed start-up must leave a code behind, not BASS_OK.
    EXPECT_NE(lastError(), DWORD(BASS_OK));
    EXPECT_NE(lastError(), DWORD(BASS_ERROR_NO3D));  // the program would keep sound on for that one
    // The dummy driver is restored at once, so the device check below and later tests do not
    // inherit the unknown driver name.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    // With a working driver back, only the device number can cause this failure: 3 is refused with
    // BASS_ERROR_DEVICE, while 1 and -1 succeed elsewhere in this file.
    EXPECT_FALSE(BASS_Init(3, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_DEVICE));
}

TEST(AudioInit, CallsBeforeInitAndAfterFreeReportInit)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Valid Ogg data, so the two load calls can only fail because nothing is initialised; 0.05 s
    // keeps the encoding cheap.
    const auto ogg = oggTone(440.0, 0.05);
    // The API takes a non-const pointer; the bytes are only read, and the vector outlives every
    // call below.
    void* data = const_cast<unsigned char*>(ogg.data());
    // Each lambda is true when its call returns its failure value: a 0 handle, FALSE, or DWORD(-1)
    // for the volume. BASS_Free is included because it also fails when nothing is open.
    const std::function<bool()> calls[] = {
        [&] { return BASS_SampleLoad(TRUE, data, 0, DWORD(ogg.size()), 1, 0) == 0; },
        [&] { return BASS_StreamCreateFile(TRUE, data, 0, DWORD(ogg.size()), 0) == 0; },
        [] { return BASS_SetVolume(50) == FALSE; },
        [] { return BASS_GetVolume() == DWORD(-1); },
        [] { return BASS_Start() == FALSE; },
        [] { return BASS_Stop() == FALSE; },
        [] { return BASS_Free() == FALSE; },
    };
    // Round 0 runs before any BASS_Init; round 1 runs after the BASS_Free that ends round 0, so
    // both "never initialised" and "already freed" are covered.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(calls); ++i) {
            EXPECT_TRUE(calls[i]()) << "call " << i << " round " << round;
            // The code must be BASS_ERROR_INIT for every call, read straight after it.
            EXPECT_EQ(lastError(), DWORD(BASS_ERROR_INIT)) << "call " << i << " round " << round;
        }
        // Device -1 is accepted; the second BASS_Init, with device 1, is refused with
        // BASS_ERROR_ALREADY while the first stays open, since the following BASS_Free succeeds.
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        EXPECT_FALSE(BASS_Init(1, 44100, 0, nullptr, nullptr));
        EXPECT_EQ(lastError(), DWORD(BASS_ERROR_ALREADY));
        // Asserted so that round 1 really starts uninitialised; if the free failed, round 1 would
        // be checking calls against an open output.
        ASSERT_TRUE(BASS_Free());
    }
}

TEST_F(AudioOnDummyDriver, VolumeSettingsAndTheSilent3DCalls)
{
    // A fresh BASS_Init starts the master volume at 100.
    EXPECT_EQ(BASS_GetVolume(), 100u);
    EXPECT_TRUE(BASS_SetVolume(40));
    EXPECT_EQ(BASS_GetVolume(), 40u);
    // 101 is refused while 40 and 100 are accepted, and the refused call leaves 40 in place, as
    // the next check shows.
    EXPECT_FALSE(BASS_SetVolume(101));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_ILLPARAM));
    EXPECT_EQ(BASS_GetVolume(), 40u);
    EXPECT_TRUE(BASS_SetVolume(100));

    // BASS_SetConfig returns the value now in force, so a successful set returns its own argument:
    // 50 here, 100 on the next lines.
    EXPECT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 50), 50u);
    EXPECT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 100), 100u);
    // The unknown option 12345 gives DWORD(-1) with BASS_ERROR_ILLTYPE.
    EXPECT_EQ(BASS_SetConfig(12345, 1), DWORD(-1));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_ILLTYPE));
    EXPECT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 100), 100u);

    EXPECT_TRUE(BASS_Set3DFactors(-1.0f, 1.0f, -1.0f));
    // BASS_Apply3D returns nothing, so the error code is its only result and must be BASS_OK.
    BASS_Apply3D();
    EXPECT_EQ(lastError(), DWORD(BASS_OK));
    // Stop and Start both succeed on an open output, leaving it running again before TearDown
    // frees it.
    EXPECT_TRUE(BASS_Stop());
    EXPECT_TRUE(BASS_Start());
}

// BASS_Start while the output mixes: the output's thread holds the device
// and wants the library's mutex, so BASS_Start must not hold the mutex while
// it waits for the device. Held, the two wait for each other for good, which
// this many calls over a playing stream make all but certain.
TEST_F(AudioOnDummyDriver, StartWhileTheOutputMixesDoesNotDeadlock)
{
    // A looped half-second tone keeps the stream playing, and the output mixing, through all of
    // the calls below.
    const auto ogg = oggTone(440.0, 0.5);
    const HSTREAM stream =
        BASS_StreamCreateFile(TRUE, const_cast<unsigned char*>(ogg.data()), 0, DWORD(ogg.size()), BASS_SAMPLE_LOOP);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));
    // Each call is asserted, so the first failure stops the loop. A deadlock shows as a hung test,
    // not as a failed assertion.
    for (int i = 0; i < 1000000; ++i)
        ASSERT_TRUE(BASS_Start());
    // After a million restarts of the output, the stream must still be playing.
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PLAYING));
}

TEST_F(AudioOnDummyDriver, SampleInfoHoldsTheDefaultsOfNewChannels)
{
    // 0.2 s at 22050 Hz gives 4410 frames; in 16-bit stereo that is 4410 * 2 * 2 = 17640 bytes,
    // the length checked below.
    const auto ogg = oggTone(440.0, 0.2, 22050, 2);
    // Maximum 3 and the loop flag, to see both come back from BASS_SampleGetInfo.
    const HSAMPLE sample =
        BASS_SampleLoad(TRUE, const_cast<unsigned char*>(ogg.data()), 0, DWORD(ogg.size()), 3, BASS_SAMPLE_LOOP);
    ASSERT_NE(sample, 0u) << lastError();
    BASS_SAMPLE info;
    ASSERT_TRUE(BASS_SampleGetInfo(sample, &info));
    EXPECT_EQ(info.freq, 22050u);
    // A fresh load gives volume 100 and pan 0 as the defaults for new channels.
    EXPECT_EQ(info.volume, 100u);
    EXPECT_EQ(info.pan, 0);
    EXPECT_EQ(info.max, 3u);
    EXPECT_EQ(info.length, 4410u * 2 * 2);  // 16-bit stereo bytes
    EXPECT_TRUE(info.flags & BASS_SAMPLE_LOOP);
    // The source has two channels, so the mono flag is clear.
    EXPECT_FALSE(info.flags & BASS_SAMPLE_MONO);

    // Values are kept within their ranges; the length and maximum stay.
    info.freq = 5;
    info.volume = 250;
    info.pan = -300;
    info.max = 9;
    info.length = 1;
    info.flags = BASS_SAMPLE_OVER_POS;
    // The set accepts out-of-range values rather than failing. Traced through the checks below:
    // freq 5 comes back as 100, volume 250 as 100, pan -300 as -100, max 9 and length 1 are
    // ignored, and the flags are replaced by OVER_POS alone.
    ASSERT_TRUE(BASS_SampleSetInfo(sample, &info));
    BASS_SAMPLE now;
    ASSERT_TRUE(BASS_SampleGetInfo(sample, &now));
    EXPECT_EQ(now.freq, 100u);
    EXPECT_EQ(now.volume, 100u);
    EXPECT_EQ(now.pan, -100);
    EXPECT_EQ(now.max, 3u);
    EXPECT_EQ(now.length, 4410u * 2 * 2);
    // Only the two flag bits in question are compared. The loop flag was set at load time and is
    // now clear, so the flags are replaced, not merged.
    EXPECT_EQ(now.flags & (BASS_SAMPLE_LOOP | BASS_SAMPLE_OVER_POS), DWORD(BASS_SAMPLE_OVER_POS));

    // A null output pointer is refused with BASS_ERROR_ILLPARAM while the handle is still valid.
    EXPECT_FALSE(BASS_SampleGetInfo(sample, nullptr));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_ILLPARAM));
    BASS_SampleFree(sample);
    // The same valid buffer is passed, so after BASS_SampleFree only the handle can be at fault:
    // BASS_ERROR_HANDLE.
    EXPECT_FALSE(BASS_SampleGetInfo(sample, &info));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_HANDLE));
}

// With max channels sounding, onlynew or not, a sample without an override
// flag has no channel to give; with one, the longest playing is replaced.
TEST_F(AudioOnDummyDriver, SampleChannelsFollowMaxAndOverride)
{
    // A 2 s tone keeps every channel started below sounding while the later checks run.
    const auto ogg = oggTone(440.0, 2.0);
    void* data = const_cast<unsigned char*>(ogg.data());
    // plain allows two channels and has no override flag; over allows one, with
    // BASS_SAMPLE_OVER_POS.
    const HSAMPLE plain = BASS_SampleLoad(TRUE, data, 0, DWORD(ogg.size()), 2, 0);
    const HSAMPLE over = BASS_SampleLoad(TRUE, data, 0, DWORD(ogg.size()), 1, BASS_SAMPLE_OVER_POS);
    ASSERT_NE(plain, 0u);
    ASSERT_NE(over, 0u);

    const HCHANNEL a = BASS_SampleGetChannel(plain, TRUE);
    const HCHANNEL b = BASS_SampleGetChannel(plain, FALSE);  // a is not playing: it is handed out again
    // Asking twice without playing hands out the same channel, whatever the second argument.
    EXPECT_EQ(a, b);
    ASSERT_TRUE(BASS_ChannelPlay(a, FALSE));
    // With a playing, the second of the two slots is used, so c is a different handle.
    const HCHANNEL c = BASS_SampleGetChannel(plain, TRUE);
    ASSERT_NE(c, 0u);
    EXPECT_NE(c, a);
    ASSERT_TRUE(BASS_ChannelPlay(c, FALSE));
    // Both slots of plain are playing, so no channel is given: 0 with BASS_ERROR_NOCHAN, both here
    // and with onlynew set on the next call.
    EXPECT_EQ(BASS_SampleGetChannel(plain, FALSE), 0u);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_NOCHAN));
    EXPECT_EQ(BASS_SampleGetChannel(plain, TRUE), 0u);

    // over has one slot. Once first plays, the next request takes that slot from it because of the
    // override flag.
    const HCHANNEL first = BASS_SampleGetChannel(over, FALSE);
    ASSERT_TRUE(BASS_ChannelPlay(first, TRUE));
    const HCHANNEL second = BASS_SampleGetChannel(over, FALSE);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(BASS_ChannelIsActive(first), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_HANDLE));                     // replaced channels are gone
    EXPECT_EQ(BASS_ChannelIsActive(second), DWORD(BASS_ACTIVE_STOPPED));  // not started yet
}

TEST_F(AudioOnDummyDriver, BadInputGetsAClearError)
{
    const auto ogg = oggTone(440.0, 0.3);
    // 4000 bytes of fixed arithmetic filler, the same on every run, which does not begin like an
    // Ogg file.
    std::vector<unsigned char> garbage(4000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 7919 >> 3);
    // The first 60 bytes of a valid file; the case label below places the cut inside the headers.
    std::vector<unsigned char> headerOnly(ogg.begin(), ogg.begin() + 60);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        DWORD error;
    };
    // Each case goes through both the sample loader and the stream loader, and both must report
    // BASS_ERROR_FILEFORM.
    const Case cases[] = {
        {"not an Ogg file", garbage, BASS_ERROR_FILEFORM},
        {"cut inside the headers", headerOnly, BASS_ERROR_FILEFORM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* data = const_cast<unsigned char*>(c.bytes.data());
        EXPECT_EQ(BASS_SampleLoad(TRUE, data, 0, DWORD(c.bytes.size()), 1, 0), 0u);
        EXPECT_EQ(lastError(), c.error);
        EXPECT_EQ(BASS_StreamCreateFile(TRUE, data, 0, DWORD(c.bytes.size()), 0), 0u);
        EXPECT_EQ(lastError(), c.error);
    }
    void* data = const_cast<unsigned char*>(ogg.data());
    // The data is valid here, so the refusal comes from the maximum of 0 playbacks:
    // BASS_ERROR_ILLPARAM.
    EXPECT_EQ(BASS_SampleLoad(TRUE, data, 0, DWORD(ogg.size()), 0, 0), 0u);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_ILLPARAM));
    // Decode-only streams are refused with BASS_ERROR_NOTAVAIL.
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, data, 0, DWORD(ogg.size()), BASS_STREAM_DECODE), 0u);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_NOTAVAIL));
    // Memory mode with a null pointer and a non-zero length gives BASS_ERROR_ILLPARAM.
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, nullptr, 0, 100, 0), 0u);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_ILLPARAM));
    // A path that does not exist gives BASS_ERROR_FILEOPEN rather than a format error.
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, const_cast<char*>("no/such/file.ogg"), 0, 0, 0), 0u);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_FILEOPEN));

    // A stream whose data breaks off plays what there is and ends. Noise
    // makes the audio pages outweigh the headers.
    std::vector<float> noise(22050);
    // A linear congruential step seeded with 1 gives the same noise on every run; the top 24 bits
    // of the state, divided by 2^24, lie in [0, 1), and minus 0.5 they lie in [-0.5, 0.5).
    uint32_t state = 1;
    for (float& v : noise) {
        state = state * 1664525u + 1013904223u;
        v = float(state >> 8) / float(1u << 24) - 0.5f;
    }
    // 22050 mono frames at 44100 Hz: half a second of audio.
    const auto noisy = encodeOgg(noise, 1, 44100);
    // Keeps the first three quarters of the encoded bytes. Because the audio pages outweigh the
    // headers, the cut falls in the audio, the headers stay whole and the stream can still be
    // created.
    const std::vector<unsigned char> half(noisy.begin(), noisy.begin() + noisy.size() * 3 / 4);
    const HSTREAM cut = BASS_StreamCreateFile(TRUE, const_cast<unsigned char*>(half.data()), 0, DWORD(half.size()), 0);
    ASSERT_NE(cut, 0u) << lastError();
    ASSERT_TRUE(BASS_ChannelPlay(cut, TRUE));
    // Playback must end on its own at the cut, within the helper's 5 s default, rather than play
    // on.
    EXPECT_TRUE(waitUntilStopped(cut));
    BASS_StreamFree(cut);
    EXPECT_EQ(lastError(), DWORD(BASS_OK));
    // Freeing the same handle a second time is reported with BASS_ERROR_HANDLE, not ignored.
    BASS_StreamFree(cut);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_HANDLE));
}

// From a file: a byte range within it, as the library documents for files.
TEST_F(AudioOnDummyDriver, StreamsAndSamplesLoadFromAByteRangeOfAFile)
{
    const auto ogg = oggTone(440.0, 0.1);
    const std::string path = "range.bin";
    {
        std::ofstream out(path, std::ios::binary);
        // 100 bytes before the Ogg data and 50 after it, so the Ogg data starts at offset 100 and
        // is followed by other bytes.
        out << std::string(100, 'x');
        out.write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
        out << std::string(50, 'y');
    }
    char* file = const_cast<char*>(path.c_str());
    // Offset 100 with the exact Ogg length takes the embedded file alone.
    EXPECT_NE(BASS_StreamCreateFile(FALSE, file, 100, DWORD(ogg.size()), 0), 0u) << lastError();
    // Length 0 takes the rest of the file, so the 50 trailing bytes come along, and the load still
    // succeeds.
    EXPECT_NE(BASS_SampleLoad(FALSE, file, 100, 0, 1, 0), 0u) << lastError();
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, file, 100, 30, 0), 0u);  // the range ends in the headers
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_FILEFORM));
    // A start offset of 100000 gives BASS_ERROR_FILEOPEN rather than a format error.
    EXPECT_EQ(BASS_SampleLoad(FALSE, file, 100000, 0, 1, 0), 0u);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_FILEOPEN));
    // Every check above is an EXPECT, so this removal runs even when one of them fails.
    std::remove(path.c_str());
}

namespace {
// A do-nothing callback, so a refused sync below is refused for its type or flags and not for a
// null callback.
void CALLBACK noSync(HSYNC, DWORD, DWORD, DWORD) {}
}  // namespace

TEST_F(AudioOnDummyDriver, UnknownHandlesAndSyncTypesAreRefused)
{
    // A value used as a handle that no call in this test created.
    const DWORD bogus = 0xdead;
    EXPECT_FALSE(BASS_ChannelPlay(bogus, TRUE));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_HANDLE));
    EXPECT_FALSE(BASS_ChannelSetFlags(bogus, 0));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_HANDLE));
    EXPECT_FALSE(BASS_ChannelSetAttributes(bogus, -1, 50, -1));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_HANDLE));
    // Handle 0 is answered with STOPPED rather than a failure value.
    EXPECT_EQ(BASS_ChannelIsActive(0), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_EQ(BASS_SampleGetChannel(bogus, FALSE), 0u);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_HANDLE));
    EXPECT_FALSE(BASS_SampleStop(bogus));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_HANDLE));

    const auto ogg = oggTone(440.0, 0.1);
    const HSTREAM stream = BASS_StreamCreateFile(TRUE, const_cast<unsigned char*>(ogg.data()), 0, DWORD(ogg.size()), 0);
    ASSERT_NE(stream, 0u);
    // A position sync is refused with BASS_ERROR_ILLTYPE even with a valid callback; an end sync
    // with a null callback is refused with BASS_ERROR_ILLPARAM; an end sync with the one-time flag
    // is accepted.
    EXPECT_EQ(BASS_ChannelSetSync(stream, BASS_SYNC_POS, 0, noSync, 0), 0u);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_ILLTYPE));
    EXPECT_EQ(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, nullptr, 0), 0u);
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_ILLPARAM));
    EXPECT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, noSync, 0), 0u);
    // A stream handle is not a sample.
    BASS_SAMPLE info;
    // A valid stream handle is still refused by the sample call, with BASS_ERROR_HANDLE.
    EXPECT_FALSE(BASS_SampleGetInfo(stream, &info));
    EXPECT_EQ(lastError(), DWORD(BASS_ERROR_HANDLE));
}

// The calls the program never makes exist and fail with BASS_ERROR_NOTAVAIL
// and their documented failure value, initialised or not.
TEST_F(AudioOnDummyDriver, CallsNotProvidedFailCleanly)
{
    // A writable array, because the name parameters take non-const char pointers.
    char name[] = "x";
    // Zeroed output buffers, so every call gets valid pointers and can only fail because it is not
    // provided.
    BASS_3DVECTOR v{};
    BASS_INFO info{};
    BASS_RECORDINFO recordInfo{};
    BASS_CHANNELINFO channelInfo{};
    DWORD d = 0;
    float f = 0;
    int i = 0;
    // The documented failure values: DWORD(-1) for 32-bit results and QWORD(-1) for 64-bit ones.
    const DWORD kNo = DWORD(-1);
    const QWORD kNoQ = QWORD(-1);
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"GetConfig", [&] { return BASS_GetConfig(BASS_CONFIG_GVOL_STREAM) == kNo; }},
        {"GetDeviceDescription", [&] { return BASS_GetDeviceDescription(1) == nullptr; }},
        {"SetDevice", [&] { return !BASS_SetDevice(1); }},
        {"GetDevice", [&] { return BASS_GetDevice() == kNo; }},
        {"GetDSoundObject", [&] { return BASS_GetDSoundObject(0) == nullptr; }},
        {"GetInfo", [&] { return !BASS_GetInfo(&info); }},
        {"Update", [&] { return !BASS_Update(); }},
        {"GetCPU", [&] { return BASS_GetCPU() == 0.0f; }},
        {"Pause", [&] { return !BASS_Pause(); }},
        {"Get3DFactors", [&] { return !BASS_Get3DFactors(&f, &f, &f); }},
        {"Set3DPosition", [&] { return !BASS_Set3DPosition(&v, &v, &v, &v); }},
        {"Get3DPosition", [&] { return !BASS_Get3DPosition(&v, &v, &v, &v); }},
        {"SetEAXParameters", [&] { return !BASS_SetEAXParameters(0, 0, 0, 0); }},
        {"GetEAXParameters", [&] { return !BASS_GetEAXParameters(&d, &f, &f, &f); }},
        {"MusicLoad", [&] { return BASS_MusicLoad(FALSE, name, 0, 0, 0, 0) == 0; }},
        {"MusicFree",
         [&] {
             // BASS_MusicFree returns nothing, so the lambda is always true and only the error
             // code is checked for it.
             BASS_MusicFree(1);
             return true;
         }},
        {"MusicGetName", [&] { return BASS_MusicGetName(1) == nullptr; }},
        {"MusicGetLength", [&] { return BASS_MusicGetLength(1, TRUE) == kNoQ; }},
        {"MusicSetAttribute", [&] { return BASS_MusicSetAttribute(1, 0, 0) == kNo; }},
        {"MusicGetAttribute", [&] { return BASS_MusicGetAttribute(1, 0) == kNo; }},
        {"SampleCreate", [&] { return BASS_SampleCreate(100, 44100, 1, 0) == nullptr; }},
        {"SampleCreateDone", [&] { return BASS_SampleCreateDone() == 0; }},
        {"StreamCreate", [&] { return BASS_StreamCreate(44100, 0, nullptr, 0) == 0; }},
        {"StreamCreateURL", [&] { return BASS_StreamCreateURL(name, 0, 0, nullptr, 0) == 0; }},
        {"StreamCreateFileUser", [&] { return BASS_StreamCreateFileUser(FALSE, 0, nullptr, 0) == 0; }},
        {"StreamGetLength", [&] { return BASS_StreamGetLength(1) == kNoQ; }},
        {"StreamGetTags", [&] { return BASS_StreamGetTags(1, 0) == nullptr; }},
        {"StreamGetFilePosition", [&] { return BASS_StreamGetFilePosition(1, 0) == kNo; }},
        {"RecordGetDeviceDescription", [&] { return BASS_RecordGetDeviceDescription(0) == nullptr; }},
        {"RecordInit", [&] { return !BASS_RecordInit(-1); }},
        {"RecordSetDevice", [&] { return !BASS_RecordSetDevice(0); }},
        {"RecordGetDevice", [&] { return BASS_RecordGetDevice() == kNo; }},
        {"RecordFree", [&] { return !BASS_RecordFree(); }},
        {"RecordGetInfo", [&] { return !BASS_RecordGetInfo(&recordInfo); }},
        {"RecordGetInputName", [&] { return BASS_RecordGetInputName(0) == nullptr; }},
        {"RecordSetInput", [&] { return !BASS_RecordSetInput(0, 0); }},
        {"RecordGetInput", [&] { return BASS_RecordGetInput(0) == kNo; }},
        {"RecordStart", [&] { return BASS_RecordStart(44100, 0, nullptr, 0) == 0; }},
        {"ChannelBytes2Seconds", [&] { return BASS_ChannelBytes2Seconds(1, 0) < 0.0f; }},
        {"ChannelSeconds2Bytes", [&] { return BASS_ChannelSeconds2Bytes(1, 0.0f) == kNoQ; }},
        {"ChannelGetDevice", [&] { return BASS_ChannelGetDevice(1) == kNo; }},
        {"ChannelGetInfo", [&] { return !BASS_ChannelGetInfo(1, &channelInfo); }},
        {"ChannelPreBuf", [&] { return !BASS_ChannelPreBuf(1); }},
        {"ChannelStop", [&] { return !BASS_ChannelStop(1); }},
        {"ChannelPause", [&] { return !BASS_ChannelPause(1); }},
        {"ChannelGetAttributes", [&] { return !BASS_ChannelGetAttributes(1, &d, &d, &i); }},
        {"ChannelSlideAttributes", [&] { return !BASS_ChannelSlideAttributes(1, -1, 0, -101, 100); }},
        {"ChannelIsSliding", [&] { return BASS_ChannelIsSliding(1) == 0; }},
        {"ChannelSet3DAttributes", [&] { return !BASS_ChannelSet3DAttributes(1, 0, 0, 0, 0, 0, 0); }},
        {"ChannelGet3DAttributes", [&] { return !BASS_ChannelGet3DAttributes(1, &d, &f, &f, &d, &d, &d); }},
        {"ChannelSet3DPosition", [&] { return !BASS_ChannelSet3DPosition(1, &v, &v, &v); }},
        {"ChannelGet3DPosition", [&] { return !BASS_ChannelGet3DPosition(1, &v, &v, &v); }},
        {"ChannelSetPosition", [&] { return !BASS_ChannelSetPosition(1, 0); }},
        {"ChannelGetPosition", [&] { return BASS_ChannelGetPosition(1) == kNoQ; }},
        {"ChannelGetLevel", [&] { return BASS_ChannelGetLevel(1) == kNo; }},
        {"ChannelGetData", [&] { return BASS_ChannelGetData(1, &d, 4) == kNo; }},
        {"ChannelRemoveSync", [&] { return !BASS_ChannelRemoveSync(1, 1); }},
        {"ChannelSetDSP", [&] { return BASS_ChannelSetDSP(1, nullptr, 0, 0) == 0; }},
        {"ChannelRemoveDSP", [&] { return !BASS_ChannelRemoveDSP(1, 1); }},
        {"ChannelSetFX", [&] { return BASS_ChannelSetFX(1, 0, 0) == 0; }},
        {"ChannelRemoveFX", [&] { return !BASS_ChannelRemoveFX(1, 1); }},
        {"ChannelSetEAXMix", [&] { return !BASS_ChannelSetEAXMix(1, 0.5f); }},
        {"ChannelGetEAXMix", [&] { return !BASS_ChannelGetEAXMix(1, &f); }},
        {"ChannelSetLink", [&] { return !BASS_ChannelSetLink(1, 2); }},
        {"ChannelRemoveLink", [&] { return !BASS_ChannelRemoveLink(1, 2); }},
        {"FXSetParameters", [&] { return !BASS_FXSetParameters(1, &d); }},
        {"FXGetParameters", [&] { return !BASS_FXGetParameters(1, &d); }},
    };
    // Adding or dropping an entry without changing this count stops the build.
    static_assert(std::size(calls) == 67, "with BASS_GetVersion, the 68 calls the program never makes");
    // Round 0 runs with the output SetUp opened; the BASS_Free at the end of it closes the output,
    // so round 1 runs uninitialised.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [what, call] : calls) {
            BASS_SetVolume(100);  // leaves BASS_OK (initialised) or BASS_ERROR_INIT behind
            EXPECT_TRUE(call()) << what;
            // BASS_ERROR_NOTAVAIL is expected in both rounds, so it is reported in place of
            // BASS_ERROR_INIT when nothing is open.
            EXPECT_EQ(lastError(), DWORD(BASS_ERROR_NOTAVAIL)) << what;
        }
        // In round 1 nothing is open, and this free's result is not checked.
        BASS_Free();
    }
    ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));  // for TearDown
    // The version is the one value among them that is given.
    EXPECT_EQ(BASS_GetVersion(), DWORD(BASSVERSION));
}
