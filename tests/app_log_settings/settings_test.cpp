// The settings: defaults, the 2/1 encoding, the read order and buffer, the
// write encoding and the scene's "UPS" value.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "recorder.h"
#include "scratch_dir.h"

using testsupport::ScratchDir;

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test points the settings store at its own empty folder, so it starts from nothing.
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        recorder.calls.clear();
        // Off during setup, so the fixture's own Store and Stored calls are not recorded; TearDown
        // turns it off again even when a test stops midway.
        recorder.on = false;
    }
    void TearDown() override { recorder.on = false; }

    // Writes raw through the registry with any type and size; the buffer is 8 bytes, so size 8 can
    // be passed with the value in the first four and zeros after.
    static void Store(const char* name, DWORD value, DWORD type = REG_DWORD, DWORD size = 4)
    {
        HKEY key = NULL;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL),
                  ERROR_SUCCESS);
        BYTE data[8] = {};
        std::memcpy(data, &value, 4);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, data, size), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // 0xDEAD marks a value that could not be read, so it cannot be confused with a stored 0 or 1.
    static DWORD Stored(const char* name)
    {
        HKEY key = NULL;
        DWORD value = 0xDEAD, size = 4;
        RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key);
        if (RegQueryValueExA(key, name, NULL, NULL, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
            value = 0xDEAD;
        RegCloseKey(key);
        return value;
    }

    ScratchDir home;
};

TEST_F(Settings, FreshAccountRunsWithTheDefaults)
{
    SaverSettings s;
    ReadSettings(s);
    EXPECT_EQ(s.ShowFPS, 0);
    EXPECT_EQ(s.ExitOnMouseMove, 1);
    EXPECT_EQ(s.ShowTime, 1);
    EXPECT_EQ(s.Music, 1);
    EXPECT_EQ(s.SFX, 1);
    EXPECT_EQ(s.MusicVolume, 100);
    EXPECT_EQ(s.Width, 800);
    EXPECT_EQ(s.Height, 600);
    EXPECT_EQ(s.BitCount, 32);
    EXPECT_EQ(s.FSAA, 0);
    EXPECT_EQ(s.UseDesktopSettings, 1);
    EXPECT_EQ(s.DigClock_24H, 0);  // 12-hour clock
    EXPECT_EQ(s.GmCntrl, 100);
    EXPECT_TRUE(home.List().empty());  // reading writes nothing

    s.ShowFPS = 1;
    s.GmCntrl = 20;
    s.Width = 1024;
    RestoreDefaultSettings(s);
    // Every field changed above goes back to the default-constructed block.
    EXPECT_TRUE(s == SaverSettings{});
}

TEST_F(Settings, StoredNumbersDecodeByTheirRules)
{
    struct Case {
        const char* name;
        DWORD stored;
        DWORD type;
        DWORD size;
        // Exactly one of intField and byteField is set in each case.
        int SaverSettings::*intField;
        BYTE SaverSettings::*byteField;
        int initial;
        int expected;
    };
    // Switches store 2 for on and 1 for off; any other number leaves the field as it was (ShowFPS
    // stored 0 over 1 stays 1). Numbers are taken as stored unless 0, which keeps the initial
    // value. GmCntrl 300 gives 44, which is 300 − 256, its low byte.
    const Case kCases[] = {
        {"ShowFPS", 0, REG_DWORD, 4, &SaverSettings::ShowFPS, nullptr, 0, 0},
        {"ShowFPS", 0, REG_DWORD, 4, &SaverSettings::ShowFPS, nullptr, 1, 1},
        {"ShowFPS", 1, REG_DWORD, 4, &SaverSettings::ShowFPS, nullptr, 1, 0},
        {"ShowFPS", 2, REG_DWORD, 4, &SaverSettings::ShowFPS, nullptr, 0, 1},
        {"ShowFPS", 3, REG_DWORD, 4, &SaverSettings::ShowFPS, nullptr, 0, 0},
        {"Music", 1, REG_DWORD, 4, &SaverSettings::Music, nullptr, 1, 0},
        {"DigClock_24H", 2, REG_DWORD, 4, nullptr, &SaverSettings::DigClock_24H, 0, 1},
        {"DigClock_24H", 1, REG_DWORD, 4, nullptr, &SaverSettings::DigClock_24H, 1, 0},
        {"GmCntrl", 300, REG_DWORD, 4, nullptr, &SaverSettings::GmCntrl, 100, 44},
        {"GmCntrl", 0, REG_DWORD, 4, nullptr, &SaverSettings::GmCntrl, 100, 100},
        {"MusicVolume", 0, REG_DWORD, 4, &SaverSettings::MusicVolume, nullptr, 100, 100},
        {"MusicVolume", 55, REG_DWORD, 4, &SaverSettings::MusicVolume, nullptr, 100, 55},
        {"Width", 1024, REG_DWORD, 4, &SaverSettings::Width, nullptr, 800, 1024},
        // The type is not looked at; a value too big for the buffer reads as 0.
        {"Height", 768, REG_BINARY, 4, &SaverSettings::Height, nullptr, 600, 768},
        {"Height", 768, REG_BINARY, 8, &SaverSettings::Height, nullptr, 600, 600},
    };
    for (const Case& c : kCases) {
        // A separate store per case, so no earlier case's value can leak in.
        ScratchDir fresh;
        setenv("XDG_CONFIG_HOME", fresh.Path().c_str(), 1);
        Store(c.name, c.stored, c.type, c.size);
        SaverSettings s;
        if (c.intField)
            s.*c.intField = c.initial;
        else
            s.*c.byteField = BYTE(c.initial);
        ReadSettings(s);
        // The BYTE field is promoted to int so both kinds compare alike.
        const int got = c.intField ? s.*c.intField : s.*c.byteField;
        EXPECT_EQ(got, c.expected) << c.name << " stored as " << c.stored << " over " << c.initial;
    }
}

