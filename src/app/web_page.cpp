/*
 * Finds the page that the configuration dialog's link opens. WebPage first looks for a non-empty
 * REG_SZ "WebPage" value under the settings key. Failing that, it passes the running program's
 * path to ShippedWebPage, which looks for README.html beside the program and then two folders up
 * under share/doc/kestrune. A candidate counts as found when it can be opened for reading; an
 * empty string means nothing was found.
 */
#include "app/web_page.h"

#include <windows.h>

#include <cstring>

#include "app/settings.h"

namespace {

bool FileExists(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Both INVALID_HANDLE_VALUE and a null handle count as failure; a handle that does open is
    // closed at once.
    if (file == INVALID_HANDLE_VALUE || !file)
        return false;
    CloseHandle(file);
    return true;
}

}  // namespace

std::string ShippedWebPage(const std::string& programPath)
{
    const size_t slash = programPath.find_last_of("/\\");
    // A path with no separator has no folder to search from.
    if (slash == std::string::npos)
        return std::string();
    // The separator that was found is reused for the added parts, so "C:\x\k.exe" yields
    // "C:\x\..\..\share\doc\kestrune\README.html".
    const char separator = programPath[slash];
    const std::string folder = programPath.substr(0, slash + 1);
    const std::string candidates[] = {
        folder + "README.html",
        folder + ".." + separator + ".." + separator + "share" + separator + "doc" + separator + "kestrune" +
            separator + "README.html",
    };
    for (const std::string& page : candidates)
        if (FileExists(page))
            return page;
    return std::string();
}

std::string WebPage()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char buffer[512] = {};
        DWORD type = 0;
        // One byte is held back, so a string stored without a terminator still ends at the zeroed
        // last byte.
        DWORD size = sizeof buffer - 1;
        const bool set =
            RegQueryValueExA(key, "WebPage", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
            type == REG_SZ && buffer[0];
        RegCloseKey(key);
        if (set)
            return std::string(buffer, strnlen(buffer, sizeof buffer));
    }
    char program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // A length equal to the buffer size means the path was cut short, so it is not searched.
    if (length == 0 || length >= sizeof program)
        return std::string();
    return ShippedWebPage(program);
}
