// The user's settings: one REG_DWORD value per field under the program's key
// of HKEY_CURRENT_USER. Booleans are stored as 2 (on) and 1 (off), so that a
// value of 0 or a missing value can be told from a choice and leaves the
// field as it was.
#pragma once

#include <windows.h>

extern const char kSettingsKey[];  // "Software\Ombrivale\Kestrune"

// Each field bears the name of its registry value. The members start at the
// defaults, so a block holds them from construction on.
struct SaverSettings {
    BOOL ShowFPS = 0;
    BOOL ExitOnMouseMove = 1;
    BOOL ShowTime = 1;
    BOOL Music = 1;
    BOOL SFX = 1;
    int MusicVolume = 100;
    int Width = 800;
    int Height = 600;
    int BitCount = 32;
    int FSAA = 0;
    BOOL UseDesktopSettings = 1;
    BYTE DigClock_24H = 0;
    BYTE GmCntrl = 100;

    bool operator==(const SaverSettings&) const = default;
};

// Registry -> settings. A key that cannot be opened leaves settings as they are.
void ReadSettings(SaverSettings& settings);
// Settings -> registry, flushed. A key that cannot be opened saves nothing.
void WriteSettings(const SaverSettings& settings);
// Settings = the defaults.
void RestoreDefaultSettings(SaverSettings& settings);

// The scene's own "UPS" value, a boolean held in one byte of the scene.
constexpr BYTE kDefaultUps = 1;
void ReadSceneUps(BYTE& ups);
void WriteSceneUps(BYTE ups);
void ResetSceneUps(BYTE& ups);
