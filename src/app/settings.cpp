/*
 * Moves the user's settings, and the scene's UPS flag, between a SaverSettings block and REG_DWORD
 * values under kSettingsKey in HKEY_CURRENT_USER. Each public routine opens the key itself, reads
 * or writes, and closes it again, so the calls share no state beyond the registry and need no
 * order. A read changes a field only when its stored value is recognised, so a missing value keeps
 * whatever the caller put there, normally the struct's default. Writes flush the key before
 * closing it.
 */
#include "app/settings.h"

const char kSettingsKey[] = "Software\\Ombrivale\\Kestrune";

namespace {

// On is 2 and off is 1, not 1 and 0, so the 0 that ReadNumber gives for a missing value never
// reads as "off".
constexpr DWORD kStoredOn = 2;
constexpr DWORD kStoredOff = 1;

// The stored number, or 0 when the value is missing or does not fit the
// 4-byte buffer. The type is not looked at.
DWORD ReadNumber(HKEY key, const char* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    // The result code is not checked; callers treat the 0 that value starts at as "nothing
    // stored".
    RegQueryValueExA(key, name, NULL, NULL, reinterpret_cast<BYTE*>(&value), &size);
    return value;
}

// A template, so the same rule serves the BOOL fields of SaverSettings and the BYTE fields
// (DigClock_24H and the scene's UPS).
template <typename Field>
void ReadBool(HKEY key, const char* name, Field& field)
{
    // Any other number, 0 included, leaves field untouched: a stored 7 changes nothing.
    const DWORD stored = ReadNumber(key, name);
    if (stored == kStoredOn)
        field = 1;
    else if (stored == kStoredOff)
        field = 0;
}

void ReadInt(HKEY key, const char* name, int& field)
{
    // A stored 0 is treated like a missing value, so only a nonzero number replaces the field.
    if (const DWORD stored = ReadNumber(key, name))
        field = static_cast<int>(stored);
}

void WriteNumber(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Any nonzero field counts as on and is stored as 2.
void WriteBool(HKEY key, const char* name, int field) { WriteNumber(key, name, field ? kStoredOn : kStoredOff); }

HKEY OpenKey(REGSAM access)
{
    HKEY key = NULL;
    // RegCreateKeyExA creates the key when it is absent, so a first read opens an empty key and
    // every field keeps its default.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, NULL, 0, access, NULL, &key, NULL) != ERROR_SUCCESS)
        return NULL;
    return key;
}

}  // namespace

void ReadSettings(SaverSettings& settings)
{
    HKEY key = OpenKey(KEY_READ);
    if (!key)
        return;
    ReadBool(key, "ShowFPS", settings.ShowFPS);
    ReadBool(key, "DigClock_24H", settings.DigClock_24H);
    // Only the low byte is kept, and a stored 0 is skipped: a stored 0x164 becomes 100.
    if (const DWORD gamma = ReadNumber(key, "GmCntrl"))
        settings.GmCntrl = static_cast<BYTE>(gamma & 0xFF);
    ReadBool(key, "ShowTime", settings.ShowTime);
    ReadBool(key, "ExitOnMouseMove", settings.ExitOnMouseMove);
    ReadBool(key, "SFX", settings.SFX);
    ReadBool(key, "Music", settings.Music);
    ReadInt(key, "MusicVolume", settings.MusicVolume);
    ReadBool(key, "UseDesktopSettings", settings.UseDesktopSettings);
    ReadInt(key, "Height", settings.Height);
    ReadInt(key, "Width", settings.Width);
    ReadInt(key, "BitCount", settings.BitCount);
    ReadInt(key, "FSAA", settings.FSAA);
    RegCloseKey(key);
}

void WriteSettings(const SaverSettings& settings)
{
    HKEY key = OpenKey(KEY_WRITE);
    if (!key)
        return;
    WriteBool(key, "ShowFPS", settings.ShowFPS);
    WriteBool(key, "DigClock_24H", settings.DigClock_24H);
    WriteBool(key, "ShowTime", settings.ShowTime);
    WriteBool(key, "ExitOnMouseMove", settings.ExitOnMouseMove);
    WriteBool(key, "SFX", settings.SFX);
    WriteBool(key, "Music", settings.Music);
    WriteBool(key, "UseDesktopSettings", settings.UseDesktopSettings);
    WriteNumber(key, "GmCntrl", settings.GmCntrl);
    WriteNumber(key, "Height", static_cast<DWORD>(settings.Height));
    WriteNumber(key, "Width", static_cast<DWORD>(settings.Width));
    WriteNumber(key, "BitCount", static_cast<DWORD>(settings.BitCount));
    WriteNumber(key, "FSAA", static_cast<DWORD>(settings.FSAA));
    WriteNumber(key, "MusicVolume", static_cast<DWORD>(settings.MusicVolume));
    // Flushing writes the values out before the key is closed.
    RegFlushKey(key);
    RegCloseKey(key);
}

// Assigning a value-initialised block restores every member initialiser, for example Width 800 and
// Height 600.
void RestoreDefaultSettings(SaverSettings& settings) { settings = SaverSettings{}; }

void ReadSceneUps(BYTE& ups)
{
    HKEY key = OpenKey(KEY_READ);
    if (!key)
        return;
    // UPS lives beside the saver's own values and follows the same 2/1 rule.
    ReadBool(key, "UPS", ups);
    RegCloseKey(key);
}

void WriteSceneUps(BYTE ups)
{
    HKEY key = OpenKey(KEY_WRITE);
    if (!key)
        return;
    WriteBool(key, "UPS", ups);
    RegFlushKey(key);
    RegCloseKey(key);
}

void ResetSceneUps(BYTE& ups) { ups = kDefaultUps; }