TEST_F(Settings, ReadGoesInItsOrderWithAZeroedFourByteBuffer)
{
    // Every value stored, so a buffer that kept the previous value would show.
    for (const char* name : {"ShowFPS", "DigClock_24H", "GmCntrl", "ShowTime", "ExitOnMouseMove", "SFX", "Music",
                             "MusicVolume", "UseDesktopSettings", "Height", "Width", "BitCount", "FSAA"})
        Store(name, 2);
    recorder.on = true;
    SaverSettings s;
    ReadSettings(s);
    recorder.on = false;
    EXPECT_EQ(
        recorder.Names("query "),
        (std::vector<std::string>{"ShowFPS", "DigClock_24H", "GmCntrl", "ShowTime", "ExitOnMouseMove", "SFX", "Music",
                                  "MusicVolume", "UseDesktopSettings", "Height", "Width", "BitCount", "FSAA"}));
    // Every query passed a four-byte buffer that held zeros on entry.
    for (const Call& c : recorder.calls) {
        EXPECT_TRUE(c.zeroed) << c.what;
        EXPECT_EQ(c.size, 4u) << c.what;
    }
    // BitCount is a plain number, so a stored 2 stays 2, while ShowFPS decodes the same 2 as on.
    EXPECT_EQ(s.BitCount, 2);
    EXPECT_EQ(s.ShowFPS, 1);
}

TEST_F(Settings, WriteStoresTwoOrOneForSwitchesAndNumbersAsTheyAre)
{
    SaverSettings s;
    s.ShowFPS = 1;
    s.DigClock_24H = 1;
    s.ShowTime = 0;
    s.ExitOnMouseMove = 0;
    s.SFX = 0;
    s.Music = 1;
    s.UseDesktopSettings = 0;
    s.GmCntrl = 150;
    s.Height = 768;
    s.Width = 1024;
    s.BitCount = 16;
    s.FSAA = 4;
    s.MusicVolume = 35;
    recorder.on = true;
    WriteSettings(s);
    recorder.on = false;

    const auto set = [](const char* name, DWORD value) {
        return MakeCall(std::string("set ") + name, value, REG_DWORD, 4);
    };
    // On becomes 2 and off 1, numbers are stored as they are, the order differs from the read
    // order (GmCntrl after UseDesktopSettings, MusicVolume last), and a single flush ends the
    // write.
    const std::vector<Call> expected = {
        set("ShowFPS", 2),      set("DigClock_24H", 2), set("ShowTime", 1),           set("ExitOnMouseMove", 1),
        set("SFX", 1),          set("Music", 2),        set("UseDesktopSettings", 1), set("GmCntrl", 150),
        set("Height", 768),     set("Width", 1024),     set("BitCount", 16),          set("FSAA", 4),
        set("MusicVolume", 35), MakeCall("flush"),
    };
    EXPECT_EQ(recorder.calls, expected);

    // Reading back gives the same block.
    SaverSettings back;
    ReadSettings(back);
    // The write encoding and the read decoding undo each other.
    EXPECT_TRUE(back == s);
}

TEST_F(Settings, SceneUpsTravelsWithTheSameEncoding)
{
    BYTE ups = 0;
    ResetSceneUps(ups);
    EXPECT_EQ(ups, kDefaultUps);
    ReadSceneUps(ups);  // missing: stays on
    EXPECT_EQ(ups, 1);
    WriteSceneUps(ups);
    // On (1) is stored as 2.
    EXPECT_EQ(Stored("UPS"), 2u);

    Store("UPS", 1);
    ReadSceneUps(ups);
    // A stored 1 reads back as off, and writing it again stores 1.
    EXPECT_EQ(ups, 0);
    WriteSceneUps(ups);
    EXPECT_EQ(Stored("UPS"), 1u);
}

}  // namespace
